/*
 * Implements the spline path, the glowing stroke, the alpha byte and the level colour ramp that
 * the spectrum module draws its curves with. Each call only issues NanoVG path, stroke and colour
 * commands on the given context. CurvePath only adds to the path, so GlowCurve begins a new path
 * before each pass and rebuilds the same spline every time.
 */
#include "render/spectrum_paints.h"

#include <algorithm>
#include <cmath>

namespace spectrum_ui {

int UnitAlphaByte(float alpha) {
  // NaN fails every comparison, so this negated test catches it along with zero and negatives; 0.5
  // truncates to 127.
  if (!(alpha > 0)) return 0;  // also NaN
  if (alpha >= 1) return 255;
  return static_cast<int>(alpha * 255.0f);
}

void CurvePath(NVGcontext* vg, const CurvePoints& points) {
  if (points.empty()) return;
  nvgMoveTo(vg, points[0].x, points[0].y);
  const size_t m = points.size();
  for (size_t i = 1; i < m; ++i) {
    const CurvePoint& p0 = points[i - 1];
    const CurvePoint& p1 = points[i];
    // At the ends the neighbour indices clamp to the first and last point, which gives one-sided
    // tangents. With two points, pa is p0 and pb is p1, so both controls lie on the straight
    // segment, 1/8 of the way in from each end.
    const CurvePoint& pa = points[i >= 2 ? i - 2 : 0];
    const CurvePoint& pb = points[std::min(i + 1, m - 1)];
    nvgBezierTo(vg, p0.x + (p1.x - pa.x) / 8.0f, p0.y + (p1.y - pa.y) / 8.0f,
                p1.x - (pb.x - p0.x) / 8.0f, p1.y - (pb.y - p0.y) / 8.0f, p1.x, p1.y);
  }
}

void GlowCurve(NVGcontext* vg, const CurvePoints& points, NVGcolor line, NVGcolor glow, float width,
               float glowAmount) {
  if (points.empty()) return;
  nvgLineJoin(vg, NVG_ROUND);
  nvgLineCap(vg, NVG_ROUND);
  if (glowAmount > 0) {
    struct Pass {
      float k, width;
    };
    // Widest and faintest first. With glowAmount 1 and line alpha 1 the pass alphas are 0.05, 0.10
    // and 0.22; a glowAmount of 10 caps the narrowest pass at 1.
    static constexpr Pass kPasses[] = {{0.05f, 10.0f}, {0.10f, 6.0f}, {0.22f, 3.0f}};
    for (const Pass& pass : kPasses) {
      nvgBeginPath(vg);
      CurvePath(vg, points);
      nvgStrokeColor(
          vg, nvgRGBAf(glow.r, glow.g, glow.b, std::min(1.0f, pass.k * glowAmount) * line.a));
      nvgStrokeWidth(vg, pass.width);
      nvgStroke(vg);
    }
  }
  // The line is stroked last so that it sits on top of its glow.
  nvgBeginPath(vg);
  CurvePath(vg, points);
  nvgStrokeColor(vg, line);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
}

NVGcolor SpecLevelColour(double d, NVGcolor base, bool rich) {
  const auto lerp = [](NVGcolor a, NVGcolor b, double u) {
    return nvgLerpRGBA(a, b, static_cast<float>(u));
  };
  // A level that is not a number reads as the quietest, so it can never pick a hot colour.
  if (std::isnan(d)) d = -1000;
  if (rich) {
    const NVGcolor dark = lerp(nvgRGB(10, 14, 11), base, 0.5);
    const NVGcolor lime = nvgRGB(190, 255, 70);
    const NVGcolor yellow = nvgRGB(255, 214, 64);
    const NVGcolor orange = nvgRGB(255, 150, 40);
    const NVGcolor red = nvgRGB(255, 62, 46);
    // Each band blends linearly across its span: -60 is halfway from dark to base, and -25 is
    // halfway from base to lime; -2 and above are pure red.
    if (d <= -70) return dark;
    if (d < -50) return lerp(dark, base, (d + 70) / 20);
    if (d <= -30) return base;
    if (d < -20) return lerp(base, lime, (d + 30) / 10);
    if (d < -12) return lerp(lime, yellow, (d + 20) / 8);
    if (d < -6) return lerp(yellow, orange, (d + 12) / 6);
    if (d < -2) return lerp(orange, red, (d + 6) / 4);
    return red;
  }
  // The plain ramp stops at orange: -22.5 is halfway from base to orange, and -15 and above are
  // orange.
  const NVGcolor dark = lerp(nvgRGB(10, 12, 14), base, 0.5);
  const NVGcolor orange = nvgRGB(255, 136, 44);
  if (d <= -70) return dark;
  if (d < -50) return lerp(dark, base, (d + 70) / 20);
  if (d <= -30) return base;
  if (d < -15) return lerp(base, orange, (d + 30) / 15);
  return orange;
}

}  // namespace spectrum_ui
