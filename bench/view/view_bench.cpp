// Cost of the analyser view's frame pipeline without drawing: the snapshot copy and its check,
// the layout, and every reader of the modules placed, on the UI thread. The snapshot is a
// 16384-point one with a busy spectrum and a full scope, handed over as the worker would.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "tests/view/view_rig.h"
#include "ui/window_layout.h"

namespace {

using view_test::kFrame;
using view_test::ViewRig;

void FillSnapshot(spectrum::Snapshot& s) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> level(-120.f, -20.f);
  s.fftSize = 16384;
  for (auto& bins : s.spectrum) {
    bins.resize(s.fftSize / 2 + 1);
    for (float& v : bins) v = level(random);
  }
  for (size_t k = 0; k < s.scopeL.size(); ++k) {
    s.scopeL[k] = 0.5f * static_cast<float>(std::sin(2 * M_PI * k / 48.0));
    s.scopeR[k] = 0.4f * static_cast<float>(std::sin(2 * M_PI * k / 47.0));
  }
  s.peak = {-6, -7, -6, -20};
  s.rms = {-9, -10};
  s.vu = {-9, -10, -9, -25};
  s.bands.valid = true;
  for (size_t b = 0; b < spectrum::kPhaseBandCount; ++b) {
    s.bands.cross[b] = 0.5f;
    s.bands.powerL[b] = 1;
    s.bands.powerR[b] = 1;
  }
}

void Pipeline(benchmark::State& state, std::initializer_list<int> kinds) {
  ViewRig rig(kinds);
  rig.view->ModelForTests().width = static_cast<float>(state.range(0));
  rig.view->ModelForTests().height = static_cast<float>(state.range(1));
  FillSnapshot(rig.snapshot);
  rig.view->Frame();
  for (auto _ : state) {
    rig.snapshot.seconds += kFrame;
    rig.Step(kFrame);
  }
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}

// Spectrum, goniometer (glow) and level meter.
void DefaultLayout(benchmark::State& state) { Pipeline(state, {0, 4, 3}); }
// Every module: all readers and all four image caches.
void EveryModule(benchmark::State& state) { Pipeline(state, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}); }

// One pointer move over the default window: the model refreshed from the plug-in and the shared
// stores, the layout, the hover's module and hit, and the cursor; the pointer alternates between
// the spectrum plot and a module's drag handle.
void MouseMove(benchmark::State& state) {
  ViewRig rig({0, 4, 3});
  AnalyzerView& view = *rig.view;
  view.ModelForTests().width = static_cast<float>(state.range(0));
  view.ModelForTests().height = static_cast<float>(state.range(1));
  view.Frame();
  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(view.ModelForTests());
  const spectrum_ui::Rect plot = layout.spectrumPlot;
  const spectrum_ui::Rect handle = layout.dragHandle[spectrum_ui::ModuleKind::Goniometer];
  bool onPlot = false;
  for (auto _ : state) {
    onPlot = !onPlot;
    const spectrum_ui::Rect& r = onPlot ? plot : handle;
    view.OnMouseOver(r.x + r.w / 2, r.y + r.h / 2, {});
    benchmark::DoNotOptimize(view.ModelForTests().hover);
  }
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}

BENCHMARK(MouseMove)->Args({1100, 640})->Args({2600, 1600})->Unit(benchmark::kMicrosecond);
BENCHMARK(DefaultLayout)->Args({1100, 640})->Args({2600, 1600})->Unit(benchmark::kMicrosecond);
BENCHMARK(EveryModule)->Args({1100, 640})->Args({2600, 1600})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
