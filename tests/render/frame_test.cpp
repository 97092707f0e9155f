/*
 * Pixel and text tests of the whole window drawn on a headless frame, mostly 1100 by 640, plus
 * tests of the status line text. Most tests change the frame's model, draw, and read pixels at
 * points or the brightest green in rectangles matching the default layout's geometry, so they rest
 * on that layout and the palette. Others compare whole pixel buffers between two drawings, check
 * ink against module rectangles and label spacing through the recorded texts of finite_paths, or
 * check StatusLineOf's text and colour for a hand-built model.
 */
#include "render/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "render/primitives.h"
#include "render/probe/analysis_demo.h"
#include "render/probe/meter_demo.h"
#include "tests/common/comma_locale.h"
#include "tests/render/finite_paths.h"
#include "tests/render/headless_frame.h"
#include "tests/ui/module_kinds.h"
#include "ui/module_drop.h"
#include "ui/module_layout.h"
#include "ui/parameters.h"

namespace spectrum_ui {
namespace {

using iplug::igraphics::IColor;

// Each channel may be off by one, to absorb antialiasing and rounding.
void ExpectNear(const IColor& got, int r, int g, int b, const char* where) {
  EXPECT_NEAR(got.R, r, 1) << where;
  EXPECT_NEAR(got.G, g, 1) << where;
  EXPECT_NEAR(got.B, b, 1) << where;
}

// A text that fails to parse is reported as a failure, and the layout is returned as parsing left
// it.
ModuleLayout LayoutOf(const char* text) {
  ModuleLayout layout;
  EXPECT_TRUE(ModuleLayout::Parse(text, layout)) << text;
  return layout;
}

class Frame : public ::testing::Test {
 protected:
  // Text and button checks read glyph pixels, so they would mean nothing without fonts.
  void SetUp() override { ASSERT_TRUE(frame.FontsLoaded()); }

  Model& model() { return frame.model(); }
  // Returns the whole frame's pixels, so two drawings can be compared for exact equality.
  std::vector<std::uint32_t> Drawn() {
    frame.Draw();
    return frame.Pixels();
  }
  // Brightest green of the pixels of a rectangle of the last frame.
  int GreenIn(int x0, int y0, int x1, int y1) {
    // The rectangle is half-open: x1 and y1 are left out.
    int most = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) most = std::max(most, frame.At(x, y).G);
    }
    return most;
  }

  render_test::HeadlessFrame frame{1100, 640};
};

TEST_F(Frame, BorderBackgroundAndStatusSeparatorAt1100x640) {
  frame.Draw();
  // The outermost pixels are black border; the background is checked just inside it and is darker
  // at the bottom than at the top.
  ExpectNear(frame.At(0, 320), 0, 0, 0, "left border");
  ExpectNear(frame.At(1099, 320), 0, 0, 0, "right border");
  ExpectNear(frame.At(650, 0), 0, 0, 0, "top border");
  ExpectNear(frame.At(650, 2), 15, 16, 19, "background near the top");
  ExpectNear(frame.At(650, 637), 11, 12, 14, "background near the bottom");
  // The separator is a one-point line on y = 614: lighter than the background there and on the
  // pixel row it half covers above, the background again beyond.
  const IColor above = frame.At(650, 611);
  const IColor line = frame.At(650, 614);
  const IColor below = frame.At(650, 616);
  EXPECT_GT(line.R, above.R + 4);
  EXPECT_GT(line.R, below.R + 4);
  EXPECT_GT(frame.At(650, 613).R, above.R + 4);
}

