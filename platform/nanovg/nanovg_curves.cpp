// The queue of curves: strokes of polylines whose x never turns back (spectrum curves and their
// glows, history and trace graphs) and the areas under such curves, drawn from their outlines.
//
// A graph of x meets every vertical line in one stretch, so its stroke is bounded by an upper
// and a lower edge: the envelope of its segments' offset edges, joins and caps. Each edge is
// sampled a few times per pixel along x (more where the curve turns sharply), and between
// samples taken as straight; an area under a curve is bounded by its two chains exactly. Within
// each column the area between the two edges is integrated exactly for every pixel: each strip
// between samples adds, for every row, the part of the strip below its lower edge minus the
// part below its upper one, eight strips at a time in vector lanes. The cost follows the pixels
// the outline crosses; rows wholly inside cost a store.
//
// The spectrum draws one curve many times in a row: three glow passes and the line, each pass
// cut by the level or frequency bands of its paint into up to eight scissored draws of the same
// path. Such draws are queued while they follow each other: a shape drawn again is outlined and
// integrated once; a curve stroked at several widths with round joins has its segments' slopes
// and normals and its joins found once, in single precision, and each width only offsets and
// samples them, a vector's lanes of samples at a time; and the queue is drawn tile by tile (a few
// dozen columns at a time), each chunk of a row read once, every queued draw that reaches it folded
// over it in order with exactly the arithmetic of compositing them one by one, and written once. A
// paint may be a colour or a linear ramp along y or x, computed once per row or column. Draws are
// queued on the main thread; a large queue is drawn by a few threads at once, its shapes outlined
// and its tiles drawn each by one of them, while the main thread waits for all to finish.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "platform/nanovg/nanovg_context.h"
#include "platform/nanovg/nanovg_outline.h"
#include "platform/nanovg/nanovg_reach.h"

namespace nvg_cairo {
namespace {

// Columns per tile: the tile's coverage and the target rows under it stay in the cache.
constexpr int kTile = TileColumns::kColumns;
constexpr int kChunk = PixelChunk::kPixels;
static_assert(kTile == 2 * kChunk, "a shape keeps the rows of two chunks per tile");
// Queue limits: the queue is drawn when either is reached.
constexpr std::size_t kMaxDraws = 96;
constexpr std::size_t kMaxShapes = 24;
// Between two samples the outline is taken as straight; where two edges meet at a corner the
// straight line cuts it short by up to h² * (change of slope) / 8 of a pixel, for samples h
// apart. The sampling is chosen per stroke so that this stays below about a tenth of a pixel.
constexpr int kSampleDensities[] = {4, 8, 16};
constexpr double kMaxCornerCut = 0.1;
// Pixels: a join's arc is taken as its chord where it strays from it by no more.
constexpr double kChordBend = 1.0 / 128;
// A strip whose edge rises or falls less than this is taken as level.
constexpr float kLevel = 1e-3f;

typedef float Lanes __attribute__((vector_size(32)));
constexpr int kLanes = 8;

// The steepest change of slope (dy/dx) between neighbouring segments, the sharpest corner the
// outline's edges can make.
double SharpestCorner(const std::vector<Point>& pts) {
  double sharpest = 0, previous = 0;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const double dx = std::fabs(pts[i + 1].x - pts[i].x), dy = pts[i + 1].y - pts[i].y;
    const double slope = dx > 1e-9 ? dy / dx : (dy > 0 ? 1e12 : -1e12);
    if (i > 0) sharpest = std::max(sharpest, std::fabs(slope - previous));
    previous = slope;
  }
  return sharpest;
}

// One end of a join's arc, between the half-planes {q : q . m >= 0} and {q : q . other >= 0}
// (unit vectors): the end of the first's edge that lies in the second.
Point ArcEnd(Point m, Point other) {
  const Point e{-m.y, m.x};
  return e.x * other.x + e.y * other.y >= 0 ? e : Point{m.y, -m.x};
}

// A new draw for the queue, clipped to the scissor and the frame's clip, its paint classified.
bool PrepareDraw(NVGcontext* ctx, const NVGpaint& paint, float alpha, CurveDraw& d) {
  if (!ReadAxisPaint(ctx, paint, alpha, d.paint)) return false;
  const int w = cairo_image_surface_get_width(ctx->target);
  const int h = cairo_image_surface_get_height(ctx->target);
  // Rows are kept in 16 bits (TileColumn).
  if (h > std::numeric_limits<std::int16_t>::max()) return false;
  return PrepareSolidBlend(ctx, 0, 0, w, h, d.paint.inner, d.blend);
}

bool Nothing(const CurveDraw& d) {
  const SolidBlend& b = d.blend;
  if (b.iStart >= b.iEnd || b.jStart >= b.jEnd) return true;
  return d.paint.inner.a <= 0.0f && d.paint.outer.a <= 0.0f;
}

// Makes room in the queue for one more draw and shape, drawing what it holds when full.
void MakeRoom(NVGcontext* ctx) {
  if (ctx->curves.draws.size() >= kMaxDraws || ctx->curves.shapeCount >= kMaxShapes)
    FlushCurves(ctx);
}

// The queued shape for which `same` holds (the same curve drawn again), the latest first; or
// curves.shapeCount.
template <typename Same>
std::size_t FindShape(NVGcontext* ctx, const Same& same) {
  for (std::size_t k = ctx->curves.shapeCount; k-- > 0;) {
    if (same(ctx->curves.shapes[k])) return k;
  }
  return ctx->curves.shapeCount;
}

// The next free shape, to be filled in.
CurveShape& NewShape(NVGcontext* ctx) {
  if (ctx->curves.shapes.size() <= ctx->curves.shapeCount)
    ctx->curves.shapes.resize(ctx->curves.shapeCount + 1);
  return ctx->curves.shapes[ctx->curves.shapeCount++];
}

void AddDraw(NVGcontext* ctx, const CurveDraw& draw, std::size_t shape) {
  // Kept traces are drawn before any curve is queued after them.
  FlushKeptTraces(ctx);
  ctx->curves.draws.push_back(draw);
  ctx->curves.draws.back().shape = static_cast<std::uint32_t>(shape);
}

// --- Building a shape's outline ---

// The columns and rows the shape's draws may change, within the target.
void NeededBy(const NVGcontext* ctx, std::size_t shape, CurveShape& s) {
  s.colLo = s.rowLo = std::numeric_limits<int>::max();
  s.colHi = s.rowHi = std::numeric_limits<int>::min();
  for (const CurveDraw& d : ctx->curves.draws) {
    if (d.shape != shape) continue;
    s.colLo = std::min(s.colLo, d.blend.iStart), s.colHi = std::max(s.colHi, d.blend.iEnd);
    s.rowLo = std::min(s.rowLo, d.blend.jStart), s.rowHi = std::max(s.rowHi, d.blend.jEnd);
  }
}

// A stroke's outline sampled piece by piece as Outline hands the pieces over: straight edges at
// once, arcs kept for after every edge, where they then reach past the edges only near the
// joins and caps they round and elsewhere cost a comparison. Sample k lies at x = base + k / S.
// The outline's x extent and its top and bottom at both ends are found on the way.
class Sampler {
 public:
  Sampler(CurveShape& s, std::vector<ColumnPiece>& arcStore)
      : shape(s),
        top(s.top.data()),
        bottom(s.bottom.data()),
        base(s.sampleCol),
        density(s.samples),
        sampleStep(1.0 / s.samples),
        chordNear(1 - kChordBend / s.radius),
        lastSample(static_cast<double>(s.sampleCount - 1)),
        radius2(s.radius * s.radius),
        arcs(arcStore) {
    arcs.clear();
    s.xs = std::numeric_limits<double>::infinity(), s.xe = -s.xs;
  }

  void Edge(Point a, Point b) {
    if (a.x == b.x) return;  // a vertical edge bounds nothing between its ends
    if (a.x > b.x) std::swap(a, b);
    Scatter<true, true>(a, b, (b.y - a.y) / (b.x - a.x));
  }

  // A segment's edge on the upper side bounds the outline from above only, the other from below
  // only: the other bound there comes from the segment's other edge, its neighbours or its
  // join or cap.
  void Sides(Point a0, Point a1, Point b0, Point b1) {
    if (a0.y > b0.y) std::swap(a0, b0), std::swap(a1, b1);
    if (a0.x == a1.x) return;  // upright: both edges bound nothing between their ends
    // The two edges are parallel: one slope serves both.
    const double slope = (a1.y - a0.y) / (a1.x - a0.x);
    if (a0.x > a1.x) std::swap(a0, a1), std::swap(b0, b1);
    Scatter<true, false>(a0, a1, slope);
    Scatter<false, true>(b0, b1, slope);
  }

