// Cost of the renderer's basic operations in a 1100 x 640 window, the budget for the drawing
// code: a whole frame has to fit well inside 16.7 ms on one core.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/nanovg/nanovg_cairo.h"

namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 640;

struct Window {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  NVGcontext* vg = nvgCreateCairo(0);
  Window() {
    nvgCairoSetTarget(vg, surface);
    nvgBeginFrame(vg, kWidth, kHeight, 1.0f);
  }
  ~Window() {
    nvgEndFrame(vg);
    nvgDeleteCairo(vg);
    cairo_surface_destroy(surface);
  }
};

std::string FontPath() {
  const char* root = std::getenv("QUELMORA_SOURCE_DIR");
  return std::string(root && *root ? root : QUELMORA_SOURCE_DIR_FALLBACK) +
         "/resources/Saira-Medium.ttf";
}

void FullWindowLinearGradient(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    nvgBeginPath(w.vg);
    nvgRect(w.vg, 0, 0, kWidth, kHeight);
    nvgFillPaint(w.vg,
                 nvgLinearGradient(w.vg, 0, 0, 0, kHeight, nvgRGB(30, 32, 38), nvgRGB(10, 11, 14)));
    nvgFill(w.vg);
  }
}
BENCHMARK(FullWindowLinearGradient)->Unit(benchmark::kMillisecond);

void Polyline1000PointsStroked2Wide(benchmark::State& state) {
  Window w;
  std::vector<float> ys(1000);
  for (int i = 0; i < 1000; ++i) {
    ys[i] = kHeight * 0.5f + 200.0f * std::sin(i * 0.05f) * std::cos(i * 0.013f);
  }
  for (auto _ : state) {
    nvgBeginPath(w.vg);
    for (int i = 0; i < 1000; ++i) {
      const float x = 20.0f + i * (kWidth - 40.0f) / 999.0f;
      if (i == 0) {
        nvgMoveTo(w.vg, x, ys[i]);
      } else {
        nvgLineTo(w.vg, x, ys[i]);
      }
    }
    nvgStrokeColor(w.vg, nvgRGB(62, 232, 242));
    nvgStrokeWidth(w.vg, 2.0f);
    nvgStroke(w.vg);
  }
}
BENCHMARK(Polyline1000PointsStroked2Wide)->Unit(benchmark::kMillisecond);

void Text100Glyphs(benchmark::State& state) {
  Window w;
  if (nvgCreateFont(w.vg, "Saira", FontPath().c_str()) < 0) {
    state.SkipWithError("font not found");
    return;
  }
  const std::string text =
      "Integrated -23.4 LUFS  Short-term -21.9  Momentary -19.2  Range 6.1 LU  True peak -1.2 dBTP";
  const std::string hundred = text + std::string(100 - text.size(), 'x');
  for (auto _ : state) {
    nvgFontFace(w.vg, "Saira");
    nvgFontSize(w.vg, 13.0f);
    nvgFillColor(w.vg, nvgRGB(240, 241, 243));
    nvgText(w.vg, 20, 300, hundred.data(), hundred.data() + hundred.size());
  }
}
BENCHMARK(Text100Glyphs)->Unit(benchmark::kMillisecond);

std::vector<unsigned char> Picture1024() {
  std::vector<unsigned char> pixels(1024 * 1024 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  return pixels;
}

void DrawOverWindow(NVGcontext* vg, int image) {
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, kWidth, kHeight);
  nvgFillPaint(vg, nvgImagePattern(vg, 0, 0, kWidth, kHeight, 0, image, 1.0f));
  nvgFill(vg);
}

void Image1024UploadAndDraw(benchmark::State& state) {
  Window w;
  const std::vector<unsigned char> pixels = Picture1024();
  const int image = nvgCreateImageRGBA(w.vg, 1024, 1024, 0, pixels.data());
  for (auto _ : state) {
    nvgUpdateImage(w.vg, image, pixels.data());
    DrawOverWindow(w.vg, image);
  }
}
BENCHMARK(Image1024UploadAndDraw)->Unit(benchmark::kMillisecond);

// The two halves of the above, to see where the time goes.
void Image1024Upload(benchmark::State& state) {
  Window w;
  const std::vector<unsigned char> pixels = Picture1024();
  const int image = nvgCreateImageRGBA(w.vg, 1024, 1024, 0, pixels.data());
  for (auto _ : state) nvgUpdateImage(w.vg, image, pixels.data());
}
BENCHMARK(Image1024Upload)->Unit(benchmark::kMillisecond);

void Image1024Draw(benchmark::State& state) {
  Window w;
  const std::vector<unsigned char> pixels = Picture1024();
  const int image = nvgCreateImageRGBA(w.vg, 1024, 1024, 0, pixels.data());
  for (auto _ : state) DrawOverWindow(w.vg, image);
}
BENCHMARK(Image1024Draw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
