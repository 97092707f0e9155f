/*
 * Checks HitTest, which maps a window point to what lies under it, in two ways. A hand-written
 * table pairs points on named pages with the exact Hit expected there. A sweep rebuilds the layout
 * with ComputeLayout for many models and sizes, and turns each laid-out rectangle into a Target.
 * ExpectCentreHit then probes each target's centre, accepting the open menu or a listed
 * overlapping kind in its place. ModelFor builds each page's model, and the target builders follow
 * the same page rules as HitTest, so adding a page or element means updating ModelFor, the
 * builders and the table together.
 */
#include "ui/hit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/module_kinds.h"
#include "ui/model.h"
#include "ui/setting_widgets.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

// Each value names one model configuration built by ModelFor; the OverBanner values combine an
// open menu with the no-signal banner.
enum class Page {
  Closed,
  ClosedHoverSpectrum,
  AddMenu,
  AddMenuOverBanner,
  PresetMenu,
  PresetMenuOverBanner,
  Banner,
  AudioTab,
  RemoteTab,
  SpectrumSettings,
  SpectrumColours,
  SpectrumColoursGroup1,
  GoniometerColours,
  About,
};

// Every page starts from a w by h window with the audio host and running flags set; each case adds
// only the fields its page needs, and the fallthrough chain lets later cases add to earlier ones.
Model ModelFor(Page page, float w = 1100, float h = 640) {
  Model m;
  m.width = w;
  m.height = h;
  m.audio.host = true;
  m.audio.running = true;
  switch (page) {
    case Page::Closed:
      break;
    case Page::ClosedHoverSpectrum:
      // The table expects the ModuleClose hit at index 0 only on this page; on Closed the same
      // point hits nothing.
      m.hoverModule = MK(0);
      break;
    case Page::AddMenu:
      m.addMenuOpen = true;
      break;
    case Page::PresetMenu:
      m.presetMenuOpen = true;
      // The table's two user preset rows, and their PresetDelete indexes 0 and 1, depend on this
      // count of two.
      m.presets.resize(2);
      break;
    case Page::PresetMenuOverBanner:
      m.presetMenuOpen = true;
      m.presets.resize(2);
      [[fallthrough]];
    case Page::AddMenuOverBanner:
      // Reached from PresetMenuOverBanner with the preset menu already open, so the add menu stays
      // closed there; reached from AddMenuOverBanner, it opens the add menu. Both then fall into
      // the banner setup, e.g. PresetMenuOverBanner ends with presetMenuOpen true, addMenuOpen
      // false and noSignal true.
      m.addMenuOpen = !m.presetMenuOpen;
      [[fallthrough]];
    case Page::Banner:
      m.audio.noSignal = true;
      m.audio.clockNames = {"Internal", "Word Clock"};
      m.audio.currentClock = 1;
      break;
    case Page::AudioTab:
      m.settingsOpen = true;
      m.settingsTab = SettingsTab::AudioInput;
      m.audio.inputs = {" one", " two"};
      m.audio.channels = 2;
      m.audio.rates = {44100, 48000};
      m.audio.clockNames = {"Internal", "Word Clock"};
      break;
    case Page::RemoteTab:
      m.settingsOpen = true;
      m.settingsTab = SettingsTab::Remote;
      break;
    case Page::SpectrumSettings:
      m.settingsOpen = true;
      m.settingsModule = ModuleKind::Spectrum;
      break;
    case Page::SpectrumColoursGroup1:
      // Group 1 moves the colour rows' slots up by 5, so row 0 answers ColourSlot 5 instead of 0
      // in the table.
      m.colourGroup = 1;
      [[fallthrough]];
    case Page::SpectrumColours:
      m.settingsOpen = true;
      m.settingsModule = ModuleKind::Spectrum;
      m.colourPage = true;
      // Three saved sets give the SavedColoursApply indexes 0 to 2 that the table probes.
      m.savedColours = {{"A", 0, {}}, {"B", 1, {}}, {"C", 0, {}}};
      break;
    case Page::GoniometerColours:
      m.settingsOpen = true;
      m.settingsModule = ModuleKind::Goniometer;
      m.colourPage = true;
      break;
    case Page::About:
      m.aboutOpen = true;
      break;
  }
  return m;
}

// Prints the kind as its integer value, because HitKind is an enum class; used only in failure
// messages.
std::string Describe(const Hit& hit) {
  return "kind " + std::to_string(static_cast<int>(hit.kind)) + " index " +
         std::to_string(hit.index) + " value " + std::to_string(hit.value);
}