TEST_F(Frame, SettingsButtonHaloOnlyWhenOpenOrHovered) {
  struct Case {
    const char* name;
    bool open, hovered;
  };
  const Case cases[] = {{"at rest", false, false}, {"hovered", false, true}, {"open", true, false}};
  int halo[3] = {};
  // Cases run from least to most emphasis, and each halo must be more than 10 greener than the one
  // before.
  for (int i = 0; i < 3; ++i) {
    model().settingsOpen = cases[i].open;
    model().hover = {cases[i].hovered ? HitKind::StatusButton : HitKind::None, -1, 0};
    frame.Draw();
    halo[i] = frame.At(1074 - 22, 24).G;  // between 0.8 and 2.2 radii from the centre
  }
  EXPECT_NEAR(halo[0], 16, 1) << cases[0].name;
  EXPECT_GT(halo[1], halo[0] + 10) << cases[1].name;
  EXPECT_GT(halo[2], halo[1] + 10) << cases[2].name;
}

TEST_F(Frame, EmptyTreeShowsNoModulesAndNoChrome) {
  // The default layout's spectrum module has its gear button at {663, 59, 24, 24}.
  const int gearGreen = [&] {
    // The gear's green is read in the default layout before that layout is replaced, to prove a
    // gear really draws in that rectangle.
    frame.Draw();
    return GreenIn(663, 59, 687, 83);
  }();
  const int textGreen = GreenIn(450, 300, 650, 350);
  model().layout = LayoutOf("T:;max=-1");
  frame.Draw();
  EXPECT_GT(gearGreen, 60);
  EXPECT_LT(GreenIn(663, 59, 687, 83), 20) << "no gear button";
  // The spectrum module's grid lies there, far darker than the texts.
  EXPECT_LT(textGreen, 80) << "no texts while modules are placed";
  EXPECT_GT(GreenIn(450, 300, 650, 325), 100) << "NO MODULES around y 316";
  EXPECT_GT(GreenIn(300, 334, 800, 354), 60) << "the hint around y 344";
}

TEST_F(Frame, SettingsPageHidesModulesAndChromeButKeepsTheStatusLine) {
  // The hover is set so module buttons would show if modules were drawn.
  model().settingsOpen = true;
  model().hoverModule = MK(0);
  frame.Draw();
  // The page's panel lies there now (green about 30); a gear would read above 60.
  EXPECT_LT(GreenIn(663, 59, 687, 83), 45) << "no gear button";
  EXPECT_GT(GreenIn(18, 620, 300, 634), 100) << "status text";
}

TEST_F(Frame, CloseButtonOnlyOnTheModuleUnderThePointer) {
  // The spectrum module's close button is {633, 59, 24, 24}.
  frame.Draw();
  // Measured before the hover is set, so one rectangle is compared with and without the pointer.
  const int without = GreenIn(633, 59, 657, 83);
  model().hoverModule = MK(0);
  frame.Draw();
  EXPECT_LT(without, 40) << "only the spectrum module's panel";
  EXPECT_GT(GreenIn(633, 59, 657, 83), 100);
}

// The drag handle's dots brighten as the pointer comes nearer: over the module, inside its drag
// handle, and on the handle itself as hit testing found it.
TEST_F(Frame, DragHandleDotsFollowThePointer) {
  struct Case {
    const char* name;
    int hoverModule;
    bool inHandle;
    Hit hit;
    bool accent;
  };
  const Case cases[] = {
      {"at rest", -1, false, {}, false},
      {"over the module", 0, false, {}, false},
      {"inside the handle", 0, true, {}, true},
      {"on the handle", 0, true, {HitKind::DragHandle, 0, 0}, true},
  };
  int previous = 0;
  for (const Case& c : cases) {
    model().hoverModule = ModuleKindOf(c.hoverModule);
    model().hoverHandle = c.inHandle;
    model().hover = c.hit;
    frame.Draw();
    // The spectrum module's handle is {332.5, 49, 44, 16}: the first dot is centred on (342, 54).
    const IColor dot = frame.At(342, 54);
    // Each case must be greener than the one before; the accent, green over red by more than 20,
    // is expected only once the pointer is inside the handle.
    EXPECT_GT(dot.G, previous) << c.name;
    EXPECT_EQ(dot.G > dot.R + 20, c.accent) << c.name;
    previous = dot.G;
  }
}

