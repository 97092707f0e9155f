// Cost of the renderer's basic operations, the budget for the drawing code: a whole frame has
// to fit well inside 16.7 ms on one core. Each case runs in a 1100 x 640 window at one device
// pixel per point (argument 1) and in a 1300 x 800 window at two (argument 2, 2600 x 1600
// device pixels), as the headless backend draws them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/nanovg/nanovg_cairo.h"

namespace {

struct Size {
  float width, height, ratio;
};

Size SizeFor(const benchmark::State& state) {
  return state.range(0) == 2 ? Size{1300, 800, 2} : Size{1100, 640, 1};
}

struct Window {
  Size size;
  cairo_surface_t* surface;
  NVGcontext* vg = nvgCreateCairo(0);
  explicit Window(const benchmark::State& state)
      : size(SizeFor(state)),
        surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                           static_cast<int>(size.width * size.ratio),
                                           static_cast<int>(size.height * size.ratio))) {
    nvgCairoSetTarget(vg, surface);
    nvgBeginFrame(vg, size.width, size.height, size.ratio);
  }
  ~Window() {
    nvgEndFrame(vg);
    nvgDeleteCairo(vg);
    cairo_surface_destroy(surface);
  }
  float W() const { return size.width; }
  float H() const { return size.height; }
};

// Draws twice before the timing: buffers are allocated and gradients that return unchanged
// are cached on the first frames, and the figures are the steady cost of a frame.
template <typename F>
void Run(benchmark::State& state, F draw) {
  draw();
  draw();
  for (auto _ : state) draw();
}

void BothSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}

std::string FontPath() {
  const char* root = std::getenv("QUELMORA_SOURCE_DIR");
  return std::string(root && *root ? root : QUELMORA_SOURCE_DIR_FALLBACK) +
         "/resources/Saira-Medium.ttf";
}

// A spectrum-like curve across the window: broad shape plus jagged detail.
std::vector<float> CurveYs(const Window& w, int n) {
  std::vector<float> ys(n);
  for (int i = 0; i < n; ++i) {
    ys[i] = w.H() * 0.5f + w.H() * 0.3f * std::sin(i * 0.05f) * std::cos(i * 0.013f) +
            6.0f * std::sin(i * 1.7f);
  }
  return ys;
}

float CurveX(const Window& w, int i, int n) { return 20.0f + i * (w.W() - 40.0f) / (n - 1); }

void AddCurve(const Window& w, const std::vector<float>& ys) {
  const int n = static_cast<int>(ys.size());
  for (int i = 0; i < n; ++i) {
    if (i == 0) {
      nvgMoveTo(w.vg, CurveX(w, i, n), ys[i]);
    } else {
      nvgLineTo(w.vg, CurveX(w, i, n), ys[i]);
    }
  }
}

void FullWindowLinearGradient(benchmark::State& state) {
  Window w(state);
  const auto draw = [&] {
    nvgBeginPath(w.vg);
    nvgRect(w.vg, 0, 0, w.W(), w.H());
    nvgFillPaint(w.vg,
                 nvgLinearGradient(w.vg, 0, 0, 0, w.H(), nvgRGB(30, 32, 38), nvgRGB(10, 11, 14)));
    nvgFill(w.vg);
  };
  Run(state, draw);
}
BENCHMARK(FullWindowLinearGradient)->Apply(BothSizes);

// The module surface's corner light: a radial gradient filling a rounded rectangle.
void RadialGradientRoundedRect680x540(benchmark::State& state) {
  Window w(state);
  const float x = 40, y = 40, rw = 680, rh = 540;
  const auto draw = [&] {
    nvgBeginPath(w.vg);
    nvgRoundedRect(w.vg, x, y, rw, rh, 8);
    nvgFillPaint(w.vg, nvgRadialGradient(w.vg, x, y, 0, 0.45f * std::hypot(rw, rh),
                                         nvgRGBA(72, 74, 78, 64), nvgRGBA(72, 74, 78, 0)));
    nvgFill(w.vg);
  };
  Run(state, draw);
}
BENCHMARK(RadialGradientRoundedRect680x540)->Apply(BothSizes);

// Polylines of 1100 points; the second argument is the width in points times ten.
void Polyline1100Points(benchmark::State& state) {
  Window w(state);
  const std::vector<float> ys = CurveYs(w, 1100);
  const float width = static_cast<float>(state.range(1)) / 10.0f;
  Run(state, [&] {
    nvgBeginPath(w.vg);
    AddCurve(w, ys);
    nvgLineJoin(w.vg, NVG_ROUND);
    nvgLineCap(w.vg, NVG_ROUND);
    nvgStrokeColor(w.vg, nvgRGB(62, 232, 242));
    nvgStrokeWidth(w.vg, width);
    nvgStroke(w.vg);
  });
}
BENCHMARK(Polyline1100Points)
    ->Args({1, 15})
    ->Args({1, 20})
    ->Args({2, 15})
    ->Args({2, 20})
    ->Unit(benchmark::kMillisecond);