// One table row: the page to build, a point in window coordinates, the exact Hit wanted and a
// description printed on failure.
struct Point {
  Page page;
  float x, y;
  Hit expected;
  const char* what;
};

using K = HitKind;

// Omitted Hit fields take Hit's defaults, and an empty {} means nothing is hit. Several rows probe
// boundaries: a rectangle's top-left corner is inside while its right and bottom edges are
// outside, and the settings button answers up to exactly 17 points from its centre but not at
// 17.1.
const Point kPoints[] = {
    // Frame and top bar.
    {Page::Closed, 1074, 24, {K::StatusButton}, "settings button centre"},
    {Page::Closed, 1091, 24, {K::StatusButton}, "17 points from the centre"},
    {Page::Closed, 1074, 41, {K::StatusButton}, "17 points below the centre"},
    {Page::Closed, 1091.1f, 24, {}, "17.1 points from the centre"},
    {Page::Closed, 100, 20, {K::AboutLink}, "brand area"},
    {Page::Closed, 930, 20, {K::AddTab}, "add tab"},
    {Page::Closed, 700, 20, {K::InputChip}, "input chip"},
    // Module chrome.
    {Page::Closed, 670, 65, {K::ModuleGear, 0}, "spectrum gear"},
    {Page::Closed, 640, 65, {}, "close button of a module not hovered"},
    {Page::ClosedHoverSpectrum, 640, 65, {K::ModuleClose, 0}, "close button of the hovered module"},
    {Page::ClosedHoverSpectrum, 670, 65, {K::ModuleGear, 0}, "gear of the hovered module"},
    {Page::Closed, 350, 55, {K::DragHandle, 0}, "spectrum drag handle"},
    {Page::Closed, 800, 55, {K::DragHandle, 4}, "goniometer drag handle"},
    {Page::Closed, 1000, 55, {K::DragHandle, 3}, "level drag handle"},
    // Dividers: the gap and 5 points on each side of it.
    {Page::Closed, 703, 300, {K::Divider, 0}, "gap between spectrum and goniometer"},
    {Page::Closed, 697, 300, {K::Divider, 0}, "4 points into the spectrum"},
    {Page::Closed, 695, 300, {}, "beyond the widened divider"},
    {Page::Closed, 711, 300, {K::Divider, 0}, "into the goniometer"},
    {Page::Closed, 712, 300, {}, "goniometer body"},
    {Page::Closed, 927, 300, {K::Divider, 1}, "gap before the level meter"},
    // Module insides.
    {Page::Closed, 300, 300, {K::SpectrumPlot}, "spectrum plot"},
    {Page::Closed, 24, 92, {K::SpectrumPlot}, "plot's top left corner is inside"},
    {Page::Closed, 651, 300, {}, "plot's right edge is outside"},
    {Page::Closed, 300, 574, {}, "plot's bottom edge is outside"},
    {Page::Closed, 680, 578, {K::KeyboardButton}, "keyboard button"},
    {Page::Closed, 600, 70, {K::AverageButton}, "AVG button"},
    {Page::Closed, 50, 70, {K::CurveButton, 0}, "first legend entry"},
    {Page::Closed, 150, 70, {K::CurveButton, 2}, "peak hold legend entry"},
    {Page::Closed, 1000, 580, {K::MeterReset}, "level RESET"},
    {Page::Closed, 960, 90, {K::MeterReset}, "level peak chip"},
    // Menus.
    {Page::AddMenu, 900, 60, {K::AddMenuItem, 0}, "first add menu row"},
    {Page::AddMenu, 900, 380, {K::AddMenuItem, 9}, "last add menu row"},
    {Page::AddMenu, 787, 300, {K::MenuBody}, "menu margin"},
    {Page::AddMenu, 900, 400, {K::MenuBody}, "menu below its rows"},
    {Page::AddMenu, 800, 500, {}, "below the menu falls through to the module"},
    {Page::AddMenu, 930, 20, {K::AddTab}, "add tab with its menu open"},
    {Page::Banner, 790, 320, {K::NoSignalBanner}, "banner"},
    {Page::AddMenuOverBanner, 790, 320, {K::AddMenuItem, 7}, "menu row over the banner"},
    {Page::AddMenuOverBanner, 500, 320, {K::NoSignalBanner}, "banner outside the menu"},
    {Page::AddMenu, 790, 54, {K::AddMenuItem, 0}, "first row's top left corner"},
    {Page::AddMenu, 900, 121.9f, {K::AddMenuItem, 1}, "second row's last line"},
    {Page::AddMenu, 900, 122, {K::AddMenuItem, 2}, "third row's first line"},
    {Page::AddMenu, 1037.9f, 88, {K::AddMenuItem, 1}, "second row's right end"},
    {Page::AddMenu, 1038, 88, {K::MenuBody}, "right of the rows"},
    {Page::AddMenu, 1000, 300, {K::AddMenuItem, 7}, "menu row over the level meter"},
    // The preset menu, x0 = 642: factory rows from y 82, user rows from 212 with their delete
    // buttons at x 882, the save row at y 286 and the menu's bottom at 328.
    {Page::PresetMenu, 700, 100, {K::PresetItem, 0}, "first factory preset"},
    {Page::PresetMenu, 700, 160, {K::PresetItem, 2}, "third factory preset"},
    {Page::PresetMenu, 700, 195, {K::MenuBody}, "user presets label"},
    {Page::PresetMenu, 700, 225, {K::PresetItem, 3}, "first user preset"},
    {Page::PresetMenu, 881.9f, 228, {K::PresetItem, 3}, "user preset left of its delete button"},
    {Page::PresetMenu, 882, 228, {K::PresetDelete, 0}, "first delete button"},
    {Page::PresetMenu, 895, 260, {K::PresetDelete, 1}, "second delete button"},
    {Page::PresetMenu, 895, 245, {K::PresetItem, 4}, "above the second delete button"},
    {Page::PresetMenu, 700, 300, {K::PresetSave}, "save row"},
    {Page::PresetMenu, 645, 200, {K::MenuBody}, "menu margin"},
    {Page::PresetMenu, 645, 320, {K::MenuBody}, "menu margin over the spectrum plot"},
    {Page::PresetMenu, 645, 328, {K::SpectrumPlot}, "below the menu falls through to the plot"},
    {Page::PresetMenu, 850, 100, {K::PresetItem, 0}, "preset row over the goniometer"},
    {Page::PresetMenuOverBanner, 700, 318, {K::PresetSave}, "save row over the banner"},
    {Page::PresetMenuOverBanner, 700, 330, {K::NoSignalBanner}, "banner below the menu"},
    // Global page, AUDIO INPUT.
    {Page::AudioTab, 1074, 24, {K::StatusButton}, "settings button over the overlay"},
    {Page::AudioTab, 1000, 70, {K::Done}, "DONE"},
    {Page::AudioTab, 100, 70, {K::Tab, 7}, "AUDIO INPUT tab"},
    {Page::AudioTab, 250, 70, {K::Tab, 6}, "REMOTE tab"},
    {Page::AudioTab, 950, 570, {K::ManualLink}, "MANUAL"},
    {Page::AudioTab, 800, 570, {K::CrashReportsLink}, "CRASH REPORTS"},
    {Page::AudioTab, 650, 570, {K::AboutLink}, "ABOUT"},
    {Page::AudioTab, 500, 570, {}, "DEFAULTS is not offered on the audio page"},
    {Page::AudioTab, 100, 160, {K::AudioDevice, 0}, "first device"},
    {Page::AudioTab, 100, 190, {K::AudioDevice, 1}, "second device"},
    {Page::AudioTab, 600, 160, {K::ChannelPair, 0}, "channel pair"},
    {Page::AudioTab, 660, 270, {K::SampleRate, 1}, "second rate"},
    {Page::AudioTab, 700, 380, {K::ClockSource, 0}, "first clock"},
    {Page::AudioTab, 700, 414, {K::ClockSource, 1}, "second clock"},
    // Global page, REMOTE.
    {Page::RemoteTab, 480, 175, {K::RemoteToggle}, "remote switch"},
    {Page::RemoteTab, 100, 70, {K::Tab, 7}, "tab from the remote page"},
    {Page::RemoteTab, 500, 570, {}, "no DEFAULTS on the remote page"},
    {Page::RemoteTab, 300, 176, {}, "no widgets on the remote page"},
    // Module settings page.
    {Page::SpectrumSettings, 210, 170, {K::Widget, 0, 0}, "first channel option"},
    {Page::SpectrumSettings, 309.5f, 170, {K::Widget, 0, 2}, "third channel option"},
    {Page::SpectrumSettings, 515, 170, {K::Widget, 0, 5}, "last channel option"},
    {Page::SpectrumSettings, 370, 220, {K::Widget, 1, -1}, "stepper minus square"},
    {Page::SpectrumSettings, 395.5f, 220, {K::Widget, 1, 0}, "stepper value"},
    {Page::SpectrumSettings, 485.5f, 220, {K::Widget, 1, 0}, "stepper value, right end"},
    {Page::SpectrumSettings, 486, 220, {K::Widget, 1, 1}, "stepper plus square"},
    {Page::SpectrumSettings, 1030, 175, {K::Widget, 6, 0}, "toggle"},
    {Page::SpectrumSettings, 710, 70, {K::ColourPage, -1, 0}, "SETTINGS half"},
    {Page::SpectrumSettings, 900, 70, {K::ColourPage, -1, 1}, "COLOURS half"},
    {Page::SpectrumSettings, 950, 570, {K::Defaults}, "DEFAULTS"},
    {Page::SpectrumSettings, 100, 70, {}, "no tabs on a module page"},
    // Module colours page.
    {Page::SpectrumColours, 100, 226, {K::ColourSlot, 0}, "row left of the swatches"},
    {Page::SpectrumColours, 191, 226, {K::Swatch, 0, 0}, "first swatch"},
    {Page::SpectrumColours, 216, 226, {K::ColourSlot, 0}, "gap after the first swatch"},
    {Page::SpectrumColours, 493, 226, {K::Swatch, 0, 11}, "twelfth swatch"},
    {Page::SpectrumColours, 516, 226, {K::ColourSlot, 0}, "beyond the swatches"},
    {Page::SpectrumColours, 100, 426, {K::ColourSlot, 4}, "fifth row"},
    {Page::SpectrumColoursGroup1, 100, 226, {K::ColourSlot, 5}, "row of group 1"},
    {Page::SpectrumColours, 145, 214, {K::ColourSlot, 0}, "current colour swatch"},
    {Page::SpectrumColours, 330, 276, {K::Swatch, 1, 5}, "sixth swatch of the second row"},
    {Page::SpectrumColours, 512, 276, {K::Swatch, 1, 11}, "twelfth swatch's right edge"},
    {Page::SpectrumColours, 512.5f, 276, {K::ColourSlot, 1}, "just right of the twelfth swatch"},
    {Page::SpectrumColours, 300, 251, {}, "between two colour rows"},
    {Page::SpectrumColoursGroup1, 330, 276, {K::Swatch, 6, 5}, "swatch of group 1"},
    {Page::SpectrumColoursGroup1, 200, 426, {K::Swatch, 9, 0}, "first swatch, last row, group 1"},
    {Page::SpectrumColours, 600, 300, {K::PickerSquare}, "picker square"},
    {Page::SpectrumColours, 900, 300, {K::PickerHue}, "hue strip"},
    {Page::SpectrumColours, 356, 120, {K::Look, -1, 6}, "third look"},
    {Page::SpectrumColours, 600, 460, {K::SavedColoursApply, 0}, "saved set A"},
    {Page::SpectrumColours, 730, 460, {K::SavedColoursDelete, 0}, "delete corner of A"},
    {Page::SpectrumColours, 760, 460, {K::SavedColoursApply, 2}, "saved set C"},
    {Page::SpectrumColours, 920, 460, {K::SavedColoursSave}, "save cell"},
    {Page::SpectrumColours, 760, 570, {K::SurfaceLight, -1, 0}, "surface light OFF"},
    {Page::SpectrumColours, 870, 570, {K::SurfaceLight, -1, 1}, "surface light ON"},
    {Page::SpectrumColours, 950, 570, {K::Defaults}, "DEFAULTS on the colours page"},
    {Page::SpectrumColours, 300, 176, {}, "no widgets on the colours page"},
    {Page::GoniometerColours,
     356,
     120,
     {K::Look, -1, 3},
     "third look of a module without visible light"},
    {Page::GoniometerColours, 600, 300, {}, "no picker without a colour group"},
    {Page::GoniometerColours, 100, 226, {}, "no colour rows without a colour group"},
    // About page.
    {Page::About, 240, 240, {K::AboutSiteLink}, "site link"},
    {Page::About, 600, 240, {K::AboutMailLink}, "mail link"},
    {Page::About, 930, 20, {K::AboutLink}, "add tab under the about page"},
    {Page::About, 1074, 24, {K::AboutLink}, "settings button under the about page"},
    {Page::About, 0, 0, {K::AboutLink}, "window corner"},
};

