#pragma once
// The top bar's three controls (the add-module tab, the preset chip, the input-device chip), the
// banner that warns when the input delivers nothing usable, and the two menus the tab and the
// chip open over the modules. Each draws nothing where the layout gave its rectangle no width.
// Main thread, inside the frame, while the settings page is closed.

#include <string>

#include "platform/nanovg/nanovg.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// The device name as the input chip shows it within `available` points ("Saira" 12, tracking
// 0.6): while wider and longer than three bytes, four characters, then one more at each further
// step, give way to "…". Cuts fall between whole characters.
std::string ShortenedDeviceName(NVGcontext* vg, std::string name, float available);

// How far a menu of box `menu` reaches with its shadow.
inline Rect MenuReach(const Rect& menu) {
  return Rect{menu.x - 30, menu.y - 20, menu.w + 60, menu.h + 60};
}

void DrawAddTab(NVGcontext* vg, const Model& model, const Layout& layout);
void DrawPresetTab(NVGcontext* vg, const Model& model, const Layout& layout);
void DrawInputTab(NVGcontext* vg, const Model& model, const Layout& layout);
void DrawNoSignal(NVGcontext* vg, const Model& model, const Layout& layout);
void DrawAddMenu(NVGcontext* vg, const Model& model, const Layout& layout);
void DrawPresetMenu(NVGcontext* vg, const Model& model, const Layout& layout);

}  // namespace spectrum_ui
