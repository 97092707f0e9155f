// Strokes and fills of curves that are graphs of x, rasterised column by column. A spectrum
// curve, a scope trace or a history graph runs left to right, so every vertical line meets its
// stroke in one stretch: the stroke of a sub-path whose x never turns back covers, at each x,
// the run from the highest to the lowest point of its outline there. The outline is made of
// straight edges (each segment's rectangle, miter and bevel joins) and arcs (round joins and
// caps); each column lists the few parts that reach into it, and the runs at a handful of
// vertical lines per column, joined by straight lines, give each pixel its covered area. The
// cost grows with the covered area and the parts near each column, whatever the joins. A fill
// whose outline is one such curve closed by another (the area down to a baseline) is one run
// per column, its ends straight between the outline's corners and so exact.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/nanovg/nanovg_context.h"
#include "platform/nanovg/nanovg_outline.h"
#include "platform/nanovg/nanovg_reach.h"

namespace nvg_cairo {
namespace {

// Each column is cut into this many strips, each tested for straightness at its middle: a
// single test across a column can be fooled where the outline bends one way and back.
constexpr int kColumnStrips = 2;
// Strips of a column are halved at most this many times, and taken as straight where their
// middle strays from the straight line by at most kColumnBend (pixels).
constexpr int kColumnDepth = 3;
constexpr double kColumnBend = 1.0 / 8;
// More parts than this over one column: not a graph of x after all (a tangle of sub-paths),
// which the general rasteriser or Cairo draws. The total is bounded too.
constexpr std::size_t kMaxColumnPieces = 512;
constexpr std::size_t kMaxColumnEntries = std::size_t{1} << 24;
// A step back in x this small (pixels) is rounding, as of a vertical step computed in floats,
// and the outline still meets every vertical line in one stretch.
constexpr double kGraphSlack = 1.0 / 1024;

using Run = std::pair<double, double>;

// The outline's pieces as the columns list them.
struct PieceList {
  std::vector<ColumnPiece>& pieces;
  std::uint32_t line;
  void Sides(Point a0, Point a1, Point b0, Point b1) {
    Edge(a0, a1);
    Edge(b0, b1);
  }
  void Edge(Point a, Point b) {
    ColumnPiece p;
    if (EdgePiece(a, b, p)) {
      p.line = line;
      pieces.push_back(p);
    }
  }
  void Arc(Point c, double r, std::initializer_list<Point> cuts) {
    ColumnPiece p;
    if (ArcPiece(c, r, cuts, p)) {
      p.line = line;
      pieces.push_back(p);
    }
  }
};

}  // namespace

namespace {

// The part of row j (as a fraction of the strip's width) that lies below the line from y = t0
// to y = t1 across a strip: the mean over the line of clamp(j + 1 - y, 0, 1).
inline double BelowLine(int j, double t0, double t1) {
  const auto g = [j](double y) {
    const double v = y - j;
    return v <= 0 ? v : v >= 1 ? 0.5 : v - 0.5 * v * v;
  };
  const double dt = t1 - t0;
  if (std::fabs(dt) < 1e-6) return std::clamp(j + 1 - 0.5 * (t0 + t1), 0.0, 1.0);
  return (g(t1) - g(t0)) / dt;
}

// Sums the covered area of each pixel of one column: runs are added strip by strip, then the
// column is written out as coverage bytes.
class ColumnSums {
 public:
  ColumnSums(NVGcontext* ctx, CoverageRows& target)
      : out(target),
        height(target.y1 - target.y0),
        partial(ctx->columnPartial),
        steps(ctx->columnSteps) {
    if (partial.size() < static_cast<std::size_t>(height) + 2) partial.resize(height + 2, 0.0f);
    if (steps.size() < static_cast<std::size_t>(height) + 2) steps.resize(height + 2, 0.0f);
  }
  ColumnSums(const ColumnSums&) = delete;
  ColumnSums& operator=(const ColumnSums&) = delete;