// Each point gets a freshly built model, so no state carries over between rows; the comparison
// relies on Hit's equality operator.
TEST(HitTest, PointsOfEveryPageHitTheirThing) {
  for (const Point& p : kPoints) {
    const Hit hit = HitTest(ModelFor(p.page), p.x, p.y);
    EXPECT_EQ(hit, p.expected) << p.what << " at (" << p.x << ", " << p.y << "): got "
                               << Describe(hit) << ", want " << Describe(p.expected);
  }
}

TEST(HitTest, NonFinitePointHitsNothing) {
  // A NaN or infinite coordinate on either axis must yield the empty Hit, not whatever a
  // comparison with it would select.
  EXPECT_EQ(HitTest(ModelFor(Page::Closed), NAN, 10), Hit{});
  EXPECT_EQ(HitTest(ModelFor(Page::Closed), 10, INFINITY), Hit{});
}

// One laid-out rectangle and what its centre must hit: its own kind (and index, and value when
// one is given), or one of the kinds listed as tested before it where the two overlap.
struct Target {
  // Taken from the computed layout; only its centre is probed.
  Rect rect;
  HitKind kind;
  // -1 leaves the index unchecked, because ExpectCentreHit compares the index only when it is
  // non-negative.
  int index;
  // Kinds allowed to answer at this centre instead of the target's own kind, where the two
  // overlap.
  std::set<HitKind> before;
  std::string what;
  // Compared only when set; in this file only swatches set it, to their column.
  std::optional<int> value = std::nullopt;
  // Kinds standing for a part of the same thing, which must carry the same index.
  std::set<HitKind> parts = {};
  // Part of the open menu, which therefore answers with its own kinds.
  bool menu = false;
};