  void Arc(Point c, double r, std::initializer_list<Point> cuts) {
    if (cuts.size() == 2) {
      // A join's arc, between the ends of its cuts' half-planes that lie in the other's.
      const Point m1 = cuts.begin()[0], m2 = cuts.begin()[1];
      const Point e1 = ArcEnd(m1, m2), e2 = ArcEnd(m2, m1);
      // Turning so little that the arc strays from its chord, r (1 - cos(turn / 2)), by no more
      // than kChordBend: the chord.
      const double near = r == shape.radius ? chordNear : 1 - kChordBend / r;
      if (near > 0 && 0.5 * (1 + e1.x * e2.x + e1.y * e2.y) >= near * near) {
        Edge({c.x + e1.x * r, c.y + e1.y * r}, {c.x + e2.x * r, c.y + e2.y * r});
        return;
      }
      // Wholly above or below its centre unless a segment beside it stands upright: its top
      // (or bottom) at every x of its range is then on it, without its cuts. (Its line number,
      // which the samples need not know, says which.)
      if ((e1.y < 0 && e2.y < 0) || (e1.y > 0 && e2.y > 0)) {
        ColumnPiece p;
        p.arc = true;
        p.x0 = c.x, p.y0 = c.y;
        p.cut[0] = m1, p.cut[1] = m2, p.cuts = 2;
        p.minX = c.x + std::min(e1.x, e2.x) * r, p.maxX = c.x + std::max(e1.x, e2.x) * r;
        p.line = e1.y < 0 ? kUpper : kLower;
        if (MayReach(p.minX, p.maxX)) ReachArc(p);
        arcs.push_back(p);
        return;
      }
    }
    ColumnPiece p;
    if (!ArcPiece(c, r, cuts, p)) return;
    p.line = kAnySide;
    ReachArc(p);
    arcs.push_back(p);
  }

  // A piece reaching x with its top and bottom there: the outline's ends so far.
  void Reach(double x, double lo, double hi) {
    if (x < shape.xs - kSame) {
      shape.xs = x, shape.startTop = static_cast<float>(lo),
      shape.startBottom = static_cast<float>(hi);
    } else if (x <= shape.xs + kSame) {
      shape.startTop = std::min(shape.startTop, static_cast<float>(lo));
      shape.startBottom = std::max(shape.startBottom, static_cast<float>(hi));
    }
    if (x > shape.xe + kSame) {
      shape.xe = x, shape.endTop = static_cast<float>(lo), shape.endBottom = static_cast<float>(hi);
    } else if (x >= shape.xe - kSame) {
      shape.endTop = std::min(shape.endTop, static_cast<float>(lo));
      shape.endBottom = std::max(shape.endBottom, static_cast<float>(hi));
    }
  }

  // Whether a piece over [minX, maxX] may hold the outline's ends.
  bool MayReach(double minX, double maxX) const {
    return minX <= shape.xs + kSame || maxX >= shape.xe - kSame;
  }

  // Samples the arcs kept.
  void Finish() {
    for (const ColumnPiece& p : arcs) {
      std::size_t from, to;
      if (!Samples(p.minX, p.maxX, from, to)) continue;
      for (std::size_t k = from; k <= to; ++k) {
        const double dx = base + Real(k) * sampleStep - p.x0, h2 = radius2 - dx * dx;
        if (!(h2 >= 0)) continue;
        // Whether the arc's top or bottom at x reaches past the outline so far.
        const double up = p.y0 - top[k], down = bottom[k] - p.y0;
        const bool higher = p.line != kLower && (up < 0 || h2 > up * up);
        const bool lower = p.line != kUpper && (down < 0 || h2 > down * down);
        if (!higher && !lower) continue;
        const double h = std::sqrt(h2);
        const bool anySide = p.line == kAnySide;
        if (higher && (!anySide || OnCutSide(p, dx, -h))) top[k] = static_cast<float>(p.y0 - h);
        if (lower && (!anySide || OnCutSide(p, dx, h))) bottom[k] = static_cast<float>(p.y0 + h);
      }
    }
  }

 private:
  static constexpr std::uint32_t kAnySide = 0, kUpper = 1, kLower = 2;
  static constexpr double kSame = 1e-9;

  // A sample's index as a number (a signed conversion, which the machine does in one step).
  static double Real(std::size_t k) { return static_cast<double>(static_cast<std::int64_t>(k)); }

  // The arc's top and bottom at both ends of its x range, where it may be the outline's end.
  void ReachArc(const ColumnPiece& p) {
    for (const double x : {p.minX, p.maxX}) {
      const double dx = x - p.x0, h = std::sqrt(std::max(0.0, radius2 - dx * dx));
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (const double y : {-h, h}) {
        if (Within(p, dx, y)) lo = std::min(lo, p.y0 + y), hi = std::max(hi, p.y0 + y);
      }
      if (lo <= hi) Reach(x, lo, hi);
    }
  }

  // The straight edge from a to b (a.x < b.x) of the given slope into the outline's top, its
  // bottom, or both.
  template <bool Top, bool Bottom>
  void Scatter(Point a, Point b, double slope) {
    if (MayReach(a.x, b.x)) {
      Reach(a.x, a.y, a.y);
      Reach(b.x, b.y, b.y);
    }
    std::size_t from, to;
    if (!Samples(a.x, b.x, from, to)) return;
    // A step per sample; the clamp keeps rounding within the edge's ends.
    const auto lo = static_cast<float>(std::min(a.y, b.y));
    const auto hi = static_cast<float>(std::max(a.y, b.y));
    const auto step = static_cast<float>(slope * sampleStep);
    const auto y0 = static_cast<float>(a.y + (base + Real(from) * sampleStep - a.x) * slope);
    const auto n = static_cast<int>(to - from);
    for (int i = 0; i <= n; ++i) {
      const std::size_t k = from + static_cast<std::size_t>(i);
      const float y = std::clamp(y0 + step * static_cast<float>(i), lo, hi);
      if (Top) top[k] = std::min(top[k], y);
      if (Bottom) bottom[k] = std::max(bottom[k], y);
    }
  }

  // The samples within [minX, maxX], [from, to]; false when none. (Rounded by hand: a library
  // call each would cost more than the samples of most pieces.)
  bool Samples(double minX, double maxX, std::size_t& from, std::size_t& to) const {
    const double k0 = std::max(0.0, (minX - base) * density);
    const double k1 = std::min(lastSample, (maxX - base) * density);
    if (!(k0 <= k1)) return false;
    from = static_cast<std::size_t>(static_cast<std::int64_t>(k0));
    to = static_cast<std::size_t>(static_cast<std::int64_t>(k1));
    if (Real(from) < k0) ++from;
    return from <= to;
  }
  // On the arc's side of its cuts, allowing for rounding at its ends.
  static bool Within(const ColumnPiece& p, double dx, double dy) {
    for (int k = 0; k < p.cuts; ++k) {
      if (dx * p.cut[k].x + dy * p.cut[k].y < -1e-9 * (std::fabs(dx) + std::fabs(dy) + 1))
        return false;
    }
    return true;
  }
  CurveShape& shape;
  float* top;
  float* bottom;
  double base;
  int density;
  // 1 / density, exact: the densities are powers of two.
  double sampleStep;
  // The chord test's bound for arcs of the stroke's radius.
  double chordNear;
  double lastSample, radius2;
  std::vector<ColumnPiece>& arcs;
};

// --- Strokes with round joins, from their curve's frame ---

// The frame of a curve with round joins and round or flat caps whose x never falls; false for
// any other, which Outline samples piece by piece.
bool BuildFrame(const std::vector<Point>& pts, int join, int cap, CurveFrame& f) {
  const std::size_t n = pts.size();
  if (join != NVG_ROUND || (cap != NVG_ROUND && cap != NVG_BUTT) || n < 2) return false;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (pts[i + 1].x < pts[i].x) return false;
  }
  f.originX = std::floor(pts.front().x);
  f.x.resize(n), f.y.resize(n), f.segments.resize(n - 1), f.joins.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    f.x[i] = static_cast<float>(pts[i].x - f.originX), f.y[i] = static_cast<float>(pts[i].y);
  }
  Point before{};
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
    const double l = OutlineLength(dx, dy);
    const Point u{dx / l, dy / l};
    // x never falls, so the normal towards smaller y is (uy, -ux).
    f.segments[i] = {dx > 0 ? static_cast<float>(dy / dx) : 0.0f, static_cast<float>(u.y),
                     static_cast<float>(-u.x), static_cast<float>(l), dx == 0};
    CurveFrame::Join& j = f.joins[i];
    j = {};
    if (i > 0) {
      const double cross = before.x * u.y - before.y * u.x, dot = before.x * u.x + before.y * u.y;
      j.sine = static_cast<float>(std::fabs(cross));
      j.straightBack = std::fabs(cross) <= 1e-9 && dot < 0;
      if (std::fabs(cross) > 1e-9 || dot < 0) {
        // The arc outside both segments' rectangles, between the ends of the two half-planes
        // {q : q . before >= 0} and {q : q . -u >= 0} that lie in the other's.
        const Point m1 = before, m2{-u.x, -u.y};
        const Point e1 = ArcEnd(m1, m2), e2 = ArcEnd(m2, m1);
        j.e1x = static_cast<float>(e1.x), j.e1y = static_cast<float>(e1.y);
        j.e2x = static_cast<float>(e2.x), j.e2y = static_cast<float>(e2.y);
        j.halfCos2 = static_cast<float>(0.5 * (1 + e1.x * e2.x + e1.y * e2.y));
        j.kind = e1.y < 0 && e2.y < 0 ? 1 : e1.y > 0 && e2.y > 0 ? 2 : 3;
      }
    }
    before = u;
  }
  f.joins[n - 1] = {};
  return true;
}

