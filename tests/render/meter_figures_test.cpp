// The figures the meter modules are drawn from, worked out again by hand: needle law, scale
// steps, strip thicknesses, crest colours, readout texts, goniometer geometry and the loudness
// graph's grids.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/level_module.h"
#include "render/loudness_module.h"
#include "render/meter_strip.h"
#include "render/primitives.h"
#include "render/stereo_module.h"
#include "render/vu_module.h"
#include "tests/common/comma_locale.h"
#include "ui/parameters.h"

namespace spectrum_ui {
namespace {

// Quiet NaN and infinity, fed to each figure below to check how it handles non-finite input.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Starts from the plugin's default parameter values, so each test changes only the parameter it
// checks.
Model DefaultModel() {
  Model model;
  model.params = spectrum_plugin::DefaultParamValues();
  return model;
}

TEST(VuFigures, NeedleAnglesOfTheScaleEnds) {
  struct Case {
    double vu;
    double arcAngle;
  };
  const Case cases[] = {{-20, -2.2918613}, {0, -1.2214473}, {3, -0.7307963}};
  for (const Case& c : cases) {
    EXPECT_NEAR(VuArcAngle(VuPosition(c.vu)), c.arcAngle, 1e-6) << c.vu << " VU";
  }
}

TEST(VuFigures, PositionsStopAtTheEndStopAndRestWithoutAReading) {
  struct Case {
    double vu;
    double position;
  };
  // The positions follow 10^((vu - 3) / 20), so +3 VU is 1.0. For example, 0 VU gives 10^(-0.15) =
  // 0.7079 and 3.42 VU gives 10^(0.021) = 1.0495. Readings are capped at 1.05, which 3.43 VU
  // already reaches. NaN and both infinities rest the needle at 0.
  const Case cases[] = {{0, 0.7079458},    {-20, 0.0707946}, {3, 1.0},
                        {3.42, 1.0495424}, {3.43, 1.05},     {25, 1.05},
                        {kNaN, 0.0},       {-kInf, 0.0},     {kInf, 0.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(VuPosition(c.vu), c.position, 1e-6) << c.vu << " VU";
  }
  // VuAngle maps position 0 to -0.84 and the 1.05 end stop to 0.924.
  EXPECT_NEAR(VuAngle(0), -0.84, 1e-12);
  EXPECT_NEAR(VuAngle(1.05), 0.924, 1e-12);
}

// The first argument picks the channel arrangement and the second picks the channel. The mono
// arrangement has an empty short name.
TEST(VuFigures, CaptionsByChannels) {
  EXPECT_STREQ(VuNameOf(0, 0).longName, "LEFT");
  EXPECT_STREQ(VuNameOf(0, 1).shortName, "R");
  EXPECT_STREQ(VuNameOf(1, 0).shortName, "");
  EXPECT_STREQ(VuNameOf(1, 0).longName, "MONO");
  EXPECT_STREQ(VuNameOf(2, 1).longName, "SIDE");
  // A first argument past the table still yields a name instead of reading out of bounds.
  EXPECT_STREQ(VuNameOf(7, 0).longName, "MID");  // limited to the table
}

TEST(LevelFigures, ScaleStepsByBarLength) {
  struct Case {
    double floor;
    float length;
    bool wide;
    double step;
  };
  // The step widens until labels are far enough apart. In the second case, 60 dB over 456 points
  // puts 5 dB at 38 points, so 5 is kept. Upright bars accept closer labels: 25 points is enough
  // there. With -96 over 300, 10 dB is only 31 points, so the step becomes 20. With -24 over 100,
  // 10 dB is 42 points, so the step stays at 10.
  const Case cases[] = {
      {-60, 300, true, 10},  // 5 dB would be 25 points apart, under 38
      {-60, 456, true, 5},  {-60, 300, false, 5},  {-96, 300, true, 20},
      {-24, 100, true, 10}, {-60, 100, false, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LevelScaleStep(c.floor, c.length, c.wide), c.step)
        << c.floor << " dB over " << c.length << (c.wide ? " wide" : " upright");
  }
}

TEST(LevelFigures, FloorFollowsTheRangeWithinLimits) {
  Model model = DefaultModel();
  // A range of 10 is raised to the 24 dB minimum and 200 is cut to 96. NaN falls back to the 60 dB
  // floor.
  const double cases[][2] = {{60, -60}, {10, -24}, {200, -96}, {kNaN, -60}};
  for (const auto& c : cases) {
    model.params[kLevelRange] = c[0];
    EXPECT_EQ(LevelFloor(model), c[1]) << c[0];
  }
}

TEST(LevelFigures, StripThicknesses) {
  struct Case {
    float bar;
    float rms;
    float peak;
  };
  // A bar under 12 points leaves an RMS strip thinner than its 2-point insets on both sides.
  const Case cases[] = {{56, 36, 17}, {20, 11, 6}, {12, 4, 5}, {10, 2, 5}, {8, 0, 5}};
  for (const Case& c : cases) {
    const LevelStrips s = LevelStripThickness(c.bar);
    EXPECT_EQ(s.rms, c.rms) << c.bar;
    EXPECT_EQ(s.peak, c.peak) << c.bar;
  }
}

// The over, hold and curve colours are given distinct red and green channels, so each blend can be
// read from r and g alone.
TEST(LevelFigures, CrestColours) {
  const NVGcolor curve = nvgRGB(0, 200, 0);
  const NVGcolor hold = nvgRGB(200, 200, 0);
  const NVGcolor over = nvgRGB(200, 0, 0);
  struct Case {
    double crest;
    float r, g;
  };
  // A crest of 8 or less is the over colour and 9 is hold. A crest of 10 or more is the curve
  // colour, with linear blends between. For example, 8.5 lies halfway from over to hold, giving
  // (200, 100). Out-of-range crests clamp to the nearest end, so -3 is over and 30 is curve.
  const Case cases[] = {{8, 200, 0},  {8.5, 200, 100}, {9, 200, 200}, {9.5, 100, 200},
                        {10, 0, 200}, {30, 0, 200},    {-3, 200, 0}};
  for (const Case& c : cases) {
    const NVGcolor got = CrestColour(c.crest, curve, hold, over);
    EXPECT_NEAR(got.r * 255, c.r, 0.01) << c.crest;
    EXPECT_NEAR(got.g * 255, c.g, 0.01) << c.crest;
  }
  // A NaN crest gives none of the three colours: its red channel is 88.
  const NVGcolor none = CrestColour(kNaN, curve, hold, over);
  EXPECT_NEAR(none.r * 255, 88, 0.01);
}

TEST(ReadoutTexts, OneDecimalDbWithFallbackAndNeverMinusZero) {
  struct Case {
    double value;
    const char* text;
  };
  // Values round to one decimal, and a result of zero prints as "0.0" even when the input is
  // negative. Anything below -99, or non-finite, shows the fallback. 3.05 prints as "3.0" because
  // the double nearest 3.05 lies just below it.
  const Case cases[] = {{-12.34, "-12.3"}, {-0.04, "0.0"}, {-0.0, "0.0"},   {0.04, "0.0"},
                        {-0.05, "-0.1"},   {-99, "-99.0"}, {-99.01, "-.-"}, {-240, "-.-"},
                        {kNaN, "-.-"},     {kInf, "-.-"},  {3.05, "3.0"}};
  for (const Case& c : cases) EXPECT_EQ(Db1(c.value, "-.-"), c.text) << c.value;
}

TEST(ReadoutTexts, ReadWithADecimalPointInEveryLocale) {
  // Under a comma-decimal locale the texts must still use a point. The exactly representable -6.25
  // prints as "-6.2", which shows the formatter's rounding of a true half.
  test_support::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.active());
  EXPECT_EQ(Db1(-6.25, "-.-"), "-6.2");
  EXPECT_EQ(BalanceText(-3.46, true), "L3.5");
}

TEST(GonioFigures, BalanceTexts) {
  struct Case {
    double db;
    bool valid;
    const char* text;
  };
  // Magnitudes under 0.25 dB read "C", so 0.24 is centre and 0.26 is "R0.3". Negative values lean
  // left. Magnitudes are capped at 9.9, so both 15 and -99 read 9.9. An invalid reading or a NaN
  // shows "-.-".
  const Case cases[] = {{-0.2, true, "C"},  {0.24, true, "C"},    {-3.46, true, "L3.5"},
                        {15, true, "R9.9"}, {0.26, true, "R0.3"}, {-99, true, "L9.9"},
                        {1, false, "-.-"},  {kNaN, true, "-.-"}};
  for (const Case& c : cases) EXPECT_EQ(BalanceText(c.db, c.valid), c.text) << c.db;
}

TEST(GonioFigures, PlotSideAndStrips) {
  // In a 300 x 300 module the plot side is the smaller of the free width (232) and the free height
  // (214). The radius, 104, is 3 points inside half the side.
  const StereoModuleGeometry g = StereoGeometry({100, 50, 300, 300});
  EXPECT_EQ(g.gonio.plot.w, 214);  // aw 232, ah 214
  EXPECT_EQ(g.gonio.plot.h, 214);
  EXPECT_EQ(g.gonio.plot.x, 100 + 10 + 9);  // centred in the available width
  EXPECT_EQ(g.gonio.plot.y, 50 + 40);
  EXPECT_EQ(g.gonio.radius, 104);
  // The correlation strip starts 12 points to the right of the plot and is 58 points shorter than
  // it.
  EXPECT_EQ(g.correlation.x, g.gonio.plot.x + 214 + 12);
  EXPECT_EQ(g.correlation.h, 214 - 58);
  EXPECT_EQ(g.balance.w, 210);

  // A 60-point module still gets a 40-point plot and a 20-point strip, rather than a negative 40 -
  // 58.
  const StereoModuleGeometry tiny = StereoGeometry({0, 0, 60, 60});
  EXPECT_EQ(tiny.gonio.plot.w, 40);
  EXPECT_EQ(tiny.correlation.h, 20);
}

TEST(GonioFigures, ZoomGain) {
  Model model = DefaultModel();
  model.meters.gonioGain = 3.5f;
  // Zoom 0 uses the meter's automatic gain (3.5 here). Zooms 1 to 3 give fixed gains of 1, 2 and
  // 4, and 9 is treated as 3.
  const float cases[][2] = {{0, 3.5f}, {1, 1}, {2, 2}, {3, 4}, {9, 4}};
  for (const auto& c : cases) {
    model.params[kGoniometerZoom] = c[0];
    EXPECT_EQ(TraceGain(model), c[1]) << c[0];
  }
  model.params[kGoniometerZoom] = 0;
  // An automatic gain of NaN falls back to unity.
  model.meters.gonioGain = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(TraceGain(model), 1);
}

// Reduces grid lines to their labels, so a whole grid compares in one EXPECT_EQ.
std::vector<std::string> Labels(const std::vector<GridLine>& lines) {
  std::vector<std::string> out;
  for (const GridLine& line : lines) out.push_back(line.label);
  return out;
}

TEST(LoudnessFigures, TimeLabelsForEachHistorySetting) {
  using Texts = std::vector<std::string>;
  struct Case {
    double history;
    double seconds;  // of the trace, for ALL
    float width;
    Texts labels;
  };
  // History settings 0, 1 and 2 give fixed spans with 5 s, 10 s and 1 min steps. Setting 3 (ALL)
  // follows the trace length, with at least a 10 s span, and picks its step from that length: 3600
  // s gives 10 min steps and 1200 s gives 5 min steps. Each grid ends with an unlabelled line.
  const Case cases[] = {
      {0, 0, 600, {"NOW", "-5s", "-10s", "-15s", "-20s", "-25s", ""}},
      {1, 0, 600, {"NOW", "-10s", "-20s", "-30s", "-40s", "-50s", ""}},
      {2, 0, 600, {"NOW", "-1m", "-2m", "-3m", "-4m", ""}},
      {3, 5, 600, {"NOW", "-5s", ""}},  // a span of at least 10 s
      {3, 3600, 600, {"NOW", "-10m", "-20m", "-30m", "-40m", "-50m", ""}},
      {3, 1200, 600, {"NOW", "-5m", "-10m", "-15m", ""}},
      {0, 0, 200, {"NOW", "", "-10s", "", "-20s", "", ""}},  // every second line
  };
  for (const Case& c : cases) {
    Model model = DefaultModel();
    model.params[kLoudnessHistory] = c.history;
    model.loudness.historySeconds = c.seconds;
    const Rect G = {50, 60, c.width, 200};
    const std::vector<GridLine> lines = LoudnessTimeLines(G, LoudnessHistorySpan(model));
    EXPECT_EQ(Labels(lines), c.labels) << "history " << c.history << ", width " << c.width;
    ASSERT_FALSE(lines.empty());
    // The first line, NOW, sits half a point past the graph's right edge: 50 + 600 + 0.5 = 650.5.
    EXPECT_EQ(lines.front().at, 50 + c.width + 0.5f);
  }
}

TEST(LoudnessFigures, LevelLinesByScaleAndRange) {
  using Texts = std::vector<std::string>;
  struct Case {
    double target;  // the Loudness Target choice
    double custom;
    double scale;
    double range;
    Texts labels;
  };
  const Case cases[] = {
      {0, 0, 0, 36, {"-6", "-12", "-18", "-24", "-30", "-36"}},       // STREAM, -40..-4
      {2, 0, 1, 36, {"+6", "+0", "-6", "-12", "-18", "-24"}},         // EBU in LU
      {2, 0, 0, 36, {"-18", "-24", "-30", "-36", "-42", "-48"}},      // EBU in LUFS
      {2, 0, 0, 60, {"-24", "-36", "-48", "-60", "-72"}},             // 12 LU lines
      {5, -18.5, 0, 36, {"-12", "-18", "-24", "-30", "-36", "-42"}},  // Custom
  };
  for (const Case& c : cases) {
    Model model = DefaultModel();
    model.params[kLoudnessTarget] = c.target;
    model.params[kCustomTarget] = c.custom;
    model.params[kLoudnessScale] = c.scale;
    model.params[kLoudnessGraphRange] = c.range;
    const LoudnessScale s = LoudnessScaleOf(model);
    EXPECT_EQ(Labels(LoudnessLevelLines({0, 100, 400, 300}, s)), c.labels)
        << "target " << c.target << " scale " << c.scale << " range " << c.range;
  }
}

// Extreme parameters must still yield a drawable scale.
TEST(LoudnessFigures, ScaleOfOddParametersStaysUsable) {
  Model model = DefaultModel();
  model.params[kLoudnessTarget] = 5;
  model.params[kCustomTarget] = 1e300;
  model.params[kLoudnessGraphRange] = kNaN;
  const LoudnessScale s = LoudnessScaleOf(model);
  // A custom target of 1e300 is clamped to 200, and a NaN range falls back to a 36 LU span.
  EXPECT_EQ(s.target, 200);
  EXPECT_EQ(s.top - s.bottom, 36);
  EXPECT_FALSE(LoudnessLevelLines({0, 0, 400, 300}, s).empty());
  model.params[kLoudnessHistory] = 3;
  model.loudness.historySeconds = kInf;
  // An infinite ALL history must not produce an unbounded number of time lines.
  EXPECT_LE(LoudnessTimeLines({0, 0, 400, 300}, LoudnessHistorySpan(model)).size(), 200u);
}

TEST(LoudnessFigures, ReadoutTexts) {
  Model model = DefaultModel();
  model.params[kLoudnessTarget] = 2;  // -23
  model.params[kLoudnessScale] = 0;
  LoudnessScale s = LoudnessScaleOf(model);
  // In LUFS the reading is printed as is, while -70, NaN and -infinity show "-.-".
  EXPECT_EQ(LoudnessText(-23.44, s), "-23.4");
  EXPECT_EQ(LoudnessText(-70, s), "-.-");
  EXPECT_EQ(LoudnessText(kNaN, s), "-.-");
  EXPECT_EQ(LoudnessText(-kInf, s), "-.-");
  model.params[kLoudnessScale] = 1;
  s = LoudnessScaleOf(model);
  // In LU the target is subtracted: -20 against -23 reads "+3.0", and -23.04 rounds to a zero that
  // keeps its plus sign.
  EXPECT_EQ(LoudnessText(-20, s), "+3.0");
  EXPECT_EQ(LoudnessText(-23.04, s), "+0.0");  // never "-0.0"
  EXPECT_EQ(LoudnessText(-25, s), "-2.0");
}

// The readout names the target and its level; the level alone, when the name does not fit, keeps
// the decimal of a target that is not whole.
TEST(LoudnessFigures, TargetReadoutTexts) {
  struct Case {
    int choice;
    double custom;
    bool narrow;
    const char* full;
    const char* level;
  };
  // A custom target shows one decimal in the full text, so -18 becomes "-18.0". The level alone
  // drops a ".0", so -18 shows as "-18". Rounding happens first, so -23.96 becomes "-24" and -0.04
  // becomes "0".
  const Case cases[] = {
      {0, 0, false, "STREAM  -14", "-14"},
      {2, 0, false, "EBU  -23", "-23"},
      {2, 0, true, "-23", "-23"},
      {5, -18.5, false, "CUSTOM  -18.5", "-18.5"},
      {5, -18.5, true, "-18.5", "-18.5"},
      {5, -18, false, "CUSTOM  -18.0", "-18"},
      {5, -0.04, false, "CUSTOM  0.0", "0"},
      {5, -23.96, true, "-24", "-24"},
      {5, -23.94, false, "CUSTOM  -23.9", "-23.9"},
  };
  for (const Case& c : cases) {
    Model model = DefaultModel();
    model.params[kLoudnessTarget] = c.choice;
    model.params[kCustomTarget] = c.custom;
    const LoudnessTargetTexts t = LoudnessTargetTextsOf(model, c.narrow);
    EXPECT_EQ(t.full, c.full) << c.choice << " " << c.custom << (c.narrow ? " narrow" : "");
    EXPECT_EQ(t.level, c.level) << c.choice << " " << c.custom << (c.narrow ? " narrow" : "");
  }
}

// The numbers panel's metrics by height class, at the edges of each class.
TEST(LoudnessFigures, PanelMetricsByHeightClass) {
  struct Case {
    float height;
    LoudnessPanelMetrics m;
  };
  // Heights below 240 share one set of metrics, 240 up to 300 share a second, and 300 or more
  // share a third. Each case sits on either side of a boundary.
  const Case cases[] = {
      {0, {8, 10, 34, 34, 5, 24, 0, 0, 0, 20, 20, 11, 11, 8}},
      {239.9f, {8, 10, 34, 34, 5, 24, 0, 0, 0, 20, 20, 11, 11, 8}},
      {240, {14, 16, 88, 56, 6, 29, 53, 53.5f, 15, 25, 25, 12, 11, 12}},
      {299.9f, {14, 16, 88, 56, 6, 29, 53, 53.5f, 15, 25, 25, 12, 11, 12}},
      {300, {20, 22, 92, 60, 8, 42, 78, 78.5f, 18, 34, 30, 12, 11, 18}},
      {2000, {20, 22, 92, 60, 8, 42, 78, 78.5f, 18, 34, 30, 12, 11, 18}},
  };
  for (const Case& c : cases) {
    const LoudnessPanelMetrics& m = LoudnessPanelMetricsOf(c.height);
    const float got[] = {
        m.firstRule,       m.barTop,    m.roomBelow,       m.smallestBar, m.labelY,
        m.valueY,          m.maxY,      m.largestY,        m.largestSize, m.valueSize,
        m.valueSizeNarrow, m.labelSize, m.labelSizeNarrow, m.secondRule};
    const float want[] = {
        c.m.firstRule,       c.m.barTop,    c.m.roomBelow,       c.m.smallestBar, c.m.labelY,
        c.m.valueY,          c.m.maxY,      c.m.largestY,        c.m.largestSize, c.m.valueSize,
        c.m.valueSizeNarrow, c.m.labelSize, c.m.labelSizeNarrow, c.m.secondRule};
    // Comparing field by field lets a failure name the metric's index.
    for (size_t i = 0; i < std::size(got); ++i) {
      EXPECT_EQ(got[i], want[i]) << "height " << c.height << ", metric " << i;
    }
  }
}

TEST(LoudnessFigures, DistanceToTheTargetColours) {
  const NVGcolor in = nvgRGB(1, 0, 0);
  const NVGcolor loud = nvgRGB(2, 0, 0);
  const NVGcolor below = nvgRGB(3, 0, 0);
  struct Case {
    double integrated;
    int colour;
    const char* text;
  };
  // Target -23 LUFS with a tolerance of 1 LU.
  const Case cases[] = {{-23.4, 1, "-0.4 LU"},
                        {-25, 3, "-2.0 LU"},
                        {-20, 2, "+3.0 LU"},
                        {-22, 1, "+1.0 LU"},
                        {-23.04, 1, "+0.0 LU"}};
  for (const Case& c : cases) {
    const double d = c.integrated - -23;
    const NVGcolor got = TargetDistanceColour(d, 1, in, loud, below);
    EXPECT_NEAR(got.r * 255, c.colour, 1e-3) << c.integrated;
    char text[96];
    FormatC(text, sizeof text, "%+.1f LU", TidyZero(d, 1));
    EXPECT_STREQ(text, c.text) << c.integrated;
  }
}

TEST(LoudnessFigures, LevelToY) {
  // The level maps linearly from -4 at y 100 down to -40 at y 460. For example, -22 lies halfway
  // and lands at 280. Levels above the top clamp to 100, while -infinity and NaN drop to the
  // bottom.
  const Rect r = {0, 100, 10, 360};
  EXPECT_EQ(LoudnessY(r, -4, -40, -4), 100);
  EXPECT_EQ(LoudnessY(r, -40, -40, -4), 460);
  EXPECT_EQ(LoudnessY(r, -22, -40, -4), 280);
  EXPECT_EQ(LoudnessY(r, 10, -40, -4), 100);
  EXPECT_EQ(LoudnessY(r, -kInf, -40, -4), 460);
  EXPECT_EQ(LoudnessY(r, kNaN, -40, -4), 460);
}

}  // namespace
}  // namespace spectrum_ui
