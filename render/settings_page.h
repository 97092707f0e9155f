#pragma once
// The settings overlay: drawn over the module area while it is open, either the global page (its
// REMOTE and AUDIO INPUT tabs) or one module's own page (its parameter rows, or its colours).
// Drawn from the model and the frame's layout; nothing is kept between frames. Main thread.

#include "platform/nanovg/nanovg.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// The whole page: panel, tab strip, body and the bottom buttons.
void DrawSettingsPage(NVGcontext* vg, const Model& model, const Layout& layout);

// The tab strip, or a module page's title with its SETTINGS / COLOURS switch; separator; DONE.
void DrawTabs(NVGcontext* vg, const Model& model, const Layout& layout);

// A module page's parameter rows.
void DrawParamsTab(NVGcontext* vg, const Model& model, const Layout& layout);

// The remote display's switch, state, address and QR code.
void DrawRemoteTab(NVGcontext* vg, const Model& model, const Layout& layout);

}  // namespace spectrum_ui
