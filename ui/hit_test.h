#pragma once
// What lies under a pointer position: the one mapping from window points to buttons, rows,
// plots, dividers and widgets, computed from the same geometry the drawing uses. UI thread.

#include <cstdint>
#include <optional>

#include "ui/module_kind.h"

namespace spectrum_ui {

struct Model;

enum class HitKind : int32_t {
  None = 0,
  StatusButton = 1,
  Done = 2,
  Defaults = 3,
  SpectrumPlot = 4,
  Widget = 5,
  KeyboardButton = 6,
  AverageButton = 7,
  StereoSpectrumPlot = 8,
  SpectrogramPlot = 9,
  PhasePlot = 10,
  SurfaceLight = 11,
  CurveButton = 12,
  ManualLink = 13,
  CrashReportsLink = 14,
  AboutLink = 15,
  AboutSiteLink = 16,
  AboutMailLink = 17,
  Tab = 34,
  ColourSlot = 36,
  Swatch = 37,
  PickerSquare = 38,
  PickerHue = 39,
  LoudnessReset = 41,
  LoudnessTarget = 42,
  LoudnessTime = 43,
  AddTab = 46,
  AddMenuItem = 47,
  ModuleClose = 48,
  ModuleGear = 50,
  Divider = 51,
  DragHandle = 52,
  MenuBody = 53,
  MeterReset = 54,
  PresetTab = 55,
  PresetItem = 56,
  PresetDelete = 57,
  PresetSave = 58,
  RemoteToggle = 59,
  ColourPage = 61,
  SavedColoursApply = 62,
  SavedColoursDelete = 63,
  SavedColoursSave = 64,
  LoudnessCurve = 66,
  Look = 67,
  InputChip = 68,
  NoSignalBanner = 69,
  AudioDevice = 70,
  ChannelPair = 71,
  ClockSource = 72,
  SampleRate = 73,
};

struct Hit {
  HitKind kind = HitKind::None;
  int32_t index = -1;  // which one of several; -1 when the kind has none
  int32_t value = 0;   // sub-position or chosen value; 0 when the kind has none
  bool operator==(const Hit&) const = default;

  // The module kind a hit on a module's gear, close button or drag handle, or on an add-menu row,
  // names; none for every other hit.
  std::optional<ModuleKind> Module() const {
    const bool ofAModule = kind == HitKind::ModuleGear || kind == HitKind::ModuleClose ||
                           kind == HitKind::DragHandle || kind == HitKind::AddMenuItem;
    return ofAModule ? ModuleKindOf(index) : std::nullopt;
  }
  // Whether this is a hit of kind `k` on module `module`.
  bool On(HitKind k, ModuleKind module) const { return kind == k && Module() == module; }
};

// UI thread: the thing under (x, y) for this model's window.
Hit HitTest(const Model& model, float x, float y);

}  // namespace spectrum_ui
