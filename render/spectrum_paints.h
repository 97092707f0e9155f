#pragma once
// The ways the spectrum module puts its curves on screen: a smooth spline through the column
// points, a stroke with a soft glow under it, a path coloured by the frequency under it (the
// visible-light look) or by the level beside it (the level-colour look), and the colour ramp of
// the level-colour look. Main thread, inside the module drawer; nothing here keeps state.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/nanovg/nanovg.h"
#include "render/visible_light.h"
#include "ui/colour_scheme.h"
#include "ui/geometry.h"

namespace spectrum_ui {

struct CurvePoint {
  float x = 0;
  float y = 0;
};
using CurvePoints = std::vector<CurvePoint>;

// Stops go down the screen: each y is below the one before.
struct ColourStop {
  float y = 0;
  NVGcolor colour{};
};
using ColourStops = std::vector<ColourStop>;

// An alpha 0..1 as the byte every colour of a paint takes: truncated, limited to 0..255, and 0
// for a value that is not a number. Named for its 0..1 scale so that no helper taking a byte
// value can share its name and be picked in its place by overload resolution.
int UnitAlphaByte(float alpha);

// Adds a move to the first point and the spline through the rest to the current path (which it
// does not begin). Catmull-Rom with the tangent factor 1/8, so it bends a little less than the
// usual 1/6; one point is just the move, no points add nothing.
void CurvePath(NVGcontext* vg, const CurvePoints& points);

// The line over up to three wide, faint passes in the glow colour; the passes take their alpha
// from the line colour, so a dimmed line dims its glow. A glow amount of 0 draws the line only.
void GlowCurve(NVGcontext* vg, const CurvePoints& points, NVGcolor line, NVGcolor glow, float width,
               float glowAmount);

// Colour ramp of the level-colour look by the level d relative to the running reference.
NVGcolor SpecLevelColour(double d, NVGcolor base, bool rich);

// The path from `build` (which adds one path without beginning it) drawn in seven slices across
// the frequency axis, each clipped to its stretch of `r` and painted with a gradient between two
// neighbouring light stops; left of 20 Hz takes the 20 Hz colour, right of 20 kHz the 20 kHz one.
template <class XOf, class Build>
void VisibleLightPaint(NVGcontext* vg, const Rect& r, XOf xOf, Build build, float alpha,
                       bool stroke, float width) {
  const auto a = static_cast<unsigned char>(UnitAlphaByte(alpha));
  const int last = static_cast<int>(VisibleLightStops::stops.size()) - 2;
  for (int j = 0; j <= last; ++j) {
    const VisibleLightStop& from = VisibleLightStops::stops[static_cast<size_t>(j)];
    const VisibleLightStop& to = VisibleLightStops::stops[static_cast<size_t>(j + 1)];
    const float x0 = static_cast<float>(xOf(from.hz));
    const float x1 = static_cast<float>(xOf(to.hz));
    const float left = j == 0 ? r.x : std::max(x0, r.x);
    const float right = j == last ? r.x + r.w : std::min(x1, r.x + r.w);
    // Written so that a slice with a non-finite edge is skipped too.
    if (!(left < right) || !std::isfinite(left) || !std::isfinite(right)) continue;
    nvgSave(vg);
    nvgIntersectScissor(vg, left, r.y, right - left, r.h);
    nvgBeginPath(vg);
    build();
    const NVGpaint paint =
        nvgLinearGradient(vg, x0, 0, x1, 0, nvgRGBA(from.colour.r, from.colour.g, from.colour.b, a),
                          nvgRGBA(to.colour.r, to.colour.g, to.colour.b, a));
    if (stroke) {
      nvgStrokePaint(vg, paint);
      nvgStrokeWidth(vg, width);
      nvgStroke(vg);
    } else {
      nvgFillPaint(vg, paint);
      nvgFill(vg);
    }
    nvgRestore(vg);
  }
}

// The path from `build` drawn in horizontal bands between neighbouring stops, each clipped to
// its stretch of `r` with a vertical gradient between the two stop colours; above the first
// stop the first colour, below the last the last colour. A single stop paints the whole path
// in its colour (within `r`); no stops draw nothing.
template <class Build>
void BandPaint(NVGcontext* vg, const Rect& r, const ColourStops& stops, Build build, bool stroke,
               float width) {
  if (stops.empty()) return;
  const auto draw = [&](NVGpaint paint) {
    if (stroke) {
      nvgStrokePaint(vg, paint);
      nvgStrokeWidth(vg, width);
      nvgStroke(vg);
    } else {
      nvgFillPaint(vg, paint);
      nvgFill(vg);
    }
  };
  if (stops.size() == 1) {
    if (!(r.w > 0) || !(r.h > 0)) return;
    nvgSave(vg);
    nvgIntersectScissor(vg, r.x, r.y, r.w, r.h);
    nvgBeginPath(vg);
    build();
    if (stroke) {
      nvgStrokeColor(vg, stops[0].colour);
      nvgStrokeWidth(vg, width);
      nvgStroke(vg);
    } else {
      nvgFillColor(vg, stops[0].colour);
      nvgFill(vg);
    }
    nvgRestore(vg);
    return;
  }
  const size_t bands = stops.size() - 1;
  for (size_t j = 0; j < bands; ++j) {
    const ColourStop& s0 = stops[j];
    const ColourStop& s1 = stops[j + 1];
    const float top = j == 0 ? r.y : std::max(s0.y, r.y);
    const float bottom = j + 1 == bands ? r.y + r.h : std::min(s1.y, r.y + r.h);
    if (!(top < bottom) || !(s0.y < s1.y)) continue;
    if (!std::isfinite(top) || !std::isfinite(bottom)) continue;
    nvgSave(vg);
    nvgIntersectScissor(vg, r.x, top, r.w, bottom - top);
    nvgBeginPath(vg);
    build();
    draw(nvgLinearGradient(vg, 0, s0.y, 0, s1.y, s0.colour, s1.colour));
    nvgRestore(vg);
  }
}

}  // namespace spectrum_ui
