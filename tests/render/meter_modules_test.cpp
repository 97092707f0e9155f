// The meter modules drawn headless: at the smallest, default and largest window and at the
// smallest module size the layout allows, with silence, full scale and values that are not
// numbers; nothing reaches outside the module's rectangle and the frame goes on drawing after
// it. Plus pixel checks of what the readings must show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/frame.h"
#include "render/level_module.h"
#include "render/loudness_module.h"
#include "render/meter_strip.h"
#include "render/primitives.h"
#include "render/probe/meter_demo.h"
#include "render/stereo_module.h"
#include "render/vu_module.h"
#include "tests/render/finite_paths.h"
#include "tests/render/headless_frame.h"
#include "tests/ui/module_kinds.h"
#include "ui/module_layout.h"
#include "ui/parameters.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

using iplug::igraphics::IColor;

constexpr std::uint32_t kBackground = 0xFF010203;  // ARGB of the canvas under the module

std::string Name(MeterFill fill) {
  switch (fill) {
    case MeterFill::Silence:
      return "silence";
    case MeterFill::Music:
      return "music";
    case MeterFill::FullScale:
      return "full scale";
    case MeterFill::NotFinite:
      return "not finite";
  }
  return "?";
}

struct Look {
  const char* name;
  int param;
  double value;
};

// One module kind with the looks its parameters switch between.
struct Kind {
  int kind;
  std::vector<Look> looks;
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {1, {{"graph", kLoudnessCurve, 1}, {"no graph, LU", kLoudnessScale, 1}}},
      {2, {{"classic", kVuStyle, 0}, {"horizon", kVuStyle, 1}, {"mono", kVuChannels, 1}}},
      {3, {{"sample", kLevelRms, 0}, {"AES", kLevelRms, 1}}},
      {4,
       {{"glow", kGoniometerStyle, 1},
        {"lines", kGoniometerStyle, 0},
        {"dots", kGoniometerMode, 1}}},
  };
  return kinds;
}

// Draws module `kind` alone, over a plain canvas, into a window of w x h holding only that
// module, then a marker in the window's top-left corner; checks every pixel outside the module.
void DrawAlone(int kind, const Look& look, float w, float h, MeterFill fill) {
  render_test::HeadlessFrame frame(static_cast<int>(w), static_cast<int>(h));
  ASSERT_TRUE(frame.FontsLoaded());
  Model& model = frame.model();
  model.params = spectrum_plugin::DefaultParamValues();
  model.params[static_cast<size_t>(look.param)] = look.value;
  if (look.param == kGoniometerMode) model.params[kGoniometerStyle] = 0;
  ASSERT_TRUE(ModuleLayout::Parse("T:" + std::to_string(kind), model.layout));
  GonioGlowImage glow;
  FillMeters(model, fill, &glow);
  const Layout layout = ComputeLayout(model);
  const Rect m = layout.moduleRect[MK(kind)];
  const std::string where = std::string(ModuleInfoOf(kind).name) + " " + look.name + " at " +
                            std::to_string(static_cast<int>(w)) + "x" +
                            std::to_string(static_cast<int>(h)) + " with " + Name(fill);
  ASSERT_GT(m.w, 0) << where;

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
  const int W = static_cast<int>(w);
  const int H = static_cast<int>(h);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(W) * static_cast<size_t>(H));
  EXPECT_EQ(pixels[static_cast<size_t>(W + 1)], 0xFFFA0000u) << where << ": drawing stopped";
  int outside = 0;
  int inside = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const std::uint32_t p =
          pixels[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)];
      const bool in = m.Contains(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      if (in) {
        inside += p != kBackground;
      } else if (!(x < 4 && y < 4) && p != kBackground) {
        if (outside++ == 0) ADD_FAILURE() << where << ": drawn outside at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(outside, 0) << where;
  EXPECT_GT(inside, static_cast<int>(m.w * m.h) / 2) << where << ": the module is not drawn";
}

TEST(MeterModules, DrawOnlyInsideTheirRectangleAtEveryWindowSize) {
  struct Size {
    float w, h;
  };
  const Size sizes[] = {{900, 540}, {1100, 640}, {2600, 1600}};
  const MeterFill fills[] = {MeterFill::Silence, MeterFill::FullScale, MeterFill::NotFinite};
  for (const Kind& k : Kinds()) {
    for (const Look& look : k.looks) {
      for (const Size& size : sizes) {
        // The large window costs most: full scale in the first look there, everything at the
        // smaller sizes.
        for (MeterFill fill : fills) {
          if (size.w > 2000 && (fill != MeterFill::FullScale || &look != &k.looks.front())) {
            continue;
          }
          DrawAlone(k.kind, look, size.w, size.h, fill);
        }
      }
    }
  }
}

TEST(MeterModules, DrawOnlyInsideTheirRectangleAtTheirSmallestSize) {
  const MeterFill fills[] = {MeterFill::Silence, MeterFill::Music, MeterFill::FullScale,
                             MeterFill::NotFinite};
  for (const Kind& k : Kinds()) {
    const ModuleInfo& info = ModuleInfoOf(k.kind);
    // A window whose module area is exactly the module's smallest size.
    const float w = info.minWidth + 16;
    const float h = info.minHeight + 80;
    for (const Look& look : k.looks) {
      for (MeterFill fill : fills) DrawAlone(k.kind, look, w, h, fill);
    }
  }
}

class MeterPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.FontsLoaded());
    model().params = spectrum_plugin::DefaultParamValues();
  }
  Model& model() { return frame.model(); }
  void Use(const char* layout) { ASSERT_TRUE(ModuleLayout::Parse(layout, model().layout)); }

  render_test::HeadlessFrame frame{1100, 640};
};

