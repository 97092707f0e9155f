// Prints every laid-out rectangle of a model as text, one per line, so the window geometry can
// be read (and compared) before anything is drawn.
//
//   layout_probe [--size WxH] [--host] [--settings] [--module K] [--colours] [--tab N]
//                [--layout TEXT] [--png PATH]
//
// With --png it also outlines every printed rectangle into a PNG of the window's size, modules in
// the accent colour and everything else in grey.

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nanovg/nanovg_cairo.h"
#include "support/app_files.h"
#include "support/option_text.h"
#include "ui/model.h"
#include "ui/setting_widgets.h"
#include "ui/window_layout.h"

namespace {

using spectrum_ui::Rect;

// One rectangle to draw into the PNG; `module` picks the accent colour over grey.
struct Outline {
  Rect rect;
  bool module;
};
// Filled by Print in print order and read by WriteOutlines, so the PNG must be written after every
// Print call; rectangles printed later are stroked on top.
std::vector<Outline> outlines;

// std::to_chars writes the shortest text that reads back as the same float, independent of the
// locale, so 100 prints as "100" and 12.5 as "12.5"; "?" if it fails.
std::string Number(float v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Only a name starting with "module " gets the accent colour, so a module's own rectangle is
// accented while its indented gear, close and handle lines stay grey. The name is padded to 28
// columns, then the rectangle is printed as {x, y, w, h}.
void Print(const std::string& name, const Rect& r) {
  if (r == Rect{}) return;  // not laid out
  outlines.push_back({r, name.rfind("module ", 0) == 0});
  std::printf("%-28s {%s, %s, %s, %s}\n", name.c_str(), Number(r.x).c_str(), Number(r.y).c_str(),
              Number(r.w).c_str(), Number(r.h).c_str());
}

// Single coordinates such as contentTop or rowY entries are printed but never outlined.
void Print(const std::string& name, float v) {
  std::printf("%-28s %s\n", name.c_str(), Number(v).c_str());
}

template <typename List>
void PrintAll(const std::string& name, const List& rects) {
  size_t i = 0;
  // The index advances even for skipped zero rectangles, so the printed numbers match positions in
  // the list.
  for (const Rect& r : rects) Print(name + "[" + std::to_string(i++) + "]", r);
}

bool ReadSize(std::string_view text, float& w, float& h) {
  int wi = 0;
  int hi = 0;
  // Each side may be 0 to 32768; a zero side passes here but is refused later by WriteOutlines.
  if (!kelsarn_options::ReadSize(text, wi, hi) || wi < 0 || hi < 0 || wi > 32768 || hi > 32768)
    return false;
  w = static_cast<float>(wi);
  h = static_cast<float>(hi);
  return true;
}

// Collects cairo's PNG output in a string, so the file can be written atomically in one step; it
// always reports success.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

bool WriteOutlines(const std::string& path, float width, float height) {
  // Sizes are truncated to whole pixels and must lie in 1..8192.
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  if (w < 1 || h < 1 || w > 8192 || h > 8192) {
    std::fprintf(stderr, "layout_probe: the PNG takes window sizes of 1 to 8192 points\n");
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  NVGcontext* vg = nvgCreateCairo(0);
  // If the surface or the drawing context failed to appear, drawing is skipped, but cleanup below
  // still runs.
  bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && vg != nullptr;
  if (ok) {
    nvgCairoSetTarget(vg, surface);
    nvgBeginFrame(vg, width, height, 1.0f);
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, width, height);
    nvgFillColor(vg, nvgRGB(14, 15, 18));
    nvgFill(vg);
    nvgStrokeWidth(vg, 1.0f);
    for (const Outline& o : outlines) {
      nvgBeginPath(vg);
      // The half-point offset and the one-point-smaller size keep the one-point stroke on pixel
      // centres inside the rectangle: {0, 0, 10, 10} strokes from 0.5 to 9.5 and covers pixels 0
      // to 9.
      nvgRect(vg, o.rect.x + 0.5f, o.rect.y + 0.5f, o.rect.w - 1, o.rect.h - 1);
      nvgStrokeColor(vg, o.module ? nvgRGB(62, 232, 242) : nvgRGB(140, 143, 149));
      nvgStroke(vg);
    }
    nvgEndFrame(vg);
    // Pending drawing is flushed into the surface before its pixels are encoded.
    cairo_surface_flush(surface);
    std::string bytes;
    // The file is written only when encoding succeeded.
    ok = cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes) == CAIRO_STATUS_SUCCESS &&
         kelsarn_files::WriteFileAtomically(path, bytes, kelsarn_files::FileAccess::kFollowUmask);
  }
  // The context is deleted only if it was created; the surface is destroyed in every case.
  if (vg) nvgDeleteCairo(vg);
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "layout_probe: could not write %s\n", path.c_str());
  return ok;
}

