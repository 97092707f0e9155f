// What the image caches cost per drawn frame, at the plot sizes a module filling the window has
// at 1100 x 640 and at 2600 x 1600 (drawing scale 1): the processor-side update, and the upload
// into a headless drawing context the drawer does in the same frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/phase_meter.h"
#include "platform/nanovg/nanovg_cairo.h"
#include "render/frame_resources.h"
#include "render/gonio_glow_image.h"
#include "render/phase_history_image.h"
#include "render/spectrogram_image.h"
#include "render/stereo_cloud_image.h"
#include "render/visible_light.h"
#include "ui/colour_scheme.h"
#include "ui/trace_style.h"

namespace {

using namespace spectrum_ui;

constexpr double kFrameSeconds = 1.0 / 60.0;

// Plot sizes of one module filling the window, by window: 0 = 1100 x 640, 1 = 2600 x 1600.
struct Sizes {
  int spectrogramW, spectrogramH;  // the plot in device pixels (the image clamps to 2048)
  int gonioSide;                   // plot side / (thickness 1.0 x 1.5)
  int cloudGlowW, cloudGlowH;      // plot / (1.5 t) columns, plot / (2 t) rows
  int cloudClassicW, cloudClassicH;
};
constexpr Sizes kSizes[2] = {
    {1020, 490, 316, 512, 242, 160, 242},
    {2520, 1450, 956, 512, 722, 160, 722},
};

const char* WindowName(int64_t i) { return i == 0 ? "1100x640" : "2600x1600"; }

// A spectrum falling 3 dB per octave with noise on top, lowest frequency first.
std::vector<float> Curve(int n, std::mt19937& random, float tilt = 0) {
  std::normal_distribution<float> noise(0.0f, 3.0f);
  std::vector<float> c(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    c[i] = -20.0f - 30.0f * static_cast<float>(i) / n + noise(random) + tilt;
  return c;
}

struct Headless {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  NVGcontext* vg = nvgCreateCairo(0);
  Headless() { nvgCairoSetTarget(vg, surface); }
  ~Headless() {
    nvgDeleteCairo(vg);
    cairo_surface_destroy(surface);
  }
};

// One new column per frame, as at the default time span.
void SpectrogramColumn(benchmark::State& state) {
  const Sizes& s = kSizes[state.range(0)];
  Rgb colours[kColourSlots] = {};
  colours[19] = {255, 255, 255};
  SpectrogramImage image;
  image.Resize(s.spectrogramW, s.spectrogramH);
  image.SetMapping(SpectrogramPalette(PaletteView{colours}), -90, 1.0f);
  image.SetTint(state.range(1) ? VisibleLightRows(image.height, 20000, false) : std::vector<Rgb>{});
  std::mt19937 random(1);
  const std::vector<float> curve = Curve(image.height, random);
  for (auto _ : state) {
    image.WriteColumn(curve, 0.0f);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetLabel(std::string(WindowName(state.range(0))) + (state.range(1) ? " tinted" : ""));
}
BENCHMARK(SpectrogramColumn)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// The whole picture coloured again (a palette, range, contrast or tint change; never per frame)
// at contrast 1 and 2.4.
void SpectrogramRecolour(benchmark::State& state) {
  const Sizes& s = kSizes[state.range(0)];
  SpectrogramImage image;
  image.Resize(s.spectrogramW, s.spectrogramH);
  image.contrast = state.range(1) ? 2.4f : 1.0f;
  std::mt19937 random(1);
  for (int c = 0; c < image.width; ++c) image.WriteColumn(Curve(image.height, random), 0.0f);
  for (auto _ : state) {
    image.ColourAll();
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetLabel(std::string(WindowName(state.range(0))) + (state.range(1) ? " contrast 2.4" : ""));
}
BENCHMARK(SpectrogramRecolour)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// A new size (every frame while the window is dragged larger or smaller).
void SpectrogramResize(benchmark::State& state) {
  const Sizes& s = kSizes[state.range(0)];
  SpectrogramImage image;
  int n = 0;
  for (auto _ : state) {
    image.Resize(s.spectrogramW, s.spectrogramH - (n++ & 1));
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetLabel(WindowName(state.range(0)));
}
BENCHMARK(SpectrogramResize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 800 point pairs per frame: 48 kHz at 60 frames per second.
void GonioGlowUpdate(benchmark::State& state) {
  const Sizes& s = kSizes[state.range(0)];
  GonioGlowImage image;
  image.Resize(s.gonioSide);
  image.blurLevel = static_cast<int>(state.range(1));
  std::mt19937 random(2);
  std::normal_distribution<float> noise(0.0f, 0.15f);
  std::vector<std::vector<float>> frames(16, std::vector<float>(1600));
  for (auto& f : frames) {
    for (std::size_t i = 0; i < f.size(); i += 2) {
      const float mid = noise(random), side = 0.3f * noise(random);
      f[i] = mid + side;
      f[i + 1] = mid - side;
    }
  }
  std::size_t n = 0;
  for (auto _ : state) {
    image.Update(frames[n++ % frames.size()], 1.0f, kFrameSeconds, 0.35);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetLabel(std::string(WindowName(state.range(0))) + " N=" + std::to_string(image.size));
}
BENCHMARK(GonioGlowUpdate)
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({1, 0})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond);

// The goniometer's glow as the default layout shows it while pink noise plays: 800 point pairs
// of two independent channels a frame at the automatic zoom (the 98th percentile of the peaks at
// 0.85), the default thickness and blur, the picture updated, handed to the context and drawn
// over its plot (side 150 at 1100 x 640, 456 at 2600 x 1600: N = side / 1.05).
void GonioGlowFrame(benchmark::State& state) {
  const int side = state.range(0) == 0 ? 150 : 456;
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side + 20, side + 20);
  NVGcontext* vg = nvgCreateCairo(0);
  nvgCairoSetTarget(vg, target);
  FrameResources r;
  GonioGlowImage image;
  image.Resize(static_cast<int>(static_cast<float>(side) / (kThicknessScale[1] * 1.5f)));
  image.blurLevel = 2;
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<std::vector<float>> frames(32, std::vector<float>(1600));
  for (auto& f : frames) {
    for (float& v : f) v = noise(random);
  }
  const float gain = 0.85f / (2.33f * 0.1f);
  std::size_t n = 0;
  const auto frame = [&] {
    image.Update(frames[n++ % frames.size()], gain, kFrameSeconds, 0.35);
    nvgBeginFrame(vg, static_cast<float>(side + 20), static_cast<float>(side + 20), 1);
    const int handle = image.Upload(vg, r.gonioGlow);
    nvgBeginPath(vg);
    nvgRect(vg, 10, 10, static_cast<float>(side), static_cast<float>(side));
    nvgFillPaint(vg, nvgImagePattern(vg, 10, 10, static_cast<float>(side),
                                     static_cast<float>(side), 0, handle, 1));
    nvgFill(vg);
    nvgEndFrame(vg);
  };
  // The afterglow settled.
  for (int i = 0; i < 60; ++i) frame();
  for (auto _ : state) frame();
  nvgDeleteCairo(vg);
  cairo_surface_destroy(target);
  state.SetLabel(std::string(WindowName(state.range(0))) + " N=" + std::to_string(image.size));
}
BENCHMARK(GonioGlowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void StereoCloudUpdate(benchmark::State& state) {
  const Sizes& s = kSizes[state.range(0)];
  const bool glow = state.range(1) != 0;
  StereoCloudImage image;
  image.palette = SpectrogramPalette(PaletteView{Themes[0].colours.data()});
  image.SetGlow(glow, Rgb{62, 232, 242}, Rgb{255, 183, 74});
  if (glow) {
    image.Resize(s.cloudGlowW, s.cloudGlowH);
  } else {
    image.Resize(s.cloudClassicW, s.cloudClassicH);
  }
  std::mt19937 random(3);
  std::vector<std::vector<float>> left, right;
  for (int i = 0; i < 16; ++i) {
    left.push_back(Curve(image.height, random));
    right.push_back(Curve(image.height, random, -2.0f));
  }
  std::size_t n = 0;
  for (auto _ : state) {
    const std::size_t k = n++ % left.size();
    image.Update(left[k], right[k], 60, kFrameSeconds, 0.7);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetLabel(std::string(WindowName(state.range(0))) + (glow ? " glow " : " classic ") +
                 std::to_string(image.width) + "x" + std::to_string(image.height));
}
BENCHMARK(StereoCloudUpdate)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// Fixed size: 120 bands by 160 rows at any window size.
void PhaseHistoryFill(benchmark::State& state) {
  spectrum::PhaseMeter meter;
  std::mt19937 random(4);
  std::uniform_real_distribution<float> c(-1.0f, 1.0f), l(-90.0f, -10.0f);
  for (auto& v : meter.historyCorrelation) v = c(random);
  for (auto& v : meter.historyLevel) v = l(random);
  meter.rows = spectrum::PhaseMeter::kHistoryRows;
  meter.maxLevel = -10;
  PhaseHistoryImage image;
  for (auto _ : state) {
    image.Fill(meter, PaletteView{Themes[0].colours.data()}, Rgb{20, 22, 26});
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(PhaseHistoryFill);

// The drawer's share: the whole picture handed to the context in a frame in which it changed
// (the spectrogram also as the waterfall's turned copy), and what the spectrogram's drawer hands
// over in a frame that added one column: the strips that changed, sideways and turned.
void CacheUpload(benchmark::State& state) {
  const Sizes& s = kSizes[state.range(0)];
  Headless h;
  SpectrogramImage spectrogram;
  GonioGlowImage gonio;
  StereoCloudImage cloud;
  FrameResources r;
  int which = static_cast<int>(state.range(1));
  if (which == 0 || which >= 3) spectrogram.Resize(s.spectrogramW, s.spectrogramH);
  if (which == 3 || which == 5) spectrogram.KeepTurned();
  SpectrogramImage::Strips& strips = which == 5 ? r.spectrogramTurnedStrips : r.spectrogramStrips;
  const std::vector<float> column(static_cast<size_t>(s.spectrogramH), -20.0f);
  if (which >= 4) spectrogram.UploadStrips(h.vg, which == 5, strips);
  if (which == 1) gonio.Resize(s.gonioSide);
  if (which == 2) cloud.Resize(s.cloudGlowW, s.cloudGlowH);
  for (auto _ : state) {
    // Unchanged pixels are not handed over again: mark them changed, as a new column does.
    ++spectrogram.version;
    ++cloud.version;
    if (which >= 4) {
      spectrogram.WriteColumn(column, 0);
      benchmark::DoNotOptimize(spectrogram.UploadStrips(h.vg, which == 5, strips));
      continue;
    }
    int handle = which == 0   ? spectrogram.Upload(h.vg, r.spectrogram)
                 : which == 1 ? gonio.Upload(h.vg, r.gonioGlow)
                 : which == 2 ? cloud.Upload(h.vg, r.stereoCloud)
                              : spectrogram.UploadTurned(h.vg, r.spectrogramTurned);
    benchmark::DoNotOptimize(handle);
  }
  static const char* names[] = {" spectrogram",
                                " goniometer",
                                " stereo cloud",
                                " spectrogram turned",
                                " spectrogram column strips",
                                " spectrogram turned column strips"};
  state.SetLabel(std::string(WindowName(state.range(0))) + names[which]);
}
BENCHMARK(CacheUpload)->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

}  // namespace
