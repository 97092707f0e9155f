#include "platform/nanovg/nanovg_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/nanovg/nanovg_context.h"
#include "platform/nanovg/nanovg_reach.h"

namespace nvg_cairo {
namespace {

void Mix(NVGrecording& r, std::uint64_t word) {
  r.exact ^= word;
  r.exact *= 0x100000001b3ULL;
  r.exact ^= r.exact >> 29;
}

void Colour(NVGrecording& r, const NVGcolor& c) {
  for (const float v : c.rgba) r.levels.push_back(v);
}

void Pixel(NVGrecording& r, double v, double weight) {
  r.pixels.push_back(static_cast<float>(v));
  r.weights.push_back(static_cast<float>(weight));
}

// A draw's values end here; its points began at `points`. It reaches `box` grown by `reach`
// pixels, within the scissor's bounds grown by a pixel where they are numbers.
void EndDraw(NVGcontext* ctx, NVGrecording& r, std::size_t points, DeviceBox box, double reach) {
  r.draws.push_back(static_cast<std::uint32_t>(points));
  r.draws.push_back(static_cast<std::uint32_t>(r.pixels.size()));
  r.draws.push_back(static_cast<std::uint32_t>(r.levels.size()));
  r.reaches.push_back(static_cast<float>(reach));
  box.Grow(reach);
  DeviceBox scissor;
  if (ScissorBounds(ctx, scissor) && scissor.Finite()) {
    scissor.Grow(1);
    box.Clip(scissor);
  }
  // A box that is no number reaches everything; one wholly clipped (x1 < x0) nothing.
  if (std::isnan(box.x0) || std::isnan(box.y0) || std::isnan(box.x1) || std::isnan(box.y1)) {
    box = DeviceBox{-1e30, -1e30, 1e30, 1e30};
  }
  for (const double v : {box.x0, box.y0, box.x1, box.y1})
    r.boxes.push_back(static_cast<float>(std::clamp(v, -1e30, 1e30)));
}

// The scissor in device pixels: its transform's directions and scales, its centre and reach.
void RecordScissor(NVGcontext* ctx, NVGrecording& r) {
  const Scissor& sc = CurrentState(ctx).scissor;
  const bool none = sc.extent[0] < 0.0f;
  Mix(r, none ? 1 : 2);
  if (none) return;
  double t[6];
  DeviceTransform(ctx, sc.xform, t);
  for (int i = 0; i < 4; ++i) r.ratios.push_back(static_cast<float>(t[i]));
  // A clip's edge moved by a pixel changes a pixel it cuts wholly.
  const double scale = ctx->devicePixelRatio;
  for (const double v : {t[4], t[5], sc.extent[0] * scale, sc.extent[1] * scale}) Pixel(r, v, 1);
}

void RecordPaint(NVGcontext* ctx, NVGrecording& r, const NVGpaint& paint, float alpha) {
  double t[6];
  DeviceTransform(ctx, paint.xform, t);
  for (int i = 0; i < 4; ++i) r.ratios.push_back(static_cast<float>(t[i]));
  // A gradient moved by a pixel changes a colour by up to a pixel's part of its feather; an
  // image by up to a whole level range.
  const double scale = ctx->devicePixelRatio;
  const double feather = std::fabs(paint.feather * scale);
  const double weight = paint.image != 0 ? 1.0 : std::max(1.0, 1.0 / std::max(feather, 1e-3));
  for (const double v : {t[4], t[5], paint.extent[0] * scale, paint.extent[1] * scale,
                         paint.radius * scale, paint.feather * scale})
    Pixel(r, v, weight);
  Colour(r, paint.innerColor);
  Colour(r, paint.outerColor);
  r.levels.push_back(alpha);
  Mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(paint.image)));
}

}  // namespace

