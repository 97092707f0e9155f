#pragma once
// The outlines of curves whose x never turns back. The stroke of such a polyline as straight
// edges and arcs: each segment's two offset edges (and its ends where they may bound the
// stroke), the joins (the outer arc of a round join, the wedge of a miter or bevel) and the
// caps; the area between two such chains as strips, both chains straight across each. One
// description serves the column rasteriser (nanovg_columns.cpp), which lists the pieces by
// column, and the queue of curves (nanovg_curves.cpp), which samples them as they come. Main
// thread only.

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/nanovg/nanovg_context.h"

namespace nvg_cairo {

// Coordinates here are clamped to a few million pixels, so the plain formula cannot overflow
// and is much cheaper than std::hypot.
inline double OutlineLength(double x, double y) { return std::sqrt(x * x + y * y); }

// The straight edge from a to b as a piece; false for a vertical edge, which bounds nothing
// between its ends.
inline bool EdgePiece(Point a, Point b, ColumnPiece& p) {
  if (a.x == b.x) return false;
  if (a.x > b.x) std::swap(a, b);
  p = ColumnPiece{};
  p.minX = a.x, p.maxX = b.x;
  p.x0 = a.x, p.y0 = a.y, p.slope = (b.y - a.y) / (b.x - a.x);
  p.yLo = std::min(a.y, b.y), p.yHi = std::max(a.y, b.y);
  return true;
}

// The arc of the disc of radius r around c, where it lies on the side {q : (q - c) . m >= 0}
// of every cut (unit vectors), as a piece; false when nothing is left. Its x range is that of
// its ends and of the disc's sides it passes, so that a join turning little reaches into few
// columns.
inline bool ArcPiece(Point c, double r, std::initializer_list<Point> cuts, ColumnPiece& p) {
  p = ColumnPiece{};
  p.arc = true;
  p.x0 = c.x, p.y0 = c.y;
  for (const Point& m : cuts) p.cut[p.cuts++] = m;
  const auto inside = [&](double dx, double dy) {
    for (int k = 0; k < p.cuts; ++k) {
      if (dx * p.cut[k].x + dy * p.cut[k].y < -1e-9) return false;
    }
    return true;
  };
  double lo = inside(-1, 0) ? -1.0 : 1.0, hi = inside(1, 0) ? 1.0 : -1.0;
  for (int k = 0; k < p.cuts; ++k) {
    for (const double side : {-1.0, 1.0}) {
      const double ex = -p.cut[k].y * side, ey = p.cut[k].x * side;
      if (!inside(ex, ey)) continue;
      lo = std::min(lo, ex), hi = std::max(hi, ex);
    }
  }
  if (!(lo <= hi)) return false;
  p.minX = c.x + lo * r, p.maxX = c.x + hi * r;
  return true;
}

// Whether the point at (dx, dy) from an arc's centre lies on the arc's side of its cuts.
inline bool OnCutSide(const ColumnPiece& p, double dx, double dy) {
  for (int k = 0; k < p.cuts; ++k) {
    if (dx * p.cut[k].x + dy * p.cut[k].y < 0) return false;
  }
  return true;
}

// A segment's rectangle from a to b (u its direction, r its half width): its two offset edges,
// and each end unless it lies inside the joined pieces or a round cap.
template <typename Sink>
void OutlineSides(Point a, Point b, Point u, double r, bool startInside, bool endInside,
                  Sink& sink) {
  const double nx = -u.y * r, ny = u.x * r;
  const Point c0{a.x + nx, a.y + ny}, c1{b.x + nx, b.y + ny}, c2{b.x - nx, b.y - ny},
      c3{a.x - nx, a.y - ny};
  sink.Sides(c0, c1, c3, c2);
  if (!endInside) sink.Edge(c1, c2);
  if (!startInside) sink.Edge(c3, c0);
}

// The join at corner p from direction u to direction v: the arc outside both segments'
// rectangles (the rest of the disc is theirs or, beyond a segment shorter than the radius, not
// part of the stroke), or the wedge of a miter or bevel.
template <typename Sink>
void OutlineJoin(Point p, Point u, Point v, double r, int join, double miterLimit, Sink& sink) {
  const double cross = u.x * v.y - u.y * v.x, dot = u.x * v.x + u.y * v.y;
  if (join == NVG_ROUND) {
    if (std::fabs(cross) > 1e-9 || dot < 0) sink.Arc(p, r, {u, {-v.x, -v.y}});
    return;
  }
  if (std::fabs(cross) <= 1e-12) return;  // straight on, or straight back: no wedge
  const double s = cross > 0 ? -r : r;    // towards the outer side of the turn
  const Point o1{p.x - u.y * s, p.y + u.x * s}, o2{p.x - v.y * s, p.y + v.x * s};
  const double halfCos = std::sqrt(std::max(0.0, (1.0 + dot) * 0.5));
  if (join == NVG_MITER && halfCos > 0 && 1.0 / halfCos <= miterLimit) {
    double bx = -(u.y + v.y), by = u.x + v.x;
    const double bl = OutlineLength(bx, by);
    bx /= bl, by /= bl;
    const Point tip{p.x + bx * s / halfCos, p.y + by * s / halfCos};
    sink.Edge(o1, tip);
    sink.Edge(tip, o2);
  } else {
    sink.Edge(o1, o2);
  }
}

// The outline of the stroke of one open polyline (device pixels, no repeated points) whose x
// never turns back, handed piece by piece to `sink`: sink.Sides(a0, a1, b0, b1) for a segment's
// two offset edges (a0 to a1 on one side, b0 to b1 on the other, in the same direction),
// sink.Edge(a, b) for any other straight edge and sink.Arc(c, r, cuts) for an arc (as
// ArcPiece reads them). False for a square cap on a lone point, which has no direction.
template <typename Sink>
bool Outline(const std::vector<Point>& pts, double r, int join, int cap, double miterLimit,
             Sink& sink) {
  const std::size_t n = pts.size();
  if (n == 1) {
    if (cap == NVG_ROUND) sink.Arc(pts[0], r, {});
    return cap != NVG_SQUARE;  // a square around a lone point has no direction: Cairo's
  }
  // Each segment's direction and length, found once: the segment's own edges, the joins at
  // both its ends and its neighbours' ends all need them.
  struct Segment {
    Point u;
    double length;
  };
  const auto segment = [&](std::size_t i) {
    const double dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
    const double l = OutlineLength(dx, dy);
    return Segment{{dx / l, dy / l}, l};
  };
  // The end of a segment's rectangle lies inside the joined pieces (the join on its outer
  // half, the next rectangle on its inner half) where the next segment is long enough, and
  // inside a round cap; only where it may bound the stroke is it an edge of the outline.
  const auto endInside = [&](Point u, const Segment& next) {
    const Point v = next.u;
    const double cross = u.x * v.y - u.y * v.x, dot = u.x * v.x + u.y * v.y;
    // Straight back, a miter or bevel join adds no wedge: the ends are the stroke's there.
    if (std::fabs(cross) <= 1e-9 && dot < 0) return false;
    return next.length >= r * std::fabs(cross);
  };
  Segment before{}, here = segment(0);
  const Segment first = here;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Point u = here.u;
    const Segment after = i + 2 < n ? segment(i + 1) : Segment{};
    Point a = pts[i], b = pts[i + 1];
    if (cap == NVG_SQUARE && i == 0) a = {a.x - u.x * r, a.y - u.y * r};
    if (cap == NVG_SQUARE && i + 2 == n) b = {b.x + u.x * r, b.y + u.y * r};
    const bool startInside = i == 0 ? cap == NVG_ROUND : endInside(u, before);
    const bool endInsideNext = i + 2 == n ? cap == NVG_ROUND : endInside(u, after);
    OutlineSides(a, b, u, r, startInside, endInsideNext, sink);
    if (i + 2 == n) break;
    before = here, here = after;
    OutlineJoin(pts[i + 1], u, after.u, r, join, miterLimit, sink);
  }
  if (cap == NVG_ROUND) {
    const Point last = here.u;
    sink.Arc(pts.front(), r, {{-first.u.x, -first.u.y}});
    sink.Arc(pts.back(), r, {last});
  }
  return true;
}

