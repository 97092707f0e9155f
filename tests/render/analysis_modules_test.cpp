// The analysis modules (oscilloscope, surround, spectrogram, stereo spectrum, phase correlation):
// their figures in tables, the surround module through the real surround meter, each module
// drawn headless at the smallest and largest window and at its smallest size with silence, full
// scale and values that are not numbers, and the pictures' upload rules.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/analysis_records.h"
#include "render/frame.h"
#include "render/phase_module.h"
#include "render/probe/analysis_demo.h"
#include "render/scope_module.h"
#include "render/spectrogram_module.h"
#include "render/stereo_spectrum_module.h"
#include "render/surround_module.h"
#include "tests/render/canvas.h"
#include "tests/render/finite_paths.h"
#include "tests/render/headless_frame.h"
#include "tests/ui/module_kinds.h"
#include "ui/module_layout.h"
#include "ui/parameters.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

constexpr std::uint32_t kBackground = 0xFF010203;

TEST(ScopeFigures, SpanLabelsFollowTheWindowActuallyShown) {
  struct Case {
    double ms, rate;
    int samples;
    int length;
    const char* text;
  };
  const Case cases[] = {
      {20, 48000, 8192, 960, "20 MS"},
      {80, 192000, 8192, 4096, "21 MS"},
      {2, 8000, 8192, 16, "2 MS"},
      {2, 44100, 8192, 88, "2 MS"},
      {200, 48000, 8192, 3840, "80 MS"},
      {20, 48000, 40, 0, "20 MS"},
      {std::numeric_limits<double>::quiet_NaN(), 48000, 8192, 960, "20 MS"},
  };
  for (const Case& c : cases) {
    const std::vector<float> zeros(static_cast<size_t>(c.samples), 0.0f);
    const ScopeWindow w = ScopeWindowOf(zeros.data(), c.samples, c.ms, c.rate, true);
    EXPECT_EQ(w.length, c.length) << c.ms << " ms at " << c.rate;
    EXPECT_FALSE(w.triggered) << "silence has no rising crossing";
    EXPECT_EQ(ScopeStatusText(w.spanMs, false, false, 1), c.text) << c.ms << " ms at " << c.rate;
  }
  EXPECT_EQ(ScopeStatusText(20, true, false, 1.05f), "20 MS  |  FREE");
  EXPECT_EQ(ScopeStatusText(20, true, true, 1.06f), "20 MS  |  TRIG  |  x1.1");
}

TEST(ScopeFigures, TriggerFindsTheNewestRisingCrossingWithinOneWindow) {
  std::vector<float> a(8192);
  for (size_t i = 0; i < a.size(); ++i) a[i] = std::sin(2 * 3.14159265 * 100 * i / 48000.0f);
  const ScopeWindow w = ScopeWindowOf(a.data(), 8192, 20, 48000, true);
  ASSERT_TRUE(w.triggered);
  EXPECT_LT(a[static_cast<size_t>(w.start) - 1], 0);
  EXPECT_GE(a[static_cast<size_t>(w.start)], 0);
  EXPECT_LE(w.start, 8192 - 960);
  EXPECT_GT(w.start, 8192 - 2 * 960);
}

TEST(PhaseFigures, BarsCursorAndMonoTexts) {
  EXPECT_NEAR(PhaseBarCentre(0), 20, 1e-9);
  EXPECT_NEAR(PhaseBarCentre(10), 201.6, 0.05);
  EXPECT_NEAR(PhaseBarCentre(30), 20480, 1e-6);
  spectrum::PhaseMeter meter;
  const Rect P{100, 50, 600, 200};
  struct Case {
    float u;
    bool bars;
    const char* text;
  };
  const Case cases[] = {{0, true, "20 Hz"},
                        {0.5663233f, true, "1.02 kHz"},
                        {0.6f, false, "1.26 kHz"},
                        {1, false, "20.00 kHz"},
                        {1, true, "20.48 kHz"}};
  for (const Case& c : cases) {
    const PhaseReadout r = PhaseReadoutAt(meter, P, P.x + c.u * P.w, c.bars);
    EXPECT_EQ(r.frequency, c.text) << c.u << (c.bars ? " bars" : " curve");
  }
  EXPECT_NEAR(PhaseReadoutAt(meter, P, P.x + 0.5663233f * P.w, true).hz, 1015.9, 0.05);
  EXPECT_EQ(PhaseMonoText(-0.995), "MONO CANCELS");
  EXPECT_EQ(PhaseMonoText(-0.99), "MONO -23.0 dB");
  EXPECT_EQ(PhaseMonoText(1), "MONO +0.0 dB");
  // Next to a correlation shown as +1.00 the loss rounds to nothing, never to "-0.0".
  EXPECT_EQ(PhaseMonoText(0.996), "MONO +0.0 dB");
}

