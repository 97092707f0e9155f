#pragma once
// Where a draw may change pixels, as a box of device pixels: the bounds of the scissor and of the
// path's points, and how far a stroke's outline reaches past its points. The fast paths size
// their coverage by it, recordings charge a draw's changes within it, and whatever else must
// know where a draw lands (static parts, the blends' clips, the queue of curves) reads the same
// account, so that no two of them can disagree. Main thread only.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/nanovg/nanovg_context.h"

namespace nvg_cairo {

// Device pixels [x0, x1) x [y0, y1); empty (x1 < x0) until a point is added.
struct DeviceBox {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;

  // A NaN is passed over: it neither grows the box nor makes it no number.
  void Add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  void Grow(double by) {
    x0 -= by;
    y0 -= by;
    x1 += by;
    y1 += by;
  }
  // Keeps the part within `o`; a box that is no number stays so.
  void Clip(const DeviceBox& o) {
    x0 = std::max(x0, o.x0);
    y0 = std::max(y0, o.y0);
    x1 = std::min(x1, o.x1);
    y1 = std::min(y1, o.y1);
  }
  bool Finite() const {
    return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
  }
};

// Whole device pixels [x0, x1) x [y0, y1), as the rasterisers cover them.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

// The bounds of the current scissor in device pixels, its four corners' box (for an upright
// scissor the scissor itself, to the bit: t[4] -+ extent * |t[0]|); false, with `out`
// untouched, when there is no scissor.
inline bool ScissorBounds(NVGcontext* ctx, DeviceBox& out) {
  const Scissor& sc = CurrentState(ctx).scissor;
  if (sc.extent[0] < 0.0f) return false;
  double t[6];
  DeviceTransform(ctx, sc.xform, t);
  const double ex = sc.extent[0], ey = sc.extent[1];
  out = DeviceBox{};
  for (const double sx : {-ex, ex}) {
    for (const double sy : {-ey, ey})
      out.Add(sx * t[0] + sy * t[2] + t[4], sx * t[1] + sy * t[3] + t[5]);
  }
  return true;
}

// `box` narrowed to the frame's clip and to the bounds of the scissor: where a draw within it
// may change pixels.
inline DeviceBox ReachWithin(NVGcontext* ctx, DeviceBox box) {
  if (ctx->clipped) {
    box.Clip(DeviceBox{static_cast<double>(ctx->clipX0), static_cast<double>(ctx->clipY0),
                       static_cast<double>(ctx->clipX1), static_cast<double>(ctx->clipY1)});
  }
  DeviceBox scissor;
  if (ScissorBounds(ctx, scissor)) box.Clip(scissor);
  return box;
}

// The bounds of the points of `path` (device pixels).
inline DeviceBox PathBounds(const std::vector<SubPath>& path) {
  DeviceBox box;
  for (const SubPath& sp : path) {
    for (const Point& p : sp.points) box.Add(p.x, p.y);
  }
  return box;
}

// How far past its points the outline of a stroke of half width `radius` may reach: a miter's
// tip the limit times the radius from its corner, a square cap's corner the radius times the
// square root of two, anything else the radius.
inline double StrokeReach(double radius, int join, int cap, double miterLimit) {
  const double corner = cap == NVG_SQUARE ? std::sqrt(2.0) : 1.0;
  const double tip = join == NVG_MITER ? std::max(1.0, miterLimit) : 1.0;
  return radius * std::max(corner, tip);
}

}  // namespace nvg_cairo
