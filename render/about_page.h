#pragma once
// The about page: a card over the dimmed window naming the maker and the product, the version
// and build date, two links and the notices. Drawn last in the frame while the model's about
// flag is set; a click on a link opens it, anywhere else closes the page (the view's input).
// Main thread, inside the frame callback.

#include <string>
#include <vector>

#include "platform/nanovg/nanovg.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// The two links of the card. They open what the program ships and keeps locally, never an
// address on the network: the manual (the README installed with the program, as Help > Read
// Manual opens it) and the folder of the health log and crash reports.
inline constexpr const char* kAboutManualLink = "Read the manual";
inline constexpr const char* kAboutReportsLink = "Log and crash reports";
inline constexpr const char* kAboutNotice = "Quelmora only listens: it never changes the sound.";

struct AboutNotice {
  std::string text;
  bool emphasised = false;
};

// The notice lines for a platform name: the application's format and platform first, then the
// platform's trademark notice where it has one.
std::vector<AboutNotice> AboutNotices(const std::string& platform);

void DrawAbout(NVGcontext* vg, const Model& model, const Layout& layout);

}  // namespace spectrum_ui