  // The cover below the line from t0 to t1 across a strip `w` wide, with `sign` (+1 for the
  // top of a run, -1 for its bottom): rows the line passes get their part, the rows under it
  // all of w through the running steps. The line may reach past the rows either way.
  void Line(double t0, double t1, double w, float sign) {
    const double lo = std::min(t0, t1), hi = std::max(t0, t1);
    if (!(lo < height)) {  // below every row: what lies above it reaches the last row
      Touch(height - 1, height - 1, sign);
      return;
    }
    if (hi < 0) {  // above every row
      Touch(0, 0, sign);
      steps[0] += sign * static_cast<float>(w);
      return;
    }
    const int j0 = std::max(0, static_cast<int>(std::floor(lo)));
    const int j1 = std::min(height - 1, static_cast<int>(hi));
    Touch(j0, j1, sign);
    partial[j0] += sign * static_cast<float>(w * BelowLine(j0, t0, t1));
    if (j1 > j0) {
      // A row the line crosses from top to bottom has below it the part of the strip where
      // the line is above the row's middle: linear in the row.
      const double k = sign * w / (hi - lo);
      for (int j = j0 + 1; j < j1; ++j) partial[j] += static_cast<float>(k * (j + 0.5 - lo));
      partial[j1] += sign * static_cast<float>(w * BelowLine(j1, t0, t1));
    }
    steps[j1 + 1] += sign * static_cast<float>(w);
  }
  // A run with level ends across a strip `w` wide.
  void Box(double lo, double hi, double w) {
    lo = std::max(lo, 0.0), hi = std::min(hi, static_cast<double>(height));
    if (!(lo < hi)) return;
    const int jl = std::min(static_cast<int>(lo), height - 1);
    const int jh = std::min(static_cast<int>(hi), height - 1);
    Touch(jl, jl, 1.0f);
    Touch(jh, jh, -1.0f);
    if (jl == jh) {
      partial[jl] += static_cast<float>(w * (hi - lo));
      return;
    }
    partial[jl] += static_cast<float>(w * (jl + 1 - lo));
    partial[jh] += static_cast<float>(w * (hi - jh));
    steps[jl + 1] += static_cast<float>(w);
    steps[jh] -= static_cast<float>(w);
  }

  // Writes column `col` (relative to the box) and clears the sums. Where the rows that tops
  // pass all lie above those that bottoms pass, the rows between hold one level.
  void Write(int col) {
    if (rowLo > rowHi) return;
    const std::size_t stride = static_cast<std::size_t>(out.stride);
    unsigned char* base = out.data + col;
    float run = 0;
    const auto rows = [&](int from, int to) {
      for (int j = from; j <= to; ++j) {
        run += steps[j];
        const float cover = partial[j] + run;
        partial[j] = 0, steps[j] = 0;
        base[j * stride] =
            static_cast<unsigned char>(std::clamp(cover, 0.0f, 1.0f) * 255.0f + 0.5f);
      }
    };
    if (topHi < bottomLo && topLo == rowLo && bottomHi == rowHi) {
      // No part of the sums lies between: the cover reached below the top stays.
      rows(rowLo, topHi);
      if (topHi + 1 < bottomLo) {
        run += steps[topHi + 1];
        steps[topHi + 1] = 0;
        const auto byte = static_cast<unsigned char>(std::clamp(run, 0.0f, 1.0f) * 255.0f + 0.5f);
        for (int j = topHi + 1; j < bottomLo; ++j) base[j * stride] = byte;
      }
      rows(bottomLo, rowHi);
    } else {
      rows(rowLo, rowHi);
    }
    steps[rowHi + 1] = 0;
    colLo = std::min(colLo, rowLo), colHi = std::max(colHi, rowHi);
    rowLo = topLo = bottomLo = height;
    rowHi = topHi = bottomHi = -1;
  }
  // Rows written since the last call, or lo > hi.
  std::pair<int, int> TakeRows() {
    const std::pair<int, int> rows{colLo, colHi};
    colLo = height, colHi = -1;
    return rows;
  }

 private:
  void Touch(int j0, int j1, float sign) {
    rowLo = std::min(rowLo, j0), rowHi = std::max(rowHi, j1);
    if (sign > 0) {
      topLo = std::min(topLo, j0), topHi = std::max(topHi, j1);
    } else {
      bottomLo = std::min(bottomLo, j0), bottomHi = std::max(bottomHi, j1);
    }
  }

