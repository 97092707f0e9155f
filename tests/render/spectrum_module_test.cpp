#include "render/spectrum_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/spectrum_display.h"
#include "tests/render/canvas.h"
#include "tests/render/live_spectrum.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

using render_test::Canvas;
using render_test::Pixel;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Model DefaultModel(float w = 1100, float h = 640) {
  Model m;
  m.width = w;
  m.height = h;
  m.params = spectrum_plugin::DefaultParamValues();
  return m;
}

TEST(SpectrumReadout, FrequencyNoteAndLevelAtThePointer) {
  const Model m = DefaultModel();
  const Axis axis = SpectrumAxis(m, ComputeLayout(m));
  const Rect& P = axis.rect;
  struct Case {
    double hz;  // where the pointer stands
    double a4;
    float down;  // share of the plot height
    const char* frequency;
    const char* note;
    int midi;
    const char* level;
  };
  const Case cases[] = {
      {20, 440, 0, "20 Hz", "D#0 +49", 15, "6.0 dB"},
      {1000, 440, 0.5f, "1.00 kHz", "B5 +21", 83, "-42.0 dB"},
      {440, 440, 0.25f, "440 Hz", "A4 +0", 69, "-18.0 dB"},
      {10000, 440, 0.75f, "10.00 kHz", "D#9 +8", 123, "-66.0 dB"},
      {440, 480, 1, "440 Hz", "G4 +49", 67, "-90.0 dB"},
  };
  for (const Case& c : cases) {
    const SpectrumReadout r = ReadoutAt(axis, c.a4, FrequencyX(axis, c.hz), P.y + c.down * P.h);
    const std::string what = std::to_string(c.hz) + " Hz, A4 " + std::to_string(c.a4);
    EXPECT_EQ(r.frequency, c.frequency) << what;
    EXPECT_EQ(r.noteText, c.note) << what;
    EXPECT_EQ(r.note, c.midi) << what;
    EXPECT_EQ(r.level, c.level) << what;
  }
}

TEST(SpectrumReadout, FrequencyTextsSwitchToKilohertzAtOneKilohertz) {
  EXPECT_EQ(FrequencyText(20000), "20.00 kHz");
  EXPECT_EQ(FrequencyText(10000), "10.00 kHz");
  EXPECT_EQ(FrequencyText(1000), "1.00 kHz");
  EXPECT_EQ(FrequencyText(999.4), "999 Hz");
  EXPECT_EQ(FrequencyText(20), "20 Hz");
}

TEST(NoteName, TwelveNamesAndTheOctaveOfMiddleC) {
  struct Case {
    int note;
    const char* name;
    int octave;
  };
  const Case cases[] = {{69, "A", 4}, {60, "C", 4},  {61, "C#", 4}, {71, "B", 4},
                        {24, "C", 1}, {15, "D#", 0}, {-1, "B", -1}};
  for (const Case& c : cases) {
    EXPECT_STREQ(NoteName(c.note), c.name) << c.note;
    EXPECT_EQ(NoteOctave(c.note), c.octave) << c.note;
  }
}

TEST(SpectrumAxis, ScaleFollowsTheDisplayRange) {
  struct Case {
    double range;
    double minDb;
    double step;
  };
  const Case cases[] = {{90, -90, 12}, {96, -96, 24},   {94, -94, 12},
                        {20, -30, 12}, {200, -160, 24}, {kNaN, -90, 12}};
  for (const Case& c : cases) {
    Model m = DefaultModel();
    m.params[kDisplayRange] = c.range;
    const Axis axis = SpectrumAxis(m, ComputeLayout(m));
    EXPECT_EQ(axis.minDb, c.minDb) << c.range;
    EXPECT_EQ(axis.maxDb, 6) << c.range;
    EXPECT_EQ(LevelGridStep(axis), c.step) << c.range;
  }
}

TEST(SpectrumAxis, MapsFrequencyAndLevelOntoThePlot) {
  const Axis axis{{100, 50, 600, 300}, -90, 6};
  EXPECT_FLOAT_EQ(FrequencyX(axis, 20), 100);
  EXPECT_FLOAT_EQ(FrequencyX(axis, 20000), 700);
  EXPECT_NEAR(FrequencyX(axis, 632.4555), 400, 1e-3);
  EXPECT_FLOAT_EQ(LevelY(axis, 6), 50);
  EXPECT_FLOAT_EQ(LevelY(axis, -90), 350);
  EXPECT_FLOAT_EQ(LevelY(axis, 40), 50) << "above the scale: top edge";
  EXPECT_FLOAT_EQ(LevelY(axis, -200), 350) << "the empty-column floor: bottom edge";
  EXPECT_FLOAT_EQ(LevelY(axis, kNaN), 350);
  EXPECT_FLOAT_EQ(LevelY(axis, -kInf), 350);
  EXPECT_FLOAT_EQ(LevelY(axis, kInf), 50);
}