// The default state's miter joins and butt caps.
void Polyline1100PointsMiter(benchmark::State& state) {
  Window w(state);
  const std::vector<float> ys = CurveYs(w, 1100);
  Run(state, [&] {
    nvgBeginPath(w.vg);
    AddCurve(w, ys);
    nvgStrokeColor(w.vg, nvgRGB(62, 232, 242));
    nvgStrokeWidth(w.vg, 1.5f);
    nvgStroke(w.vg);
  });
}
BENCHMARK(Polyline1100PointsMiter)->Apply(BothSizes);

// The three wide translucent passes under a glowing curve, then the line itself.
void GlowPolyline1100Points(benchmark::State& state) {
  Window w(state);
  const std::vector<float> ys = CurveYs(w, 1100);
  const struct {
    float width, alpha;
  } passes[] = {{10, 0.05f}, {6, 0.10f}, {3, 0.22f}, {1.5f, 1.0f}};
  Run(state, [&] {
    nvgLineJoin(w.vg, NVG_ROUND);
    nvgLineCap(w.vg, NVG_ROUND);
    for (const auto& pass : passes) {
      nvgBeginPath(w.vg);
      AddCurve(w, ys);
      nvgStrokeColor(w.vg, nvgRGBAf(0.24f, 0.91f, 0.95f, pass.alpha));
      nvgStrokeWidth(w.vg, pass.width);
      nvgStroke(w.vg);
    }
  });
}
BENCHMARK(GlowPolyline1100Points)->Apply(BothSizes);

// The translucent area under a spectrum curve.
void FilledArea1100Points(benchmark::State& state) {
  Window w(state);
  const std::vector<float> ys = CurveYs(w, 1100);
  Run(state, [&] {
    nvgBeginPath(w.vg);
    AddCurve(w, ys);
    nvgLineTo(w.vg, CurveX(w, 1099, 1100), w.H() - 20);
    nvgLineTo(w.vg, CurveX(w, 0, 1100), w.H() - 20);
    nvgClosePath(w.vg);
    nvgFillPaint(w.vg, nvgLinearGradient(w.vg, 0, 40, 0, w.H() - 20, nvgRGBA(62, 232, 242, 90),
                                         nvgRGBA(62, 232, 242, 10)));
    nvgFill(w.vg);
  });
}
BENCHMARK(FilledArea1100Points)->Apply(BothSizes);

void Text100Glyphs(benchmark::State& state) {
  Window w(state);
  if (nvgCreateFont(w.vg, "Saira", FontPath().c_str()) < 0) {
    state.SkipWithError("font not found");
    return;
  }
  const std::string text =
      "Integrated -23.4 LUFS  Short-term -21.9  Momentary -19.2  Range 6.1 LU  True peak -1.2 dBTP";
  const std::string hundred = text + std::string(100 - text.size(), 'x');
  Run(state, [&] {
    nvgFontFace(w.vg, "Saira");
    nvgFontSize(w.vg, 13.0f);
    nvgFillColor(w.vg, nvgRGB(240, 241, 243));
    nvgText(w.vg, 20, 300, hundred.data(), hundred.data() + hundred.size());
  });
}
BENCHMARK(Text100Glyphs)->Apply(BothSizes);

std::vector<unsigned char> Picture1024() {
  std::vector<unsigned char> pixels(1024 * 1024 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  return pixels;
}

void DrawOverWindow(const Window& w, int image) {
  nvgBeginPath(w.vg);
  nvgRect(w.vg, 0, 0, w.W(), w.H());
  nvgFillPaint(w.vg, nvgImagePattern(w.vg, 0, 0, w.W(), w.H(), 0, image, 1.0f));
  nvgFill(w.vg);
}

void Image1024UploadAndDraw(benchmark::State& state) {
  Window w(state);
  const std::vector<unsigned char> pixels = Picture1024();
  const int image = nvgCreateImageRGBA(w.vg, 1024, 1024, 0, pixels.data());
  Run(state, [&] {
    nvgUpdateImage(w.vg, image, pixels.data());
    DrawOverWindow(w, image);
  });
}
BENCHMARK(Image1024UploadAndDraw)->Apply(BothSizes);

// The two halves of the above, to see where the time goes.
void Image1024Upload(benchmark::State& state) {
  Window w(state);
  const std::vector<unsigned char> pixels = Picture1024();
  const int image = nvgCreateImageRGBA(w.vg, 1024, 1024, 0, pixels.data());
  Run(state, [&] { nvgUpdateImage(w.vg, image, pixels.data()); });
}
BENCHMARK(Image1024Upload)->Arg(1)->Unit(benchmark::kMillisecond);

void Image1024Draw(benchmark::State& state) {
  Window w(state);
  const std::vector<unsigned char> pixels = Picture1024();
  const int image = nvgCreateImageRGBA(w.vg, 1024, 1024, 0, pixels.data());
  Run(state, [&] { DrawOverWindow(w, image); });
}
BENCHMARK(Image1024Draw)->Apply(BothSizes);

}  // namespace

BENCHMARK_MAIN();