// The outline's samples of one stroke of a framed curve: sample k at x = k * step from the
// shape's first column, [0, last]; the arrays have room for a vector's lanes past the last.
struct FrameSamples {
  float* top;
  float* bottom;
  float S, step, last;
};

// The samples within [x0, x1], [from, to]; false when none.
[[gnu::always_inline]] inline bool SampleRange(const FrameSamples& fs, float x0, float x1,
                                               int& from, int& to) {
  const float k0 = std::max(0.0f, x0 * fs.S), k1 = std::min(fs.last, x1 * fs.S);
  if (!(k0 <= k1)) return false;
  from = static_cast<int>(k0), to = static_cast<int>(k1);
  if (static_cast<float>(from) < k0) ++from;
  return from <= to;
}

// The straight edge from (ax, ay) to (bx, by) (ax <= bx, of the given slope) into the top, the
// bottom or both, a vector's lanes of samples at a time; the clamp keeps rounding within its
// ends.
template <bool Top, bool Bottom>
[[gnu::always_inline]] inline void ScatterLanes(const FrameSamples& fs, float ax, float ay,
                                                float bx, float by, float slope) {
  int from, to;
  if (!SampleRange(fs, ax, bx, from, to)) return;
  const Lanes zero = {}, iota = {0, 1, 2, 3, 4, 5, 6, 7};
  const Lanes lo = zero + std::min(ay, by), hi = zero + std::max(ay, by);
  const Lanes count = zero + static_cast<float>(to - from);
  const float y0 = ay + (static_cast<float>(from) * fs.step - ax) * slope, dy = slope * fs.step;
  for (int k = from; k <= to; k += kLanes) {
    const Lanes i = iota + static_cast<float>(k - from);
    Lanes y = y0 + dy * i;
    y = y < lo ? lo : y;
    y = y > hi ? hi : y;
    const auto keep = i <= count;
    if (Top) {
      Lanes t;
      std::memcpy(&t, fs.top + k, sizeof t);
      t = keep && y < t ? y : t;
      std::memcpy(fs.top + k, &t, sizeof t);
    }
    if (Bottom) {
      Lanes b;
      std::memcpy(&b, fs.bottom + k, sizeof b);
      b = keep && y > b ? y : b;
      std::memcpy(fs.bottom + k, &b, sizeof b);
    }
  }
}

// The arc of radius r around (cx, cy) over [x0, x1], wholly above its centre (Top) or wholly
// below, into the samples.
template <bool Top>
[[gnu::always_inline]] inline void ArcLanes(const FrameSamples& fs, float cx, float cy, float r,
                                            float x0, float x1) {
  int from, to;
  if (!SampleRange(fs, x0, x1, from, to)) return;
  const Lanes zero = {}, iota = {0, 1, 2, 3, 4, 5, 6, 7};
  const Lanes count = zero + static_cast<float>(to - from), r2 = zero + r * r;
  const float start = static_cast<float>(from) * fs.step - cx;
  float* edge = Top ? fs.top : fs.bottom;
  for (int k = from; k <= to; k += kLanes) {
    const Lanes i = iota + static_cast<float>(k - from);
    const Lanes dx = start + i * fs.step, h2 = r2 - dx * dx;
    Lanes h = h2 > zero ? h2 : zero;
    for (int l = 0; l < kLanes; ++l) h[l] = std::sqrt(h[l]);
    const auto keep = i <= count && h2 >= zero;
    Lanes e;
    std::memcpy(&e, edge + k, sizeof e);
    if (Top) {
      const Lanes y = cy - h;
      e = keep && y < e ? y : e;
    } else {
      const Lanes y = cy + h;
      e = keep && y > e ? y : e;
    }
    std::memcpy(edge + k, &e, sizeof e);
  }
}

// The outline of one stroke of a framed curve into the shape's samples: segments' sides, their
// ends where a short neighbour leaves them bare, and joins a vector's lanes of samples at a
// time; caps, flat ends and joins beside an upright segment through the sampler, which also
// finds the outline's extent. Everything here is inlined into each of SampleFrame's clones for
// the machine.
class FrameStroke {
 public:
  FrameStroke(const CurveFrame& f, const std::vector<Point>& pts, CurveShape& s, Sampler& out)
      : frame(f),
        points(pts),
        shape(s),
        sampler(out),
        radius(static_cast<float>(s.radius)),
        base(s.sampleCol),
        shift(static_cast<float>(f.originX - base)),
        chordNear(1.0f - static_cast<float>(kChordBend) / radius),
        samples{s.top.data(), s.bottom.data(), static_cast<float>(s.samples),
                1.0f / static_cast<float>(s.samples), static_cast<float>(s.sampleCount - 1)} {}

  // The ends first: they are the outline's extent, which later pieces then seldom reach. The
  // extent only grows, so pieces away from its ends as found now never reach them; those near
  // are tested exactly.
  [[gnu::always_inline]] void Ends() {
    const std::size_t n = points.size();
    const Point first = Direction(0), last = Direction(n - 2);
    if (shape.cap == NVG_ROUND) {
      sampler.Arc(points.front(), shape.radius, {{-first.x, -first.y}});
      sampler.Arc(points.back(), shape.radius, {last});
    } else {
      const auto flatEnd = [&](Point p, Point u) {
        const double nx = -u.y * shape.radius, ny = u.x * shape.radius;
        sampler.Edge({p.x - nx, p.y - ny}, {p.x + nx, p.y + ny});
      };
      flatEnd(points.front(), first);
      flatEnd(points.back(), last);
    }
    nearStart = static_cast<float>(shape.xs - base) + 1e-3f;
    nearEnd = static_cast<float>(shape.xe - base) - 1e-3f;
  }

  // Segment i's sides, its ends where they are bare, and the join after it.
  [[gnu::always_inline]] void Segment(std::size_t i) {
    const std::size_t n = points.size();
    const CurveFrame::Segment& g = frame.segments[i];
    const float x0 = frame.x[i] + shift, x1 = frame.x[i + 1] + shift, y0 = frame.y[i],
                y1 = frame.y[i + 1];
    const float ox = radius * g.nx, oy = radius * g.ny;
    if (!g.upright) {
      if (MayReach(x0 - std::fabs(ox), x1 + std::fabs(ox))) {
        Reach(x0 + ox, y0 + oy), Reach(x1 + ox, y1 + oy);
        Reach(x0 - ox, y0 - oy), Reach(x1 - ox, y1 - oy);
      }
      ScatterLanes<true, false>(samples, x0 + ox, y0 + oy, x1 + ox, y1 + oy, g.slope);
      ScatterLanes<false, true>(samples, x0 - ox, y0 - oy, x1 - ox, y1 - oy, g.slope);
    }
    // A segment's end lies inside the join and the next rectangle where that is long enough,
    // and inside a round cap.
    const bool final = i + 2 == n;
    const bool startBare = i > 0 && (frame.joins[i].straightBack ||
                                     frame.segments[i - 1].length < radius * frame.joins[i].sine);
    const bool endBare =
        !final && (frame.joins[i + 1].straightBack ||
                   frame.segments[i + 1].length < radius * frame.joins[i + 1].sine);
    // Falling to the right (the normal towards smaller y points right), a rectangle's start is on
    // its upper side and its end on its lower side; rising, the other way round.
    if (startBare) Edge(x0 - ox, y0 - oy, x0 + ox, y0 + oy, ox > 0 ? 1 : 2);
    if (endBare) Edge(x1 - ox, y1 - oy, x1 + ox, y1 + oy, ox > 0 ? 2 : 1);
    if (!final) Join(i + 1, x1, y1);
  }