// The stereo spectrum's warped axis: 20 Hz to 10 kHz with 100 Hz at 40 % and 1 kHz at 75 %.
TEST(SpectrumAxis, WarpedAxisPutsOneHundredHertzAtFortyPercent) {
  spectrum::DisplaySettings s;
  s.minHz = 20;
  s.maxHz = 10000;
  s.knot1Hz = 100;
  s.knot1Pos = 0.4;
  s.knot2Hz = 1000;
  s.knot2Pos = 0.75;
  const spectrum::FrequencyAxis axis = spectrum::FrequencyAxisOf(s);
  EXPECT_NEAR(spectrum::PositionOf(axis, 100), 0.40, 1e-9);
  EXPECT_NEAR(spectrum::PositionOf(axis, 1000), 0.75, 1e-9);
  EXPECT_NEAR(spectrum::FrequencyAt(axis, 0.4), 100, 1e-9);
}

TEST(SpectrumTuning, LimitedToFourHundredToFourHundredEighty) {
  const double cases[][2] = {{440, 440}, {300, 400}, {500, 480}, {432, 432}, {kNaN, 440}};
  for (const auto& c : cases) {
    Model m = DefaultModel();
    m.params[kTuningA4] = c[0];
    EXPECT_EQ(TuningA4(m), c[1]) << c[0];
  }
}

TEST(SpectrumCurves, BassIsSmoothedMoreThanTreble) {
  const std::vector<float> w = SmoothingWeights(313);
  ASSERT_EQ(w.size(), 313u);
  for (size_t i = 0; i < w.size(); ++i) {
    const double f = 20 * std::pow(1000.0, static_cast<double>(i) / 312);
    if (f <= 150) {
      EXPECT_FLOAT_EQ(w[i], 1.0f) << f;
    }
    if (f >= 600) {
      EXPECT_NEAR(w[i], 0.35f, 1e-6) << f;
    }
    if (i > 0) {
      EXPECT_LE(w[i], w[i - 1]);
    }
  }
}

TEST(SpectrumCurves, SmoothingKeepsEndsAndEveryX) {
  const Axis axis{{0, 0, 40, 96}, -90, 6};
  CurvePoints points = ColumnPoints(axis, {0, -90, 0, -90, 0}, 5);
  const CurvePoints before = points;
  SmoothPoints(points, std::vector<float>(5, 1.0f));
  EXPECT_EQ(points.front().y, before.front().y);
  EXPECT_EQ(points.back().y, before.back().y);
  for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].x, before[i].x);
  // y = 6, 96, 6, 96, 6; each pass takes (y0 + 2 y1 + y2) / 4 from the list before it: 51
  // everywhere inside after the first, then (6 + 102 + 51) / 4 next to the ends.
  EXPECT_NEAR(points[1].y, 39.75f, 1e-4);
  EXPECT_NEAR(points[2].y, 51.0f, 1e-4);
}

TEST(SpectrumCurves, ValuesThatAreNotNumbersGiveFinitePoints) {
  const Axis axis{{10, 20, 300, 200}, -90, 6};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> values = {nan, kInf, -kInf, -12, nan, 1e30f, -1e30f};
  CurvePoints points = ColumnPoints(axis, values, values.size() + 2);  // two beyond the data
  SmoothPoints(points, SmoothingWeights(points.size()));
  for (const CurvePoint& p : points) {
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_GE(p.y, 20);
    EXPECT_LE(p.y, 220);
  }
  const std::vector<float> average = AverageLevels(values);
  for (float v : average) EXPECT_TRUE(std::isfinite(v));
}