TEST(PhaseFigures, ColoursBlendThroughWide) {
  Palette row{};
  row[20] = {200, 100, 0};
  row[21] = {0, 0, 200};
  row[22] = {100, 250, 50};
  const PaletteView pal{row.data()};
  struct Case {
    float c;
    Rgb rgb;
  };
  const Case cases[] = {{1, {200, 100, 0}},   {0.5f, {200, 100, 0}},    {0.25f, {100, 50, 100}},
                        {0, {0, 0, 200}},     {-0.15f, {50, 125, 125}}, {-0.3f, {100, 250, 50}},
                        {-1, {100, 250, 50}}, {NAN, {200, 100, 0}}};
  for (const Case& k : cases) {
    const Rgb got = PhaseColour(pal, k.c);
    EXPECT_EQ(got.r, k.rgb.r) << k.c;
    EXPECT_EQ(got.g, k.rgb.g) << k.c;
    EXPECT_EQ(got.b, k.rgb.b) << k.c;
  }
}

TEST(PhaseFigures, BandsWithoutPowerCountAsCorrelated) {
  spectrum::PhaseMeter meter;
  EXPECT_EQ(PhaseBarOf(meter, 5).correlation, 1);
  for (int i = 18; i <= 21; ++i) {
    meter.powerL[static_cast<size_t>(i)] = meter.powerR[static_cast<size_t>(i)] = 1e-3;
    meter.cross[static_cast<size_t>(i)] = -1e-3;
  }
  EXPECT_NEAR(PhaseBarOf(meter, 5).correlation, -1, 1e-9);  // bands 18..21
  EXPECT_NEAR(PhaseBarOf(meter, 5).level, -30, 1e-9);
}

TEST(SpectrogramFigures, TimeLabelsAndReadout) {
  const std::vector<std::vector<double>> steps = {
      {0, 1, 2, 3, 4, 5}, {0, 5, 10}, {0, 5, 10, 15, 20}, {0, 15, 30, 45, 60}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SpectrogramTimeSteps(i), steps[static_cast<size_t>(i)]);
  Model m;
  m.params = spectrum_plugin::DefaultParamValues();
  m.params[kSpectrogramTime] = 2;
  const Rect P{50, 40, 400, 200};
  m.params[kSpectrogramDirection] = 1;  // waterfall
  EXPECT_EQ(SpectrogramReadoutAt(m, P, 100, P.y).age, "now");
  EXPECT_EQ(SpectrogramReadoutAt(m, P, 100, P.y + P.h).age, "-20.0 s");
  EXPECT_EQ(SpectrogramReadoutAt(m, P, 100, P.y).levelText, "-- dB");
  m.params[kSpectrogramDirection] = 0;  // sideways
  EXPECT_EQ(SpectrogramReadoutAt(m, P, P.x + P.w, 100).age, "now");
  EXPECT_EQ(SpectrogramReadoutAt(m, P, 100, P.y).frequency, "20.00 kHz");
}

TEST(StereoSpectrumFigures, AxisAndDifferences) {
  EXPECT_NEAR(StereoPanOf(6), 0.5515838, 1e-6);
  EXPECT_NEAR(StereoPanOf(12), 0.7578911, 1e-6);
  EXPECT_NEAR(StereoFrequencyAt(1), 10000, 1e-6);
  EXPECT_NEAR(StereoFrequencyAt(0.4), 100, 1e-9);
  EXPECT_NEAR(StereoFrequencyAt(0.75), 1000, 1e-6);
  EXPECT_NEAR(StereoHeightOf(1000), 0.75, 1e-12);
  EXPECT_EQ(StereoDifferenceText(StereoDifferenceAt(0)), "C");
  EXPECT_EQ(StereoDifferenceText(StereoDifferenceAt(-0.5515838)), "L +6.0 dB");
  EXPECT_EQ(StereoDifferenceText(StereoDifferenceAt(1)), "R only");
  EXPECT_EQ(StereoDifferenceText(StereoDifferenceAt(NAN)), "C");
}

