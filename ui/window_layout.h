#pragma once
// Every rectangle of the window for one model: the frame, the placed modules and their chrome,
// the insides of the modules that take clicks, the top bar and its menus, the about card and the
// settings overlay. A pure function of the model, recomputed by the drawing, the hit testing,
// the drop computation and the per-frame readers, so that all of them agree. Thread-neutral.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/geometry.h"
#include "ui/module_layout.h"

namespace spectrum_ui {

struct Model;

// The level meter's own geometry for a module rectangle, shared with its drawer.
struct LevelGeometry {
  Rect meterA;
  Rect meterB;
  Rect scale;
  Rect info;
  Rect reset;
  bool wide = false;  // the bars lie horizontally
};

struct Circle {
  float x = 0;
  float y = 0;
  float radius = 0;
};

struct Layout {
  Rect window;
  Rect moduleArea;

  Rect spectrumPlot;
  Rect keyboardStrip;
  Rect keyButton;
  Rect avgButton;

  Rect doneButton;
  Rect defaultsButton;

  std::vector<PlacedModule> modules;
  std::vector<ModuleDivider> dividers;

  PerKind<Rect> moduleRect;
  PerKind<Rect> gearButton;
  PerKind<Rect> closeButton;
  PerKind<Rect> dragHandle;

  Rect addTab;
  Rect addMenu;
  Rect inputChip;
  Rect noSignalBanner;

  std::vector<Rect> deviceRows;
  std::vector<Rect> pairRows;
  std::vector<Rect> clockRows;
  std::vector<Rect> rateRows;

  Rect presetTab;
  Rect presetMenu;
  Rect presetSaveRow;
  float presetFactoryLabelY = 0;
  float presetUserLabelY = 0;
  std::vector<Rect> presetRows;  // factory presets first, then the model's user presets
  std::vector<Rect> presetDeleteButtons;

  Rect levelReset;
  Rect spectrogramPlot;
  Rect stereoSpectrumPlot;
  Rect phasePlot;
  Rect phaseHistoryPlot;
  std::array<Rect, 2> levelPeakChip{};

  PerKind<Rect> addMenuRows;  // one row per kind, in kind order

  bool loudnessNarrow = false;
  Rect loudnessGraph;
  Rect loudnessPanel;
  Rect loudnessReset;
  Rect loudnessTarget;
  Rect loudnessTime;
  Rect loudnessCurve;

  Rect manualButton;
  Rect crashReportsButton;
  Rect aboutButton;
  Rect brandArea;

  Rect aboutCard;
  Rect aboutSiteLink;
  Rect aboutMailLink;
  float aboutScale = 0;

  bool vuSideBySide = false;
  std::array<Rect, 2> vuFace{};

  std::array<Rect, kSettingsTabs> tabs{};

  Rect pageSwitch;
  Rect lookChoice;
  Rect surfaceLightChoice;
  std::vector<int32_t> looks;

  std::vector<Rect> savedColourRows;    // one per saved set of the model; zero for other groups
  std::vector<Rect> savedColourDelete;  // likewise
  Rect savedColourSave;
  float savedColoursTop = 0;

  Rect remoteSwitch;
  Rect remoteQr;

  Rect pickerSquare;
  Rect pickerHue;
  Rect colourPreview;
  std::array<Rect, 5> colourSwatch{};
  std::array<Rect, 5> colourRow{};
  float swatchX = 0;
  float swatchSize = 0;
  float swatchGap = 0;

  float headerCentreY = 0;
  float statusTop = 0;
  float statusBaseline = 0;
  float legendY = 0;

  std::array<Rect, 3> curveButtons{};

  Circle statusButton;

  std::vector<Rect> widgetRows;  // one per row of SettingWidgets(), shown or not
  std::vector<float> widgetLabelX;

  std::array<float, 7> rowY{};
  float contentLeft = 0;
  float column1Left = 0;
  float column0Right = 0;
  float contentRight = 0;
  float contentCentre = 0;
  float contentTop = 0;
};

// The largest window side the geometry takes; larger, negative or non-finite sizes are limited
// to 0..this before any arithmetic, so no count derived from them can run away.
inline constexpr float kMaxWindowSide = 32768.0f;

Layout ComputeLayout(const Model& model);

// Completes `layout` (whose frame and module steps are done) with the settings overlay.
void ComputeOverlayLayout(const Model& model, Layout& layout);

LevelGeometry LevelLayout(const Rect& module);

// The kind of the placed module under the point, if any.
std::optional<ModuleKind> ModuleAt(const Layout& layout, float x, float y);

// The colour group a module kind edits on its colours page, or -1 for kinds without one (and for
// the global page, which has no kind).
int ColourGroupOf(std::optional<ModuleKind> kind);

}  // namespace spectrum_ui