void RecordPathDraw(NVGcontext* ctx, const NVGpaint& paint, float alpha, const State* stroke,
                    double width) {
  NVGrecording& r = *ctx->recording;
  const State& s = CurrentState(ctx);
  Mix(r, stroke != nullptr ? 3 : 4);
  Mix(r, s.shapeAntiAlias ? 1 : 0);
  if (stroke != nullptr) {
    Mix(r, static_cast<std::uint64_t>(stroke->lineJoin) << 8 |
               static_cast<std::uint64_t>(stroke->lineCap));
    r.ratios.push_back(stroke->miterLimit);
    Pixel(r, width, 1);
  }
  RecordScissor(ctx, r);
  RecordPaint(ctx, r, paint, alpha);
  Mix(r, ctx->path.size());
  // Two edges of a stroke may cross one pixel; a fill's outline crosses a pixel once where it
  // does not turn within it.
  const double weight = stroke != nullptr ? 2 : 1;
  DeviceBox box;
  const std::size_t points = r.pixels.size();
  for (const SubPath& sub : ctx->path) {
    Mix(r, sub.points.size() << 8 | (sub.closed ? 2u : 0u) | (sub.winding == NVG_SOLID ? 1u : 0u));
    for (const Point& p : sub.points) {
      Pixel(r, p.x, weight);
      Pixel(r, p.y, weight);
      box.Add(p.x, p.y);
    }
    // A closed outline runs back to its start.
    if (sub.closed && !sub.points.empty()) {
      Pixel(r, sub.points.front().x, weight);
      Pixel(r, sub.points.front().y, weight);
    }
  }
  double reach = 2;
  if (stroke != nullptr)
    reach += StrokeReach(width / 2, stroke->lineJoin, stroke->lineCap, stroke->miterLimit);
  EndDraw(ctx, r, points, box, reach);
}

void RecordGlyphs(NVGcontext* ctx, const void* font, const double* fontMatrix,
                  const NVGcolor& colour, float alpha, const cairo_glyph_t* glyphs,
                  std::size_t count) {
  NVGrecording& r = *ctx->recording;
  Mix(r, 5);
  Mix(r, reinterpret_cast<std::uintptr_t>(font));
  RecordScissor(ctx, r);
  for (int i = 0; i < 4; ++i) Pixel(r, fontMatrix[i], 2);
  Colour(r, colour);
  r.levels.push_back(alpha);
  Mix(r, count);
  DeviceBox box;
  const std::size_t points = r.pixels.size();
  for (std::size_t i = 0; i < count; ++i) {
    Mix(r, glyphs[i].index);
    Pixel(r, glyphs[i].x, 2);
    Pixel(r, glyphs[i].y, 2);
    box.Add(glyphs[i].x, glyphs[i].y);
  }
  // A glyph lies within a few sizes of its origin.
  double size = 0;
  for (int i = 0; i < 4; ++i) size = std::max(size, std::fabs(fontMatrix[i]));
  EndDraw(ctx, r, points, box, 3 * size + 2);
}

}  // namespace nvg_cairo

namespace {

// How far a value moved; nothing when it stayed the same bit for bit (a NaN that stays a NaN),
// infinity for a NaN that came or went.
float Moved(float a, float b) {
  if (std::memcmp(&a, &b, sizeof(float)) == 0) return 0;
  const float d = std::fabs(a - b);
  return d == d ? d : std::numeric_limits<float>::infinity();
}

// The same kinds of draw with the same counts, and the transforms' directions and scales within
// kNvgRecordRatio.
bool SameShape(const NVGrecording& a, const NVGrecording& b) {
  if (a.exact != b.exact || a.draws != b.draws || a.boxes.size() != b.boxes.size() ||
      a.reaches.size() != b.reaches.size() || a.pixels.size() != b.pixels.size() ||
      a.levels.size() != b.levels.size() || a.ratios.size() != b.ratios.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.ratios.size(); ++i) {
    if (!(Moved(a.ratios[i], b.ratios[i]) <= kNvgRecordRatio)) return false;
  }
  return true;
}

// What a comparison works in, kept from call to call so that it allocates once.
struct MatchBuffers {
  // For each draw: what it changes wherever it reaches, whether any of its points moved, and
  // the group of draws it shares its changes with.
  std::vector<float> whole;
  std::vector<char> moved;
  std::vector<std::uint32_t> group;
  // For each cell: the changes summed over the groups that reach it, and what the last group
  // to reach it (its owner) adds there.
  std::vector<float> spent, own;
  std::vector<std::uint32_t> owner;
};

// Two recordings of the same shape compared draw by draw, the changes summed over a grid of
// cells: each draw adds to every cell it may change there the most it changes a pixel of the
// cell, so a pixel's cell holds at least its change.
struct Matcher {
  const NVGrecording& a;
  const NVGrecording& b;
  MatchBuffers& scratch;
  std::size_t draws = 0;
  // The grid: its corner, its cells' size and its count of cells across and down.
  double gridX0 = 0, gridY0 = 0, cell = 4;
  std::size_t columns = 0, rows = 0;