TEST(SpectrumCurves, AverageIsAPowerMeanSkippingTheFloor) {
  // Half-width 2 for fewer than 360 columns.
  const std::vector<float> levels = {-10, 0, -10, -200, -200, -200, -200, -200, 0};
  const std::vector<float> avg = AverageLevels(levels);
  ASSERT_EQ(avg.size(), levels.size());
  EXPECT_NEAR(avg[0], 10 * std::log10(0.4), 1e-4);  // columns 0..2: 0.1, 1, 0.1
  EXPECT_NEAR(avg[4], -10, 1e-4);                   // columns 2..6: the floor skipped
  EXPECT_EQ(avg[5], -200);                          // columns 3..7: nothing counted
  EXPECT_NEAR(avg[6], 0, 1e-4);                     // columns 4..8
}

// The looks of the module, each with the average on and the pointer on the plot.
struct Look {
  const char* name;
  double colours, levelColours;
  int theme;
};
constexpr Look kLooks[] = {{"plain", 0, 0, 0},
                           {"level colours", 0, 1, 0},
                           {"visible light", 1, 0, 0},
                           {"classic", 0, 0, 5}};

void ApplyLook(Model& m, const Look& look) {
  m.params[kSpectrumColours] = look.colours;
  m.params[kSpectrumLevelColours] = look.levelColours;
  m.colours.ApplyTheme(look.theme);
}

void Hover(Model& m, const Layout& L, float fx, float fy) {
  const Rect& P = L.spectrumPlot;
  m.plotHover = true;
  m.hover.kind = HitKind::SpectrumPlot;
  m.mouseX = P.x + fx * P.w;
  m.mouseY = P.y + fy * P.h;
}

// The module at the smallest, default and largest window of the default layout, and alone at
// its smallest size, in every look, each look with the pointer near another corner of the plot
// (the readout flips, the keyboard's hover glow spills around the strip): nothing lands outside
// the module's rectangle.
TEST(DrawSpectrumModule, DrawsNothingOutsideItsRectangle) {
  struct Size {
    float w, h;
    bool alone;  // only a spectrum module, which then gets the whole module area
  };
  const Size sizes[] = {
      {900, 540, false}, {1100, 640, false}, {2600, 1600, false}, {316, 280, true}};
  const float pointer[][2] = {{0.01f, 0.01f}, {0.99f, 0.99f}, {0.99f, 0.02f}, {0.02f, 0.98f}};
  for (const Size& size : sizes) {
    spectrum::SpectrumDisplay display;
    Model m = DefaultModel(size.w, size.h);
    if (size.alone) {
      m.layout = ModuleLayout{};
      m.layout.Add(ModuleKind::Spectrum);
    }
    m.params[kSpectrumAverage] = 1;
    m.params[kSpectrumChannel] = 4;
    live_spectrum::Feed(display, m, live_spectrum::Measure(m, {}));
    m.spectrum = &display;
    const Layout L = ComputeLayout(m);
    const Rect& M = L.moduleRect[ModuleKind::Spectrum];
    if (size.alone) {
      ASSERT_EQ(M.w, 300);
      ASSERT_EQ(M.h, 200);
    }
    Canvas canvas(static_cast<int>(size.w), static_cast<int>(size.h));
    for (size_t i = 0; i < std::size(kLooks); ++i) {
      const Look& look = kLooks[i];
      ApplyLook(m, look);
      Hover(m, L, pointer[i][0], pointer[i][1]);
      canvas.Begin();
      DrawSpectrumModule(canvas.vg(), m, L);
      canvas.End();
      EXPECT_EQ(canvas.InkOutside(M.x, M.y, M.w, M.h), 0)
          << size.w << "x" << size.h << " " << look.name << " pointer " << pointer[i][0] << ","
          << pointer[i][1];
    }
  }
}

struct Scene {
  spectrum::SpectrumDisplay display;
  Model m;
  Layout L;
  Canvas canvas{1100, 640};

  explicit Scene(const live_spectrum::Sound& sound = {}) {
    m = DefaultModel();
    m.params[kPeakHold] = 0;
    live_spectrum::Feed(display, m, live_spectrum::Measure(m, sound));
    m.spectrum = &display;
    L = ComputeLayout(m);
  }
  void Draw() {
    canvas.Begin();
    DrawSpectrumModule(canvas.vg(), m, L);
    canvas.End();
  }
  // Pixels inside the plot matching a test.
  template <class Test>
  int Count(Test test) const {
    const Rect& P = L.spectrumPlot;
    int n = 0;
    for (int y = static_cast<int>(P.y); y < static_cast<int>(P.y + P.h); ++y) {
      for (int x = static_cast<int>(P.x); x < static_cast<int>(P.x + P.w); ++x) {
        if (test(canvas.At(x, y))) ++n;
      }
    }
    return n;
  }
};

