// Whole windows drawn through the renderer's fast paths (cached pictures, the span and column
// rasterisers, kept trace coverage, the static layer) against the same windows drawn by Cairo
// alone: all ten modules at full scale, with live spectrum curves, in every theme and every style
// of each module, at the default window size and a large one.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/nanovg/nanovg_cairo.h"
#include "platform/nanovg/nanovg_layer.h"
#include "render/frame.h"
#include "render/gonio_glow_image.h"
#include "render/probe/analysis_demo.h"
#include "render/probe/meter_demo.h"
#include "tests/platform/nanovg/pixel_difference.h"
#include "tests/render/headless_frame.h"
#include "tests/render/live_spectrum.h"
#include "tests/ui/module_kinds.h"
#include "ui/module_layout.h"
#include "ui/parameters.h"

namespace spectrum_ui {
namespace {

// The parameters that choose a module's style; style s sets each to its s-th choice (or its
// last, where it has fewer).
constexpr EParams kStyleParams[] = {
    kGoniometerMode,      kGoniometerStyle,       kVuStyle,
    kStereoSpectrumStyle, kStereoSpectrumColours, kSpectrumColours,
    kSpectrogramColours,  kLoudnessCurve,         kSpectrumLevelColours};
constexpr int kStyles = 3;
constexpr int kThemes = 6;

void ApplyStyle(Model& m, int style) {
  for (const auto index : kStyleParams) {
    const auto& spec = spectrum_plugin::kParamSpecs[static_cast<std::size_t>(index)];
    const double last = std::max<double>(spec.ItemCount() - 1, spec.maxValue);
    m.params[static_cast<std::size_t>(index)] = std::min<double>(style, last);
  }
}

struct Look {
  int theme, style;
};

// Draws the window at each of the looks, fast and plain, and compares.
void ExpectPlainEverywhere(int width, int height, const std::vector<Look>& looks) {
  struct Size {
    int w, h;
  };
  {
    const Size size{width, height};
    render_test::HeadlessFrame frame(size.w, size.h);
    ASSERT_TRUE(frame.FontsLoaded());
    Model& m = frame.model();
    m.params = spectrum_plugin::DefaultParamValues();
    m.hoverModule = std::nullopt;
    ASSERT_TRUE(
        ModuleLayout::Parse("T:V(H(0@0.4,1@0.3,2@0.3)@0.34,H(3@0.12,4@0.22,5@0.33,8@0.33)@0.33,"
                            "H(6@0.4,7@0.2,9@0.4)@0.33)",
                            m.layout));
    m.params[kPhaseCorrelationLowestHold] = 1;
    m.params[kPhaseCorrelationHistory] = 2;
    m.params[kScopeTrigger] = 1;
    GonioGlowImage glow;
    AnalysisDemo demo;
    FillMeters(m, MeterFill::FullScale, &glow);
    FillAnalysis(m, MeterFill::FullScale, demo, 8);
    spectrum::SpectrumDisplay display;
    live_spectrum::Feed(display, m, live_spectrum::Measure(m, {}));
    m.spectrum = &display;
    unsigned long long key = 0;
    for (const Look& look : looks) {
      {
        const int theme = look.theme, style = look.style;
        m.colours.ApplyTheme(theme);
        ApplyStyle(m, style);
        // Before drawing, as the view's update step does.
        FillPhaseHistory(demo.history, demo.phase, m.colours);
        // Each look is a new set of static inputs.
        ++key;
        const auto draw = [&](bool plain) {
          return frame.Paint([&](NVGcontext* vg) {
            nvgCairoSetPlain(vg, plain ? 1 : 0);
            nvgStaticInputs(vg, plain ? 0 : key);
            Draw(vg, m, frame.resources());
            nvgCairoSetPlain(vg, 0);
          });
        };
        // The second drawing takes what the first kept (cached pictures, trace coverage, the
        // static layer's pictures).
        NVGcontext* vg = frame.graphics().GetDrawContext();
        unsigned long long copied = 0, before = 0;
        draw(false);
        nvgStaticPictureCounts(vg, nullptr, &before);
        const std::vector<std::uint32_t> fast = draw(false);
        nvgStaticPictureCounts(vg, nullptr, &copied);
        // The window frame, all ten modules and the spectrum's keyboard came from their
        // pictures.
        EXPECT_EQ(copied - before, 12u);
        const std::vector<std::uint32_t> plain = draw(true);
        const nanovg_test::Difference d = nanovg_test::Compare(fast, plain, size.w, size.h);
        const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + " theme " +
                                 std::to_string(theme) + " style " + std::to_string(style);
        // The tolerances of the renderer's own tests (nanovg_fast_test.cpp): within a few
        // levels along edges, up to about an eighth of the paint where the goniometer's dense
        // tangles settle pixels without sampling (a few levels even where Cairo's picture is
        // flat), and the same everywhere else.
        EXPECT_LE(d.largestFlat, 4) << what << " at (" << d.flatX << ", " << d.flatY << ")";
        EXPECT_LE(d.largest, 80) << what << " at (" << d.x << ", " << d.y << ")";
        EXPECT_LE(d.mean, 0.25) << what;
        EXPECT_LE(d.apart, 0.02 * d.changed) << what;
      }
    }
  }
}

// Every theme in every style at the default size.
TEST(RendererPaths, EveryModuleInEveryThemeAndStyleMatchesThePlainDrawing) {
  std::vector<Look> looks;
  for (int theme = 0; theme < kThemes; ++theme) {
    for (int style = 0; style < kStyles; ++style) looks.push_back({theme, style});
  }
  ExpectPlainEverywhere(1100, 640, looks);
}

// At the large size, where each frame costs several times as much, every theme once and
// every style twice.
TEST(RendererPaths, EveryThemeAndStyleMatchesThePlainDrawingAtALargeSize) {
  std::vector<Look> looks;
  for (int theme = 0; theme < kThemes; ++theme) looks.push_back({theme, theme % kStyles});
  ExpectPlainEverywhere(2600, 1600, looks);
}

}  // namespace
}  // namespace spectrum_ui