TEST_F(Frame, HoveredDividerIsHighlightedOnlyForAValidIndex) {
  const std::vector<std::uint32_t> plain = Drawn();
  // Indices 99 and -1 name no divider, so the frame must match the plain one pixel for pixel;
  // index 0 must change it.
  model().hover = {HitKind::Divider, 99, 0};
  EXPECT_EQ(Drawn(), plain);
  model().hover = {HitKind::Divider, -1, 0};
  EXPECT_EQ(Drawn(), plain);
  model().hover = {HitKind::Divider, 0, 0};
  EXPECT_NE(Drawn(), plain);
}

TEST_F(Frame, DragFeedbackDrawsEdgeBandsOnlyWithTwoModulesOrMore) {
  struct Case {
    const char* layout;
    bool bands;
  };
  // A horizontal split of two modules gets edge bands; a tree with one module gets none.
  const Case cases[] = {{"T:H(0@0.6,4@0.4)", true}, {"T:0", false}};
  for (const Case& c : cases) {
    model().layout = LayoutOf(c.layout);
    // The reference drawing has nothing moving.
    model().movingModule = std::nullopt;
    frame.Draw();
    const IColor still = frame.At(20, 300);               // inside the left band of the module area
    const int chromeStill = GreenIn(1054, 59, 1078, 83);  // the right module's gear button
    // The pointer above the module area, where no drop preview covers the bands.
    model().movingModule = MK(2);
    model().dragX = 500;
    model().dragY = 14;
    // With no valid drop, no preview is drawn, so a change at (20, 300) can come only from the
    // bands.
    ASSERT_FALSE(DropAt(model(), ComputeLayout(model()), 500, 14).valid);
    frame.Draw();
    EXPECT_EQ(frame.At(20, 300).G > still.G, c.bands) << c.layout;
    EXPECT_GT(chromeStill, 60) << c.layout << ": the chrome shows while nothing moves";
    EXPECT_LT(GreenIn(1054, 59, 1078, 83), 40) << c.layout << ": chrome hidden";
    EXPECT_GT(GreenIn(512, 24, 540, 50), 150) << c.layout << ": the chip at the pointer";
  }
}

TEST_F(Frame, TheModulesFollowTheSchemesModuleLight) {
  // The sample lies 12 right of and 10 below the first module's corner, where top-left lighting
  // shows.
  const Rect m = ComputeLayout(model()).modules.at(0).rect;
  const int x = static_cast<int>(m.x) + 12;
  const int y = static_cast<int>(m.y) + 10;
  model().colours.surfaceLight = false;
  frame.Draw();
  const auto dark = frame.At(x, y);
  model().colours.surfaceLight = true;
  frame.Draw();
  EXPECT_GT(frame.At(x, y).G, dark.G + 5) << "lit from the module's top-left corner";
}

// Odd models (tiny windows, stray indices, values that are not numbers) still draw a whole frame.
TEST(FrameEdges, OddModelsDrawWithoutHarm) {
  struct Case {
    const char* name;
    int w, h;
    void (*change)(Model&);
  };
  const Case cases[] = {
      {"two pixels", 2, 2, [](Model&) {}},
      {"smaller than the frame", 60, 40, [](Model& m) { m.hoverModule = MK(0); }},
      {"stray indices", 400, 300,
       [](Model& m) {
         m.hover = {HitKind::ModuleGear, 77, 0};
         // Kinds the layout does not hold.
         m.hoverModule = ModuleKind::Phase;
         m.movingModule = ModuleKind::Surround;
         m.dragX = -5000;
         m.dragY = 1e9f;
       }},
      {"not a number", 400, 300,
       [](Model& m) {
         for (double& p : m.params) p = std::numeric_limits<double>::quiet_NaN();
         m.sampleRate = std::numeric_limits<double>::infinity();
         m.versionLabel = nullptr;
       }},
  };
  for (const Case& c : cases) {
    render_test::HeadlessFrame frame(c.w, c.h);
    // The model's size matches the frame, so the layout is computed for that window.
    frame.model().width = static_cast<float>(c.w);
    frame.model().height = static_cast<float>(c.h);
    c.change(frame.model());
    frame.Draw();
    // The left border pixel at mid-height must still be black, showing the frame was drawn out to
    // its edge.
    ExpectNear(frame.At(0, c.h / 2), 0, 0, 0, c.name);
  }
}