// Rectangles with zero or negative width or height are skipped, so elements the layout hides by
// emptying them yield no target. parts and menu keep their defaults; callers change them
// afterwards through t.back().
void Add(std::vector<Target>& out, const Rect& r, HitKind kind, int index, std::string what,
         std::set<HitKind> before = {}) {
  if (r.w > 0 && r.h > 0) out.push_back({r, kind, index, std::move(before), std::move(what)});
}

// Every kind the open menu can answer with. It serves as the menu body's before set, so a row,
// delete button or save row may answer at the body's centre. It also decides what is accepted for
// a point lying under the menu.
const std::set<HitKind> kMenuKinds = {K::MenuBody, K::AddMenuItem, K::PresetItem, K::PresetDelete,
                                      K::PresetSave};

// The open menu's box: inside it the menu answers before the chip, the banner and the modules.
Rect OpenMenu(const Model& m, const Layout& L) {
  // The preset menu wins when both flags are set; with neither set a default Rect is returned.
  if (m.presetMenuOpen) return L.presetMenu;
  if (m.addMenuOpen) return L.addMenu;
  return {};
}

void AddMenuTargets(std::vector<Target>& t, const Model& m, const Layout& L) {
  // Records where the menu targets begin, so the loop at the end marks only them.
  const size_t first = t.size();
  if (m.presetMenuOpen) {
    for (size_t i = 0; i < L.presetRows.size(); ++i) {
      Add(t, L.presetRows[i], K::PresetItem, static_cast<int>(i), "preset " + std::to_string(i));
    }
    for (size_t i = 0; i < L.presetDeleteButtons.size(); ++i) {
      Add(t, L.presetDeleteButtons[i], K::PresetDelete, static_cast<int>(i), "preset delete");
    }
    Add(t, L.presetSaveRow, K::PresetSave, -1, "preset save");
    Add(t, L.presetMenu, K::MenuBody, -1, "preset menu", kMenuKinds);
  } else if (m.addMenuOpen) {
    for (const ModuleKind k : kAllModuleKinds) {
      const int n = KindNumber(k);
      // Add-menu rows are looked up by module kind, and their index is that kind's number,
      // matching AddMenuItem indexes 0 to 9 in the table.
      Add(t, L.addMenuRows[k], K::AddMenuItem, n, "add row " + std::to_string(n));
    }
    Add(t, L.addMenu, K::MenuBody, -1, "add menu", kMenuKinds);
  }
  // Marked targets skip the under-the-menu shortcut in ExpectCentreHit and must hit their own
  // kinds.
  for (size_t i = first; i < t.size(); ++i) t[i].menu = true;
}

