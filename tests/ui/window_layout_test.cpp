/*
 * Tests ComputeLayout, which turns a Model (window size, audio state, open settings page,
 * parameters and module layout string) into a Layout of rectangles and figures. LevelLayout and
 * ModuleAt are tested as well. Each test builds a Model with WindowOf or GlobalPage, changes only
 * the fields under test and compares rectangles through ExpectRect, mostly against exact figures
 * worked out for one window size. The three WindowFigures cases feed both the frame test and the
 * global-page test. Parameters are set by raw index (2, 9, 46, 61), so a change to those indices
 * must be made here too.
 */
#include "ui/window_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/ui/module_kinds.h"
#include "tests/ui/rect_checks.h"
#include "ui/model.h"
#include "ui/setting_widgets.h"

namespace spectrum_ui {
namespace {

using test_support::ExpectRect;

// host sets both host and running, so a host window starts with a running input; tests that need a
// stopped host clear running afterwards.
Model WindowOf(float w, float h, bool host = false) {
  Model model;
  model.width = w;
  model.height = h;
  model.audio.host = host;
  model.audio.running = host;
  return model;
}

// Opens the settings overlay with no module chosen, which these tests treat as the global page;
// setting settingsModule turns it into that module's page.
Model GlobalPage(float w, float h, bool host) {
  Model model = WindowOf(w, h, host);
  model.settingsOpen = true;
  return model;
}

// Every figure of the frame, the top bar, the default modules, the about card and the global
// settings page that depends on the window size, at the default size, at a small window whose
// overlay rows no longer fit the 50-point step, and at a large one.
struct WindowFigures {
  float w, h;
  // Rects are {x, y, w, h}. area is the module region: 8 in from each side, from y 48 down to 32
  // above the bottom.
  Rect area, spectrum, goniometer, level, spectrumGear, addTab, addMenu, chip;
  // Both sit 26 from an edge: the status button's x is 26 left of the right edge and statusTop is
  // 26 above the bottom.
  float buttonX, statusTop;
  // The figures fit a 540 x 372 card scaled by the smaller of (w - 40) / 540 and (h - 40) / 372,
  // capped at 1.35: at 900 x 540 the height gives 500 / 372.
  float aboutScale;
  // The links scale with the card. At 1.35 the site link starts at 186 + 36 × 1.35 = 234.6 and 69
  // + 122 × 1.35 = 233.7, and is 200 × 1.35 = 270 wide.
  Rect aboutCard, siteLink, mailLink;
  Rect done;
  // contentCentre is w / 2 + 0.5; settings rows start at y 176 and lie rowStep apart.
  float contentTop, contentLeft, contentRight, centre, rowStep;
  // The bottom buttons sit at h - 78 and run leftwards from contentRight with 12-point gaps:
  // manual 932–1062, crash reports 730–920, about 598–718, defaults 426–586.
  Rect manual, crash, about, defaults;
};

const WindowFigures kWindowFigures[] = {
    {.w = 1100,
     .h = 640,
     .area = {8, 48, 1084, 560},
     .spectrum = {8, 48, 693, 560},
     .goniometer = {707, 48, 218, 560},
     .level = {931, 48, 161, 560},
     .spectrumGear = {663, 59, 24, 24},
     .addTab = {922, 10, 122, 28},
     .addMenu = {784, 46, 260, 402},
     .chip = {650, 10, 260, 28},
     .buttonX = 1074,
     .statusTop = 614,
     .aboutScale = 1.35f,
     .aboutCard = {186, 69, 729, 502},
     .siteLink = {234.6f, 233.7f, 270, 32.4f},
     .mailLink = {582.9f, 233.7f, 283.5f, 32.4f},
     .done = {974, 60, 102, 28},
     .contentTop = 130,
     .contentLeft = 35,
     .contentRight = 1062,
     .centre = 550.5f,
     .rowStep = 50,
     .manual = {932, 562, 130, 30},
     .crash = {730, 562, 190, 30},
     .about = {598, 562, 120, 30},
     .defaults = {426, 562, 160, 30}},
    // Space 872 shared 0.76 : 0.24 : 0.17647 gives 563.31, 177.89 and 130.80; the row step is
    // (508 - 70 - 176) / 6, under 50; the about scale is 500 / 372.
    {.w = 900,
     .h = 540,
     .area = {8, 48, 884, 460},
     .spectrum = {8, 48, 563, 460},
     .goniometer = {577, 48, 178, 460},
     .level = {761, 48, 131, 460},
     .spectrumGear = {533, 59, 24, 24},
     .addTab = {722, 10, 122, 28},
     .addMenu = {584, 46, 260, 402},
     .chip = {450, 10, 260, 28},
     .buttonX = 874,
     .statusTop = 514,
     .aboutScale = 500.0f / 372,
     .aboutCard = {87, 20, 726, 500},
     .siteLink = {87 + 36 * 500.0f / 372, 20 + 122 * 500.0f / 372, 200 * 500.0f / 372,
                  24 * 500.0f / 372},
     .mailLink = {87 + 294 * 500.0f / 372, 20 + 122 * 500.0f / 372, 210 * 500.0f / 372,
                  24 * 500.0f / 372},
     .done = {774, 60, 102, 28},
     .contentTop = 130,
     .contentLeft = 35,
     .contentRight = 862,
     .centre = 450.5f,
     .rowStep = 262.0f / 6,
     .manual = {732, 462, 130, 30},
     .crash = {530, 462, 190, 30},
     .about = {398, 462, 120, 30},
     .defaults = {226, 462, 160, 30}},
    // Space 2572 gives 1661.51, 524.69 and 385.80; the card is centred at (1300, 800) from
    // 935.5, rounded away from zero.
    {.w = 2600,
     .h = 1600,
     .area = {8, 48, 2584, 1520},
     .spectrum = {8, 48, 1662, 1520},
     .goniometer = {1676, 48, 524, 1520},
     .level = {2206, 48, 386, 1520},
     .spectrumGear = {1632, 59, 24, 24},
     .addTab = {2422, 10, 122, 28},
     .addMenu = {2284, 46, 260, 402},
     .chip = {2150, 10, 260, 28},
     .buttonX = 2574,
     .statusTop = 1574,
     .aboutScale = 1.35f,
     .aboutCard = {936, 549, 729, 502},
     .siteLink = {984.6f, 713.7f, 270, 32.4f},
     .mailLink = {1332.9f, 713.7f, 283.5f, 32.4f},
     .done = {2474, 60, 102, 28},
     .contentTop = 130,
     .contentLeft = 35,
     .contentRight = 2562,
     .centre = 1300.5f,
     .rowStep = 50,
     .manual = {2432, 1522, 130, 30},
     .crash = {2230, 1522, 190, 30},
     .about = {2098, 1522, 120, 30},
     .defaults = {1926, 1522, 160, 30}},
};

TEST(WindowLayout, FrameTopBarModulesAndAboutCardAtThreeWindowSizes) {
  for (const WindowFigures& c : kWindowFigures) {
    const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
    // Host on, so the input chip appears whenever it fits.
    const Layout L = ComputeLayout(WindowOf(c.w, c.h, true));
    ExpectRect(L.window, {0, 0, c.w, c.h}, at + " window");
    ExpectRect(L.moduleArea, c.area, at + " moduleArea");
    ASSERT_EQ(L.modules.size(), 3u) << at;
    ExpectRect(L.moduleRect[ModuleKind::Spectrum], c.spectrum, at + " spectrum");
    ExpectRect(L.moduleRect[ModuleKind::Goniometer], c.goniometer, at + " goniometer");
    ExpectRect(L.moduleRect[ModuleKind::Level], c.level, at + " level");
    ExpectRect(L.gearButton[ModuleKind::Spectrum], c.spectrumGear, at + " spectrum gear");
    ExpectRect(L.addTab, c.addTab, at + " addTab");
    ExpectRect(L.addMenu, c.addMenu, at + " addMenu");
    // Add-menu rows are 34 high from y 54, so the row keyed by MK(9) starts 9 × 34 = 306 lower.
    ExpectRect(L.addMenuRows[MK(0)], {c.w - 310, 54, 248, 34}, at + " first add row");
    ExpectRect(L.addMenuRows[MK(9)], {c.w - 310, 54 + 34 * 9, 248, 34}, at + " last add row");
    ExpectRect(L.inputChip, c.chip, at + " inputChip");
    // The preset tab is zero wide in every case.
    EXPECT_EQ(L.presetTab.w, 0) << at;
    EXPECT_EQ(L.statusButton.x, c.buttonX) << at;
    EXPECT_EQ(L.statusButton.y, 24) << at;
    EXPECT_EQ(L.statusButton.radius, 14) << at;
    EXPECT_EQ(L.statusTop, c.statusTop) << at;
    // The status text baseline sits 13 above the bottom edge.
    EXPECT_EQ(L.statusBaseline, c.h - 13) << at;
    EXPECT_NEAR(L.aboutScale, c.aboutScale, 1e-5) << at;
    ExpectRect(L.aboutCard, c.aboutCard, at + " about card");
    ExpectRect(L.aboutSiteLink, c.siteLink, at + " site link");
    ExpectRect(L.aboutMailLink, c.mailLink, at + " mail link");
  }
}

TEST(OverlayLayout, GlobalPageGridAndButtonsAtThreeWindowSizes) {
  for (const WindowFigures& c : kWindowFigures) {
    const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
    const Layout L = ComputeLayout(GlobalPage(c.w, c.h, true));
    ExpectRect(L.doneButton, c.done, at + " done");
    EXPECT_EQ(L.contentTop, c.contentTop) << at;
    EXPECT_EQ(L.contentLeft, c.contentLeft) << at;
    EXPECT_EQ(L.contentRight, c.contentRight) << at;
    EXPECT_EQ(L.contentCentre, c.centre) << at;
    EXPECT_EQ(L.column0Right, c.centre - 35) << at;
    EXPECT_EQ(L.column1Left, c.centre + 35) << at;
    // Rows lie on a fixed grid from y 176, so only the step changes with window height.
    for (int k = 0; k < 7; ++k) {
      EXPECT_NEAR(L.rowY[static_cast<size_t>(k)], 176 + c.rowStep * static_cast<float>(k), 1e-3)
          << at << " row " << k;
    }
    ExpectRect(L.manualButton, c.manual, at + " manual");
    ExpectRect(L.crashReportsButton, c.crash, at + " crash reports");
    ExpectRect(L.aboutButton, c.about, at + " about");
    ExpectRect(L.defaultsButton, c.defaults, at + " defaults");
    // The audio tab is 162 wide from x 27, and the remote tab follows after a 12-point gap.
    ExpectRect(L.tabs[7], {27, 60, 162, 30}, at + " audio tab");
    ExpectRect(L.tabs[6], {201, 60, 100, 30}, at + " remote tab");
  }
}

// The chip width works out as w - 576, capped at 260 and dropped to zero below 150: 800 gives 224,
// 726 exactly 150, and 725 none. Without the host there is never a chip. Its right edge stays 190
// from the window's.
TEST(WindowLayout, InputChipNeedsTheHostAndAFreeWidthOf150) {
  struct Case {
    float w;
    bool host;
    float chipWidth;
  };
  const Case cases[] = {
      {1100, true, 260}, {1100, false, 0}, {726, true, 150}, {725, true, 0}, {800, true, 224}};
  for (const Case& c : cases) {
    const Layout L = ComputeLayout(WindowOf(c.w, 640, c.host));
    EXPECT_EQ(L.inputChip.w, c.chipWidth) << c.w << " host " << c.host;
    if (c.chipWidth > 0) {
      EXPECT_EQ(L.inputChip.right(), c.w - 190) << c.w;
    }
  }
}

// Banner widths by state: running with no signal on an outside clock gives 500, no signal on the
// internal clock or a stopped input gives 340, and a measured rate gives 460. Running with signal
// on an outside clock and no measured rate gives no banner.
TEST(WindowLayout, NoSignalBannerWidthFollowsTheInputState) {
  struct Case {
    bool running, noSignal, outside;
    double measured;
    float width;
  };
  const Case cases[] = {
      {true, true, true, 0, 500},       {true, true, false, 0, 340}, {false, false, false, 0, 340},
      {true, false, false, 44150, 460}, {true, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    Model model = WindowOf(1100, 640, true);
    model.audio.running = c.running;
    model.audio.noSignal = c.noSignal;
    model.audio.clockNames = {"Internal", "Word Clock"};
    model.audio.currentClock = c.outside ? 1 : 0;
    model.audio.measuredRate = c.measured;
    const Layout L = ComputeLayout(model);
    EXPECT_EQ(L.noSignalBanner.w, c.width) << c.running << c.noSignal << c.outside;
    // The banner is centred on x 550, half the 1100 width, at y 313.
    if (c.width > 0) ExpectRect(L.noSignalBanner, {550 - c.width / 2, 313, c.width, 30}, "banner");
  }
}

TEST(WindowLayout, DefaultModulesAndTheirChromeAt1100x640) {
  // No host, so there is no input chip; the modules are the same three.
  const Layout L = ComputeLayout(WindowOf(1100, 640));
  ASSERT_EQ(L.modules.size(), 3u);
  ExpectRect(L.moduleRect[ModuleKind::Spectrum], {8, 48, 693, 560}, "spectrum");
  ExpectRect(L.moduleRect[ModuleKind::Goniometer], {707, 48, 218, 560}, "goniometer");
  ExpectRect(L.moduleRect[ModuleKind::Level], {931, 48, 161, 560}, "level");
  ExpectRect(L.gearButton[ModuleKind::Spectrum], {663, 59, 24, 24}, "gear");
  // The gear sits 14 in from the spectrum's right edge (701 - 14 - 24 = 663), with the close
  // button 6 points to its left. The drag handle is centred on 8 + 693 / 2 = 354.5.
  ExpectRect(L.closeButton[ModuleKind::Spectrum], {633, 59, 24, 24}, "close");
  ExpectRect(L.dragHandle[ModuleKind::Spectrum], {332.5, 49, 44, 16}, "handle");
  EXPECT_EQ(L.moduleRect[ModuleKind::Loudness], Rect{});
  EXPECT_EQ(L.dividers.size(), 2u);
  // x 700 is inside the spectrum, which ends at 701; x 703 falls in the 6-point gap, so it hits no
  // module; x 707 is the goniometer's left edge.
  EXPECT_EQ(ModuleAt(L, 700, 300), MK(0));
  EXPECT_EQ(ModuleAt(L, 703, 300), std::nullopt);
  EXPECT_EQ(ModuleAt(L, 707, 300), MK(4));
}

TEST(WindowLayout, SpectrumPlotKeyboardAndAverageButton) {
  Model model = WindowOf(1100, 640);
  Layout L = ComputeLayout(model);
  ExpectRect(L.spectrumPlot, {24, 92, 627, 482}, "plot");
  EXPECT_EQ(L.keyboardStrip.h, 0);
  ExpectRect(L.keyButton, {663, 567, 32, 22}, "key");
  ExpectRect(L.avgButton, {573, 60, 50, 22}, "avg");
  EXPECT_EQ(L.legendY, 71);
  // Each curve entry is 10.6 points per character plus 40: four characters for the LEFT entry.
  ExpectRect(L.curveButtons[0], {27, 59, 4 * 10.6f + 40, 24}, "LEFT entry");
  EXPECT_EQ(L.curveButtons[1], Rect{});

  // Parameter 2 is the spectrum's channel setting (row 0), where 4 is L/R. The keyboard strip, 36
  // high at y 560, takes 42 points from the plot.
  model.params[9] = 1;  // keyboard on
  model.params[2] = 4;  // LEFT and RIGHT
  L = ComputeLayout(model);
  ExpectRect(L.spectrumPlot, {24, 92, 627, 440}, "plot with keyboard");
  ExpectRect(L.keyboardStrip, {24, 560, 627, 36}, "keyboard");
  const float first = 4 * 10.6f + 40;
  ExpectRect(L.curveButtons[1], {27 + first + 14, 59, 5 * 10.6f + 40, 24}, "RIGHT entry");
  EXPECT_NEAR(L.curveButtons[2].x, L.curveButtons[1].right() + 14, 1e-4);
  // A third entry 135.4 wide, 9 × 10.6 + 40, follows with the same 14-point gap.
  EXPECT_NEAR(L.curveButtons[2].w, 135.4f, 1e-4);

  // A narrow spectrum has no AVG button.
  ASSERT_TRUE(ModuleLayout::Parse("T:H(0@0.3,4@0.7);max=-1", model.layout));
  L = ComputeLayout(model);
  ASSERT_LT(L.moduleRect[ModuleKind::Spectrum].w, 420);
  EXPECT_EQ(L.avgButton, Rect{});
}

TEST(WindowLayout, LevelMeterUprightAndWide) {
  // The upright meters flank a 46-wide scale inside the 133-point inner width: 945 + 43.5 = 988.5,
  // and 988.5 + 46 = 1034.5.
  const LevelGeometry upright = LevelLayout({931, 48, 161, 560});
  EXPECT_FALSE(upright.wide);
  ExpectRect(upright.reset, {945, 568, 133, 26}, "reset");
  ExpectRect(upright.info, {945, 422, 133, 136}, "info");
  ExpectRect(upright.meterA, {945, 92, 43.5f, 318}, "meterA");
  ExpectRect(upright.meterB, {1034.5f, 92, 43.5f, 318}, "meterB");
  ExpectRect(upright.scale, {988.5f, 92, 46, 318}, "scale");

  // A 600 x 200 module is wide enough to lay the meters horizontally, with the info block on the
  // right.
  const LevelGeometry wide = LevelLayout({8, 48, 600, 200});
  EXPECT_TRUE(wide.wide);
  ExpectRect(wide.info, {364, 92, 230, 142}, "wide info");
  ExpectRect(wide.reset, {410, 60, 90, 22}, "wide reset");
  // Q = 142, E = 54, T = 54, block top = 92 + (142 - 108 - 34) / 2.
  ExpectRect(wide.meterA, {36, 92, 302, 54}, "wide meterA");
  ExpectRect(wide.scale, {36, 150, 302, 26}, "wide scale");
  ExpectRect(wide.meterB, {36, 180, 302, 54}, "wide meterB");

  const Layout L = ComputeLayout(WindowOf(1100, 640));
  EXPECT_EQ(L.levelReset, upright.reset);
  // Each peak chip extends 2 points beyond its meter on both sides (47.5 = 43.5 + 4) and starts 14
  // above the meter top.
  ExpectRect(L.levelPeakChip[0], {943, 78, 47.5f, 30}, "chip 0");
  ExpectRect(L.levelPeakChip[1], {1032.5f, 78, 47.5f, 30}, "chip 1");
}

TEST(WindowLayout, AboutCardScaleIsCappedAndFloored) {
  struct Case {
    float w, h, scale;
    Rect card;
  };
  // At 300 x 200 the 0.6 floor keeps the card at 324 x 223, larger than the window, so centring
  // puts it at -12.
  const Case cases[] = {
      {1100, 640, 1.35f, {186, 69, 729, 502}},   {580, 412, 1.0f, {20, 20, 540, 372}},
      {2600, 1600, 1.35f, {936, 549, 729, 502}}, {900, 540, 500.0f / 372, {87, 20, 726, 500}},
      {300, 200, 0.6f, {-12, -12, 324, 223}},
  };
  for (const Case& c : cases) {
    const Layout L = ComputeLayout(WindowOf(c.w, c.h));
    EXPECT_NEAR(L.aboutScale, c.scale, 1e-5) << c.w;
    ExpectRect(L.aboutCard, c.card, "about card at " + std::to_string(c.w));
  }
}

TEST(WindowLayout, PresetMenuKeepsItsGeometryThoughItsChipIsZeroWide) {
  Model model = WindowOf(1100, 640);
  Layout L = ComputeLayout(model);
  // With no presets there are three rows and the save row is at 254. One preset adds a row and a
  // delete button but leaves the menu unchanged. Three presets push the save row 64 lower.
  EXPECT_EQ(L.presetRows.size(), 3u);
  EXPECT_EQ(L.presetSaveRow.y, 254);
  EXPECT_EQ(L.presetMenu.h, 250);
  model.presets.resize(1);
  L = ComputeLayout(model);
  EXPECT_EQ(L.presetRows.size(), 4u);
  EXPECT_EQ(L.presetDeleteButtons.size(), 1u);
  EXPECT_EQ(L.presetSaveRow.y, 254);
  EXPECT_EQ(L.presetMenu.h, 250);
  model.presets.resize(3);
  L = ComputeLayout(model);
  EXPECT_EQ(L.presetSaveRow.y, 318);
}

// Parameter 61 is the phase history setting (row 48). In a vertical half split the phase module is
// under 300 high, too short for the history plot.
TEST(WindowLayout, PhasePlotAlignsWithTheSpectrumAndShowsHistoryWhenTallEnough) {
  Model model = WindowOf(1100, 640);
  ASSERT_TRUE(ModuleLayout::Parse("T:V(0@0.5,9@0.5);max=-1", model.layout));
  model.params[61] = 1;
  Layout L = ComputeLayout(model);
  ASSERT_GT(L.moduleRect[ModuleKind::Phase].w, 0);
  EXPECT_EQ(L.phasePlot.x, L.spectrumPlot.x);
  EXPECT_EQ(L.phasePlot.w, L.spectrumPlot.w);
  ASSERT_LT(L.moduleRect[ModuleKind::Phase].h, 300);
  EXPECT_EQ(L.phaseHistoryPlot, Rect{});

  // Alone, the module leaves 560 - 76 = 484 for the plots: the band plot takes 60 % rounded, and
  // the history takes the rest below a 22-point gap.
  ASSERT_TRUE(ModuleLayout::Parse("T:9;max=-1", model.layout));
  L = ComputeLayout(model);
  const float ph = 560 - 76;
  const float b = std::round(ph * 0.6f);
  ExpectRect(L.phasePlot, {32, 94, 996, b}, "band plot");
  ExpectRect(L.phaseHistoryPlot, {32, 94 + b + 22, 996, ph - b - 22}, "history plot");
}

TEST(WindowLayout, LoudnessArrangements) {
  Model model = WindowOf(1100, 640);
  ASSERT_TRUE(ModuleLayout::Parse("T:1;max=-1", model.layout));
  // With parameter 46 at 1 the full-width module shows the graph beside a 300-wide panel.
  model.params[46] = 1;
  Layout L = ComputeLayout(model);  // {8, 48, 1084, 560}: wide with curve
  EXPECT_FALSE(L.loudnessNarrow);
  ExpectRect(L.loudnessPanel, {776, 92, 300, 464}, "panel");
  ExpectRect(L.loudnessGraph, {24, 92, 698, 476}, "graph");
  ExpectRect(L.loudnessReset, {1004, 566, 72, 28}, "reset");
  ExpectRect(L.loudnessTime, {896, 566, 100, 28}, "time");
  ExpectRect(L.loudnessTarget, {776, 566, 112, 28}, "target");
  ExpectRect(L.loudnessCurve, {930, 60, 84, 22}, "curve");

  // With it at 0 the graph and the time button go, and the target button stretches from 24 to 988.
  model.params[46] = 0;
  L = ComputeLayout(model);
  EXPECT_TRUE(L.loudnessNarrow == false);
  EXPECT_EQ(L.loudnessGraph, Rect{});
  EXPECT_EQ(L.loudnessTime, Rect{});
  ExpectRect(L.loudnessReset, {998, 566, 78, 28}, "reset without curve");
  ExpectRect(L.loudnessTarget, {24, 566, 964, 28}, "target without curve");
}

TEST(WindowLayout, VuFacesSideBySideInAWideModule) {
  Model model = WindowOf(1100, 640);
  ASSERT_TRUE(ModuleLayout::Parse("T:2;max=-1", model.layout));
  const Layout L = ComputeLayout(model);
  EXPECT_TRUE(L.vuSideBySide);
  // Cell 0: {16, 88, 529, 484}; face 529 wide (under 484 x 1.75), 377.86 high.
  ExpectRect(L.vuFace[0], {16, 141, 529, 378}, "face 0");
  ExpectRect(L.vuFace[1], {555, 141, 529, 378}, "face 1");
}

// Covers NaN, infinite, negative and huge sizes together with 100000 device and clock names. The
// window width must stay finite and within kMaxWindowSide, and each list is capped at 1000 rows.
TEST(WindowLayout, AbsurdWindowSizesStayBounded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const auto& [w, h] : {std::pair{nan, nan}, {inf, inf}, {-5.0f, 3e30f}, {1e9f, 1e9f}}) {
    Model model = WindowOf(w, h, true);
    model.settingsOpen = true;
    model.settingsTab = SettingsTab::AudioInput;
    model.audio.inputs.assign(100000, "device");
    model.audio.clockNames.assign(100000, "clock");
    const Layout L = ComputeLayout(model);
    EXPECT_TRUE(std::isfinite(L.window.w)) << w;
    EXPECT_LE(L.window.w, kMaxWindowSide);
    EXPECT_LE(L.deviceRows.size(), 1000u);
    EXPECT_LE(L.clockRows.size(), 1000u);
  }
}

// Without the host, the remote tab takes x 27 and crash reports disappear, so about and defaults
// move right by 190 + 12 = 202.
TEST(OverlayLayout, WithoutTheHostRemoteTabMovesLeftAndCrashReportsGo) {
  const Layout L = ComputeLayout(GlobalPage(1100, 640, false));
  ExpectRect(L.tabs[6], {27, 60, 100, 30}, "remote tab");
  EXPECT_EQ(L.tabs[7], Rect{});
  EXPECT_EQ(L.crashReportsButton, Rect{});
  EXPECT_EQ(L.aboutButton.x, 800);
  EXPECT_EQ(L.defaultsButton.x, 628);
}

// On a module page only defaults remains, right-aligned to contentRight at 1062 - 160 = 902; the
// page switch replaces the tabs.
TEST(OverlayLayout, ModulePageKeepsDefaultsAtTheRightAndHasNoGlobalButtons) {
  Model model = GlobalPage(1100, 640, true);
  model.settingsModule = ModuleKind::Spectrum;
  const Layout L = ComputeLayout(model);
  ExpectRect(L.defaultsButton, {902, 562, 160, 30}, "defaults");
  EXPECT_EQ(L.manualButton, Rect{});
  EXPECT_EQ(L.aboutButton, Rect{});
  ExpectRect(L.pageSwitch, {700, 60, 250, 28}, "page switch");
  for (const Rect& tab : L.tabs) EXPECT_EQ(tab, Rect{});
}

// Pair rows are half the channel count rounded up, at least 1 and at most 8: 24 channels give 8.
// Rate buttons need more than one rate and show at most six. Their presence pushes the clock row
// 40 down from 334.
TEST(OverlayLayout, AudioPageListsFollowTheDevice) {
  struct Case {
    int channels;
    size_t rates;
    size_t pairs;
    bool rateButtons;
  };
  const Case cases[] = {{1, 2, 1, true}, {24, 1, 8, false}, {0, 3, 1, true}, {6, 9, 3, true}};
  for (const Case& c : cases) {
    Model model = GlobalPage(1100, 640, true);
    model.settingsTab = SettingsTab::AudioInput;
    model.audio.inputs = {" one", " two"};
    model.audio.channels = c.channels;
    model.audio.rates.assign(c.rates, 48000);
    model.audio.clockNames = {"Internal"};
    const Layout L = ComputeLayout(model);
    EXPECT_EQ(L.pairRows.size(), c.pairs) << c.channels;
    EXPECT_EQ(L.rateRows.size(), c.rateButtons ? std::min(c.rates, size_t{6}) : 0u);
    ASSERT_EQ(L.clockRows.size(), 1u);
    EXPECT_EQ(L.clockRows[0].y, 152 + 182 + (c.rateButtons ? 40 : 0)) << c.rates;
    ASSERT_EQ(L.deviceRows.size(), 2u);
    ExpectRect(L.deviceRows[1], {23, 186, 492.5f, 30}, "device row 1");
  }
}

TEST(OverlayLayout, DeviceListIsCutToTheRowsThatFit) {
  Model model = GlobalPage(1100, 640, true);
  model.settingsTab = SettingsTab::AudioInput;
  model.audio.inputs.assign(40, "device");
  const Layout L = ComputeLayout(model);
  // (562 - 72 - 152) / 34 = 9.9
  EXPECT_EQ(L.deviceRows.size(), 9u);
  model.settingsTab = SettingsTab::Remote;
  // Device rows are laid out only on the audio input tab.
  EXPECT_TRUE(ComputeLayout(model).deviceRows.empty());
}

// widgetRows is indexed by table row for all 57 rows. Each widget is 30 high, centred on its grid
// line (slot 0 at 176 gives y 161, slot 6 gives 461), and right-aligned to column0Right at 515.5.
// Column 1 widgets end at contentRight, with labels at column1Left.
TEST(OverlayLayout, ModulePageWidgetsTakeTheirColumnsAndSlots) {
  Model model = GlobalPage(1100, 640, true);
  model.settingsModule = ModuleKind::Spectrum;
  const Layout L = ComputeLayout(model);
  ASSERT_EQ(L.widgetRows.size(), 57u);
  ExpectRect(L.widgetRows[0], {205, 161, 310.5f, 30}, "channels");
  ExpectRect(L.widgetRows[1], {365.5f, 211, 150, 30}, "tilt");
  ExpectRect(L.widgetRows[13], {345.5f, 461, 170, 30}, "level colours, slot 6");
  ExpectRect(L.widgetRows[6], {1010, 163, 52, 26}, "peak hold toggle");
  EXPECT_EQ(L.widgetLabelX[6], 585.5f);
  EXPECT_EQ(L.widgetLabelX[0], 35);
}

TEST(OverlayLayout, SingleColumnModuleRowsGoToColumnZero) {
  Model model = GlobalPage(1100, 640, true);
  model.settingsModule = ModuleKind::Goniometer;  // seven rows, all listed in column 1
  const Layout L = ComputeLayout(model);
  // Though the table puts these rows in column 1, the page has only one column, so they move to
  // column 0 and take slots 0 to 6.
  for (int r = 31; r <= 37; ++r) {
    EXPECT_EQ(L.widgetLabelX[static_cast<size_t>(r)], 35) << r;
    EXPECT_EQ(L.widgetRows[static_cast<size_t>(r)].y + L.widgetRows[static_cast<size_t>(r)].h / 2,
              176 + 50 * (r - 31))
        << r;
  }
  model.settingsModule = ModuleKind::Level;  // its five rows, no colour rows
  const Layout level = ComputeLayout(model);
  for (int r = 26; r <= 30; ++r) {
    EXPECT_EQ(level.widgetRows[static_cast<size_t>(r)].y, 176 + 50 * (r - 26) - 15) << r;
  }
  // Setting colourPage on the level page still gives no colour rows, as asserted below.
  model.colourPage = true;
  for (const Rect& row : ComputeLayout(model).colourRow) EXPECT_EQ(row, Rect{});
}

TEST(OverlayLayout, ColourEditorOnAColoursPage) {
  Model model = GlobalPage(1100, 640, true);
  model.settingsModule = ModuleKind::Spectrum;
  model.colourPage = true;
  const Layout L = ComputeLayout(model);
  EXPECT_EQ(L.swatchX, 191);
  EXPECT_EQ(L.swatchSize, 24);
  // Colour rows are 36 high and 50 apart, so row 4 is 200 below row 0. The hue strip sits 14 right
  // of the picker square (585.5 + 291.2 + 14 = 890.7).
  ExpectRect(L.colourRow[0], {23, 208, 504.5f, 36}, "colour row 0");
  ExpectRect(L.colourRow[4], {23, 408, 504.5f, 36}, "colour row 4");
  ExpectRect(L.pickerSquare, {585.5f, 210, 291.2f, 182}, "picker square");
  ExpectRect(L.pickerHue, {890.7f, 210, 22, 182}, "picker hue");
  EXPECT_EQ(L.looks, (std::vector<int32_t>{0, 1, 6, 3, 4, 5}));
  ExpectRect(L.lookChoice, {115, 115, 708, 30}, "looks");
  ExpectRect(L.surfaceLightChoice, {754, 562, 120, 30}, "surface light");

  // Colour rows need both a chosen module and colourPage.
  model.colourPage = false;
  for (const Rect& row : ComputeLayout(model).colourRow) EXPECT_EQ(row, Rect{});
  model.settingsModule = std::nullopt;
  model.colourPage = true;
  for (const Rect& row : ComputeLayout(model).colourRow) EXPECT_EQ(row, Rect{});
}

TEST(OverlayLayout, SavedColourSetsFillTheGridOfTheirGroup) {
  Model model = GlobalPage(1100, 640, true);
  model.settingsModule = ModuleKind::Spectrum;
  model.colourPage = true;
  // Only sets of the page's group take cells, so B (group 1) gets an empty rect and C fills the
  // second cell. Cells are three to a row with 10-point gaps, starting at column1Left.
  model.savedColours = {{"A", 0, {}}, {"B", 1, {}}, {"C", 0, {}}};
  Layout L = ComputeLayout(model);
  EXPECT_EQ(L.savedColoursTop, 426);
  const float cw = (1062 - 585.5f - 20) / 3;
  ASSERT_EQ(L.savedColourRows.size(), 3u);
  ExpectRect(L.savedColourRows[0], {585.5f, 448, cw, 32}, "set A");
  EXPECT_EQ(L.savedColourRows[1], Rect{});
  ExpectRect(L.savedColourRows[2], {585.5f + cw + 10, 448, cw, 32}, "set C");
  // The delete button is 26 wide and flush with the right edge of C's cell, 585.5 + 2 × cw + 10.
  ExpectRect(L.savedColourDelete[2], {585.5f + 2 * cw - 16, 448, 26, 32}, "delete C");
  ExpectRect(L.savedColourSave, {585.5f + 2 * (cw + 10), 448, cw, 32}, "save cell");

  // Eight sets fill the group: no save cell, and the grid of 2 rows of 3 shows six.
  model.savedColours.clear();
  for (int i = 0; i < 8; ++i) model.savedColours.push_back({std::to_string(i), 0, {}});
  L = ComputeLayout(model);
  EXPECT_EQ(L.savedColourSave, Rect{});
  EXPECT_GT(L.savedColourRows[5].w, 0);
  EXPECT_EQ(L.savedColourRows[6], Rect{});
  // Grid rows are 42 apart, so the sixth set sits in the second row at y 490.
  ExpectRect(L.savedColourRows[5], {585.5f + 2 * (cw + 10), 490, cw, 32}, "sixth set");
}

TEST(OverlayLayout, RemotePageSwitchAndCode) {
  const Layout L = ComputeLayout(GlobalPage(1100, 640, true));
  // The switch is right-aligned to column0Right (463.5 + 52 = 515.5); the 376-point code starts at
  // column1Left.
  ExpectRect(L.remoteSwitch, {463.5f, 163, 52, 26}, "remote switch");
  ExpectRect(L.remoteQr, {585.5f, 162, 376, 376}, "remote code");
}

}  // namespace
}  // namespace spectrum_ui