// The first rule that applies gives the status line.
// Every module added to the default layout in turn: the ones that do not open below share the
// top row whatever its width, so at the smallest windows they are squeezed far below their
// minimum sizes.
TEST(FrameSqueezed, TenModulesDrawNothingOutsideTheirRectangles) {
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{1100, 640}, Size{900, 540}}) {
    const std::string where = std::to_string(size.w) + "x" + std::to_string(size.h);
    render_test::HeadlessFrame frame(size.w, size.h);
    ASSERT_TRUE(frame.FontsLoaded());
    Model& model = frame.model();
    model.params = spectrum_plugin::DefaultParamValues();
    model.params[kLoudnessCurve] = 1;  // its CURVE button lit
    model.layout = ModuleLayout::Default();
    // Seven added to the default layout give the ten modules asserted below; each Add must
    // succeed.
    for (int kind : {1, 2, 5, 6, 7, 8, 9}) ASSERT_TRUE(model.layout.Add(MK(kind)));
    AnalysisDemo demo;
    FillMeters(model, MeterFill::Music);
    FillAnalysis(model, MeterFill::Music, demo);
    const Layout layout = ComputeLayout(model);
    ASSERT_EQ(layout.modules.size(), 10u);
    // Reset so the label check reads only texts drawn from here on.
    render_test::ResetDrawnTexts();
    // The full drawing is compared with a drawing of the frame alone; any difference outside every
    // module rectangle is ink the modules spilled.
    const std::vector<std::uint32_t> drawn =
        frame.Paint([&](NVGcontext* vg) { Draw(vg, model, frame.resources()); });
    const std::vector<std::uint32_t> bare =
        frame.Paint([&](NVGcontext* vg) { DrawFrame(vg, model, layout); });
    // Between the modules only the window's background shows.
    const Rect& area = layout.moduleArea;
    int outside = 0;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.h); ++y) {
      for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.w); ++x) {
        bool inModule = false;
        for (const PlacedModule& p : layout.modules) {
          // A pixel counts as inside a module when its centre is.
          inModule |= p.rect.Contains(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        }
        // Both buffers are indexed row by row, with rows of the frame's width.
        const size_t i =
            static_cast<size_t>(y) * static_cast<size_t>(size.w) + static_cast<size_t>(x);
        // Only the first stray pixel is reported; the count gives the total.
        if (!inModule && drawn[i] != bare[i] && outside++ == 0) {
          ADD_FAILURE() << where << ": drawn between the modules at " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(outside, 0) << where;
    // The spectrum's frequency labels, squeezed, keep apart.
    const Rect& P = layout.spectrumPlot;
    float lastRight = -1e9f;
    int labels = 0;
    for (const render_test::DrawnText& t : render_test::DrawnTexts()) {
      // Labels are picked by their baseline, 15 below the plot, and an x within 30 of it; in
      // drawing order each must start at least 2 past the previous one's right.
      if (t.y != P.y + P.h + 15 || t.x < P.x - 30 || t.x > P.x + P.w + 30) continue;
      EXPECT_GE(t.x, lastRight + 2) << where << ": \"" << t.text << "\" runs into the label before";
      lastRight = t.right;
      ++labels;
    }
    EXPECT_GE(labels, 3) << where;
  }
}

TEST(StatusLine, RulesInOrder) {
  const NVGcolor muted = kTextMuted;
  struct Case {
    const char* name;
    bool valid;
    unsigned long long dropped;
    const char* layout;
    double target;
    const char* text;
    NVGcolor colour;
  };
  // The cases follow the rules' order: an invalid model reports the error even with dropped
  // samples, dropped samples outrank the module lines, and the spectrum module's line outranks the
  // loudness module's.
  const Case cases[] = {
      {"error before the gap", false, 12, "T:0", 2, "ANALYSIS ERROR  |  RELOAD THE PLUGIN", kError},
      {"gap", true, 12, "T:0", 2, "ANALYSIS GAP  |  12 SAMPLES DROPPED", kWarning},
      {"spectrum before loudness", true, 0, "T:H(1@0.5,0@0.5)", 2,
       "STEREO L/R  |  TILT +4.5 DB/OCT  |  16K FFT  |  48.0 KHZ", muted},
      {"loudness", true, 0, "T:H(1@0.5,2@0.5)", 2, "TARGET EBU -23.0 LUFS  |  TP LIMIT -1.0 DBTP",
       muted},
      {"loudness with a custom target", true, 0, "T:1", 5,
       "TARGET CUSTOM -14.0 LUFS  |  TP LIMIT -1.0 DBTP", muted},
      {"target beyond the table", true, 0, "T:1", 9,
       "TARGET CUSTOM -14.0 LUFS  |  TP LIMIT -1.0 DBTP", muted},
      {"VU form", true, 0, "T:H(2@0.5,4@0.5)", 2,
       "0 VU = -18.0 DBFS  |  TP LIMIT -1.0 DBTP  |  48.0 KHZ", muted},
  };
  for (const Case& c : cases) {
    Model model;
    model.valid = c.valid;
    model.dropped = c.dropped;
    model.layout = LayoutOf(c.layout);
    model.params[kSpectrumTilt] = 4.5;
    model.params[kVuReference] = -18;
    model.params[kSpectrumChannel] = 4;
    model.params[kFftSize] = 2;
    // The expected texts read target 2 as EBU -23.0, and both 5 and 9 as the custom target.
    model.params[kLoudnessTarget] = c.target;
    model.params[kCustomTarget] = -14;
    model.params[kTruePeakLimit] = -1;
    const StatusLine status = StatusLineOf(model);
    EXPECT_STREQ(status.text.data(), c.text) << c.name;
    // NVGcolor is a plain struct, so its four components are compared one by one.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(status.colour.rgba[k], c.colour.rgba[k]) << c.name;
  }
}

TEST(StatusLine, TableIndicesAreRoundedAndClamped) {
  struct Case {
    double channel, fft;
    const char* text;
  };
  // Out-of-range values go to the ends of their tables (9 and 7 to the last entries, -2 and -3 to
  // the first); 0.5 rounds up to RIGHT and 1.49 down to 8K.
  const Case cases[] = {
      {9, -3, "MID/SIDE  |  TILT +0.0 DB/OCT  |  4K FFT  |  44.1 KHZ"},
      {-2, 7, "LEFT  |  TILT +0.0 DB/OCT  |  32K FFT  |  44.1 KHZ"},
      {0.5, 1.49, "RIGHT  |  TILT +0.0 DB/OCT  |  8K FFT  |  44.1 KHZ"},
  };
  for (const Case& c : cases) {
    Model model;
    model.sampleRate = 44100;
    model.params[kSpectrumChannel] = c.channel;
    model.params[kFftSize] = c.fft;
    EXPECT_STREQ(StatusLineOf(model).text.data(), c.text);
  }
}

TEST(StatusLine, NumbersReadWithADecimalPointInEveryLocale) {
  test_support::CommaDecimalLocale comma;
  // Without an active comma locale the test would prove nothing, so it stops here.
  ASSERT_TRUE(comma.active());
  Model model;
  model.layout = LayoutOf("T:2");
  model.params[kVuReference] = -18.5;
  EXPECT_STREQ(StatusLineOf(model).text.data(),
               "0 VU = -18.5 DBFS  |  TP LIMIT 0.0 DBTP  |  48.0 KHZ");
}

}  // namespace
}  // namespace spectrum_ui