// A bar 10 points thick leaves a 2-point RMS strip: its zones would be rectangles of negative
// height that paint over the strip's neighbourhood; they are skipped, so the strip keeps its
// well colour while the peak strip beside it fills.
// Draws the loudness module in a window of w x h and keeps its texts (render_test::DrawnTexts).
void DrawLoudnessAlone(int w, int h, const std::function<void(Model&)>& set, Layout* out = nullptr,
                       const std::string& layoutText = "T:1") {
  render_test::HeadlessFrame frame(w, h);
  EXPECT_TRUE(frame.FontsLoaded());
  Model& model = frame.model();
  model.params = spectrum_plugin::DefaultParamValues();
  set(model);
  EXPECT_TRUE(ModuleLayout::Parse(layoutText, model.layout));
  const Layout layout = ComputeLayout(model);
  if (out) *out = layout;
  render_test::ResetDrawnTexts();
  frame.Paint([&](NVGcontext* vg) {
    DrawModule(vg, model, layout, ModuleKind::Loudness, frame.resources());
  });
}

// A custom target of -18.5 in the wide arrangement's 112-point box does not fit with its name:
// the box shows the level alone, with its decimal; a box with room shows the name too.
TEST(LoudnessModule, TargetReadoutFallsBackToTheLevelWithItsDecimal) {
  struct Case {
    const char* name;
    int w, h;
    double curve;
    const char* shown;
    const char* notShown;
  };
  const Case cases[] = {
      {"wide with graph, 112-point box", 1100, 640, 1, "-18.5", "CUSTOM  -18.5"},
      {"without graph, wide box", 1100, 640, 0, "CUSTOM  -18.5", "-18"},
  };
  for (const Case& c : cases) {
    Layout layout;
    DrawLoudnessAlone(
        c.w, c.h,
        [&](Model& m) {
          m.params[kLoudnessCurve] = c.curve;
          m.params[kLoudnessTarget] = 5;
          m.params[kCustomTarget] = -18.5;
        },
        &layout);
    const Rect& box = layout.loudnessTarget;
    const render_test::DrawnText* shown = render_test::FindDrawnText(c.shown);
    ASSERT_NE(shown, nullptr) << c.name;
    EXPECT_GE(shown->x, box.x) << c.name;
    EXPECT_LE(shown->right, box.x + box.w) << c.name;
    EXPECT_EQ(render_test::FindDrawnText(c.notShown), nullptr) << c.name;
    EXPECT_NE(render_test::FindDrawnText("TARGET"), nullptr) << c.name;
  }
}

// The bar texts sit at the panel metrics of the panel's height class: the value below the label
// by valueY - labelY, "MAX" by maxY - labelY, and a short panel has no MAX rows.
TEST(LoudnessModule, BarTextsSitAtThePanelMetrics) {
  const auto set = [](Model& m) {
    m.params[kLoudnessCurve] = 0;
    m.loudness.momentary = -20;
    m.loudness.historyMaxM = -15;
  };
  bool seen[3] = {};
  // Alone and sharing the height with a spectrum below, so that every class comes up.
  for (int h = 540; h <= 1600; h += 10) {
    const std::string layoutText = h % 20 == 0 ? "T:1" : "T:V(1@1,0@1)";
    Layout layout;
    DrawLoudnessAlone(1100, h, set, &layout, layoutText);
    const float ph = layout.loudnessPanel.h;
    const int cls = ph < 240 ? 0 : ph < 300 ? 1 : 2;
    if (seen[cls]) continue;
    seen[cls] = true;
    const LoudnessPanelMetrics& pm = LoudnessPanelMetricsOf(ph);
    const std::string where = "panel " + std::to_string(ph) + " high";
    // Below the panel's top: the legend on the title line names MOMENTARY too.
    const float top = layout.loudnessPanel.y;
    const render_test::DrawnText* label = render_test::FindDrawnText("MOMENTARY", top);
    const render_test::DrawnText* value = render_test::FindDrawnText("-20.0", top);
    ASSERT_NE(label, nullptr) << where;
    ASSERT_NE(value, nullptr) << where;
    EXPECT_FLOAT_EQ(value->y - label->y, pm.valueY - pm.labelY) << where;
    const render_test::DrawnText* max = render_test::FindDrawnText("MAX", top);
    const render_test::DrawnText* largest = render_test::FindDrawnText("-15.0", top);
    if (cls == 0) {
      EXPECT_EQ(max, nullptr) << where;
      EXPECT_EQ(largest, nullptr) << where;
    } else {
      ASSERT_NE(max, nullptr) << where;
      ASSERT_NE(largest, nullptr) << where;
      EXPECT_FLOAT_EQ(max->y - label->y, pm.maxY - pm.labelY) << where;
      EXPECT_FLOAT_EQ(largest->y - label->y, pm.largestY - pm.labelY) << where;
    }
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]) << seen[0] << seen[1] << seen[2];
}