  bool Match() {
    if (!ReadDraws()) return false;
    if (!PlaceGrid()) return true;
    GroupBands();
    for (std::size_t d = 0; d < draws; ++d) {
      if (Reaches(d) && !ChargeDraw(d)) return false;
    }
    return true;
  }

  // What each draw changes wherever it reaches (the values the whole draw reads, its colours),
  // and whether any of its points moved; false when one draw alone changes too much.
  bool ReadDraws() {
    scratch.whole.assign(draws, 0.0f);
    scratch.moved.assign(draws, 0);
    std::size_t p = 0, l = 0;
    for (std::size_t d = 0; d < draws; ++d) {
      const std::uint32_t points = a.draws[3 * d], end = a.draws[3 * d + 1];
      float change = 0;
      for (; p < points; ++p) change = std::max(change, PointChange(p));
      for (; p < end; ++p)
        scratch.moved[d] = scratch.moved[d] || Moved(a.pixels[p], b.pixels[p]) != 0;
      float colour = 0;
      for (; l < a.draws[3 * d + 2]; ++l)
        colour = std::max(colour, Moved(a.levels[l], b.levels[l]));
      scratch.whole[d] = change + 2 * colour;
      if (!(scratch.whole[d] <= kNvgRecordBudget)) return false;
    }
    return true;
  }

  float PointChange(std::size_t p) const { return a.weights[p] * Moved(a.pixels[p], b.pixels[p]); }

  // Side i (x0, y0, x1, y1) of the box draw d reaches in either recording.
  double Box(std::size_t d, int i) const {
    const float u = a.boxes[4 * d + static_cast<std::size_t>(i)];
    const float v = b.boxes[4 * d + static_cast<std::size_t>(i)];
    return static_cast<double>(i < 2 ? std::min(u, v) : std::max(u, v));
  }

  bool Reaches(std::size_t d) const {
    return (scratch.whole[d] != 0 || scratch.moved[d] != 0) && Box(d, 0) <= Box(d, 2) &&
           Box(d, 1) <= Box(d, 3);
  }

  // The grid over the boxes of the draws that change anything, of at most 65536 cells; false
  // when there are none.
  bool PlaceGrid() {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (std::size_t d = 0; d < draws; ++d) {
      if (!Reaches(d)) continue;
      x0 = std::min(x0, Box(d, 0));
      y0 = std::min(y0, Box(d, 1));
      x1 = std::max(x1, Box(d, 2));
      y1 = std::max(y1, Box(d, 3));
    }
    if (!(x1 >= x0 && y1 >= y0)) return false;
    cell = 4;
    while ((x1 - x0) / cell * ((y1 - y0) / cell) > 65536) cell *= 2;
    gridX0 = x0, gridY0 = y0;
    columns = static_cast<std::size_t>((x1 - x0) / cell) + 1;
    rows = static_cast<std::size_t>((y1 - y0) / cell) + 1;
    scratch.spent.assign(columns * rows, 0.0f);
    scratch.own.assign(columns * rows, 0.0f);
    scratch.owner.assign(columns * rows, 0);
    return true;
  }

  // A path drawn again through scissors that do not overlap (the bands of a paint) changes
  // each pixel through one of them: those draws share what they add to a cell.
  void GroupBands() {
    scratch.group.resize(draws);
    for (std::size_t d = 0; d < draws; ++d) {
      scratch.group[d] = static_cast<std::uint32_t>(d + 1);
      if (d > 0 && SamePath(d, d - 1) && Apart(d, d - 1)) scratch.group[d] = scratch.group[d - 1];
    }
  }

  bool SamePath(std::size_t d, std::size_t e) const {
    const std::uint32_t pd = a.draws[3 * d], nd = a.draws[3 * d + 1] - pd;
    const std::uint32_t pe = a.draws[3 * e], ne = a.draws[3 * e + 1] - pe;
    if (nd != ne || a.reaches[d] != a.reaches[e] || b.reaches[d] != b.reaches[e]) return false;
    return std::memcmp(&a.pixels[pd], &a.pixels[pe], nd * sizeof(float)) == 0 &&
           std::memcmp(&b.pixels[pd], &b.pixels[pe], nd * sizeof(float)) == 0;
  }

  // The scissors' boxes are grown by a pixel each.
  bool Apart(std::size_t d, std::size_t e) const {
    const double across = std::min(Box(d, 2), Box(e, 2)) - std::max(Box(d, 0), Box(e, 0));
    const double down = std::min(Box(d, 3), Box(e, 3)) - std::max(Box(d, 1), Box(e, 1));
    return across <= 2.001 || down <= 2.001;
  }