// Targets of the main window: the open menu's first, then the top bar, banner, per-module chrome,
// dividers, legend and module insides. The vector's order does not affect the checks, because each
// target is judged alone; overlaps are declared only through each target's before set.
std::vector<Target> ClosedTargets(const Model& m, const Layout& L) {
  std::vector<Target> t;
  AddMenuTargets(t, m, L);
  Add(t, L.brandArea, K::AboutLink, -1, "brand");
  Add(t, L.addTab, K::AddTab, -1, "addTab");
  Add(t, L.inputChip, K::InputChip, -1, "inputChip");
  Add(t, L.noSignalBanner, K::NoSignalBanner, -1, "banner");
  for (const ModuleKind i : kAllModuleKinds) {
    const int k = KindNumber(i);
    // The banner may cover a gear, so a banner hit at the gear's centre is accepted.
    Add(t, L.gearButton[i], K::ModuleGear, k, "gear " + std::to_string(k), {K::NoSignalBanner});
    // The handle sits under a narrow module's gear and legend, which are tested first.
    Add(t, L.dragHandle[i], K::DragHandle, k, "handle " + std::to_string(k),
        {K::ModuleGear, K::CurveButton, K::NoSignalBanner});
  }
  for (size_t i = 0; i < L.dividers.size(); ++i) {
    // Divider index i is the strip's position in the layout's divider list, matching Divider 0 and
    // 1 in the table.
    Add(t, L.dividers[i].strip, K::Divider, static_cast<int>(i), "divider", {K::NoSignalBanner});
  }
  // A narrow spectrum's legend runs on into the neighbour's header, whose gear comes first.
  for (size_t i = 0; i < 3; ++i) {
    Add(t, L.curveButtons[i], K::CurveButton, static_cast<int>(i), "curve",
        {K::NoSignalBanner, K::ModuleGear});
  }
  // The banner and the widened divider strips may lie over these module insides, so either may
  // answer at their centres.
  const std::set<HitKind> over = {K::NoSignalBanner, K::Divider};
  Add(t, L.keyButton, K::KeyboardButton, -1, "key", over);
  Add(t, L.avgButton, K::AverageButton, -1, "avg", over);
  Add(t, L.spectrumPlot, K::SpectrumPlot, -1, "spectrumPlot", over);
  // The keyboard strip answers as SpectrumPlot, just as the phase history answers as PhasePlot and
  // both peak chips answer as MeterReset.
  Add(t, L.keyboardStrip, K::SpectrumPlot, -1, "keyboardStrip", over);
  Add(t, L.stereoSpectrumPlot, K::StereoSpectrumPlot, -1, "stereo", over);
  Add(t, L.spectrogramPlot, K::SpectrogramPlot, -1, "spectrogram", over);
  Add(t, L.phasePlot, K::PhasePlot, -1, "phase", over);
  Add(t, L.phaseHistoryPlot, K::PhasePlot, -1, "phase history", over);
  Add(t, L.loudnessReset, K::LoudnessReset, -1, "loudnessReset", over);
  // In a narrow loudness module the target chip keeps 40 points and runs under RESET.
  Add(t, L.loudnessTarget, K::LoudnessTarget, -1, "loudnessTarget",
      {K::NoSignalBanner, K::Divider, K::LoudnessReset});
  Add(t, L.loudnessTime, K::LoudnessTime, -1, "loudnessTime", over);
  // The CURVE button sits left of the close button, in a narrow module partly over its
  // neighbour's header, whose gear and legend come first.
  Add(t, L.loudnessCurve, K::LoudnessCurve, -1, "loudnessCurve",
      {K::NoSignalBanner, K::Divider, K::ModuleGear, K::CurveButton});
  Add(t, L.levelReset, K::MeterReset, -1, "levelReset", over);
  Add(t, L.levelPeakChip[0], K::MeterReset, -1, "peak chip 0", over);
  Add(t, L.levelPeakChip[1], K::MeterReset, -1, "peak chip 1", over);
  return t;
}