 private:
  [[gnu::always_inline]] Point Direction(std::size_t i) const {
    const double dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
    const double l = OutlineLength(dx, dy);
    return Point{dx / l, dy / l};
  }
  [[gnu::always_inline]] bool MayReach(float x0, float x1) const {
    return (x0 <= nearStart || x1 >= nearEnd) &&
           sampler.MayReach(static_cast<double>(x0) + base, static_cast<double>(x1) + base);
  }
  [[gnu::always_inline]] void Reach(float x, float y) {
    sampler.Reach(static_cast<double>(x) + base, y, y);
  }

  // A straight edge (a segment's end, a join's chord) bounding the outline from above (side 1),
  // below (2) or both (3): a piece on the upper side of its rectangle or pie, whose lower side at
  // the same x lies lower, bounds it from above only.
  [[gnu::always_inline]] void Edge(float ax, float ay, float bx, float by, int side) {
    if (ax == bx) return;
    if (ax > bx) std::swap(ax, bx), std::swap(ay, by);
    if (MayReach(ax, bx)) Reach(ax, ay), Reach(bx, by);
    const float slope = (by - ay) / (bx - ax);
    if (side == 1) {
      ScatterLanes<true, false>(samples, ax, ay, bx, by, slope);
    } else if (side == 2) {
      ScatterLanes<false, true>(samples, ax, ay, bx, by, slope);
    } else {
      ScatterLanes<true, true>(samples, ax, ay, bx, by, slope);
    }
  }

  // The join at point i, at (x1, y1) from the samples' origin.
  [[gnu::always_inline]] void Join(std::size_t i, float x1, float y1) {
    const CurveFrame::Join& j = frame.joins[i];
    if (j.kind == 0) return;
    if (chordNear > 0 && j.halfCos2 >= chordNear * chordNear) {
      // Turning so little that the arc strays from its chord by no more than kChordBend.
      Edge(x1 + j.e1x * radius, y1 + j.e1y * radius, x1 + j.e2x * radius, y1 + j.e2y * radius,
           j.kind);
      return;
    }
    const float a0 = x1 + std::min(j.e1x, j.e2x) * radius,
                a1 = x1 + std::max(j.e1x, j.e2x) * radius;
    if (j.kind == 3 || MayReach(a0, a1)) {
      const Point u = Direction(i - 1), v = Direction(i);
      sampler.Arc(points[i], shape.radius, {u, {-v.x, -v.y}});
    } else if (j.kind == 1) {
      ArcLanes<true>(samples, x1, y1, radius, a0, a1);
    } else {
      ArcLanes<false>(samples, x1, y1, radius, a0, a1);
    }
  }

  const CurveFrame& frame;
  const std::vector<Point>& points;
  CurveShape& shape;
  Sampler& sampler;
  float radius;
  double base;
  float shift;
  float chordNear;
  FrameSamples samples;
  float nearStart = 0, nearEnd = 0;
};

NVG_WIDE_VECTORS void SampleFrame(const CurveFrame& f, const std::vector<Point>& pts, CurveShape& s,
                                  Sampler& sampler) {
  FrameStroke stroke(f, pts, s, sampler);
  stroke.Ends();
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) stroke.Segment(i);
}

// A stroke's outline sampled across its needed columns; false when it reaches none of them.
// With the curve's frame where it has one (round joins, x never falling), or null.
bool BuildStroke(CurveShape& s, const CurveFrame* frame, std::vector<ColumnPiece>& pieces) {
  const std::vector<Point>& pts = s.points;
  double minX = pts.front().x, maxX = minX;
  for (const Point& p : pts) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
  // Sampled as far as a square cap's corner would reach, whatever the cap: the first column
  // is the samples' origin, from which their positions are taken in floats.
  const double reach = StrokeReach(s.radius, s.join, NVG_SQUARE, s.miterLimit) + 1.0;
  const int c0 = std::max(s.colLo, static_cast<int>(std::floor(minX - reach)));
  const int c1 = std::min(s.colHi, static_cast<int>(std::ceil(maxX + reach)));
  if (c0 >= c1) return false;
  s.sampleCol = c0;
  s.sampleCount = static_cast<std::size_t>(c1 - c0) * s.samples + 1;
  s.top.assign(s.sampleCount + kLanes, std::numeric_limits<float>::infinity());
  s.bottom.assign(s.sampleCount + kLanes, -std::numeric_limits<float>::infinity());
  Sampler sampler(s, pieces);
  if (frame != nullptr) {
    SampleFrame(*frame, pts, s, sampler);
  } else if (!Outline(pts, s.radius, s.join, s.cap, s.miterLimit, sampler)) {
    return false;
  }
  sampler.Finish();
  if (!(s.xs < s.xe)) return false;
  s.colLo = std::max(c0, static_cast<int>(std::floor(s.xs)));
  s.colHi = std::min(c1, static_cast<int>(std::ceil(s.xe)));
  return s.colLo < s.colHi;
}

bool BuildFill(CurveShape& s) {
  s.xs = s.points.front().x, s.xe = s.points.back().x;
  s.colLo = std::max(s.colLo, static_cast<int>(std::floor(s.xs)));
  s.colHi = std::min(s.colHi, static_cast<int>(std::ceil(s.xe)));
  return s.colLo < s.colHi;
}

// The frame of shape k's curve, built by the first shape of the queue stroking the same points
// with round joins; null where the curve has none.
const CurveFrame* FrameOf(NVGcontext* ctx, std::size_t k) {
  CurveShape& s = ctx->curves.shapes[k];
  s.frameShape = ctx->curves.shapeCount;
  if (s.join != NVG_ROUND) return nullptr;
  for (std::size_t j = 0; j < k; ++j) {
    const CurveShape& o = ctx->curves.shapes[j];
    if (o.fill || o.frameShape != j || o.cap != s.cap) continue;
    if (o.serial == s.serial ||
        (o.points.size() == s.points.size() &&
         std::memcmp(o.points.data(), s.points.data(), s.points.size() * sizeof(Point)) == 0)) {
      s.frameShape = j;
      return &o.frame;
    }
  }
  if (!BuildFrame(s.points, s.join, s.cap, s.frame)) return nullptr;
  s.frameShape = k;
  return &s.frame;
}

// --- One column's lines ---

// The lines across the strips of one column: lane l runs from t0 to t1 across a strip as wide
// as |w|, w negative for an upper edge. Lanes come in groups of kLanes, unused ones zero. The
// extents of the upper and the lower lines, and the width the lower ones span, come with them.
struct ColumnLines {
  std::vector<float>& store;
  int lanes = 0;
  float upLo = 0, upHi = 0, downLo = 0, downHi = 0, inside = 0;
  explicit ColumnLines(std::vector<float>& s) : store(s) {}
  void Clear() {
    lanes = 0;
    upLo = downLo = std::numeric_limits<float>::infinity();
    upHi = downHi = -upLo;
    inside = 0;
  }
  float* Reserve(int groups) {
    const auto need = static_cast<std::size_t>(groups) * 3 * kLanes;
    if (store.size() < need) store.resize(need);
    return store.data();
  }
  void Add(float t0, float t1, float w) {
    if (lanes % kLanes == 0) {
      float* group = Reserve(lanes / kLanes + 1) + static_cast<std::size_t>(lanes) * 3;
      std::fill(group, group + 3 * kLanes, 0.0f);
    }
    float* group = store.data() + static_cast<std::size_t>(lanes / kLanes) * 3 * kLanes;
    const int l = lanes % kLanes;
    group[l] = t0, group[kLanes + l] = t1, group[2 * kLanes + l] = w;
    ++lanes;
    const float lo = std::min(t0, t1), hi = std::max(t0, t1);
    if (w < 0) {
      upLo = std::min(upLo, lo), upHi = std::max(upHi, hi);
    } else {
      downLo = std::min(downLo, lo), downHi = std::max(downHi, hi);
      inside += w;
    }
  }
  // A whole column between samples k and k + S of a stroke's outline (S a multiple of 4): its
  // upper edges in the first S lanes, its lower ones in the next S. False, with nothing added,
  // where a sample holds no outline.
  bool Samples(const float* top, const float* bottom, int S) {
    float tLo = top[0], tHi = top[0], bLo = bottom[0], bHi = bottom[0];
    bool valid = top[0] <= bottom[0];
    for (int k = 1; k <= S; ++k) {
      tLo = std::min(tLo, top[k]), tHi = std::max(tHi, top[k]);
      bLo = std::min(bLo, bottom[k]), bHi = std::max(bHi, bottom[k]);
      valid = valid && top[k] <= bottom[k];
    }
    if (!valid) return false;
    float* out = Reserve(2 * S / kLanes);
    const float w = 1.0f / static_cast<float>(S);
    // Lanes [from, from + n) of group `out` from the edge's samples.
    const auto put = [](float* group, int from, const float* edge, int n, float weight) {
      std::memcpy(group + from, edge, n * sizeof(float));
      std::memcpy(group + kLanes + from, edge + 1, n * sizeof(float));
      std::fill(group + 2 * kLanes + from, group + 2 * kLanes + from + n, weight);
    };
    if (S == kLanes / 2) {
      // The commonest density as fixed-size copies, which the compiler inlines.
      constexpr int kHalf = kLanes / 2;
      std::memcpy(out, top, kHalf * sizeof(float));
      std::memcpy(out + kHalf, bottom, kHalf * sizeof(float));
      std::memcpy(out + kLanes, top + 1, kHalf * sizeof(float));
      std::memcpy(out + kLanes + kHalf, bottom + 1, kHalf * sizeof(float));
      for (int l = 0; l < kHalf; ++l) out[2 * kLanes + l] = -w, out[2 * kLanes + kHalf + l] = w;
    } else if (S < kLanes) {
      put(out, 0, top, S, -w);
      put(out, S, bottom, S, w);
    } else {
      const int groups = S / kLanes;
      for (int g = 0; g < groups; ++g) {
        put(out + static_cast<std::size_t>(g) * 3 * kLanes, 0, top + g * kLanes, kLanes, -w);
        put(out + static_cast<std::size_t>(groups + g) * 3 * kLanes, 0, bottom + g * kLanes, kLanes,
            w);
      }
    }
    lanes = 2 * S;
    upLo = tLo, upHi = tHi, downLo = bLo, downHi = bHi, inside = 1;
    return true;
  }
  int Groups() const { return (lanes + kLanes - 1) / kLanes; }
  const float* Group(int g) const {
    return store.data() + static_cast<std::size_t>(g) * 3 * kLanes;
  }
};