// A 1 kHz tone over quiet pink noise: the curve's highest point stands at the x of 1 kHz.
TEST(DrawSpectrumModule, ToneRisesAtItsFrequency) {
  Scene s({.pinkDb = -60, .toneHz = 1000, .toneDb = -12});
  s.m.params[kSpectrumLevelColours] = 0;
  s.Draw();
  const Rect& P = s.L.spectrumPlot;
  int topY = 1 << 20;
  int topX = -1;
  for (int y = static_cast<int>(P.y); y < static_cast<int>(P.y + P.h) && topX < 0; ++y) {
    for (int x = static_cast<int>(P.x); x < static_cast<int>(P.x + P.w); ++x) {
      const Pixel p = s.canvas.At(x, y);
      if (p.g > 150 && p.b > 150 && p.r < 150) {
        topY = y;
        topX = x;
        break;
      }
    }
  }
  const Axis axis = SpectrumAxis(s.m, s.L);
  EXPECT_NEAR(topX, FrequencyX(axis, 1000), 3);
  // The height the display's columns give through the level mapping and the smoothing: column i
  // of n at x = P.x + i P.w / (n - 1), y = LevelY of its level, then two passes of
  // y[i] += w[i] ((y[i-1] + 2 y[i] + y[i+1]) / 4 - y[i]), w[i] = 1 - 0.65 clamp(log4(f[i] / 150),
  // 0, 1).
  const std::vector<float>& levels = s.display.curve[0];
  const size_t n = levels.size();
  ASSERT_GE(n, 3u);
  std::vector<double> y(n);
  for (size_t i = 0; i < n; ++i) y[i] = LevelY(axis, levels[i]);
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<double> before = y;
    for (size_t i = 1; i + 1 < n; ++i) {
      const double f = 20 * std::pow(1000.0, static_cast<double>(i) / static_cast<double>(n - 1));
      const double w = 1 - 0.65 * std::clamp(std::log(f / 150) / std::log(4.0), 0.0, 1.0);
      y[i] = before[i] + w * ((before[i - 1] + 2 * before[i] + before[i + 1]) / 4 - before[i]);
    }
  }
  const size_t top = static_cast<size_t>(std::min_element(y.begin(), y.end()) - y.begin());
  EXPECT_NEAR(P.x + static_cast<double>(top) * P.w / static_cast<double>(n - 1),
              FrequencyX(axis, 1000), 3);
  // The 1.4-point line's upper edge lies half its width above the curve's top.
  EXPECT_NEAR(topY + 0.5, y[top] - 0.7, 1.5);
  // -12 dBFS of sine reads about -18 dB per bin after the window; it stands well up the scale.
  EXPECT_LT(y[top], LevelY(axis, -30));
}

bool Orange(const Pixel& p) { return p.r > 200 && p.g > 90 && p.g < 180 && p.b < 100; }

// Before the display has a reference level, every stop of the level-colour look lies on the
// bottom edge and only the first survives; the curve is still drawn, in that stop's colour.
TEST(DrawSpectrumModule, LevelColoursWithOneSurvivingStopStillDrawTheCurve) {
  Scene s;
  s.m.params[kSpectrumLevelColours] = 1;
  s.display.reference = -200;
  s.Draw();
  EXPECT_GT(s.Count(Orange), 100);
}

// Levels, the reference, the parameters and the pointer that are not numbers: the frame still
// draws (a bad coordinate would spoil the renderer for the rest of the frame) and stays in the
// module's rectangle.
TEST(DrawSpectrumModule, ValuesThatAreNotNumbersNeverSpoilTheFrame) {
  for (const Look& look : kLooks) {
    Scene clean;
    ApplyLook(clean.m, look);
    clean.Draw();
    Scene s;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto* v :
         {&s.display.curve[0], &s.display.curve[1], &s.display.peak, &s.display.average}) {
      for (size_t i = 0; i < v->size(); i += 3) (*v)[i] = i % 2 ? nan : (i % 4 ? kInf : -kInf);
    }
    s.display.reference = kNaN;
    ApplyLook(s.m, look);
    for (int p : {kSpectrumFill, kDisplayRange, kTuningA4, kGlow, kSpectrumHiddenCurves,
                  kSpectrumChannel}) {
      s.m.params[static_cast<size_t>(p)] = kNaN;
    }
    s.m.params[kSpectrumAverage] = 1;
    s.m.params[kPeakHold] = 1;
    Hover(s.m, s.L, 0.5f, 0.5f);
    s.m.mouseY = nan;
    s.Draw();
    const Rect& M = s.L.moduleRect[ModuleKind::Spectrum];
    EXPECT_EQ(s.canvas.InkOutside(M.x, M.y, M.w, M.h), 0) << look.name;
    // The legend is drawn last: its first swatch is as in a clean frame.
    const Rect& b = s.L.curveButtons[0];
    const int x = static_cast<int>(b.x + 16);
    const int y = static_cast<int>(s.L.legendY);
    const Pixel swatch = s.canvas.At(x, y);
    const Pixel want = clean.canvas.At(x, y);
    EXPECT_GT(want.a, 0) << look.name;
    EXPECT_EQ(swatch.r, want.r) << look.name;
    EXPECT_EQ(swatch.g, want.g) << look.name;
    EXPECT_EQ(swatch.b, want.b) << look.name;
  }
}