// The audio tab's device, channel pair, rate and clock rows.
void AddAudioTabTargets(std::vector<Target>& t, const Layout& L) {
  for (size_t i = 0; i < L.deviceRows.size(); ++i) {
    Add(t, L.deviceRows[i], K::AudioDevice, static_cast<int>(i), "device");
  }
  for (size_t i = 0; i < L.pairRows.size(); ++i) {
    Add(t, L.pairRows[i], K::ChannelPair, static_cast<int>(i), "pair");
  }
  for (size_t i = 0; i < L.rateRows.size(); ++i) {
    Add(t, L.rateRows[i], K::SampleRate, static_cast<int>(i), "rate");
  }
  for (size_t i = 0; i < L.clockRows.size(); ++i) {
    Add(t, L.clockRows[i], K::ClockSource, static_cast<int>(i), "clock");
  }
}

// The current-colour swatches keep their place on every page; they are drawn, and hit, only
// in the colour rows of a module with a colour group.
void AddColourRowTargets(std::vector<Target>& t, const Model& m, const Layout& L) {
  // Swatch n starts at swatchX + n * pitch, so the swatch and the gap after it make one step.
  const float pitch = L.swatchSize + L.swatchGap;
  for (size_t r = 0; r < L.colourRow.size(); ++r) {
    const Rect& row = L.colourRow[r];
    // Rows with no width are skipped entirely, so neither the row, its current colour swatch nor
    // its quick swatches become targets.
    if (row.w <= 0) continue;
    // The group is clamped to 0..4 before scaling; for group 1, row 0 gives slot 5 and row 4 gives
    // slot 9, as the table expects.
    const int slot = static_cast<int>(r) + 5 * std::clamp(m.colourGroup, 0, 4);
    const std::string name = "colour row " + std::to_string(r);
    // The row's centre may fall on one of its quick swatches.
    Add(t, row, K::ColourSlot, slot, name);
    // If the row's centre lands on a quick swatch, the Swatch hit is accepted, but it must still
    // carry this row's slot as its index.
    t.back().parts = {K::Swatch};
    Add(t, L.colourSwatch[r], K::ColourSlot, slot, "current colour of " + name);
    for (int n = 0; n < 12; ++n) {
      // Each swatch takes the row's y and height, and only its x and width come from the swatch
      // metrics.
      const Rect swatch{L.swatchX + static_cast<float>(n) * pitch, row.y, L.swatchSize, row.h};
      // Stops at the first swatch whose centre reaches the row's right edge, because its centre
      // would fall outside the row; later swatches lie further right, and at most 12 are made.
      if (swatch.x + swatch.w / 2 >= row.right()) break;
      Add(t, swatch, K::Swatch, slot, "swatch " + std::to_string(n) + " of " + name);
      // The swatch's column is checked against the hit's value.
      t.back().value = n;
    }
  }
}