TEST(SurroundFigures, ShapeIsClampedAndShortModulesLoseTheirBars) {
  MeterData d;
  d.channels = 40;
  d.format = 9;
  const SurroundShape s = SurroundShapeOf(d);
  EXPECT_EQ(s.channels, 12);
  EXPECT_EQ(s.format, 3);
  EXPECT_EQ(s.pairs, 6);
  d.format = -4;
  EXPECT_EQ(SurroundShapeOf(d).format, 0);
  d.channels = 0;
  EXPECT_EQ(SurroundShapeOf(d).channels, 2);
  // 7.1.4 at the smallest module: 240 - 112 - (6 x 24 + 6) = -22.
  const SurroundGeometry g = SurroundGeometryOf({0, 0, 260, 240}, {12, 3, 6});
  EXPECT_EQ(g.barArea.h, -22);
  EXPECT_EQ(SurroundGeometryOf({0, 0, 500, 400}, {12, 3, 6}).columns, 2);
  EXPECT_EQ(SurroundScaleStep(30), 3);
  EXPECT_EQ(SurroundScaleStep(60), 6);
}

// The scale beside the bars reads "0" at its top, never "-0", and goes down by its step.
TEST(AnalysisModules, SurroundScaleLabelsReadFromZeroDown) {
  render_test::HeadlessFrame frame(1100, 640);
  Model& model = frame.model();
  model.params = spectrum_plugin::DefaultParamValues();
  model.params[kLevelRange] = 60;
  ASSERT_TRUE(ModuleLayout::Parse("T:8", model.layout));
  const Layout layout = ComputeLayout(model);
  const Rect M = layout.moduleRect[ModuleKind::Surround];
  const Rect A = SurroundGeometryOf(M, SurroundShapeOf(model.meters)).barArea;
  render_test::ResetDrawnTexts();
  frame.Paint([&](NVGcontext* vg) {
    DrawModule(vg, model, layout, ModuleKind::Surround, frame.resources());
  });
  std::vector<std::string> scale;
  for (const render_test::DrawnText& t : render_test::DrawnTexts()) {
    // Centred on x + 29, beside the bars.
    if (std::fabs((t.x + t.right) / 2 - (M.x + 29)) < 1 && t.y > A.y - 1 && t.y < A.y + A.h + 1) {
      scale.push_back(t.text);
    }
  }
  const std::vector<std::string> expected = {"0",   "-6",  "-12", "-18", "-24", "-30",
                                             "-36", "-42", "-48", "-54", "-60"};
  EXPECT_EQ(scale, expected);
}

// Draws `kind` alone in a window of w x h with `fill`; checks nothing reaches outside the
// module and the frame goes on drawing after it. Returns the pixels.
std::vector<std::uint32_t> DrawAlone(int kind, float w, float h, MeterFill fill, int channels,
                                     const std::string& where, Rect* module = nullptr,
                                     std::function<void(Model&)> tweak = nullptr) {
  render_test::HeadlessFrame frame(static_cast<int>(w), static_cast<int>(h));
  EXPECT_TRUE(frame.FontsLoaded());
  Model& model = frame.model();
  model.params = spectrum_plugin::DefaultParamValues();
  if (tweak) tweak(model);
  EXPECT_TRUE(ModuleLayout::Parse("T:" + std::to_string(kind), model.layout));
  AnalysisDemo demo;
  FillMeters(model, fill);
  FillAnalysis(model, fill, demo, channels);
  const Layout layout = ComputeLayout(model);
  const Rect m = layout.moduleRect[MK(kind)];
  if (module) *module = m;
  EXPECT_GT(m.w, 0) << where;
  // The pointer over the plot so the readouts are drawn too.
  model.plotHover = true;
  model.hover.kind = HitKind::PhasePlot;
  model.mouseX = m.x + m.w - 30;
  model.mouseY = m.y + 60;
  render_test::ResetNonFiniteCalls();
  const std::vector<std::uint32_t> pixels = frame.Paint([&](NVGcontext* vg) {
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, w, h);
    nvgFillColor(vg, nvgRGB(1, 2, 3));
    nvgFill(vg);
    nvgSave(vg);
    DrawModule(vg, model, layout, MK(kind), frame.resources());
    nvgRestore(vg);
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 4, 4);
    nvgFillColor(vg, nvgRGB(250, 0, 0));
    nvgFill(vg);
  });
  EXPECT_EQ(render_test::NonFiniteCalls(), 0)
      << where << ": a value that is not a number reached " << render_test::FirstNonFiniteCall();
  const int W = static_cast<int>(w), H = static_cast<int>(h);
  EXPECT_EQ(pixels[static_cast<size_t>(W + 1)], 0xFFFA0000u) << where << ": drawing stopped";
  int outside = 0, inside = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const std::uint32_t p = pixels[static_cast<size_t>(y) * W + static_cast<size_t>(x)];
      if (m.Contains(x + 0.5f, y + 0.5f)) {
        inside += p != kBackground;
      } else if (!(x < 4 && y < 4) && p != kBackground) {
        if (outside++ == 0) ADD_FAILURE() << where << ": drawn outside at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(outside, 0) << where;
  EXPECT_GT(inside, static_cast<int>(m.w * m.h) / 2) << where << ": the module is not drawn";
  return pixels;
}