TEST(LevelPixels, ThinBarsDrawNoNegativeRmsZones) {
  render_test::HeadlessFrame frame(416, 192);  // module area 400 x 112: wide, 10-point bars
  ASSERT_TRUE(frame.FontsLoaded());
  Model& model = frame.model();
  model.params = spectrum_plugin::DefaultParamValues();
  ASSERT_TRUE(ModuleLayout::Parse("T:3", model.layout));
  model.meters.rms = {-3, -3};
  model.meters.peak = {-3, -3};
  const Layout layout = ComputeLayout(model);
  const LevelGeometry g = LevelLayout(layout.moduleRect[ModuleKind::Level]);
  ASSERT_TRUE(g.wide);
  ASSERT_EQ(g.meterA.h, 10);
  frame.Draw();
  // RMS strip of the left bar: rows meterA.y .. +2; peak strip: the last 5 rows of the bar.
  const int x = static_cast<int>(g.meterA.x + g.meterA.w / 2) + 1;  // not on a segment line
  const IColor well = frame.At(x, static_cast<int>(g.meterA.y) + 1);
  EXPECT_NEAR(well.R, 13, 2);
  EXPECT_NEAR(well.G, 14, 2);
  EXPECT_NEAR(well.B, 17, 2);
  int peakGreen = 0;  // the brightest of a few columns, between the segment lines
  for (int dx = 0; dx < 4; ++dx) {
    peakGreen =
        std::max(peakGreen, frame.At(x + dx, static_cast<int>(g.meterA.y + g.meterA.h) - 3).G);
  }
  EXPECT_GT(peakGreen, 100);  // the zone colours at alpha 0.85
}

TEST_F(MeterPixels, NegativeCorrelationFillsTheStripDownInTheOverColour) {
  Use("T:4");
  model().params[kGoniometerStyle] = 0;
  model().meters.correlation = -0.5;
  model().meters.correlationValid = true;
  frame.Draw();
  const Layout layout = ComputeLayout(model());
  const StereoModuleGeometry s = [&] {
    return StereoGeometry(layout.moduleRect[ModuleKind::Goniometer]);
  }();
  const Rect& K = s.correlation;
  const int x = static_cast<int>(K.x + K.w / 2);
  // From the centre down to a quarter of the height: the over colour (255, 90, 80) at 0.55.
  const IColor bar = frame.At(x, static_cast<int>(K.y + K.h * 0.62f));
  EXPECT_GT(bar.R, 130);
  EXPECT_LT(bar.G, 80);
  const IColor above = frame.At(x, static_cast<int>(K.y + K.h * 0.3f));
  EXPECT_LT(above.R, 60);
}

TEST_F(MeterPixels, VuPeakLedLightsAtItsLevel) {
  Use("T:2");
  model().params[kVuChannels] = 1;
  const Layout layout = ComputeLayout(model());
  const Rect F = layout.vuFace[0];
  const VuGeometry g = VuFaceGeometry(F);
  const int lx = static_cast<int>(F.x + 0.86f * F.w);
  const int ly = static_cast<int>(F.y + F.h - g.size + 0.74f * g.size);
  const double led = model().params[kVuPeakLed];
  struct Case {
    double peak;
    bool lit;
  };
  const Case cases[] = {{led, true}, {led - 0.1, false}, {-kMinusInfinity, false}};
  for (const Case& c : cases) {
    model().vuPeak = {c.peak, c.peak};
    frame.Draw();
    const IColor p = frame.At(lx, ly);
    if (c.lit) {
      EXPECT_GT(p.R, 200) << c.peak;
    } else {
      EXPECT_LT(p.R, 100) << c.peak;
    }
  }
}

}  // namespace
}  // namespace spectrum_ui