// Declared here because main uses it and its definition follows main.
void PrintOverlay(const spectrum_ui::Model& model, const spectrum_ui::Layout& L);

const char kUsage[] =
    "usage: layout_probe [--size WxH] [--host] [--settings] [--module K] [--colours] [--tab N]\n"
    "                    [--layout TEXT] [--png PATH]\n"
    "  prints every rectangle of the window for a default model (1100x640 unless --size);\n"
    "  --host adds the stand-alone program's status, --settings/--module K/--tab N/--colours\n"
    "  open the settings overlay, --layout takes a stored module layout, --png draws outlines\n";

// Status 2 marks a bad command line.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Reads the command line into `model` and `png`: -1 to go on, else the status to end with.
int ReadOptions(int argc, char** argv, spectrum_ui::Model& model, std::string& png) {
  // An option that takes a value matches only when a value follows it; otherwise it falls to the
  // final else and ends with usage. A repeated option overwrites the earlier one.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      // --help ends at once with status 0, ignoring the options after it.
      return 0;
    }
    if (arg == "--size" && hasValue) {
      if (!ReadSize(argv[++i], model.width, model.height)) return Usage();
    } else if (arg == "--host") {
      model.audio.host = true;
      model.audio.running = true;
    } else if (arg == "--settings") {
      model.settingsOpen = true;
    } else if (arg == "--module" && hasValue) {
      // -1 is the global page.
      int number = 0;
      if (!kelsarn_options::ReadNumber(argv[++i], number)) return Usage();
      // ModuleKindOf(-1) gives none, which opens the global page; any other number without a
      // module kind is rejected.
      model.settingsModule = spectrum_ui::ModuleKindOf(number);
      if (number != -1 && !model.settingsModule) return Usage();
      model.settingsOpen = true;
    } else if (arg == "--colours") {
      // Sets only the page flag: without --settings or --module the overlay stays closed and
      // nothing of it is printed.
      model.colourPage = true;
    } else if (arg == "--tab" && hasValue) {
      int tab = 0;
      const std::optional<spectrum_ui::SettingsTab> known =
          kelsarn_options::ReadNumber(argv[++i], tab) ? spectrum_ui::SettingsTabOf(tab)
                                                      : std::nullopt;
      // An unreadable number, or one that names no tab, is rejected; --tab alone does not open the
      // overlay either.
      if (!known) return Usage();
      model.settingsTab = *known;
    } else if (arg == "--png" && hasValue) {
      png = argv[++i];
    } else if (arg == "--layout" && hasValue) {
      if (!spectrum_ui::ModuleLayout::Parse(argv[++i], model.layout)) {
        // An unreadable layout ends with status 2 and its own message instead of the usage text.
        std::fprintf(stderr, "layout_probe: unreadable layout text\n");
        return 2;
      }
    } else {
      return Usage();
    }
  }
  // -1 means go on, since 0 and 2 are real exit statuses.
  return -1;
}