  CoverageRows& out;
  int height;
  std::vector<float>& partial;  // zero between uses
  std::vector<float>& steps;    // zero between uses
  int rowLo = std::numeric_limits<int>::max(), rowHi = -1;
  int topLo = std::numeric_limits<int>::max(), topHi = -1;
  int bottomLo = std::numeric_limits<int>::max(), bottomHi = -1;
  int colLo = std::numeric_limits<int>::max(), colHi = -1;
};

// Tells the coverage which rows each chunk of kMarkColumns columns wrote to.
constexpr int kMarkColumns = 32;
void MarkChunk(CoverageRows& out, ColumnSums& sums, int chunk) {
  const auto [lo, hi] = sums.TakeRows();
  const int width = out.x1 - out.x0;
  const int from = chunk * kMarkColumns, to = std::min(from + kMarkColumns, width) - 1;
  for (int j = lo; j <= hi; ++j) out.mark(out.owner, j, from, to);
}

// The outline parts of a stroke listed by the columns of the box they reach into.
struct Columns {
  const std::vector<ColumnPiece>& pieces;
  const std::vector<std::uint32_t>& start;  // column c's parts: entries[start[c], start[c + 1])
  const std::vector<std::uint32_t>& entries;
  double radius;
  double top, height;
};

bool ListByColumn(NVGcontext* ctx, const PixelBox& box, std::vector<std::uint32_t>& start,
                  std::vector<std::uint32_t>& entries) {
  const std::vector<ColumnPiece>& pieces = ctx->columnPieces;
  const int cols = box.x1 - box.x0;
  start.assign(static_cast<std::size_t>(cols) + 2, 0);
  const auto range = [&](const ColumnPiece& p, int& c0, int& c1) {
    const double lo = std::ceil(p.minX - box.x0 - 1.0), hi = std::floor(p.maxX - box.x0);
    c0 = static_cast<int>(std::clamp(lo, 0.0, static_cast<double>(cols)));
    c1 = static_cast<int>(std::clamp(hi, -1.0, static_cast<double>(cols - 1)));
  };
  for (const ColumnPiece& p : pieces) {
    int c0, c1;
    range(p, c0, c1);
    for (int c = c0; c <= c1; ++c) ++start[c + 2];
  }
  std::size_t total = 0;
  for (int c = 0; c < cols; ++c) {
    if (start[c + 2] > kMaxColumnPieces) return false;
    total += start[c + 2];
    start[c + 2] = static_cast<std::uint32_t>(total);
  }
  if (total > kMaxColumnEntries) return false;
  entries.resize(total);
  for (std::uint32_t k = 0; k < pieces.size(); ++k) {
    int c0, c1;
    range(pieces[k], c0, c1);
    for (int c = c0; c <= c1; ++c) entries[start[c + 1]++] = k;
  }
  return true;
}

// The runs where the vertical line at x meets the outlines listed for a column, merged, in
// rows relative to `top`; runs wholly above or below the rows are left out.
void RunsAt(const Columns& cs, int col, double x, std::vector<Run>& runs) {
  runs.clear();
  const double r2 = cs.radius * cs.radius;
  std::uint32_t line = std::numeric_limits<std::uint32_t>::max();
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  const auto flush = [&] {
    if (lo < hi && hi > cs.top && lo < cs.top + cs.height)
      runs.emplace_back(lo - cs.top, hi - cs.top);
  };
  for (std::uint32_t e = cs.start[col]; e < cs.start[col + 1]; ++e) {
    const ColumnPiece& p = cs.pieces[cs.entries[e]];
    if (x < p.minX || x > p.maxX) continue;
    if (p.line != line) {
      if (line != std::numeric_limits<std::uint32_t>::max()) flush();
      line = p.line;
      lo = std::numeric_limits<double>::infinity(), hi = -lo;
    }
    if (!p.arc) {
      const double y = std::clamp(p.y0 + (x - p.x0) * p.slope, p.yLo, p.yHi);
      lo = std::min(lo, y), hi = std::max(hi, y);
      continue;
    }
    const double dx = x - p.x0, h2 = r2 - dx * dx;
    if (!(h2 >= 0)) continue;
    // The square root only where the arc could reach past the run so far.
    const double up = p.y0 - lo, down = hi - p.y0;
    const bool top = up < 0 || h2 > up * up, bottom = down < 0 || h2 > down * down;
    if (!top && !bottom) continue;
    const double h = std::sqrt(h2);
    if (top && OnCutSide(p, dx, -h)) lo = std::min(lo, p.y0 - h);
    if (bottom && OnCutSide(p, dx, h)) hi = std::max(hi, p.y0 + h);
  }
  if (line != std::numeric_limits<std::uint32_t>::max()) flush();
  if (runs.size() < 2) return;
  std::sort(runs.begin(), runs.end());
  std::size_t out = 0;
  for (std::size_t k = 1; k < runs.size(); ++k) {
    if (runs[k].first <= runs[out].second) {
      runs[out].second = std::max(runs[out].second, runs[k].second);
    } else {
      runs[++out] = runs[k];
    }
  }
  runs.resize(out + 1);
}

// A strip of a column between the runs at its left (levels[l]) and right (levels[r]) edge.
// Where one run crosses it and the run in its middle lies on the straight line between its
// ends, the run's top and bottom are straight across it, which the cover follows exactly;
// otherwise (a bend, a gap opening, runs meeting) the strip is halved, down to a width where
// its middle's runs stand for it.
void Strip(const Columns& cs, ColumnSums& sums, std::vector<std::vector<Run>>& levels, int col,
           double x0, double x1, int l, int r, int depth) {
  const std::vector<Run>& L = levels[l];
  const std::vector<Run>& R = levels[r];
  std::vector<Run>& M = levels[depth];
  const double xm = 0.5 * (x0 + x1);
  RunsAt(cs, col, xm, M);
  if (L.empty() && R.empty() && M.empty()) return;
  const double w = x1 - x0;
  if (L.size() == 1 && R.size() == 1 && M.size() == 1 &&
      std::fabs(M[0].first - 0.5 * (L[0].first + R[0].first)) <= kColumnBend &&
      std::fabs(M[0].second - 0.5 * (L[0].second + R[0].second)) <= kColumnBend) {
    sums.Line(L[0].first, M[0].first, 0.5 * w, 1.0f);
    sums.Line(M[0].first, R[0].first, 0.5 * w, 1.0f);
    sums.Line(L[0].second, M[0].second, 0.5 * w, -1.0f);
    sums.Line(M[0].second, R[0].second, 0.5 * w, -1.0f);
    return;
  }
  if (depth - 2 >= kColumnDepth) {
    for (const Run& run : M) sums.Box(run.first, run.second, w);
    return;
  }
  Strip(cs, sums, levels, col, x0, xm, l, depth, depth + 1);
  Strip(cs, sums, levels, col, xm, x1, depth, r, depth + 1);
}

}  // namespace

bool GraphOfX(const std::vector<Point>& pts) {
  int direction = 0;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const double dx = pts[i + 1].x - pts[i].x;
    const int d = dx > kGraphSlack ? 1 : dx < -kGraphSlack ? -1 : 0;
    if (d != 0 && direction != 0 && d != direction) return false;
    if (d != 0) direction = d;
  }
  return true;
}