std::string Name(MeterFill fill) {
  return fill == MeterFill::Silence     ? "silence"
         : fill == MeterFill::FullScale ? "full scale"
         : fill == MeterFill::Music     ? "music"
                                        : "not finite";
}

TEST(AnalysisModules, UndefinedGeometryIsCounted) {
  render_test::Canvas canvas(20, 20);
  render_test::ResetNonFiniteCalls();
  nvgBeginPath(canvas.vg());
  nvgMoveTo(canvas.vg(), 1, 1);
  nvgLineTo(canvas.vg(), std::numeric_limits<float>::quiet_NaN(), 3);
  canvas.End();
  EXPECT_EQ(render_test::NonFiniteCalls(), 1);
  EXPECT_STREQ(render_test::FirstNonFiniteCall(), "nvgLineTo");
  render_test::ResetNonFiniteCalls();
}

TEST(AnalysisModules, DrawOnlyInsideTheirRectangle) {
  struct Look {
    int kind;
    const char* name;
    int param;
    double value;
    int channels;
  };
  const Look looks[] = {
      {5, "scope L/R", kScopeChannels, 0, 0},
      {5, "scope M/S", kScopeChannels, 1, 0},
      {8, "surround stereo", 0, 0, 0},
      {8, "surround 7.1.4", 0, 0, 12},
      {6, "waterfall", kSpectrogramDirection, 1, 0},
      {6, "sideways", kSpectrogramDirection, 0, 0},
      {7, "stereo spectrum", 0, 0, 0},
      {9, "phase curve", kPhaseCorrelationDisplay, 0, 0},
      {9, "phase bars", kPhaseCorrelationDisplay, 1, 0},
  };
  const MeterFill fills[] = {MeterFill::Silence, MeterFill::FullScale, MeterFill::NotFinite};
  for (const Look& look : looks) {
    const ModuleInfo& info = ModuleInfoOf(look.kind);
    struct Size {
      float w, h;
    };
    const Size sizes[] = {
        {info.minWidth + 16.0f, info.minHeight + 80.0f}, {900, 540}, {2600, 1600}};
    for (const Size& size : sizes) {
      for (MeterFill fill : fills) {
        if (size.w > 2000 && fill != MeterFill::FullScale) continue;
        const std::string where = std::string(look.name) + " at " +
                                  std::to_string(static_cast<int>(size.w)) + "x" +
                                  std::to_string(static_cast<int>(size.h)) + " with " + Name(fill);
        DrawAlone(look.kind, size.w, size.h, fill, look.channels, where, nullptr, [&](Model& m) {
          m.params[static_cast<size_t>(look.param)] = look.value;
          m.params[kPhaseCorrelationLowestHold] = 1;
          m.params[kPhaseCorrelationHistory] = 2;
          m.params[kScopeTrigger] = 1;
        });
      }
    }
  }
}