// The strips of column c of a stroke: between its samples, and from the outline's ends where
// they fall inside the column.
void StrokeColumn(const CurveShape& s, int c, ColumnLines& lines) {
  const int S = s.samples;
  const float* top = s.top.data();
  const float* bottom = s.bottom.data();
  const std::size_t k0 = static_cast<std::size_t>(c - s.sampleCol) * S;
  if (c >= s.xs && c + 1 <= s.xe && lines.Samples(top + k0, bottom + k0, S)) return;
  for (int l = 0; l < S; ++l) {
    const double xl = c + static_cast<double>(l) / S, xr = c + static_cast<double>(l + 1) / S;
    const double from = std::max(xl, s.xs), to = std::min(xr, s.xe);
    if (!(from < to)) continue;
    const std::size_t kl = k0 + l, kr = kl + 1;
    float tl, bl, tr, br;
    if (xl >= s.xs) {
      tl = top[kl], bl = bottom[kl];
    } else {
      tl = s.startTop, bl = s.startBottom;
    }
    if (xr <= s.xe) {
      tr = top[kr], br = bottom[kr];
    } else {
      tr = s.endTop, br = s.endBottom;
    }
    // A sample no piece reached (none should within the extent) draws nothing there.
    if (!(tl <= bl) || !(tr <= br)) continue;
    const auto w = static_cast<float>(to - from);
    lines.Add(tl, tr, -w);
    lines.Add(bl, br, w);
  }
}

// The strips of column c of a fill, its chains read on from where `at` says.
void FillColumn(const CurveShape& s, ShapeTile& at, int c, ColumnLines& lines) {
  const double from = std::max(static_cast<double>(c), s.xs);
  const double to = std::min(static_cast<double>(c + 1), s.xe);
  AreaStrips(s.points, s.lower, at.upperAt, at.lowerAt, from, to,
             [&](double x0, double x1, double t0, double t1, double b0, double b1) {
               const auto w = static_cast<float>(x1 - x0);
               lines.Add(static_cast<float>(t0), static_cast<float>(t1), -w);
               lines.Add(static_cast<float>(b0), static_cast<float>(b1), w);
             });
}

// --- Integration ---