bool ColumnStrokeCoverage(NVGcontext* ctx, const std::vector<std::vector<Point>>& lines,
                          double radius, int join, int cap, double miterLimit, CoverageRows& out) {
  std::vector<ColumnPiece>& pieces = ctx->columnPieces;
  pieces.clear();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<Point>& pts = lines[k];
    if (pts.empty()) continue;
    if (!GraphOfX(pts)) return false;
    PieceList list{pieces, static_cast<std::uint32_t>(k)};
    if (!Outline(pts, radius, join, cap, miterLimit, list)) return false;
  }
  const PixelBox box{out.x0, out.y0, out.x1, out.y1};
  if (box.Empty() || pieces.empty()) return true;
  if (!ListByColumn(ctx, box, ctx->columnStart, ctx->columnEntries)) return false;
  const Columns cs{pieces,
                   ctx->columnStart,
                   ctx->columnEntries,
                   radius,
                   static_cast<double>(box.y0),
                   static_cast<double>(box.y1 - box.y0)};
  ColumnSums sums(ctx, out);
  std::vector<std::vector<Run>>& levels = ctx->columnLevels;
  if (levels.size() < kColumnDepth + 3) levels.resize(kColumnDepth + 3);
  const int cols = box.x1 - box.x0;
  bool fresh = true;
  for (int c = 0; c < cols; ++c) {
    if (c > 0 && c % kMarkColumns == 0) MarkChunk(out, sums, c / kMarkColumns - 1);
    if (cs.start[c] == cs.start[c + 1]) {
      fresh = true;
      continue;
    }
    const double x = box.x0 + c;
    // The runs at the column's left edge are those at the right edge of the one before.
    if (fresh) RunsAt(cs, c, x, levels[0]);
    for (int k = 1; k < kColumnStrips; ++k) {
      const double xk = x + static_cast<double>(k) / kColumnStrips;
      RunsAt(cs, c, xk, levels[1]);
      Strip(cs, sums, levels, c, xk - 1.0 / kColumnStrips, xk, 0, 1, 2);
      std::swap(levels[0], levels[1]);
    }
    RunsAt(cs, c, x + 1, levels[1]);
    Strip(cs, sums, levels, c, x + 1 - 1.0 / kColumnStrips, x + 1, 0, 1, 2);
    std::swap(levels[0], levels[1]);
    fresh = false;
    sums.Write(c);
  }
  if (cols > 0) MarkChunk(out, sums, (cols - 1) / kMarkColumns);
  return true;
}