// The real surround meter measures 6, 8 and 12 channels; the module shows a bar for each, the
// fourth one (and only it) in the LFE's grey.
TEST(AnalysisModules, SurroundShowsTheFormatsChannelsWithTheLfeFourth) {
  for (int channels : {6, 8, 12}) {
    const std::string where = std::to_string(channels) + " channels";
    Rect m;
    const float w = 1100, h = 640;
    const std::vector<std::uint32_t> pixels =
        DrawAlone(8, w, h, MeterFill::FullScale, channels, where, &m);
    Model model;
    AnalysisDemo demo;
    model.params = spectrum_plugin::DefaultParamValues();
    FillAnalysis(model, MeterFill::FullScale, demo, channels);
    ASSERT_EQ(model.meters.channels, static_cast<std::uint64_t>(channels)) << where;
    const SurroundShape shape = SurroundShapeOf(model.meters);
    ASSERT_EQ(shape.channels, channels);
    const SurroundGeometry g = SurroundGeometryOf(m, shape);
    ASSERT_GT(g.barArea.h, 0) << where;
    for (int k = 0; k < channels; ++k) {
      const Rect bar = SurroundBar(g, k);
      const int x = static_cast<int>(bar.x + bar.w / 2);
      const int y = static_cast<int>(bar.y + bar.h - 3);
      const std::uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + x];
      const bool grey = p == 0xFF9699A0u;
      EXPECT_EQ(grey, k == 3) << where << ": bar " << k << " reads " << std::hex << p;
      EXPECT_EQ(spectrum::ChannelName(static_cast<spectrum::ChannelFormat>(shape.format),
                                      static_cast<size_t>(k)) == "LFE",
                k == 3)
          << where;
    }
  }
}

// With anti-aliasing off the quads under the curve meet without seams: a row through a flat
// fill reads the same colour everywhere off the grid lines.
TEST(AnalysisModules, PhaseFillHasNoSeamsBetweenBands) {
  Layout layout;
  spectrum::PhaseMeter flat;
  render_test::HeadlessFrame frame(1100, 640);
  Model& model = frame.model();
  model.params = spectrum_plugin::DefaultParamValues();
  model.params[kPhaseCorrelationHistory] = 0;
  ASSERT_TRUE(ModuleLayout::Parse("T:9", model.layout));
  flat.primed = true;
  flat.maxLevel = -10;
  for (size_t i = 0; i < 120; ++i) {
    flat.correlation[i] = 0.8f;
    flat.level[i] = -10;
    flat.lowest[i] = 0.8f;
  }
  model.phase = &flat;
  layout = ComputeLayout(model);
  const Rect P = layout.phasePlot;
  const std::vector<std::uint32_t> px = frame.Paint(
      [&](NVGcontext* vg) { DrawModule(vg, model, layout, ModuleKind::Phase, frame.resources()); });
  const int row = static_cast<int>(P.y + 0.4f * P.h);
  const float gridFractions[] = {0,          0.1326467f, 0.2329900f, 0.3333333f, 0.4659800f,
                                 0.5663233f, 0.6666667f, 0.7993133f, 0.8996567f, 1};
  const float first = 20 * std::pow(2.0f, 0.5f / 12);
  const int x0 = static_cast<int>(P.x + P.w * std::log(first / 20) / std::log(1000.0f)) + 2;
  // The panel under the plot shades slowly across; a seam is a pixel that stands out from both
  // neighbours.
  auto channel = [&](int x, int shift) {
    return static_cast<int>(
        (px[static_cast<size_t>(row) * 1100 + static_cast<size_t>(x)] >> shift) & 255);
  };
  int seams = 0;
  for (int x = x0; x < static_cast<int>(P.x + P.w) - 4; ++x) {
    bool nearGrid = false;
    for (float g : gridFractions) nearGrid |= std::fabs(x - (P.x + P.w * g)) < 3;
    if (nearGrid) continue;
    for (int shift : {0, 8, 16}) {
      const int d = 2 * channel(x, shift) - channel(x - 1, shift) - channel(x + 1, shift);
      if (std::abs(d) > 4) {
        ++seams;
        break;
      }
    }
  }
  EXPECT_EQ(seams, 0);
}

