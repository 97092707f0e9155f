#pragma once
// Drawings shared by the renderer's tests of its fast paths: a context drawing through them and a
// plain Cairo one side by side, how close the two must come, and the curves they draw (spectrum
// -like splines, polylines turning sharply, noise).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "tests/platform/nanovg/pixel_difference.h"
#include "tests/platform/nanovg/test_canvas.h"

namespace nanovg_test {

using Draw = std::function<void(NVGcontext*)>;

// The same frames drawn by a normal context and by a plain Cairo one.
struct Pair {
  TestCanvas fast, plain;
  Pair(int w, int h, float ratio) : fast(w, h, ratio, 0), plain(w, h, ratio, NVG_CAIRO_PLAIN) {}
  void Frame(const Draw& draw) {
    for (TestCanvas* canvas : {&fast, &plain}) {
      canvas->Begin();
      draw(canvas->vg());
      canvas->End();
    }
  }
};

inline Difference Compare(const Pair& pair) {
  return Compare(pair.fast.Pixels(), pair.plain.Pixels(), pair.plain.PixelWidth(),
                 pair.plain.PixelHeight());
}

// At anti-aliased edges the span rasteriser ramps coverage over one pixel by the distance to
// the stroke, where Cairo measures the covered area; where two parts of a stroke meet in one
// pixel it counts 16 samples. The two agree within a few levels along edges and within about
// a sample at caps and where a jagged stroke folds back on itself, which few pixels do.
constexpr int kEdgeTolerance = 40;
constexpr double kApartShare = 0.02;

inline void ExpectClose(const Pair& pair, const std::string& what) {
  const Difference d = Compare(pair);
  EXPECT_GT(d.changed, 0) << what << ": nothing drawn";
  EXPECT_LE(d.largestFlat, 1) << what;
  EXPECT_LE(d.largest, kEdgeTolerance) << what << " at (" << d.x << ", " << d.y << ")";
  EXPECT_LE(d.mean, 0.25) << what;
  EXPECT_LE(d.apart, kApartShare * d.changed) << what;
}

// A spectrum-like curve across the canvas: `n` points with some noise, joined either by
// straight lines (every point a sharp turn) or, as the spectrum draws them, by a spline.
inline float CurveY(int i, float yc, float amp, float noise) {
  return yc + amp * std::sin(i * 0.11f) + noise * amp * std::sin(i * 1.3f);
}

inline void AddCurve(NVGcontext* vg, int n, float x0, float x1, float yc, float amp) {
  for (int i = 0; i < n; ++i) {
    const float x = x0 + (x1 - x0) * i / (n - 1);
    if (i == 0) {
      nvgMoveTo(vg, x, CurveY(i, yc, amp, 0.3f));
    } else {
      nvgLineTo(vg, x, CurveY(i, yc, amp, 0.3f));
    }
  }
}

inline void AddSpline(NVGcontext* vg, int n, float x0, float x1, float yc, float amp) {
  const auto x = [&](int i) { return x0 + (x1 - x0) * std::clamp(i, 0, n - 1) / (n - 1); };
  const auto y = [&](int i) { return CurveY(std::clamp(i, 0, n - 1), yc, amp, 0.12f); };
  nvgMoveTo(vg, x(0), y(0));
  for (int i = 1; i < n; ++i) {
    const int a = std::max(i - 2, 0), b = std::min(i + 1, n - 1);
    nvgBezierTo(vg, x(i - 1) + (x(i) - x(a)) / 8, y(i - 1) + (y(i) - y(a)) / 8,
                x(i) - (x(b) - x(i - 1)) / 8, y(i) - (y(b) - y(i - 1)) / 8, x(i), y(i));
  }
}

inline void Background(NVGcontext* vg) {
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 200, 120);
  nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 0, 100, nvgRGB(40, 44, 52), nvgRGB(10, 11, 14)));
  nvgFill(vg);
}

// A random number in [0, 1) from a linear congruential sequence.
inline float NextRandom(std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
}

// A trace of noise as the oscilloscope draws it: `n` points evenly across, each a random level
// within [yc - amp, yc + amp], a sharp turn at every point.
inline void AddNoise(NVGcontext* vg, int n, float x0, float x1, float yc, float amp,
                     std::uint32_t seed) {
  for (int i = 0; i < n; ++i) {
    const float level = 2 * NextRandom(seed) - 1;
    const float x = x0 + (x1 - x0) * i / (n - 1), y = yc + amp * level;
    if (i == 0) {
      nvgMoveTo(vg, x, y);
    } else {
      nvgLineTo(vg, x, y);
    }
  }
}

}  // namespace nanovg_test
