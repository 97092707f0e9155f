// Cost of whole interface frames drawn through the headless backend on one thread, at the
// default window size and at a large one: the frame alone, the module panels with their chrome,
// and everything that draws no plot; the spectrum module with live curves (generated sound through
// the real engine) in each of its looks. Module drawers extend this as they join.

#include <benchmark/benchmark.h>

#include "plugin/parameters.h"
#include "render/frame.h"
#include "render/primitives.h"
#include "render/spectrum_module.h"
#include "tests/render/headless_frame.h"
#include "tests/render/live_spectrum.h"
#include "ui/window_layout.h"

namespace {

using render_test::HeadlessFrame;

// A window of the given size with the plug-in's default parameters and the default layout
// (spectrum, goniometer, level meter), the pointer over the spectrum module.
struct Window {
  explicit Window(const benchmark::State& state)
      : frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))) {
    spectrum_ui::Model& m = frame.model();
    for (const auto& spec : spectrum_plugin::kParamSpecs) {
      m.params[static_cast<size_t>(spec.index)] = spec.defaultValue;
    }
    m.hoverModule = 0;
    layout = spectrum_ui::ComputeLayout(m);
  }
  HeadlessFrame frame;
  spectrum_ui::Layout layout;
};

void Label(benchmark::State& state, const Window& w) {
  if (!w.frame.FontsLoaded()) state.SkipWithError("fonts not found");
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}

// Draw() as the view calls it, with the back buffer cleared first as every frame does.
void WholeFrame(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  for (auto _ : state) w.frame.Draw();
}

void WindowFrameOnly(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  w.frame.SetPaint([&](NVGcontext* vg) { spectrum_ui::DrawFrame(vg, w.frame.model(), w.layout); });
  for (auto _ : state) w.frame.Draw();
}

// The panel of each placed module with the module chrome: what every module costs before it
// draws its content.
void SurfacesAndChrome(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  spectrum_ui::SurfaceLight() = state.range(2) != 0;
  w.frame.SetPaint([&](NVGcontext* vg) {
    for (const auto& placed : w.layout.modules) spectrum_ui::ModuleSurface(vg, placed.rect);
    spectrum_ui::DrawModuleChrome(vg, w.frame.model(), w.layout);
  });
  for (auto _ : state) w.frame.Draw();
  spectrum_ui::SurfaceLight() = true;
}

// Everything of the default window that is not a plot: the frame, each module's panel and
// title, and the chrome.
void PlotFreeParts(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  w.frame.SetPaint([&](NVGcontext* vg) {
    const spectrum_ui::Model& m = w.frame.model();
    spectrum_ui::DrawFrame(vg, m, w.layout);
    for (const auto& placed : w.layout.modules) {
      nvgSave(vg);
      spectrum_ui::ModuleSurface(vg, placed.rect);
      spectrum_ui::Label(vg, placed.rect.x + 22, placed.rect.y + 23,
                         spectrum_ui::ModuleInfoOf(placed.module).name, 13, spectrum_ui::kTextMuted,
                         2.4f, spectrum_ui::kAlignLeft, spectrum_ui::kSaira);
      nvgRestore(vg);
    }
    spectrum_ui::DrawModuleChrome(vg, m, w.layout);
  });
  for (auto _ : state) w.frame.Draw();
}

// The spectrum module's looks by the benchmark's third argument: plain, level colours, visible
// light, and the rich level colours of the CLASSIC palette.
void ApplyLook(spectrum_ui::Model& m, int look) {
  m.params[kSpectrumColours] = look == 2 ? 1 : 0;
  m.params[kSpectrumLevelColours] = look == 1 ? 1 : 0;
  m.colours.ApplyTheme(look == 3 ? 5 : 0);
}

constexpr const char* kLookNames[] = {"plain", "level", "light", "classic"};

// A window whose spectrum module shows live curves of pink noise and a 1 kHz tone, in stereo
// (two curves) with the peak hold on, as a fresh plug-in draws them.
struct LiveWindow : Window {
  explicit LiveWindow(benchmark::State& state) : Window(state) {
    spectrum_ui::Model& m = frame.model();
    m.hoverModule = -1;
    ApplyLook(m, static_cast<int>(state.range(2)));
    live_spectrum::Feed(display, m, live_spectrum::Measure(m, {}));
    m.spectrum = &display;
    Label(state, *this);
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + " " +
                   kLookNames[state.range(2)]);
  }
  spectrum::SpectrumDisplay display;
};

// The whole default window with live spectrum curves.
void WholeFrameLive(benchmark::State& state) {
  LiveWindow w(state);
  for (auto _ : state) w.frame.Draw();
}

// The spectrum module alone (its panel, grid, curves, keyboard and legend) with live curves.
void SpectrumModule(benchmark::State& state) {
  LiveWindow w(state);
  w.frame.SetPaint(
      [&](NVGcontext* vg) { spectrum_ui::DrawSpectrumModule(vg, w.frame.model(), w.layout); });
  for (auto _ : state) w.frame.Draw();
}

void SizesAndLooks(benchmark::internal::Benchmark* b) {
  for (int look = 0; look < 4; ++look) {
    b->Args({1100, 640, look})->Args({2600, 1600, look});
  }
  b->Unit(benchmark::kMillisecond);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1100, 640})->Args({2600, 1600})->Unit(benchmark::kMillisecond);
}

BENCHMARK(WholeFrame)->Apply(Sizes);
BENCHMARK(WindowFrameOnly)->Apply(Sizes);
// The third argument switches the module light (the panels' radial glow) on or off.
BENCHMARK(SurfacesAndChrome)
    ->Args({1100, 640, 1})
    ->Args({1100, 640, 0})
    ->Args({2600, 1600, 1})
    ->Args({2600, 1600, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlotFreeParts)->Apply(Sizes);
BENCHMARK(WholeFrameLive)->Apply(SizesAndLooks);
BENCHMARK(SpectrumModule)->Apply(SizesAndLooks);

}  // namespace

BENCHMARK_MAIN();