// The strips of the area between two chains running left to right (as AreaChains splits a
// polygon) over [from, to], left to right: both chains are straight across each, which is cut
// at their corners and where they cross. strip(x0, x1, top0, top1, bottom0, bottom1) gets the
// chain above across the strip first. The cursors keep each chain's piece from call to call
// while x only grows.
template <typename Strip>
void AreaStrips(const std::vector<Point>& upper, const std::vector<Point>& lower,
                std::size_t& upperAt, std::size_t& lowerAt, double from, double to,
                const Strip& strip) {
  const auto seek = [](const std::vector<Point>& pts, std::size_t& at, double x) {
    while (at + 2 < pts.size() && pts[at + 1].x <= x) ++at;
  };
  const auto yAt = [](const std::vector<Point>& pts, std::size_t at, double x) {
    const Point& a = pts[at];
    const Point& b = pts[at + 1];
    if (!(b.x > a.x)) return b.y;
    return a.y + (x - a.x) * ((b.y - a.y) / (b.x - a.x));
  };
  const auto emit = [&](double x0, double x1, double a0, double a1, double b0, double b1) {
    if (a0 + a1 <= b0 + b1) {
      strip(x0, x1, a0, a1, b0, b1);
    } else {
      strip(x0, x1, b0, b1, a0, a1);
    }
  };
  // Each step ends at a corner of a chain or at `to`, so there are no more steps than corners.
  for (double x0 = from; x0 < to;) {
    seek(upper, upperAt, x0), seek(lower, lowerAt, x0);
    const double x1 = std::min({to, upper[upperAt + 1].x, lower[lowerAt + 1].x});
    if (!(x1 > x0)) break;
    const double a0 = yAt(upper, upperAt, x0), b0 = yAt(lower, lowerAt, x0);
    const double a1 = yAt(upper, upperAt, x1), b1 = yAt(lower, lowerAt, x1);
    const double d0 = a0 - b0, d1 = a1 - b1;
    // Straight lines cross at most once: the two halves are taken as they are, never tested
    // again (rounding at the crossing could find another a hair further on, and so on).
    const double xm =
        (d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0) ? x0 + (x1 - x0) * (d0 / (d0 - d1)) : x0;
    if (xm > x0 && xm < x1) {
      const double u = (xm - x0) / (x1 - x0);
      const double am = a0 + (a1 - a0) * u, bm = b0 + (b1 - b0) * u;
      emit(x0, xm, a0, am, b0, bm);
      emit(xm, x1, am, a1, bm, b1);
    } else {
      emit(x0, x1, a0, a1, b0, b1);
    }
    x0 = x1;
  }
}

}  // namespace nvg_cairo
