// Prints every laid-out rectangle of a model as text, one per line, so the window geometry can
// be read (and compared) before anything is drawn.
//
//   layout_probe [--size WxH] [--host] [--settings] [--module K] [--colours] [--tab N]
//                [--layout TEXT]

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "ui/model.h"
#include "ui/setting_widgets.h"
#include "ui/window_layout.h"

namespace {

using spectrum_ui::Rect;

std::string Number(float v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

void Print(const std::string& name, const Rect& r) {
  if (r == Rect{}) return;  // not laid out
  std::printf("%-28s {%s, %s, %s, %s}\n", name.c_str(), Number(r.x).c_str(), Number(r.y).c_str(),
              Number(r.w).c_str(), Number(r.h).c_str());
}

void Print(const std::string& name, float v) {
  std::printf("%-28s %s\n", name.c_str(), Number(v).c_str());
}

template <typename List>
void PrintAll(const std::string& name, const List& rects) {
  size_t i = 0;
  for (const Rect& r : rects) Print(name + "[" + std::to_string(i++) + "]", r);
}

bool ReadInt(std::string_view text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ReadSize(std::string_view text, float& w, float& h) {
  const size_t x = text.find('x');
  int wi = 0;
  int hi = 0;
  if (x == std::string_view::npos || !ReadInt(text.substr(0, x), wi) ||
      !ReadInt(text.substr(x + 1), hi) || wi < 0 || hi < 0 || wi > 32768 || hi > 32768) {
    return false;
  }
  w = static_cast<float>(wi);
  h = static_cast<float>(hi);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: layout_probe [--size WxH] [--host] [--settings] [--module K] [--colours] "
               "[--tab N] [--layout TEXT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  spectrum_ui::Model model;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--size" && hasValue) {
      if (!ReadSize(argv[++i], model.width, model.height)) return Usage();
    } else if (arg == "--host") {
      model.audio.host = true;
      model.audio.running = true;
    } else if (arg == "--settings") {
      model.settingsOpen = true;
    } else if (arg == "--module" && hasValue) {
      if (!ReadInt(argv[++i], model.settingsModule)) return Usage();
      model.settingsOpen = true;
    } else if (arg == "--colours") {
      model.colourPage = true;
    } else if (arg == "--tab" && hasValue) {
      if (!ReadInt(argv[++i], model.settingsTab)) return Usage();
    } else if (arg == "--layout" && hasValue) {
      if (!spectrum_ui::ModuleLayout::Parse(argv[++i], model.layout)) {
        std::fprintf(stderr, "layout_probe: unreadable layout text\n");
        return 2;
      }
    } else {
      return Usage();
    }
  }

  const spectrum_ui::Layout L = spectrum_ui::ComputeLayout(model);
  Print("window", L.window);
  Print("moduleArea", L.moduleArea);
  std::printf("%-28s (%s, %s) r %s\n", "statusButton", Number(L.statusButton.x).c_str(),
              Number(L.statusButton.y).c_str(), Number(L.statusButton.radius).c_str());
  Print("statusTop", L.statusTop);
  Print("brandArea", L.brandArea);
  Print("addTab", L.addTab);
  Print("addMenu", L.addMenu);
  Print("inputChip", L.inputChip);
  Print("noSignalBanner", L.noSignalBanner);
  for (const auto& placed : L.modules) {
    const auto k = static_cast<size_t>(placed.module);
    const std::string name = spectrum_ui::ModuleInfoOf(placed.module).name;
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
  if (!model.settingsOpen) return 0;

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
  if (model.settingsTab == 6 && model.settingsModule < 0) {
    Print("remoteSwitch", L.remoteSwitch);
    Print("remoteQr", L.remoteQr);
  }
  const auto& rows = spectrum_ui::SettingWidgets();
  for (size_t r = 0; r < rows.size(); ++r) {
    if (model.WidgetShown(r)) {
      Print("widget " + std::to_string(r) + " " + rows[r].label, L.widgetRows[r]);
    }
  }
  return 0;
}