inline unsigned char CoverByte(float cover) {
  return static_cast<unsigned char>(std::clamp(cover, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// At most two ranges of rows of one column, the first from the lowest.
struct RowRanges {
  int from[2], to[2];
  int count = 0;
};

// Per group of lines at most: sharper turns crowding one column are summed line by line.
constexpr int kMaxGroups = 16;

// IntegrateRows for G groups of lines (G a count the full columns of the sampling densities
// fill, or the most). Inlined into each of IntegrateRows's clones: vectors are written out with
// their operators and never passed (a vector argument would change the ABI between the
// clones).
template <int G>
[[gnu::always_inline]] inline void SumRows(const ColumnLines& lines, const RowRanges& ranges,
                                           unsigned char* out, int stride) {
  const int groups = G == kMaxGroups ? lines.Groups() : G;
  // Per group: lowest and highest end, the reciprocal of the rise, the middle, the weight and
  // whether level.
  Lanes lo[G], hi[G], inv[G], mid[G], w[G], level[G];
  const Lanes zero = {}, one = zero + 1.0f, half = zero + 0.5f, tiny = zero + kLevel;
  const int first = ranges.from[0];
  for (int g = 0; g < groups; ++g) {
    const float* p = lines.Group(g);
    Lanes t0, t1, wt;
    std::memcpy(&t0, p, sizeof(Lanes));
    std::memcpy(&t1, p + kLanes, sizeof(Lanes));
    std::memcpy(&wt, p + 2 * kLanes, sizeof(Lanes));
    const float j0 = static_cast<float>(first);
    lo[g] = (t0 < t1 ? t0 : t1) - j0;
    hi[g] = (t0 < t1 ? t1 : t0) - j0;
    const Lanes d = hi[g] - lo[g];
    level[g] = d < tiny ? one : zero;
    inv[g] = one / (d > tiny ? d : tiny);
    mid[g] = half * (lo[g] + hi[g]);
    w[g] = wt;
  }
  int at = first;
  for (int r = 0; r < ranges.count; ++r) {
    if (ranges.from[r] > at) {
      // Past the rows between the ranges in one step.
      const Lanes skip = zero + static_cast<float>(ranges.from[r] - at);
      for (int g = 0; g < groups; ++g) lo[g] -= skip, hi[g] -= skip, mid[g] -= skip;
      at = ranges.from[r];
    }
    for (; at < ranges.to[r]; ++at) {
      Lanes acc = zero;
      for (int g = 0; g < groups; ++g) {
        const Lanes a = lo[g], b = hi[g];
        Lanes ca = a > zero ? a : zero, cb = b > zero ? b : zero;
        ca = ca < one ? ca : one, cb = cb < one ? cb : one;
        const Lanes am = a - one, bm = b - one;
        const Lanes ga = half * ca * ca + (am > zero ? am : zero);
        const Lanes gb = half * cb * cb + (bm > zero ? bm : zero);
        const Lanes ramp = (gb - ga) * inv[g];
        Lanes flat = mid[g] > zero ? mid[g] : zero;
        flat = flat < one ? flat : one;
        acc += w[g] * (ramp + level[g] * (flat - ramp));
        lo[g] = am, hi[g] = bm, mid[g] = mid[g] - one;
      }
      // ((0 + 4) + (1 + 5)) + ((2 + 6) + (3 + 7)), by halves swapped in the register.
      const Lanes halves = acc + __builtin_shufflevector(acc, acc, 4, 5, 6, 7, 0, 1, 2, 3);
      const Lanes pairs = halves + __builtin_shufflevector(halves, halves, 1, 0, 3, 2, 5, 4, 7, 6);
      out[static_cast<std::ptrdiff_t>(at - first) * stride] = CoverByte(pairs[0] + pairs[2]);
    }
  }
}

// Writes the coverage of the ranges' rows of one column, row j at out[(j - first) * stride]
// with `first` the first range's first row. For a line from t0
// to t1 across a strip, the part of row j below it is the mean over the strip of
// clamp(y - j, 0, 1): (G(hi - j) - G(lo - j)) / (hi - lo) with G the integral of that clamp,
// or the clamp at the middle where the line is level.
NVG_WIDE_VECTORS void IntegrateRows(const ColumnLines& lines, const RowRanges& ranges,
                                    unsigned char* out, int stride) {
  const int groups = lines.Groups();
  if (groups > kMaxGroups) {
    // Sharp turns crowding one column: sum the groups a row at a time from the lines.
    const int from = ranges.from[0];
    for (int r = 0; r < ranges.count; ++r) {
      for (int j = ranges.from[r]; j < ranges.to[r]; ++j) {
        float cover = 0;
        for (int g = 0; g < groups; ++g) {
          const float* p = lines.Group(g);
          for (int l = 0; l < kLanes; ++l) {
            const float lo = std::min(p[l], p[kLanes + l]) - j;
            const float hi = std::max(p[l], p[kLanes + l]) - j;
            const float d = hi - lo;
            float f;
            if (d < kLevel) {
              f = std::clamp(0.5f * (lo + hi), 0.0f, 1.0f);
            } else {
              const float ca = std::clamp(lo, 0.0f, 1.0f), cb = std::clamp(hi, 0.0f, 1.0f);
              f = (0.5f * cb * cb + std::max(hi - 1, 0.0f) - 0.5f * ca * ca -
                   std::max(lo - 1, 0.0f)) /
                  d;
            }
            cover += p[2 * kLanes + l] * f;
          }
        }
        out[static_cast<std::ptrdiff_t>(j - from) * stride] = CoverByte(cover);
      }
    }
    return;
  }
  switch (groups) {
    case 1:
      return SumRows<1>(lines, ranges, out, stride);
    case 2:
      return SumRows<2>(lines, ranges, out, stride);
    case 4:
      return SumRows<4>(lines, ranges, out, stride);
    default:
      return SumRows<kMaxGroups>(lines, ranges, out, stride);
  }
}

// The coverage of one column into the tile, within rows [rowLo, rowHi): rows the edges cross
// integrated into the tile's bytes; rows between the upper edges and the lower ones (wholly
// inside) only noted as the column's inside, never written.
void WriteColumn(const ColumnLines& lines, int rowLo, int rowHi, unsigned char* tile,
                 TileColumns& columns, int c) {
  if (lines.lanes == 0) return;
  const float upLo = lines.upLo, upHi = lines.upHi, downLo = lines.downLo, downHi = lines.downHi;
  if (!(upLo <= upHi) || !(downLo <= downHi)) return;
  const auto row = [](float y) {
    const float v = std::clamp(y, -1e6f, 1e6f);
    const auto i = static_cast<int>(v);
    return static_cast<float>(i) > v ? i - 1 : i;
  };
  // Rows above the upper edges and below the lower ones are not covered at all.
  const int a0 = row(upLo), a1 = row(upHi) + 1, b0 = row(downLo), b1 = row(downHi) + 1;
  const int first = std::max(a0, rowLo), last = std::min(b1, rowHi);
  if (first >= last) return;
  columns.first[c] = static_cast<std::int16_t>(first);
  columns.last[c] = static_cast<std::int16_t>(last);
  RowRanges ranges;
  const auto add = [&](int j0, int j1) {
    j0 = std::max(j0, first), j1 = std::min(j1, last);
    if (j0 >= j1) return;
    ranges.from[ranges.count] = j0, ranges.to[ranges.count] = j1;
    ++ranges.count;
  };
  if (a1 < b0) {
    add(a0, a1);
    columns.insideLo[c] = static_cast<std::int16_t>(std::max(a1, first));
    columns.insideHi[c] = static_cast<std::int16_t>(std::min(b0, last));
    columns.inside[c] = CoverByte(lines.inside);
    add(b0, b1);
  } else {
    add(a0, b1);
  }
  if (ranges.count > 0)
    IntegrateRows(lines, ranges, tile + static_cast<std::ptrdiff_t>(ranges.from[0]) * kTile, kTile);
}

// --- Blending ---

// Rows [rowFrom, rowTo) of the tile at column tx (tw columns wide): every queued draw folded over
// each chunk of a row its shape's coverage reaches there.
//
// Each draw takes part in the rows where its clip and its shape's coverage in the tile meet: it
// joins and leaves the rows' set of draws at those rows, and a row folds its set in the order
// the draws were given.
struct TileEvent {
  int row;
  std::uint32_t draw;
};
constexpr int kTileChunks = kTile / kChunk;
constexpr int kDrawWords = (kMaxDraws + 63) / 64;

// What blending one tile keeps across its rows: each solid draw's colour as a pixel word, and
// each draw's part of each chunk of the tile as far as it stays the same down the rows (its
// pixels, insides and colours, but a colour per row) with whether the clip's edge columns lie
// among its pixels; the draws taking part in the current row (a bit each).
struct TileBlend {
  // The tables are filled in by FixTileParts, each entry before it is read.
  TileBlend(const NVGcontext* c, const CurveBand& b, int x, int w)
      : ctx(c),
        band(b),
        tx(x),
        tw(w),
        height(static_cast<std::size_t>(cairo_image_surface_get_height(c->target))) {}
  const NVGcontext* ctx;
  const CurveBand& band;
  int tx, tw;
  std::size_t height;
  std::uint32_t solid[kMaxDraws];
  ChunkDraw fixed[kMaxDraws][kTileChunks];
  bool edgeColumns[kMaxDraws][kTileChunks];
  std::uint64_t set[kDrawWords] = {};
};

// The rows where each draw joins and leaves, in order of rows; their number.
[[gnu::always_inline]] inline int TileEvents(const TileBlend& t, int rowFrom, int rowTo,
                                             TileEvent* events) {
  const std::vector<CurveDraw>& draws = t.ctx->curves.draws;
  int count = 0;
  for (std::size_t k = 0; k < draws.size(); ++k) {
    const CurveDraw& d = draws[k];
    const ShapeTile& shape = t.band.shapes[d.shape];
    const int from = std::max({d.blend.jStart, shape.tileLo, rowFrom});
    const int to = std::min({d.blend.jEnd, shape.tileHi + 1, rowTo});
    if (from >= to) continue;
    events[count++] = {from, static_cast<std::uint32_t>(k)};
    events[count++] = {to, static_cast<std::uint32_t>(k)};
  }
  std::sort(events, events + count,
            [](const TileEvent& a, const TileEvent& b) { return a.row < b.row; });
  return count;
}

// Each draw's colour and its parts of the tile's chunks that hold down the rows.
[[gnu::always_inline]] inline void FixTileParts(TileBlend& t) {
  const std::vector<CurveDraw>& draws = t.ctx->curves.draws;
  const std::uint32_t* colours = t.ctx->curves.colours.data();
  for (std::size_t k = 0; k < draws.size(); ++k) {
    const CurveDraw& d = draws[k];
    const SolidBlend& s = d.blend;
    t.solid[k] = s.Word();
    const TileColumns& column = t.band.columns[d.shape];
    for (int q = 0; q < kTileChunks; ++q) {
      const int c0 = q * kChunk;
      ChunkDraw& part = t.fixed[k][q];
      part.from = std::max(s.iStart - t.tx - c0, 0);
      part.to = std::min({s.iEnd - 1 - t.tx - c0, kChunk - 1, t.tw - 1 - c0});
      part.insideLo = column.insideLo + c0;
      part.insideHi = column.insideHi + c0;
      part.inside = column.inside + c0;
      part.cover = nullptr;
      part.perPixel = d.paint.ramp == 2;
      if (d.paint.ramp == 0) {
        part.colours = t.solid + k;
      } else if (d.paint.ramp == 2) {
        part.colours =
            colours + d.colours + static_cast<std::size_t>(t.tx + c0 - s.iStart + kChunk);
      }
      const int edgeL = s.iStart - t.tx - c0, edgeR = s.iEnd - 1 - t.tx - c0;
      t.edgeColumns[k][q] =
          (edgeL >= part.from && edgeL <= part.to) || (edgeR >= part.from && edgeR <= part.to);
    }
  }
}

// The draws in the set, in the order they were given; their number.
[[gnu::always_inline]] inline int ActiveDraws(const TileBlend& t, int* active) {
  int count = 0;
  for (int w = 0; w < kDrawWords; ++w) {
    for (std::uint64_t bits = t.set[w]; bits != 0; bits &= bits - 1)
      active[count++] = w * 64 + std::countr_zero(bits);
  }
  return count;
}

// The parts of chunk q of row j that the active draws' shapes reach, into `parts`, with the
// coverage of those whose clip holds some of the chunk's pixels only in part into `clipped`;
// their number.
[[gnu::always_inline]] inline int ChunkParts(const TileBlend& t, const int* active, int count,
                                             int j, int q, ChunkDraw* parts,
                                             std::uint16_t (*clipped)[kChunk]) {
  const std::vector<CurveDraw>& draws = t.ctx->curves.draws;
  const unsigned char* tiles = t.band.tiles.data();
  const std::uint32_t* colours = t.ctx->curves.colours.data();
  const int c0 = q * kChunk;
  int parted = 0, withClip = 0;
  for (int n = 0; n < count; ++n) {
    const int k = active[n];
    const CurveDraw& d = draws[static_cast<std::size_t>(k)];
    const ShapeTile& shape = t.band.shapes[d.shape];
    if (j < shape.chunkLo[q] || j >= shape.chunkHi[q]) continue;
    const ChunkDraw& same = t.fixed[k][q];
    if (same.from > same.to) continue;
    // The shape's bytes of the row.
    ChunkDraw& part = parts[parted++];
    part = same;
    part.bytes = tiles + (d.shape * t.height + static_cast<std::size_t>(j)) * kTile + c0;
    const SolidBlend& s = d.blend;
    if (d.paint.ramp == 1)
      part.colours = colours + d.colours + static_cast<std::size_t>(j - s.jStart + kChunk);
    // Pixels the clip holds only in part: its edge columns, or all of its edge rows.
    const bool wholeRow = j >= s.clipY0 && j + 1.0 <= s.clipY1;
    if (!wholeRow || t.edgeColumns[k][q]) {
      const double clipPart = Overlap(j, s.clipY0, s.clipY1);
      const int edgeL = s.iStart - t.tx - c0, edgeR = s.iEnd - 1 - t.tx - c0;
      std::uint16_t* cover = clipped[withClip++];
      ChunkCover(part, j, cover);
      for (int i = part.from; i <= part.to; ++i) {
        if (wholeRow && i != edgeL && i != edgeR) continue;
        cover[i] = static_cast<std::uint16_t>(
            ClippedCover(cover[i], clipPart * Overlap(t.tx + c0 + i, s.clipX0, s.clipX1)));
      }
      part.cover = cover;
    }
  }
  return parted;
}

NVG_WIDE_VECTORS void BlendTile(const NVGcontext* ctx, const CurveBand& band, int tx, int tw,
                                int rowFrom, int rowTo, unsigned char* data, int stride) {
  TileBlend t(ctx, band, tx, tw);
  TileEvent events[2 * kMaxDraws];
  const int eventCount = TileEvents(t, rowFrom, rowTo, events);
  FixTileParts(t);
  int active[kMaxDraws];
  PixelChunk chunk;
  ChunkDraw parts[kMaxDraws];
  alignas(64) std::uint16_t clipped[kMaxDraws][kChunk];
  int next = 0;
  for (int j = rowFrom; j < rowTo; ++j) {
    for (; next < eventCount && events[next].row <= j; ++next)
      t.set[events[next].draw / 64] ^= std::uint64_t{1} << (events[next].draw % 64);
    const int count = ActiveDraws(t, active);
    if (count == 0) {
      // Nothing until the next draw joins.
      if (next < eventCount) j = std::max(j, events[next].row - 1);
      continue;
    }
    auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(j) * stride);
    for (int q = 0; q * kChunk < tw; ++q) {
      const int c0 = q * kChunk;
      const int parted = ChunkParts(t, active, count, j, q, parts, clipped);
      if (parted == 0) continue;
      const int pixels = std::min(kChunk, tw - c0);
      if (pixels == kChunk) {
        FoldChunk(dst + tx + c0, parts, parted, j);
      } else {
        chunk.Load(dst + tx + c0, pixels);
        FoldChunk(chunk.px, parts, parted, j);
        chunk.Store(dst + tx + c0, pixels);
      }
    }
  }
}

// The colours of each ramp's rows or columns into the queue's table (as AxisColours lays them
// out).
void RampColours(NVGcontext* ctx) {
  std::vector<std::uint32_t>& table = ctx->curves.colours;
  table.clear();
  std::vector<std::uint32_t>& one = ctx->boxes.colours;
  for (CurveDraw& d : ctx->curves.draws) {
    if (d.paint.ramp == 0) continue;
    const int from = d.paint.ramp == 1 ? d.blend.jStart : d.blend.iStart;
    const int to = d.paint.ramp == 1 ? d.blend.jEnd : d.blend.iEnd;
    AxisColours(d.paint, from, to, one);
    d.colours = table.size();
    table.insert(table.end(), one.begin(), one.end());
  }
}

// --- Drawing the queue ---

// Beside the drawing thread, threads that draw a large queue's shapes and tiles. A queue is
// large enough for them when its shapes need this many columns in all: below it, waking them
// costs about as much as they save.
constexpr int kHelpers = 3;
constexpr int kColumnsForHelpers = 8192;

// The threads to draw a queue of `work` columns with, starting the helpers at the first.
int Threads(NVGcontext* ctx, int work) {
  if (work < kColumnsForHelpers) return 1;
  if (!ctx->curves.workers) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    ctx->curves.workers = std::make_unique<WorkerPool>(std::clamp(cores - 1, 0, kHelpers));
  }
  return ctx->curves.workers->Threads();
}

// Every band of `threads` ready for a queue of the current shapes: coverage for each shape's
// rows of the target, fills read from their starts, no rows blended yet.
void PrepareBands(NVGcontext* ctx, int threads) {
  std::vector<CurveBand>& bands = ctx->curves.bands;
  if (bands.size() < static_cast<std::size_t>(threads)) bands.resize(threads);
  const std::size_t shapes = ctx->curves.shapeCount;
  const std::size_t rows =
      shapes * static_cast<std::size_t>(cairo_image_surface_get_height(ctx->target));
  for (int k = 0; k < threads; ++k) {
    CurveBand& band = bands[static_cast<std::size_t>(k)];
    if (band.tiles.size() < rows * kTile) band.tiles.resize(rows * kTile, 0);
    if (band.columns.size() < shapes) band.columns.resize(shapes);
    if (band.shapes.size() < shapes) band.shapes.resize(shapes);
    for (std::size_t n = 0; n < shapes; ++n) band.shapes[n].upperAt = band.shapes[n].lowerAt = 0;
    band.rowLo = std::numeric_limits<int>::max(), band.rowHi = std::numeric_limits<int>::min();
  }
}

// job(k) for each band k of `threads`, on as many threads.
template <typename Job>
void RunBands(NVGcontext* ctx, int threads, Job&& job) {
  if (threads == 1) {
    job(0);
  } else {
    ctx->curves.workers->Run(job);
  }
}

// Shape k's outline across the columns its draws need, from its curve's frame if it has one;
// where it reaches none, no columns.
void BuildShape(NVGcontext* ctx, std::size_t k, std::vector<ColumnPiece>& pieces) {
  CurveShape& s = ctx->curves.shapes[k];
  const std::size_t owner = s.frameShape;
  const CurveFrame* frame =
      owner < ctx->curves.shapeCount ? &ctx->curves.shapes[owner].frame : nullptr;
  const bool built = s.colLo < s.colHi && (s.fill ? BuildFill(s) : BuildStroke(s, frame, pieces));
  if (!built) s.colLo = s.colHi = 0;
}

// The bytes a tile's columns wrote, back to zero, whole rows of the tile at a time: the rows
// where any column wrote above its inside, and those where any wrote below it. The rest of
// those rows is zero already, and a row is one store where a column's bytes are one each.
void ClearTile(const TileColumns& columns, unsigned char* tile) {
  constexpr int kNone = std::numeric_limits<std::int16_t>::max();
  int aboveLo = kNone, aboveHi = 0, belowLo = kNone, belowHi = 0;
  for (int c = 0; c < kTile; ++c) {
    const int first = columns.first[c], last = columns.last[c];
    if (first >= last) continue;
    const bool hollow = columns.insideLo[c] < columns.insideHi[c];
    const int insideLo = hollow ? columns.insideLo[c] : last;
    const int insideHi = hollow ? columns.insideHi[c] : last;
    if (first < insideLo) aboveLo = std::min(aboveLo, first), aboveHi = std::max(aboveHi, insideLo);
    if (insideHi < last) belowLo = std::min(belowLo, insideHi), belowHi = std::max(belowHi, last);
  }
  const auto clear = [tile](int from, int to) {
    if (from < to)
      std::memset(tile + static_cast<std::ptrdiff_t>(from) * kTile, 0, (to - from) * kTile);
  };
  if (belowLo <= aboveHi) {
    clear(std::min(aboveLo, belowLo), std::max(aboveHi, belowHi));
  } else {
    clear(aboveLo, aboveHi);
    clear(belowLo, belowHi);
  }
}

// Tile tx (tw columns wide) of every shape integrated into the band's coverage, blended into
// the target, and the coverage written back to zero.
void DrawTile(const NVGcontext* ctx, CurveBand& band, int tx, int tw, unsigned char* data,
              int stride) {
  const std::size_t shapes = ctx->curves.shapeCount;
  const std::size_t height = static_cast<std::size_t>(cairo_image_surface_get_height(ctx->target));
  ColumnLines lines(band.lanes);
  int from = std::numeric_limits<int>::max(), to = std::numeric_limits<int>::min();
  for (std::size_t k = 0; k < shapes; ++k) {
    const CurveShape& s = ctx->curves.shapes[k];
    ShapeTile& st = band.shapes[k];
    st.tileLo = std::numeric_limits<int>::max(), st.tileHi = -1;
    for (int q = 0; q < kTile / kChunk; ++q) st.chunkLo[q] = st.chunkHi[q] = 0;
    TileColumns& columns = band.columns[k];
    columns.Clear();
    const int c0 = std::max(tx, s.colLo), c1 = std::min(tx + tw, s.colHi);
    if (c0 >= c1) continue;
    unsigned char* tile = band.tiles.data() + k * height * kTile;
    for (int c = c0; c < c1; ++c) {
      lines.Clear();
      if (s.fill) {
        FillColumn(s, st, c, lines);
      } else {
        StrokeColumn(s, c, lines);
      }
      const int i = c - tx;
      WriteColumn(lines, s.rowLo, s.rowHi, tile + i, columns, i);
      const int first = columns.first[i], last = columns.last[i];
      if (first >= last) continue;
      const int q = i / kChunk;
      if (st.chunkLo[q] >= st.chunkHi[q]) {
        st.chunkLo[q] = first, st.chunkHi[q] = last;
      } else {
        st.chunkLo[q] = std::min(st.chunkLo[q], first);
        st.chunkHi[q] = std::max(st.chunkHi[q], last);
      }
      st.tileLo = std::min(st.tileLo, first);
      st.tileHi = std::max(st.tileHi, last - 1);
    }
    if (st.tileLo <= st.tileHi) from = std::min(from, st.tileLo), to = std::max(to, st.tileHi + 1);
  }
  if (from < to) {
    BlendTile(ctx, band, tx, tw, from, to, data, stride);
    band.rowLo = std::min(band.rowLo, from), band.rowHi = std::max(band.rowHi, to);
  }
  for (std::size_t k = 0; k < shapes; ++k) {
    if (band.shapes[k].tileLo > band.shapes[k].tileHi) continue;
    ClearTile(band.columns[k], band.tiles.data() + k * height * kTile);
  }
}

}  // namespace