// The curve's fill takes the alpha byte (int)((b[i-1] + b[i]) x 55) of its bands' brightness:
// a quiet band's fill is faint, a loud band's stronger, and neither is opaque. Read back from the
// pixel over the plot with and without the curve: drawn = under (1 - a) + colour a.
TEST(AnalysisModules, PhaseFillAlphaFollowsTheBandsBrightness) {
  struct Case {
    const char* name;
    float level;
    int alphaByte;
  };
  // With the loudest band at -10 dB: -60 dB is below the brightness floor 0.12, so
  // (int)(0.24 x 55) = 13; -10 dB is full brightness, (int)(2 x 55) = 110.
  const Case cases[] = {{"quiet", -60, 13}, {"loud", -10, 110}};
  for (const Case& k : cases) {
    render_test::HeadlessFrame frame(1100, 640);
    Model& model = frame.model();
    model.params = spectrum_plugin::DefaultParamValues();
    model.params[kPhaseCorrelationHistory] = 0;
    ASSERT_TRUE(ModuleLayout::Parse("T:9", model.layout));
    spectrum::PhaseMeter meter;
    meter.maxLevel = -10;
    for (size_t i = 0; i < 120; ++i) {
      meter.correlation[i] = 0.8f;
      meter.level[i] = k.level;
      meter.lowest[i] = 0.8f;
    }
    model.phase = &meter;
    const Layout layout = ComputeLayout(model);
    const Rect P = layout.phasePlot;
    const auto paint = [&] {
      return frame.Paint([&](NVGcontext* vg) {
        DrawModule(vg, model, layout, ModuleKind::Phase, frame.resources());
      });
    };
    meter.primed = false;
    const std::vector<std::uint32_t> under = paint();
    meter.primed = true;
    const std::vector<std::uint32_t> drawn = paint();
    // Between the middle line and the curve at +0.8, away from grid lines, line and glow.
    const auto x = static_cast<size_t>(P.x + 0.4f * P.w);
    const auto y = static_cast<size_t>(P.y + 0.3f * P.h);
    const std::uint32_t a = under[y * 1100 + x], b = drawn[y * 1100 + x];
    const Rgb colour = PhaseColour(PaletteOf(model.colours, ModuleKind::Phase), 0.8f);
    const int target[3] = {colour.b, colour.g, colour.r};
    double alpha = 0;
    int weight = 0;
    for (int c = 0; c < 3; ++c) {
      const int from = static_cast<int>((a >> (8 * c)) & 255);
      const int to = static_cast<int>((b >> (8 * c)) & 255);
      const int span = target[c] - from;
      if (std::abs(span) < 60) continue;
      alpha += 255.0 * (to - from) / span * std::abs(span);
      weight += std::abs(span);
    }
    ASSERT_GT(weight, 0) << k.name;
    EXPECT_NEAR(alpha / weight, k.alphaByte, 2.5) << k.name;
  }
}

// The cache colours exactly the columns written; drawing writes no pixel; the turned copy, once
// kept, holds the same picture turned; a new size starts an empty history, the same size keeps
// it.
TEST(SpectrogramPicture, WritesOnlyTheColumnsAskedForAndResizeKeepsWhatItShould) {
  render_test::Canvas canvas(200, 100);
  SpectrogramImage g;
  g.Resize(16, 8);
  ColourTable table{};
  for (int i = 0; i < 256; ++i)
    table[static_cast<size_t>(i)] = {static_cast<std::uint8_t>(i), 0, 0};
  g.SetMapping(table, -60, 1);
  const std::vector<std::uint8_t> before = g.pixels;
  const std::vector<float> loud(8, -6.0f);
  g.WriteColumn(loud, 0);
  g.WriteColumn(loud, 0);
  EXPECT_EQ(g.writeColumn, 2);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 16; ++c) {
      const size_t at = (static_cast<size_t>(r) * 16 + c) * 4;
      EXPECT_EQ(g.pixels[at] != before[at], c < 2) << "row " << r << " column " << c;
    }
  }
  Model m;
  m.params = spectrum_plugin::DefaultParamValues();
  m.spectrogramImage = &g;
  m.params[kSpectrogramDirection] = 1;
  g.KeepTurned();  // as the view does when it shows the waterfall
  const std::uint64_t version = g.version;
  FrameResources resources;
  SpectrogramPicture(canvas.vg(), m, {10, 10, 100, 50}, resources);
  m.params[kSpectrogramDirection] = 0;
  SpectrogramPicture(canvas.vg(), m, {10, 10, 100, 50}, resources);
  canvas.End();
  EXPECT_EQ(g.version, version);
  ASSERT_EQ(g.turned.size(), g.pixels.size());
  auto turnedMatches = [&g](const char* when) {
    ASSERT_EQ(g.turned.size(), g.pixels.size()) << when;
    for (int r = 0; r < g.height; ++r) {
      for (int c = 0; c < g.width; ++c) {
        const size_t p = (static_cast<size_t>(r) * g.width + c) * 4;
        const size_t t = (static_cast<size_t>(g.width - 1 - c) * g.height + (g.height - 1 - r)) * 4;
        ASSERT_EQ(std::memcmp(&g.turned[t], &g.pixels[p], 4), 0) << when << " " << r << "," << c;
      }
    }
  };
  g.WriteColumn(loud, 0);  // kept a column at a time from now on
  turnedMatches("after a column");
  g.SetMapping(table, -40, 1);
  turnedMatches("after colouring everything");
  g.Resize(16, 8);
  EXPECT_EQ(g.writeColumn, 3);
  EXPECT_EQ(g.levels[2], -6.0f);
  const std::uint64_t shape = g.shape;
  g.Resize(20, 8);
  EXPECT_EQ(g.writeColumn, 0);
  EXPECT_EQ(g.shape, shape + 1) << "a new size: its image is made again";
  for (float v : g.levels) EXPECT_EQ(v, SpectrogramImage::kSilence);
  turnedMatches("after a new size");
}