// A module's colour page: the saved sets, the look, the picker and the colour rows.
void AddColourPageTargets(std::vector<Target>& t, const Model& m, const Layout& L) {
  for (size_t i = 0; i < L.savedColourRows.size(); ++i) {
    Add(t, L.savedColourRows[i], K::SavedColoursApply, static_cast<int>(i), "saved set");
    Add(t, L.savedColourDelete[i], K::SavedColoursDelete, static_cast<int>(i), "saved delete");
  }
  Add(t, L.savedColourSave, K::SavedColoursSave, -1, "saved save");
  Add(t, L.lookChoice, K::Look, -1, "look");
  if (ColourGroupOf(m.settingsModule) >= 0) {
    Add(t, L.pickerSquare, K::PickerSquare, -1, "picker");
    Add(t, L.pickerHue, K::PickerHue, -1, "hue");
  }
  AddColourRowTargets(t, m, L);
}

// Targets of the settings overlay. The buttons shared by every page come first. The audio and
// remote tabs return early, without DEFAULTS, surface light or widgets. Any other page adds those
// two, then either the shown widget rows or, on a module's colour page, the colour-page targets.
std::vector<Target> OverlayTargets(const Model& m, const Layout& L) {
  std::vector<Target> t;
  Add(t, L.doneButton, K::Done, -1, "done");
  Add(t, L.pageSwitch, K::ColourPage, -1, "pageSwitch");
  Add(t, L.manualButton, K::ManualLink, -1, "manual");
  Add(t, L.crashReportsButton, K::CrashReportsLink, -1, "crash");
  Add(t, L.aboutButton, K::AboutLink, -1, "about");
  // Global means no settings module is set; only then are tabs offered, matching the table's "no
  // tabs on a module page".
  const bool global = !m.settingsModule;
  if (global) {
    for (size_t i = 0; i < L.tabs.size(); ++i) {
      Add(t, L.tabs[i], K::Tab, static_cast<int>(i), "tab");
    }
  }
  if (global && m.settingsTab == SettingsTab::AudioInput) {
    AddAudioTabTargets(t, L);
    return t;
  }
  if (global && m.settingsTab == SettingsTab::Remote) {
    Add(t, L.remoteSwitch, K::RemoteToggle, -1, "remote switch");
    return t;
  }
  Add(t, L.defaultsButton, K::Defaults, -1, "defaults");
  Add(t, L.surfaceLightChoice, K::SurfaceLight, -1, "surface light");
  // The colour-page flag is ignored on the global page, which always lists widget rows.
  if (!m.colourPage || global) {
    for (size_t r = 0; r < L.widgetRows.size(); ++r) {
      // Only rows the model reports as shown become targets; hidden rows may keep a rectangle in
      // the layout.
      if (m.WidgetShown(r)) {
        Add(t, L.widgetRows[r], K::Widget, static_cast<int>(r), "widget " + std::to_string(r));
      }
    }
    return t;
  }
  AddColourPageTargets(t, m, L);
  return t;
}

// Adds every module kind to one layout, so a single model exposes every module's rectangles at
// once.
Model AllModules(float w, float h) {
  Model m = ModelFor(Page::Closed, w, h);
  for (const ModuleKind k : kAllModuleKinds) m.layout.Add(k);
  m.params[9] = 1;   // keyboard strip
  m.params[46] = 1;  // loudness curve
  m.params[61] = 1;  // phase history
  return m;
}

