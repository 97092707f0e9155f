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
  if (a.exact != b.exact || a.draws != b.draws || a.boxes.size() != b.boxes.size() ||
      a.reaches.size() != b.reaches.size() || a.pixels.size() != b.pixels.size() ||
      a.levels.size() != b.levels.size() || a.ratios.size() != b.ratios.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.ratios.size(); ++i) {
    if (!(Moved(a.ratios[i], b.ratios[i]) <= kNvgRecordRatio)) return false;
  }
  const std::size_t draws = a.draws.size() / 3;
  // What each draw changes wherever it reaches (the values the whole draw reads, its colours),
  // and whether any of its points moved.
  thread_local std::vector<float> whole;
  thread_local std::vector<char> moved;
  whole.assign(draws, 0.0f);
  moved.assign(draws, 0);
  std::size_t p = 0, l = 0;
  for (std::size_t d = 0; d < draws; ++d) {
    const std::uint32_t points = a.draws[3 * d], end = a.draws[3 * d + 1];
    float change = 0;
    for (; p < points; ++p)
      change = std::max(change, a.weights[p] * Moved(a.pixels[p], b.pixels[p]));
    for (; p < end; ++p) moved[d] = moved[d] || Moved(a.pixels[p], b.pixels[p]) != 0;
    float colour = 0;
    for (; l < a.draws[3 * d + 2]; ++l) colour = std::max(colour, Moved(a.levels[l], b.levels[l]));
    whole[d] = change + 2 * colour;
    if (!(whole[d] <= kNvgRecordBudget)) return false;
  }
  const auto box = [&](std::size_t d, int i) {
    const float u = a.boxes[4 * d + static_cast<std::size_t>(i)];
    const float v = b.boxes[4 * d + static_cast<std::size_t>(i)];
    return static_cast<double>(i < 2 ? std::min(u, v) : std::max(u, v));
  };
  const auto reaches = [&](std::size_t d) {
    return (whole[d] != 0 || moved[d] != 0) && box(d, 0) <= box(d, 2) && box(d, 1) <= box(d, 3);
  };
  // The changes summed over a grid of cells: each draw adds to every cell it may change there
  // the most it changes a pixel of the cell, so a pixel's cell holds at least its change.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (std::size_t d = 0; d < draws; ++d) {
    if (!reaches(d)) continue;
    x0 = std::min(x0, box(d, 0));
    y0 = std::min(y0, box(d, 1));
    x1 = std::max(x1, box(d, 2));
    y1 = std::max(y1, box(d, 3));
  }
  if (!(x1 >= x0 && y1 >= y0)) return true;
  double cell = 4;
  while ((x1 - x0) / cell * ((y1 - y0) / cell) > 65536) cell *= 2;
  const auto columns = static_cast<std::size_t>((x1 - x0) / cell) + 1;
  const auto rows = static_cast<std::size_t>((y1 - y0) / cell) + 1;
  // A path drawn again through scissors that do not overlap (the bands of a paint) changes
  // each pixel through one of them: those draws share what they add to a cell.
  const auto samePath = [&](std::size_t d, std::size_t e) {
    const std::uint32_t pd = a.draws[3 * d], nd = a.draws[3 * d + 1] - pd;
    const std::uint32_t pe = a.draws[3 * e], ne = a.draws[3 * e + 1] - pe;
    if (nd != ne || a.reaches[d] != a.reaches[e] || b.reaches[d] != b.reaches[e]) return false;
    return std::memcmp(&a.pixels[pd], &a.pixels[pe], nd * sizeof(float)) == 0 &&
           std::memcmp(&b.pixels[pd], &b.pixels[pe], nd * sizeof(float)) == 0;
  };
  // The scissors' boxes are grown by a pixel each.
  const auto apart = [&](std::size_t d, std::size_t e) {
    const double across = std::min(box(d, 2), box(e, 2)) - std::max(box(d, 0), box(e, 0));
    const double down = std::min(box(d, 3), box(e, 3)) - std::max(box(d, 1), box(e, 1));
    return across <= 2.001 || down <= 2.001;
  };
  thread_local std::vector<std::uint32_t> group;
  group.resize(draws);
  for (std::size_t d = 0; d < draws; ++d) {
    group[d] = static_cast<std::uint32_t>(d + 1);
    if (d > 0 && samePath(d, d - 1) && apart(d, d - 1)) group[d] = group[d - 1];
  }
  thread_local std::vector<float> spent, own;
  thread_local std::vector<std::uint32_t> owner;
  spent.assign(columns * rows, 0.0f);
  own.assign(columns * rows, 0.0f);
  owner.assign(columns * rows, 0);
  // Raises what draw d's group changes in the cells of [bx0, bx1] x [by0, by1] (within the
  // draw's box) to at least `change`.
  const auto charge = [&](std::size_t d, double bx0, double by0, double bx1, double by1,
                          float change) {
    bx0 = std::max(bx0, box(d, 0));
    by0 = std::max(by0, box(d, 1));
    bx1 = std::min(bx1, box(d, 2));
    by1 = std::min(by1, box(d, 3));
    if (!(bx0 <= bx1 && by0 <= by1)) return true;
    const auto c0 = static_cast<std::size_t>((bx0 - x0) / cell);
    const auto c1 = std::min(columns - 1, static_cast<std::size_t>((bx1 - x0) / cell));
    const auto r0 = static_cast<std::size_t>((by0 - y0) / cell);
    const auto r1 = std::min(rows - 1, static_cast<std::size_t>((by1 - y0) / cell));
    const std::uint32_t id = group[d];
    for (std::size_t r = r0; r <= r1; ++r) {
      for (std::size_t c = c0; c <= c1; ++c) {
        const std::size_t i = r * columns + c;
        if (owner[i] != id) {
          owner[i] = id;
          own[i] = 0;
        }
        if (change <= own[i]) continue;
        spent[i] += change - own[i];
        own[i] = change;
        if (!(spent[i] <= kNvgRecordBudget)) return false;
      }
    }
    return true;
  };
  for (std::size_t d = 0; d < draws; ++d) {
    if (!reaches(d)) continue;
    if (whole[d] != 0 && !charge(d, box(d, 0), box(d, 1), box(d, 2), box(d, 3), whole[d]))
      return false;
    if (moved[d] == 0) continue;
    // Each piece between two points moves no more than its ends, within the draw's reach of
    // them (pieces between two outlines of a path, which it does not draw, only add).
    const std::size_t first = a.draws[3 * d], end = a.draws[3 * d + 1];
    const double reach = std::max(a.reaches[d], b.reaches[d]);
    for (std::size_t q = first; q + 1 < end; q += 2) {
      const std::size_t n = q + 3 < end ? q + 2 : q;
      const float change =
          whole[d] + std::max(std::max(a.weights[q] * Moved(a.pixels[q], b.pixels[q]),
                                       a.weights[q + 1] * Moved(a.pixels[q + 1], b.pixels[q + 1])),
                              std::max(a.weights[n] * Moved(a.pixels[n], b.pixels[n]),
                                       a.weights[n + 1] * Moved(a.pixels[n + 1], b.pixels[n + 1])));
      if (change == whole[d]) continue;
      const double px0 = std::min({a.pixels[q], b.pixels[q], a.pixels[n], b.pixels[n]});
      const double px1 = std::max({a.pixels[q], b.pixels[q], a.pixels[n], b.pixels[n]});
      const double py0 =
          std::min({a.pixels[q + 1], b.pixels[q + 1], a.pixels[n + 1], b.pixels[n + 1]});
      const double py1 =
          std::max({a.pixels[q + 1], b.pixels[q + 1], a.pixels[n + 1], b.pixels[n + 1]});
      if (!charge(d, px0 - reach, py0 - reach, px1 + reach, py1 + reach, change)) return false;
    }
  }
  return true;
}