// An image made in one context is neither freed nor written through another: the second context
// gets its own, and the first context's image stays whole.
TEST(SpectrogramPicture, AnotherContextsImageIsNeverFreedThroughThisOne) {
  render_test::Canvas a(100, 100), b(100, 100);
  SpectrogramImage g;
  g.Resize(8, 8);
  ImageHandle handle;
  const int first = g.Upload(a.vg(), handle);
  ASSERT_NE(first, 0);
  EXPECT_EQ(g.Upload(a.vg(), handle), first) << "nothing changed, the same image";
  const int second = g.Upload(b.vg(), handle);
  ASSERT_NE(second, 0);
  int w = 0, h = 0;
  nvgImageSize(a.vg(), first, &w, &h);
  EXPECT_EQ(w, 8) << "the first context's image is still there";
  g.Resize(10, 8);  // a new size: the old image of b is deleted in b only
  EXPECT_NE(g.Upload(b.vg(), handle), 0);
  nvgImageSize(a.vg(), first, &w, &h);
  EXPECT_EQ(w, 8);
  a.End();
  b.End();
}

}  // namespace
}  // namespace spectrum_ui

namespace spectrum_ui {
namespace {

// A picture of 100 columns, column c coloured with red 2c, written 130 times so the ring has
// wrapped: drawn sideways the oldest column is at the left edge and the newest at the right,
// as a waterfall the newest at the top; after one more column only its strip is handed over.
TEST(SpectrogramPicture, StripsShowTheRingInOrderAndOnlyChangedStripsAreHandedOver) {
  SpectrogramImage g;
  g.Resize(100, 4);
  ColourTable table{};
  for (int i = 0; i < 256; ++i)
    table[static_cast<size_t>(i)] = {static_cast<std::uint8_t>(i), 0, 0};
  g.SetMapping(table, -255, 1);
  for (int i = 0; i < 130; ++i) {
    const std::vector<float> column(4, static_cast<float>(-255 + 2 * (i % 100)));
    g.WriteColumn(column, 0);
  }
  ASSERT_EQ(g.writeColumn, 30);
  Model m;
  m.params = spectrum_plugin::DefaultParamValues();
  m.spectrogramImage = &g;
  FrameResources resources;
  for (int waterfall : {0, 1}) {
    render_test::Canvas canvas(420, 420);
    m.params[kSpectrogramDirection] = waterfall;
    if (waterfall) g.KeepTurned();
    const Rect P{10, 10, 400, 400};
    SpectrogramPicture(canvas.vg(), m, P, resources);
    canvas.End();
    for (int k = 1; k < 99; ++k) {
      // Sideways slot k holds ring column 30 + k; the waterfall's slot k (from the top) the
      // column k places older than the newest, 29.
      const int column = waterfall ? ((29 - k) % 100 + 100) % 100 : (30 + k) % 100;
      const int along = static_cast<int>(P.x) + 4 * k + 2;
      const render_test::Pixel p = waterfall ? canvas.At(200, along) : canvas.At(along, 200);
      EXPECT_NEAR(p.r, 2 * (column % 100), 2)
          << (waterfall ? "waterfall" : "sideways") << " slot " << k;
    }
  }
  const std::vector<float> column(4, -100.0f);
  g.WriteColumn(column, 0);  // column 30, in strip 0
  int changed = 0;
  const SpectrogramImage::Strips& sideways = resources.spectrogramStrips;
  for (size_t i = 0; i < sideways.uploaded.size(); ++i)
    changed += sideways.uploaded[i] != g.stripVersion[i];
  EXPECT_EQ(changed, 1);
  EXPECT_NE(sideways.uploaded[0], g.stripVersion[0]);
}

}  // namespace
}  // namespace spectrum_ui