  // Raises what draw d's group changes in the cells of [bx0, bx1] x [by0, by1] (within the
  // draw's box) to at least `change`; false when a cell's sum goes over the budget.
  bool Charge(std::size_t d, double bx0, double by0, double bx1, double by1, float change) {
    bx0 = std::max(bx0, Box(d, 0));
    by0 = std::max(by0, Box(d, 1));
    bx1 = std::min(bx1, Box(d, 2));
    by1 = std::min(by1, Box(d, 3));
    if (!(bx0 <= bx1 && by0 <= by1)) return true;
    const auto c0 = static_cast<std::size_t>((bx0 - gridX0) / cell);
    const auto c1 = std::min(columns - 1, static_cast<std::size_t>((bx1 - gridX0) / cell));
    const auto r0 = static_cast<std::size_t>((by0 - gridY0) / cell);
    const auto r1 = std::min(rows - 1, static_cast<std::size_t>((by1 - gridY0) / cell));
    const std::uint32_t id = scratch.group[d];
    for (std::size_t r = r0; r <= r1; ++r) {
      for (std::size_t c = c0; c <= c1; ++c) {
        const std::size_t i = r * columns + c;
        if (scratch.owner[i] != id) {
          scratch.owner[i] = id;
          scratch.own[i] = 0;
        }
        if (change <= scratch.own[i]) continue;
        scratch.spent[i] += change - scratch.own[i];
        scratch.own[i] = change;
        if (!(scratch.spent[i] <= kNvgRecordBudget)) return false;
      }
    }
    return true;
  }

  // Draw d's whole change over its box, and where its points moved, each piece between two
  // points moving no more than its ends, within the draw's reach of them (pieces between two
  // outlines of a path, which it does not draw, only add).
  bool ChargeDraw(std::size_t d) {
    const float whole = scratch.whole[d];
    if (whole != 0 && !Charge(d, Box(d, 0), Box(d, 1), Box(d, 2), Box(d, 3), whole)) return false;
    if (scratch.moved[d] == 0) return true;
    const std::size_t first = a.draws[3 * d], end = a.draws[3 * d + 1];
    const double reach = std::max(a.reaches[d], b.reaches[d]);
    const std::vector<float>& pa = a.pixels;
    const std::vector<float>& pb = b.pixels;
    for (std::size_t q = first; q + 1 < end; q += 2) {
      const std::size_t n = q + 3 < end ? q + 2 : q;
      const float change = whole + std::max(std::max(PointChange(q), PointChange(q + 1)),
                                            std::max(PointChange(n), PointChange(n + 1)));
      if (change == whole) continue;
      const double px0 = std::min({pa[q], pb[q], pa[n], pb[n]});
      const double px1 = std::max({pa[q], pb[q], pa[n], pb[n]});
      const double py0 = std::min({pa[q + 1], pb[q + 1], pa[n + 1], pb[n + 1]});
      const double py1 = std::max({pa[q + 1], pb[q + 1], pa[n + 1], pb[n + 1]});
      if (!Charge(d, px0 - reach, py0 - reach, px1 + reach, py1 + reach, change)) return false;
    }
    return true;
  }
};

}  // namespace

void nvgBeginRecording(NVGcontext* ctx, NVGrecording* into, float devicePixelRatio) {
  if (ctx == nullptr || into == nullptr || ctx->recording != nullptr) return;
  into->Clear();
  ctx->recording = into;
  ctx->recordedRatio = ctx->devicePixelRatio;
  ctx->devicePixelRatio =
      std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0f;
  ctx->recordedStates = ctx->states.size();
  nvgSave(ctx);
  nvgReset(ctx);
}

void nvgEndRecording(NVGcontext* ctx) {
  if (ctx == nullptr || ctx->recording == nullptr) return;
  while (ctx->states.size() > ctx->recordedStates && ctx->states.size() > 1) nvgRestore(ctx);
  ctx->devicePixelRatio = ctx->recordedRatio;
  ctx->recording = nullptr;
  nvgBeginPath(ctx);
}

bool nvgRecordingsMatch(const NVGrecording& a, const NVGrecording& b) {
  if (!SameShape(a, b)) return false;
  thread_local MatchBuffers buffers;
  return Matcher{a, b, buffers, a.draws.size() / 3}.Match();
}