// Every page, menu and settings module at three window sizes.
std::vector<Model> EveryPageModel() {
  std::vector<Model> models;
  for (const auto& [w, h] : {std::pair{1100.0f, 640.0f}, {900.0f, 540.0f}, {2600.0f, 1600.0f}}) {
    for (Page page :
         {Page::Closed, Page::Banner, Page::AddMenu, Page::AddMenuOverBanner, Page::PresetMenu,
          Page::PresetMenuOverBanner, Page::AudioTab, Page::RemoteTab, Page::SpectrumSettings,
          Page::SpectrumColours, Page::SpectrumColoursGroup1, Page::GoniometerColours}) {
      models.push_back(ModelFor(page, w, h));
    }
    models.push_back(AllModules(w, h));
    // The menus open over every kind of module.
    for (bool presetMenu : {false, true}) {
      Model m = AllModules(w, h);
      m.addMenuOpen = !presetMenu;
      m.presetMenuOpen = presetMenu;
      // Three presets here, against ModelFor's two, so the preset menu is also swept with a longer
      // user list.
      m.presets.resize(3);
      models.push_back(m);
    }
    for (const ModuleKind module : kAllModuleKinds) {
      for (bool colours : {false, true}) {
        Model m = ModelFor(Page::SpectrumSettings, w, h);
        m.settingsModule = module;
        m.colourPage = colours;
        models.push_back(m);
      }
    }
    // The LEVEL group (3) has more rows per column than the seven row lines, so on the global
    // page its late rows share the last line; the global page offers no button for it.
    for (SettingsTab tab :
         {SettingsTab::Analyzer, SettingsTab::Loudness, SettingsTab::Vu, SettingsTab::Scope}) {
      // Built from RemoteTab so the overlay is open with no settings module, then switched to
      // another global tab.
      Model m = ModelFor(Page::RemoteTab, w, h);
      m.settingsTab = tab;
      models.push_back(m);
    }
  }
  return models;
}

// The hit at a target's centre: the open menu answers for whatever lies under it, a target's
// parts and the targets before it may answer in its place, and otherwise the target itself.
// True when the menu answered.
bool ExpectCentreHit(const Model& m, const Target& target, const Rect& menu) {
  const float x = target.rect.x + target.rect.w / 2;
  const float y = target.rect.y + target.rect.h / 2;
  const Hit hit = HitTest(m, x, y);
  const std::string where = target.what + " at " + std::to_string(m.width) + "x" +
                            std::to_string(m.height) + " module " +
                            std::to_string(KindNumberOr(m.settingsModule)) + " tab " +
                            std::to_string(TabNumber(m.settingsTab)) + ": " + Describe(hit);
  // Menu targets are excluded here, so their own kinds are still checked.
  if (!target.menu && menu.Contains(x, y)) {
    EXPECT_TRUE(kMenuKinds.count(hit.kind)) << "under the menu: " << where;
    return true;
  }
  // An allowed overlapping kind ends the check with no index or value comparison.
  if (target.before.count(hit.kind)) return false;
  if (target.parts.count(hit.kind)) {
    EXPECT_EQ(hit.index, target.index) << where;
    return false;
  }
  EXPECT_EQ(hit.kind, target.kind) << where;
  // The index and value are compared only after the kind matched, so a wrong kind gives one
  // failure rather than several.
  if (target.index >= 0 && hit.kind == target.kind) {
    EXPECT_EQ(hit.index, target.index) << where;
  }
  if (target.value && hit.kind == target.kind) {
    EXPECT_EQ(hit.value, *target.value) << where;
  }
  return false;
}

// Every target of every model from EveryPageModel must pass ExpectCentreHit.
TEST(HitTest, CentreOfEveryRectangleHitsItsOwnKind) {
  int checked = 0;
  int menuChecked = 0;
  for (const Model& m : EveryPageModel()) {
    // The layout is recomputed per model, because window size, open menus and pages all change it.
    const Layout L = ComputeLayout(m);
    // settingsOpen alone decides between the overlay's targets and the main window's.
    const std::vector<Target> targets = m.settingsOpen ? OverlayTargets(m, L) : ClosedTargets(m, L);
    const Rect menu = OpenMenu(m, L);
    for (const Target& target : targets) {
      ++checked;
      if (ExpectCentreHit(m, target, menu)) ++menuChecked;
    }
  }
  // These lower bounds fail the test if the sweep checks 500 or fewer targets in total, or 10 or
  // fewer centres under an open menu.
  EXPECT_GT(checked, 500);
  EXPECT_GT(menuChecked, 10);
}

}  // namespace
}  // namespace spectrum_ui