bool QueueCurveStroke(NVGcontext* ctx, const std::vector<Point>& pts, std::uint64_t serial,
                      double radius, int join, int cap, double miterLimit, const NVGpaint& paint,
                      float alpha) {
  if (pts.size() < 2 || !(radius > 0)) return false;
  CurveDraw draw;
  if (!PrepareDraw(ctx, paint, alpha, draw)) return false;
  if (Nothing(draw)) return true;
  MakeRoom(ctx);
  std::size_t shape = FindShape(ctx, [&](const CurveShape& s) {
    return !s.fill && s.radius == radius && s.join == join && s.cap == cap &&
           s.miterLimit == miterLimit &&
           (s.serial == serial ||
            (s.points.size() == pts.size() &&
             std::memcmp(s.points.data(), pts.data(), pts.size() * sizeof(Point)) == 0));
  });
  if (shape == ctx->curves.shapeCount) {
    const double corner = SharpestCorner(pts);
    int samples = 0;
    for (const int S : kSampleDensities) {
      if (corner / (8.0 * S * S) <= kMaxCornerCut) {
        samples = S;
        break;
      }
    }
    if (samples == 0) return false;
    CurveShape& s = NewShape(ctx);
    s.fill = false;
    s.points = pts;
    s.serial = serial;
    s.radius = radius, s.join = join, s.cap = cap, s.miterLimit = miterLimit;
    s.samples = samples;
  }
  AddDraw(ctx, draw, shape);
  return true;
}