namespace {

// The polygon's two chains from its leftmost corner to its rightmost, each running left to
// right; false when x turns back along either.
bool SplitAtEnds(const std::vector<Point>& pts, std::vector<Point>& upper,
                 std::vector<Point>& lower) {
  const std::size_t n = pts.size();
  std::size_t left = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (pts[i].x < pts[left].x) left = i;
  }
  upper.clear(), lower.clear();
  std::size_t i = left;
  upper.push_back(pts[i]);
  for (std::size_t k = 1; k < n && pts[(i + 1) % n].x >= pts[i].x; ++k) {
    i = (i + 1) % n;
    upper.push_back(pts[i]);
  }
  // The way back to the leftmost corner, which must not turn back either.
  lower.push_back(pts[i]);
  while (i != left) {
    const std::size_t next = (i + 1) % n;
    if (pts[next].x > pts[i].x) return false;
    i = next;
    lower.push_back(pts[i]);
  }
  std::reverse(lower.begin(), lower.end());
  return upper.size() >= 2 && lower.size() >= 2;
}

}  // namespace

bool AreaChains(const std::vector<Point>& polygon, std::vector<Point>& distinct,
                std::vector<Point>& upper, std::vector<Point>& lower) {
  distinct.clear();
  for (const Point& p : polygon) {
    if (distinct.empty() || p.x != distinct.back().x || p.y != distinct.back().y)
      distinct.push_back(p);
  }
  while (distinct.size() > 1 && distinct.front().x == distinct.back().x &&
         distinct.front().y == distinct.back().y)
    distinct.pop_back();
  return distinct.size() >= 3 && SplitAtEnds(distinct, upper, lower);
}

bool ColumnFillCoverage(NVGcontext* ctx, const std::vector<Point>& polygon, CoverageRows& out) {
  std::vector<Point>& upper = ctx->columnChains[0];
  std::vector<Point>& lower = ctx->columnChains[1];
  if (!AreaChains(polygon, ctx->columnLine, upper, lower)) return false;
  const PixelBox box{out.x0, out.y0, out.x1, out.y1};
  if (box.Empty()) return true;
  const double minX = upper.front().x, maxX = upper.back().x;
  const double top = box.y0;
  ColumnSums sums(ctx, out);
  std::size_t upperAt = 0, lowerAt = 0;
  const int cols = box.x1 - box.x0;
  for (int c = 0; c < cols; ++c) {
    if (c > 0 && c % kMarkColumns == 0) MarkChunk(out, sums, c / kMarkColumns - 1);
    const double from = std::max(static_cast<double>(box.x0 + c), minX);
    const double to = std::min(static_cast<double>(box.x0 + c + 1), maxX);
    // Strips where both chains are straight: the run's top and bottom follow them exactly.
    AreaStrips(upper, lower, upperAt, lowerAt, from, to,
               [&](double x0, double x1, double t0, double t1, double b0, double b1) {
                 sums.Line(t0 - top, t1 - top, x1 - x0, 1.0f);
                 sums.Line(b0 - top, b1 - top, x1 - x0, -1.0f);
               });
    sums.Write(c);
  }
  if (cols > 0) MarkChunk(out, sums, (cols - 1) / kMarkColumns);
  return true;
}

}  // namespace nvg_cairo