// Every rectangle of the window outside the settings overlay.
void PrintWindow(const spectrum_ui::Layout& L) {
  Print("window", L.window);
  Print("moduleArea", L.moduleArea);
  // The status button is a circle, printed as centre and radius and never outlined.
  std::printf("%-28s (%s, %s) r %s\n", "statusButton", Number(L.statusButton.x).c_str(),
              Number(L.statusButton.y).c_str(), Number(L.statusButton.radius).c_str());
  Print("statusTop", L.statusTop);
  Print("brandArea", L.brandArea);
  Print("addTab", L.addTab);
  Print("addMenu", L.addMenu);
  Print("inputChip", L.inputChip);
  Print("noSignalBanner", L.noSignalBanner);
  // Each placed module is followed by its own gear, close button and drag handle, indented beneath
  // it.
  for (const auto& placed : L.modules) {
    const spectrum_ui::ModuleKind k = placed.module;
    const std::string name = spectrum_ui::ModuleInfoOf(k).name;
    Print("module " + name, placed.rect);
    Print("  gear", L.gearButton[k]);
    Print("  close", L.closeButton[k]);
    Print("  handle", L.dragHandle[k]);
  }
  for (size_t i = 0; i < L.dividers.size(); ++i) {
    Print("divider[" + std::to_string(i) + "]", L.dividers[i].strip);
  }
  Print("spectrumPlot", L.spectrumPlot);
  Print("keyboardStrip", L.keyboardStrip);
  Print("keyButton", L.keyButton);
  Print("avgButton", L.avgButton);
  PrintAll("curveButtons", L.curveButtons);
  Print("spectrogramPlot", L.spectrogramPlot);
  Print("stereoSpectrumPlot", L.stereoSpectrumPlot);
  Print("phasePlot", L.phasePlot);
  Print("phaseHistoryPlot", L.phaseHistoryPlot);
  Print("loudnessPanel", L.loudnessPanel);
  Print("loudnessGraph", L.loudnessGraph);
  Print("loudnessReset", L.loudnessReset);
  Print("loudnessTarget", L.loudnessTarget);
  Print("loudnessTime", L.loudnessTime);
  Print("loudnessCurve", L.loudnessCurve);
  Print("levelReset", L.levelReset);
  PrintAll("levelPeakChip", L.levelPeakChip);
  PrintAll("vuFace", L.vuFace);
  Print("aboutCard", L.aboutCard);
  Print("aboutScale", L.aboutScale);
}

}  // namespace

int main(int argc, char** argv) {
  spectrum_ui::Model model;
  std::string png;
  // A non-negative status from the options, from --help or an error, ends the program before any
  // layout is computed.
  if (const int status = ReadOptions(argc, argv, model, png); status >= 0) return status;
  const spectrum_ui::Layout L = spectrum_ui::ComputeLayout(model);
  PrintWindow(L);
  if (model.settingsOpen) PrintOverlay(model, L);
  // The PNG is written only after all printing, so it holds every printed rectangle; failure to
  // write ends with status 1.
  if (!png.empty() && !WriteOutlines(png, L.window.w, L.window.h)) return 1;
  return 0;
}

namespace {

void PrintOverlay(const spectrum_ui::Model& model, const spectrum_ui::Layout& L) {
  Print("doneButton", L.doneButton);
  Print("defaultsButton", L.defaultsButton);
  Print("manualButton", L.manualButton);
  Print("crashReportsButton", L.crashReportsButton);
  Print("aboutButton", L.aboutButton);
  PrintAll("tabs", L.tabs);
  Print("contentTop", L.contentTop);
  Print("contentLeft", L.contentLeft);
  Print("contentRight", L.contentRight);
  Print("column0Right", L.column0Right);
  Print("column1Left", L.column1Left);
  for (size_t k = 0; k < L.rowY.size(); ++k) Print("rowY[" + std::to_string(k) + "]", L.rowY[k]);
  Print("pageSwitch", L.pageSwitch);
  Print("lookChoice", L.lookChoice);
  PrintAll("colourRow", L.colourRow);
  Print("pickerSquare", L.pickerSquare);
  Print("pickerHue", L.pickerHue);
  PrintAll("savedColourRows", L.savedColourRows);
  Print("savedColourSave", L.savedColourSave);
  PrintAll("deviceRows", L.deviceRows);
  PrintAll("pairRows", L.pairRows);
  PrintAll("rateRows", L.rateRows);
  PrintAll("clockRows", L.clockRows);
  // The remote switch and QR area are printed only on the global page's remote tab; other overlay
  // rectangles are printed whenever they are non-zero.
  if (model.settingsTab == spectrum_ui::SettingsTab::Remote && !model.settingsModule) {
    Print("remoteSwitch", L.remoteSwitch);
    Print("remoteQr", L.remoteQr);
  }
  const auto& rows = spectrum_ui::SettingWidgets();
  // Widgets are listed unless a module's colour page is open, matching when the hit test looks for
  // widgets, and each shown widget is named by its row number and label.
  const bool widgetsShown = !model.settingsModule || !model.colourPage;
  for (size_t r = 0; widgetsShown && r < rows.size(); ++r) {
    if (model.WidgetShown(r)) {
      Print("widget " + std::to_string(r) + " " + rows[r].label, L.widgetRows[r]);
    }
  }
}

}  // namespace