bool QueueCurveFill(NVGcontext* ctx, const std::vector<Point>& polygon, std::uint64_t serial,
                    const NVGpaint& paint, float alpha) {
  CurveDraw draw;
  if (!PrepareDraw(ctx, paint, alpha, draw)) return false;
  MakeRoom(ctx);
  std::size_t shape =
      FindShape(ctx, [&](const CurveShape& s) { return s.fill && s.serial == serial; });
  if (shape == ctx->curves.shapeCount) {
    std::vector<Point>& upper = ctx->columns.chains[0];
    std::vector<Point>& lower = ctx->columns.chains[1];
    if (!AreaChains(polygon, ctx->columns.line, upper, lower)) return false;
    if (Nothing(draw)) return true;
    CurveShape& s = NewShape(ctx);
    s.fill = true;
    s.points = upper;
    s.lower = lower;
    s.serial = serial;
  } else if (Nothing(draw)) {
    return true;
  }
  AddDraw(ctx, draw, shape);
  return true;
}

void FlushCurves(NVGcontext* ctx) {
  if (ctx->curves.draws.empty()) return;
  const auto done = [ctx] {
    ctx->curves.draws.clear();
    ctx->curves.shapeCount = 0;
  };
  if (ctx->target == nullptr || cairo_surface_status(ctx->target) != CAIRO_STATUS_SUCCESS) {
    done();
    return;
  }
  const std::size_t shapes = ctx->curves.shapeCount;
  int work = 0;
  for (std::size_t k = 0; k < shapes; ++k) {
    CurveShape& s = ctx->curves.shapes[k];
    NeededBy(ctx, k, s);
    // Curves share their frames in order, so frames are found before any shape is outlined.
    s.frameShape = shapes;
    if (s.colLo < s.colHi && !s.fill) FrameOf(ctx, k);
    work += std::max(s.colHi - s.colLo, 0);
  }
  const int threads = Threads(ctx, work);
  PrepareBands(ctx, threads);
  std::atomic<std::size_t> nextShape{0};
  RunBands(ctx, threads, [&](int k) {
    for (std::size_t n; (n = nextShape.fetch_add(1)) < shapes;)
      BuildShape(ctx, n, ctx->curves.bands[static_cast<std::size_t>(k)].pieces);
  });
  int colLo = std::numeric_limits<int>::max(), colHi = std::numeric_limits<int>::min();
  for (std::size_t k = 0; k < shapes; ++k) {
    const CurveShape& s = ctx->curves.shapes[k];
    if (s.colLo < s.colHi) colLo = std::min(colLo, s.colLo), colHi = std::max(colHi, s.colHi);
  }
  if (colLo >= colHi) {
    done();
    return;
  }
  RampColours(ctx);
  cairo_surface_flush(ctx->target);
  unsigned char* data = cairo_image_surface_get_data(ctx->target);
  const int stride = cairo_image_surface_get_stride(ctx->target);
  // Tiles are taken in order by whichever thread is free, so each thread reads a fill's chains
  // onwards only; the tiles' columns are apart, so no pixel is drawn by two threads.
  std::atomic<int> nextTile{0};
  const int tiles = (colHi - colLo + kTile - 1) / kTile;
  RunBands(ctx, threads, [&](int k) {
    CurveBand& band = ctx->curves.bands[static_cast<std::size_t>(k)];
    for (int t; (t = nextTile.fetch_add(1)) < tiles;) {
      const int tx = colLo + t * kTile;
      DrawTile(ctx, band, tx, std::min(kTile, colHi - tx), data, stride);
    }
  });
  int rowLo = std::numeric_limits<int>::max(), rowHi = std::numeric_limits<int>::min();
  for (int k = 0; k < threads; ++k) {
    const CurveBand& band = ctx->curves.bands[static_cast<std::size_t>(k)];
    rowLo = std::min(rowLo, band.rowLo), rowHi = std::max(rowHi, band.rowHi);
  }
  if (rowLo < rowHi)
    cairo_surface_mark_dirty_rectangle(ctx->target, colLo, rowLo, colHi - colLo, rowHi - rowLo);
  done();
}

bool PendingDrawsReach(NVGcontext* ctx, int x0, int y0, int x1, int y1) {
  if (x0 >= x1 || y0 >= y1) return false;
  const auto meets = [&](const SolidBlend& b) {
    return b.iStart < x1 && x0 < b.iEnd && b.jStart < y1 && y0 < b.jEnd;
  };
  for (const CurveDraw& d : ctx->curves.draws) {
    if (meets(d.blend)) return true;
  }
  for (const PendingTrace& t : ctx->traces.pending) {
    if (meets(t.blend)) return true;
  }
  return false;
}

void FlushPendingDraws(NVGcontext* ctx) {
  FlushCurves(ctx);
  FlushKeptTraces(ctx);
}

}  // namespace nvg_cairo