// The plot is half-open: a pointer on its right or bottom edge shows no readout.
TEST(DrawSpectrumModule, NoReadoutOnTheRightOrBottomEdge) {
  Scene plain;
  plain.Draw();
  const Rect& P = plain.L.spectrumPlot;
  const float edges[][2] = {{P.x + P.w, P.y + P.h / 2}, {P.x + P.w / 2, P.y + P.h}};
  for (const auto& at : edges) {
    Scene s;
    s.m.plotHover = true;
    s.m.mouseX = at[0];
    s.m.mouseY = at[1];
    s.Draw();
    EXPECT_TRUE(s.canvas.SamePixels(plain.canvas)) << at[0] << "," << at[1];
  }
  Scene inside;
  inside.m.plotHover = true;
  inside.m.mouseX = P.x + P.w - 1;
  inside.m.mouseY = P.y + P.h - 1;
  inside.Draw();
  EXPECT_FALSE(inside.canvas.SamePixels(plain.canvas));
}

bool Cyan(const Pixel& p) { return p.g > 150 && p.b > 150 && p.r < 150; }
bool Amber(const Pixel& p) { return p.r > 150 && p.g > 100 && p.b < 100 && p.r > p.b + 100; }

// Both curves hidden and the peak hold on: only the peak curve is drawn.
TEST(DrawSpectrumModule, HiddenCurvesLeaveOnlyThePeak) {
  Scene s;
  s.m.params[kSpectrumLevelColours] = 0;
  s.m.params[kSpectrumHiddenCurves] = 3;
  s.m.params[kPeakHold] = 1;
  live_spectrum::Feed(s.display, s.m, live_spectrum::Measure(s.m, {}));
  s.Draw();
  EXPECT_EQ(s.Count(Cyan), 0);
  EXPECT_GT(s.Count(Amber), 100);
}

// The CLASSIC palette always draws the level-colour look, whatever the level-colour switch says.
TEST(DrawSpectrumModule, ClassicPaletteForcesLevelColours) {
  Scene on;
  on.m.colours.ApplyTheme(5);
  on.m.params[kSpectrumLevelColours] = 1;
  on.Draw();
  Scene off;
  off.m.colours.ApplyTheme(5);
  off.m.params[kSpectrumLevelColours] = 0;
  off.Draw();
  EXPECT_TRUE(on.canvas.SamePixels(off.canvas));
}

// Two points make one straight segment: the control points lie 1/8 and 7/8 of the way.
TEST(CurvePath, TwoPointsDrawAStraightSegment) {
  Canvas spline(60, 60);
  nvgBeginPath(spline.vg());
  CurvePath(spline.vg(), {{5, 7}, {53, 41}});
  nvgStrokeColor(spline.vg(), nvgRGB(255, 255, 255));
  nvgStroke(spline.vg());
  spline.End();
  Canvas line(60, 60);
  nvgBeginPath(line.vg());
  nvgMoveTo(line.vg(), 5, 7);
  nvgLineTo(line.vg(), 53, 41);
  nvgStrokeColor(line.vg(), nvgRGB(255, 255, 255));
  nvgStroke(line.vg());
  line.End();
  int most = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x)
      most = std::max(most, std::abs(spline.At(x, y).a - line.At(x, y).a));
  }
  EXPECT_LT(most, 32) << "flattening differs only in the edge shading";
  EXPECT_GT(spline.At(29, 24).a, 100);
}

}  // namespace
}  // namespace spectrum_ui
