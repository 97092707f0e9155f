// Static parts (nanovg_layer.h). A part's picture is the target itself over the part's
// rectangle, taken where the part's live drawing begins, so copying it back gives exactly the
// pixels the full drawing gives there: whatever lay under the part and the part's own drawing,
// edge pixels included. Main thread only.

#include "platform/nanovg/nanovg_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/nanovg/nanovg_cairo.h"
#include "platform/nanovg/nanovg_context.h"

namespace nvg_cairo {
namespace {

// Pictures of parts not drawn for this many frames are dropped (a module taken away).
constexpr std::uint64_t kStaticPictureFrames = 600;

// The tiles whose owners are kept: a strip of a curve's rows is a tile wide.
constexpr int kTileWidth = 32, kTileHeight = 8;

// The stamp a context leaves on the surface it drew into last.
cairo_user_data_key_t stampKey;

struct Bounds {
  double x0, y0, x1, y1;
};

// The device-pixel bounds of a rectangle in a local space given by `xform`.
Bounds DeviceBounds(NVGcontext* ctx, const float* xform, double x, double y, double w, double h) {
  double t[6];
  DeviceTransform(ctx, xform, t);
  Bounds b{1e300, 1e300, -1e300, -1e300};
  for (const double cx : {x, x + w}) {
    for (const double cy : {y, y + h}) {
      const double dx = cx * t[0] + cy * t[2] + t[4];
      const double dy = cx * t[1] + cy * t[3] + t[5];
      b.x0 = std::min(b.x0, dx);
      b.y0 = std::min(b.y0, dy);
      b.x1 = std::max(b.x1, dx);
      b.y1 = std::max(b.y1, dy);
    }
  }
  return b;
}

int TargetWidth(NVGcontext* ctx) { return cairo_image_surface_get_width(ctx->target); }
int TargetHeight(NVGcontext* ctx) { return cairo_image_surface_get_height(ctx->target); }

// What a draw may touch: the target, within the frame's clip and the scissor's bounds.
Bounds Reach(NVGcontext* ctx) {
  Bounds reach{0, 0, static_cast<double>(TargetWidth(ctx)), static_cast<double>(TargetHeight(ctx))};
  if (ctx->clipped) {
    reach = {std::max(reach.x0, static_cast<double>(ctx->clipX0)),
             std::max(reach.y0, static_cast<double>(ctx->clipY0)),
             std::min(reach.x1, static_cast<double>(ctx->clipX1)),
             std::min(reach.y1, static_cast<double>(ctx->clipY1))};
  }
  const Scissor& sc = CurrentState(ctx).scissor;
  if (sc.extent[0] >= 0.0f) {
    const Bounds s = DeviceBounds(ctx, sc.xform, -sc.extent[0], -sc.extent[1], 2.0 * sc.extent[0],
                                  2.0 * sc.extent[1]);
    reach = {std::max(reach.x0, s.x0), std::max(reach.y0, s.y0), std::min(reach.x1, s.x1),
             std::min(reach.y1, s.y1)};
  }
  return reach;
}

bool WithinClip(NVGcontext* ctx, const StaticPicture& p) {
  return !ctx->clipped ||
         (p.x0 >= ctx->clipX0 && p.y0 >= ctx->clipY0 && p.x1 <= ctx->clipX1 && p.y1 <= ctx->clipY1);
}

// The parts of `e` outside [x0, x1) x [y0, y1), appended to `out`.
void Subtract(const PendingCopy& e, int x0, int y0, int x1, int y1, std::vector<PendingCopy>& out) {
  if (e.x1 <= x0 || x1 <= e.x0 || e.y1 <= y0 || y1 <= e.y0) {
    out.push_back(e);
    return;
  }
  const auto piece = [&e, &out](int px0, int py0, int px1, int py1) {
    PendingCopy p = e;
    p.x0 = px0, p.y0 = py0, p.x1 = px1, p.y1 = py1;
    out.push_back(p);
  };
  if (e.y0 < y0) piece(e.x0, e.y0, e.x1, y0);
  if (y1 < e.y1) piece(e.x0, y1, e.x1, e.y1);
  const int my0 = std::max(e.y0, y0), my1 = std::min(e.y1, y1);
  if (e.x0 < x0) piece(e.x0, my0, x0, my1);
  if (x1 < e.x1) piece(x1, my0, e.x1, my1);
}

// The tiles the pixels [x0, x1) x [y0, y1) lie in, inclusive, within the target; false when
// none.
bool TileRange(const NVGcontext* ctx, int x0, int y0, int x1, int y1, int& c0, int& r0, int& c1,
               int& r1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, ctx->tileColumns * kTileWidth);
  y1 = std::min(y1, ctx->tileRows * kTileHeight);
  if (x1 <= x0 || y1 <= y0) return false;
  c0 = x0 / kTileWidth;
  r0 = y0 / kTileHeight;
  c1 = (x1 - 1) / kTileWidth;
  r1 = (y1 - 1) / kTileHeight;
  return true;
}

// The pixels [x0, x1) x [y0, y1) now hold the picture numbered `serial` (0: something else):
// tiles wholly within them are its; a tile partly within them keeps its owner only if that is
// the same picture.
void SetOwners(NVGcontext* ctx, int x0, int y0, int x1, int y1, std::uint32_t serial) {
  int c0, r0, c1, r1;
  if (ctx->tileOwners.empty() || !TileRange(ctx, x0, y0, x1, y1, c0, r0, c1, r1)) return;
  for (int r = r0; r <= r1; ++r) {
    const bool rowInside = r * kTileHeight >= y0 && (r + 1) * kTileHeight <= y1;
    std::uint32_t* row = ctx->tileOwners.data() + static_cast<std::size_t>(r) * ctx->tileColumns;
    for (int c = c0; c <= c1; ++c) {
      const bool inside = rowInside && c * kTileWidth >= x0 && (c + 1) * kTileWidth <= x1;
      if (inside) {
        row[c] = serial;
      } else if (row[c] != serial) {
        row[c] = 0;
      }
    }
  }
}

// Device pixels reached by a box of real coordinates, within `reach`, as tiles; false when
// none.
bool BoxTiles(const NVGcontext* ctx, const Bounds& reach, double x0, double y0, double x1,
              double y1, int& c0, int& r0, int& c1, int& r1) {
  x0 = std::max(x0, reach.x0);
  y0 = std::max(y0, reach.y0);
  x1 = std::min(x1, reach.x1);
  y1 = std::min(y1, reach.y1);
  if (!(x1 > x0) || !(y1 > y0)) return false;
  constexpr double kLimit = 1 << 30;
  return TileRange(ctx, static_cast<int>(std::floor(std::max(x0, -kLimit))),
                   static_cast<int>(std::floor(std::max(y0, -kLimit))),
                   static_cast<int>(std::ceil(std::min(x1, kLimit))),
                   static_cast<int>(std::ceil(std::min(y1, kLimit))), c0, r0, c1, r1);
}

void ClearTiles(NVGcontext* ctx, int c0, int r0, int c1, int r1) {
  for (int r = r0; r <= r1; ++r) {
    std::uint32_t* row = ctx->tileOwners.data() + static_cast<std::size_t>(r) * ctx->tileColumns;
    std::fill(row + c0, row + c1 + 1, 0u);
  }
}

// Queues the copy of picture `part` over [x0, x1) x [y0, y1), less the tiles wholly within it
// that still hold the picture: rows of tiles to copy, joined down where they line up.
void QueueCopy(NVGcontext* ctx, std::size_t part, int x0, int y0, int x1, int y1) {
  const std::uint32_t serial = ctx->staticPictures[part].serial;
  int c0, r0, c1, r1;
  if (ctx->tileOwners.empty() || serial == 0 || !TileRange(ctx, x0, y0, x1, y1, c0, r0, c1, r1)) {
    ctx->staticPending.push_back({x0, y0, x1, y1, part});
    return;
  }
  std::vector<PendingCopy>& pending = ctx->staticPending;
  // The copies queued for the tile row above: one may reach further down.
  std::size_t above = pending.size(), aboveEnd = pending.size();
  for (int r = r0; r <= r1; ++r) {
    const std::uint32_t* row =
        ctx->tileOwners.data() + static_cast<std::size_t>(r) * ctx->tileColumns;
    const int ty0 = std::max(y0, r * kTileHeight), ty1 = std::min(y1, (r + 1) * kTileHeight);
    const std::size_t rowBegin = pending.size();
    std::size_t next = above;
    for (int c = c0; c <= c1;) {
      if (row[c] == serial) {
        ++c;
        continue;
      }
      int end = c;
      while (end + 1 <= c1 && row[end + 1] != serial) ++end;
      const int tx0 = std::max(x0, c * kTileWidth), tx1 = std::min(x1, (end + 1) * kTileWidth);
      c = end + 1;
      while (next < aboveEnd && pending[next].x0 < tx0) ++next;
      if (next < aboveEnd && pending[next].x0 == tx0 && pending[next].x1 == tx1 &&
          pending[next].y1 == ty0) {
        // Carried down: moved to this row's list, so that the row below finds it in order.
        PendingCopy carried = pending[next];
        carried.y1 = ty1;
        pending[next].x0 = pending[next].x1;  // left behind empty
        pending.push_back(carried);
      } else {
        pending.push_back({tx0, ty0, tx1, ty1, part});
      }
    }
    above = rowBegin;
    aboveEnd = pending.size();
  }
  std::erase_if(pending, [](const PendingCopy& e) { return e.x1 <= e.x0 || e.y1 <= e.y0; });
}

// Rows [y0, y1), columns [x0, x1) of the picture into the target's pixels.
void CopyPicture(const StaticPicture& p, unsigned char* data, int stride, int x0, int y0, int x1,
                 int y1) {
  const int width = p.x1 - p.x0;
  for (int y = y0; y < y1; ++y) {
    std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride + x0 * 4,
                p.pixels.data() + static_cast<std::size_t>(y - p.y0) * width + (x0 - p.x0),
                static_cast<std::size_t>(x1 - x0) * 4);
  }
}

// Rows [y0, y1), columns [x0, x1) of the target the pixel word `solid`.
void FillSolid(unsigned char* data, int stride, int x0, int y0, int x1, int y1,
               std::uint32_t solid) {
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    std::fill(row + x0, row + x1, solid);
  }
}

// Narrows [x0, x1) x [y0, y1) to the frame's clip; false when nothing of it is left.
bool ClipToFrame(const NVGcontext* ctx, int& x0, int& y0, int& x1, int& y1) {
  if (ctx->clipped) {
    x0 = std::max(x0, ctx->clipX0);
    y0 = std::max(y0, ctx->clipY0);
    x1 = std::min(x1, ctx->clipX1);
    y1 = std::min(y1, ctx->clipY1);
  }
  return x0 < x1 && y0 < y1;
}

// Copies what waits within [x0, x1) x [y0, y1) into the target (with `copy`), or only forgets
// it, where a picture will cover it.
void TakePending(NVGcontext* ctx, int x0, int y0, int x1, int y1, bool copy) {
  if (ctx->staticPending.empty() || x1 <= x0 || y1 <= y0) return;
  // Most draws reach none of what waits: nothing to copy or to split.
  if (std::none_of(ctx->staticPending.begin(), ctx->staticPending.end(), [&](const PendingCopy& e) {
        return e.x0 < x1 && x0 < e.x1 && e.y0 < y1 && y0 < e.y1;
      })) {
    return;
  }
  std::vector<PendingCopy>& rest = ctx->staticPendingScratch;
  rest.clear();
  unsigned char* data = nullptr;
  int stride = 0;
  // A queued draw that reaches a copy waiting there was drawn before the copy began to wait
  // (a draw after it would have taken it), so it lies beneath the copy.
  const auto under = [&](const PendingCopy& e) {
    return PendingDrawsReach(ctx, std::max(e.x0, x0), std::max(e.y0, y0), std::min(e.x1, x1),
                             std::min(e.y1, y1));
  };
  if (copy && ctx->target != nullptr) {
    if (std::any_of(ctx->staticPending.begin(), ctx->staticPending.end(), under))
      FlushPendingDraws(ctx);
    cairo_surface_flush(ctx->target);
    data = cairo_image_surface_get_data(ctx->target);
    stride = cairo_image_surface_get_stride(ctx->target);
  }
  for (const PendingCopy& e : ctx->staticPending) {
    const int cx0 = std::max(e.x0, x0), cy0 = std::max(e.y0, y0);
    const int cx1 = std::min(e.x1, x1), cy1 = std::min(e.y1, y1);
    if (data != nullptr && cx1 > cx0 && cy1 > cy0) {
      if (e.picture == kSolidPicture) {
        FillSolid(data, stride, cx0, cy0, cx1, cy1, e.solid);
        SetOwners(ctx, cx0, cy0, cx1, cy1, 0);
      } else {
        const StaticPicture& p = ctx->staticPictures[e.picture];
        CopyPicture(p, data, stride, cx0, cy0, cx1, cy1);
        SetOwners(ctx, cx0, cy0, cx1, cy1, p.serial);
        ctx->staticCopiedPixels += static_cast<std::uint64_t>(cx1 - cx0) * (cy1 - cy0);
      }
      cairo_surface_mark_dirty_rectangle(ctx->target, cx0, cy0, cx1 - cx0, cy1 - cy0);
    }
    Subtract(e, x0, y0, x1, y1, rest);
  }
  ctx->staticPending.swap(rest);
}

void CopyAllPending(NVGcontext* ctx) {
  constexpr int kAll = 1 << 30;
  TakePending(ctx, -kAll, -kAll, kAll, kAll, true);
  ctx->staticPending.clear();
}

// Ends the open part: takes its picture, or leaves it waiting to be copied in.
void EndPart(NVGcontext* ctx) {
  const StaticMode mode = ctx->staticMode;
  ctx->staticMode = StaticMode::None;
  if (mode == StaticMode::None || ctx->target == nullptr) return;
  // A picture is taken of, or copied over, every trace stroked before its end.
  FlushPendingDraws(ctx);
  StaticPicture& p = ctx->staticPictures[ctx->staticPart];
  p.lastUse = ctx->frameCount;
  if (TargetWidth(ctx) != p.targetWidth || TargetHeight(ctx) != p.targetHeight) {
    p.key = 0;
    return;
  }
  if (mode == StaticMode::Copy) {
    ++ctx->staticCopied;
    int x0 = p.x0, y0 = p.y0, x1 = p.x1, y1 = p.y1;
    if (!ClipToFrame(ctx, x0, y0, x1, y1)) return;
    // What waited under the picture is covered by it: the picture was taken over it.
    TakePending(ctx, x0, y0, x1, y1, false);
    QueueCopy(ctx, ctx->staticPart, x0, y0, x1, y1);
    return;
  }
  TakePending(ctx, p.x0, p.y0, p.x1, p.y1, true);
  cairo_surface_flush(ctx->target);
  const unsigned char* data = cairo_image_surface_get_data(ctx->target);
  const int stride = cairo_image_surface_get_stride(ctx->target);
  if (data == nullptr || !WithinClip(ctx, p)) {
    p.key = 0;
    return;
  }
  const int width = p.x1 - p.x0;
  p.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(p.y1 - p.y0));
  for (int y = p.y0; y < p.y1; ++y) {
    std::memcpy(p.pixels.data() + static_cast<std::size_t>(y - p.y0) * width,
                data + static_cast<std::ptrdiff_t>(y) * stride + p.x0 * 4,
                static_cast<std::size_t>(width) * 4);
  }
  p.key = ctx->partKey;
  p.serial = ++ctx->pictureSerials != 0 ? ctx->pictureSerials : ++ctx->pictureSerials;
  // The target holds the picture's pixels where it was taken; its edge tiles hold more.
  int c0, r0, c1, r1;
  if (!ctx->tileOwners.empty() && TileRange(ctx, p.x0, p.y0, p.x1, p.y1, c0, r0, c1, r1)) {
    SetOwners(ctx, p.x0, p.y0, p.x1, p.y1, p.serial);
  }
  ++ctx->staticTaken;
}

}  // namespace

bool StaticMuted(NVGcontext* ctx) {
  if ((ctx->staticMode != StaticMode::Copy && ctx->staticPending.empty()) ||
      ctx->target == nullptr) {
    return false;
  }
  const Bounds reach = Reach(ctx);
  if (std::isnan(reach.x0) || std::isnan(reach.y0) || std::isnan(reach.x1) ||
      std::isnan(reach.y1)) {
    // A scissor past all numbers: the draw is taken to reach anywhere.
    CopyAllPending(ctx);
    return false;
  }
  const bool empty = !(reach.x1 > reach.x0) || !(reach.y1 > reach.y0);
  if (ctx->staticMode == StaticMode::Copy) {
    const StaticPicture& p = ctx->staticPictures[ctx->staticPart];
    // A draw that may reach beyond the picture is drawn: inside it the copy covers it anyway.
    if (empty || (reach.x0 >= p.x0 && reach.y0 >= p.y0 && reach.x1 <= p.x1 && reach.y1 <= p.y1))
      return true;
  }
  if (!empty) {
    TakePending(ctx, static_cast<int>(std::floor(reach.x0)), static_cast<int>(std::floor(reach.y0)),
                static_cast<int>(std::ceil(reach.x1)), static_cast<int>(std::ceil(reach.y1)), true);
  }
  return false;
}

void MarkBoxDrawn(NVGcontext* ctx, double x0, double y0, double x1, double y1) {
  if (ctx->tileOwners.empty() || ctx->target == nullptr) return;
  Bounds reach = Reach(ctx);
  if (std::isnan(reach.x0) || std::isnan(reach.y0) || std::isnan(reach.x1) ||
      std::isnan(reach.y1)) {
    reach = {0, 0, static_cast<double>(TargetWidth(ctx)), static_cast<double>(TargetHeight(ctx))};
  }
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
    x0 = y0 = -HUGE_VAL;
    x1 = y1 = HUGE_VAL;
  }
  int c0, r0, c1, r1;
  if (BoxTiles(ctx, reach, x0, y0, x1, y1, c0, r0, c1, r1)) ClearTiles(ctx, c0, r0, c1, r1);
}

void QueueSolid(NVGcontext* ctx, int x0, int y0, int x1, int y1, std::uint32_t solid) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, TargetWidth(ctx)), y1 = std::min(y1, TargetHeight(ctx));
  if (!ClipToFrame(ctx, x0, y0, x1, y1)) return;
  // Whatever was drawn or waits there lies beneath the fill.
  FlushPendingDraws(ctx);
  TakePending(ctx, x0, y0, x1, y1, false);
  ctx->staticPending.push_back({x0, y0, x1, y1, kSolidPicture, solid});
  // Plain frames keep no pictures: nothing will be copied over the fill.
  if (ctx->plain) TakePending(ctx, x0, y0, x1, y1, true);
}

void MarkPathDrawn(NVGcontext* ctx, double margin, bool fill) {
  if (ctx->tileOwners.empty() || ctx->target == nullptr) return;
  const auto everywhere = [ctx] { MarkBoxDrawn(ctx, -HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL); };
  if (!(margin >= 0) || !(margin < 1e6)) return everywhere();
  // Rectangles kept as corners (a meter's segments), each by its box, or all by theirs when
  // there are many.
  if (!ctx->path.rects.empty()) {
    const std::size_t rects = ctx->path.rects.size();
    double ux0 = HUGE_VAL, uy0 = HUGE_VAL, ux1 = -HUGE_VAL, uy1 = -HUGE_VAL;
    for (const RectCorners& r : ctx->path.rects) {
      double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
      for (const Point& p : r.p) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
      }
      if (rects <= 64) {
        MarkBoxDrawn(ctx, x0 - margin, y0 - margin, x1 + margin, y1 + margin);
      } else {
        ux0 = std::min(ux0, x0);
        uy0 = std::min(uy0, y0);
        ux1 = std::max(ux1, x1);
        uy1 = std::max(uy1, y1);
      }
    }
    if (rects > 64) MarkBoxDrawn(ctx, ux0 - margin, uy0 - margin, ux1 + margin, uy1 + margin);
    if (ctx->path.subPaths.empty()) return;
  }
  // A small shape (a bar, a marker, a button) by its box.
  std::size_t count = 0;
  for (const SubPath& sub : ctx->path.subPaths) count += sub.points.size();
  if (count <= 16) {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const SubPath& sub : ctx->path.subPaths) {
      for (const Point& p : sub.points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
      }
    }
    if (count == 0) return;
    if (!(std::fabs(x0) + std::fabs(x1) + std::fabs(y0) + std::fabs(y1) < HUGE_VAL)) {
      return everywhere();
    }
    return MarkBoxDrawn(ctx, x0 - margin, y0 - margin, x1 + margin, y1 + margin);
  }
  // Strip k + 1 holds the rows reached by the edges over columns [k, k + 1) x kTileWidth; the
  // first and last strips everything left and right of the tiles. Kept for the path (a curve
  // is filled and stroked, band by band): the edges a fill adds to close it are kept apart.
  const int columns = ctx->tileColumns;
  std::vector<std::pair<float, float>>& strips = ctx->footprintStrips;
  const auto stripOf = [columns](double x) {
    const double k = x * (1.0 / kTileWidth) + 1;
    return !(k > 0) ? 0 : k >= columns + 1 ? columns + 1 : static_cast<int>(k);
  };
  bool finite = true;
  const auto edge = [&](Point a, Point b) {
    if (!(std::fabs(a.x) < 1e9) || !(std::fabs(a.y) < 1e9) || !(std::fabs(b.x) < 1e9) ||
        !(std::fabs(b.y) < 1e9)) {
      finite = false;
      return;
    }
    if (b.x < a.x) std::swap(a, b);
    const int s0 = stripOf(a.x), s1 = stripOf(b.x);
    if (s0 == s1) {
      auto& range = strips[static_cast<std::size_t>(s0)];
      range.first = std::min(range.first, static_cast<float>(std::min(a.y, b.y)));
      range.second = std::max(range.second, static_cast<float>(std::max(a.y, b.y)));
      return;
    }
    const double slope = (b.y - a.y) / (b.x - a.x);
    for (int k = s0; k <= s1; ++k) {
      const double from = k > s0 ? (k - 1.0) * kTileWidth : a.x;
      const double to = k < s1 ? static_cast<double>(k) * kTileWidth : b.x;
      const double y0 = a.y + (from - a.x) * slope, y1 = a.y + (to - a.x) * slope;
      auto& range = strips[static_cast<std::size_t>(k)];
      range.first = std::min(range.first, static_cast<float>(std::min(y0, y1)));
      range.second = std::max(range.second, static_cast<float>(std::max(y0, y1)));
    }
  };
  if (ctx->footprintSerial != ctx->path.serial ||
      strips.size() != static_cast<std::size_t>(columns) + 2) {
    ctx->footprintSerial = 0;
    ctx->footprintClosers.clear();
    strips.assign(static_cast<std::size_t>(columns) + 2, {HUGE_VALF, -HUGE_VALF});
    for (const SubPath& sub : ctx->path.subPaths) {
      const std::vector<Point>& pts = sub.points;
      if (pts.empty()) continue;
      edge(pts[0], pts[0]);
      // Runs of points within one strip are gathered in a tight loop before they are entered
      // (the sum only finds a point past all numbers); an edge that crosses strips is entered
      // whole.
      double sum = 0;
      for (std::size_t i = 0; i < pts.size();) {
        const int k = stripOf(pts[i].x);
        const double left = k > 0 ? (k - 1.0) * kTileWidth : -HUGE_VAL;
        const double right = k <= columns ? static_cast<double>(k) * kTileWidth : HUGE_VAL;
        double lo = pts[i].y, hi = pts[i].y;
        std::size_t j = i + 1;
        for (; j < pts.size() && pts[j].x >= left && pts[j].x < right; ++j) {
          const double y = pts[j].y;
          lo = std::min(lo, y);
          hi = std::max(hi, y);
          sum += pts[j].x + y;
        }
        sum += pts[i].x + pts[i].y;
        auto& range = strips[static_cast<std::size_t>(k)];
        range.first = std::min(range.first, static_cast<float>(lo));
        range.second = std::max(range.second, static_cast<float>(hi));
        if (j < pts.size()) {
          const Point& a = pts[j - 1];
          const Point& b = pts[j];
          const int next = stripOf(b.x);
          if (next == k + 1 || next == k - 1) {
            // Into a strip beside: both take the row where the edge crosses between them.
            const double at = next > k ? right : left;
            const float y = static_cast<float>(a.y + (at - a.x) * ((b.y - a.y) / (b.x - a.x)));
            auto& here = strips[static_cast<std::size_t>(k)];
            auto& there = strips[static_cast<std::size_t>(next)];
            here.first = std::min(here.first, y);
            here.second = std::max(here.second, y);
            there.first = std::min(there.first, y);
            there.second = std::max(there.second, y);
          } else {
            edge(a, b);
          }
        }
        i = j;
      }
      if (!(std::fabs(sum) < HUGE_VAL)) finite = false;
      if (pts.size() > 2) {
        if (sub.closed) {
          edge(pts.back(), pts.front());
        } else {
          ctx->footprintClosers.push_back({pts.back(), pts.front()});
        }
      }
    }
    if (!finite) return everywhere();
    ctx->footprintSerial = ctx->path.serial;
  }
  if (fill && !ctx->footprintClosers.empty()) {
    // The closing edges on a copy of the strips.
    ctx->footprintFilled = strips;
    ctx->footprintFilled.swap(strips);
    for (const auto& [a, b] : ctx->footprintClosers) edge(a, b);
    ctx->footprintFilled.swap(strips);
    if (!finite) return everywhere();
  }
  const std::vector<std::pair<float, float>>& ranges =
      fill && !ctx->footprintClosers.empty() ? ctx->footprintFilled : strips;
  Bounds reach = Reach(ctx);
  if (std::isnan(reach.x0) || std::isnan(reach.y0) || std::isnan(reach.x1) ||
      std::isnan(reach.y1)) {
    return everywhere();
  }
  int rc0, rr0, rc1, rr1;
  if (!BoxTiles(ctx, reach, -HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL, rc0, rr0, rc1, rr1)) return;
  // A strip's edges reach the columns up to `margin` beside it.
  const int spread = static_cast<int>(std::ceil(margin / kTileWidth));
  for (int c = rc0; c <= rc1; ++c) {
    float lo = HUGE_VALF, hi = -HUGE_VALF;
    for (int k = std::max(0, c + 1 - spread); k <= std::min(columns + 1, c + 1 + spread); ++k) {
      lo = std::min(lo, ranges[static_cast<std::size_t>(k)].first);
      hi = std::max(hi, ranges[static_cast<std::size_t>(k)].second);
    }
    if (!(hi >= lo)) continue;
    const double y0 = std::max(std::floor(lo) - margin, reach.y0);
    const double y1 = std::min(std::ceil(hi) + margin, reach.y1);
    if (!(y1 > y0)) continue;
    const int r0 = std::max(rr0, static_cast<int>(std::floor(y0)) / kTileHeight);
    const int r1 = std::min(rr1, (static_cast<int>(std::ceil(y1)) - 1) / kTileHeight);
    for (int r = r0; r <= r1; ++r) {
      ctx->tileOwners[static_cast<std::size_t>(r) * columns + c] = 0;
    }
  }
}

void AdoptTarget(NVGcontext* ctx, cairo_surface_t* surface) {
  const int width = surface != nullptr ? cairo_image_surface_get_width(surface) : 0;
  const int height = surface != nullptr ? cairo_image_surface_get_height(surface) : 0;
  const int columns = (width + kTileWidth - 1) / kTileWidth;
  const int rows = (height + kTileHeight - 1) / kTileHeight;
  const auto stamp =
      surface != nullptr
          ? reinterpret_cast<std::uintptr_t>(cairo_surface_get_user_data(surface, &stampKey))
          : 0;
  if (stamp != 0 && stamp == ctx->targetStamp && columns == ctx->tileColumns &&
      rows == ctx->tileRows && !ctx->tileOwners.empty()) {
    return;
  }
  // Pixels of another surface, or changed since by another hand: none is known to hold a
  // picture.
  ctx->targetStamp = 0;
  ctx->tileColumns = columns;
  ctx->tileRows = rows;
  ctx->tileOwners.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  ctx->footprintSerial = 0;
}

void StampTarget(NVGcontext* ctx) {
  if (ctx->callerSurface == nullptr) return;
  // Unique among contexts: the context's number in the high half.
  const std::uintptr_t stamp =
      (static_cast<std::uintptr_t>(ctx->id) << 32) | (++ctx->targetStamps & 0xFFFFFFFFu);
  if (cairo_surface_set_user_data(ctx->callerSurface, &stampKey, reinterpret_cast<void*>(stamp),
                                  nullptr) == CAIRO_STATUS_SUCCESS) {
    ctx->targetStamp = stamp;
  } else {
    ctx->targetStamp = 0;
  }
}

void CloseStaticPart(NVGcontext* ctx) {
  EndPart(ctx);
  CopyAllPending(ctx);
}

void TrimStaticPictures(NVGcontext* ctx) {
  if (ctx->staticMode != StaticMode::None || !ctx->staticPending.empty()) return;
  std::erase_if(ctx->staticPictures, [ctx](const StaticPicture& p) {
    return ctx->frameCount - p.lastUse > kStaticPictureFrames;
  });
}

}  // namespace nvg_cairo

using namespace nvg_cairo;

extern "C" {

void nvgStaticInputs(NVGcontext* ctx, unsigned long long key) {
  if (ctx != nullptr) ctx->staticKey = key;
}

void nvgBeginStatic(NVGcontext* ctx, int id, float x, float y, float w, float h) {
  nvgBeginStaticWith(ctx, id, x, y, w, h, 0);
}

void nvgBeginStaticWith(NVGcontext* ctx, int id, float x, float y, float w, float h,
                        unsigned long long inputs) {
  // A recording writes down every draw: a part would mute some.
  if (ctx == nullptr || ctx->recording.into != nullptr) return;
  EndPart(ctx);
  // The part's own inputs mixed into the frame's key; never 0, which keeps nothing.
  std::uint64_t key = ctx->staticKey;
  if (inputs != 0 && key != 0) {
    key = (key ^ inputs) * 0x9E3779B97F4A7C15ull;
    key ^= key >> 31;
    key = key != 0 ? key : 1;
  }
  ctx->partKey = key;
  if (ctx->staticKey == 0 || ctx->plain || !ctx->inFrame || ctx->cr == nullptr ||
      ctx->target == nullptr || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) ||
      !std::isfinite(h)) {
    return;
  }
  const int tw = TargetWidth(ctx), th = TargetHeight(ctx);
  const Bounds b =
      DeviceBounds(ctx, CurrentState(ctx).xform, x, y, std::max(0.0f, w), std::max(0.0f, h));
  if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) ||
      !std::isfinite(b.y1)) {
    return;
  }
  const auto pixel = [](double v, int limit) {
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
  };
  StaticPicture box;
  box.id = id;
  box.x0 = pixel(std::floor(b.x0), tw);
  box.y0 = pixel(std::floor(b.y0), th);
  box.x1 = pixel(std::ceil(b.x1), tw);
  box.y1 = pixel(std::ceil(b.y1), th);
  box.targetWidth = tw;
  box.targetHeight = th;
  box.fonts = ctx->text.fonts.size();
  if (box.x1 <= box.x0 || box.y1 <= box.y0) return;

  auto found = std::find_if(ctx->staticPictures.begin(), ctx->staticPictures.end(),
                            [id](const StaticPicture& p) { return p.id == id; });
  const bool sameBox = found != ctx->staticPictures.end() && found->x0 == box.x0 &&
                       found->y0 == box.y0 && found->x1 == box.x1 && found->y1 == box.y1 &&
                       found->targetWidth == tw && found->targetHeight == th &&
                       found->fonts == box.fonts;
  if (sameBox && found->key == key) {
    ctx->staticMode = StaticMode::Copy;
  } else if (WithinClip(ctx, box)) {
    // No copy may wait on a picture about to be replaced.
    CopyAllPending(ctx);
    if (found == ctx->staticPictures.end()) {
      ctx->staticPictures.push_back(std::move(box));
      found = ctx->staticPictures.end() - 1;
    } else if (!sameBox) {
      box.pixels = std::move(found->pixels);
      *found = std::move(box);
    }
    found->key = 0;
    ctx->staticMode = StaticMode::Take;
  } else {
    return;
  }
  ctx->staticPart = static_cast<std::size_t>(found - ctx->staticPictures.begin());
}

void nvgCairoClear(NVGcontext* ctx, int x, int y, int width, int height) {
  if (ctx == nullptr || !ctx->inFrame || ctx->target == nullptr || width <= 0 || height <= 0)
    return;
  QueueSolid(ctx, x, y, x + width, y + height, 0xFF000000u);
}

void nvgBeginLive(NVGcontext* ctx) {
  if (ctx != nullptr && ctx->recording.into == nullptr) EndPart(ctx);
}

void nvgStaticPictureCounts(NVGcontext* ctx, unsigned long long* taken,
                            unsigned long long* copied) {
  if (taken != nullptr) *taken = ctx != nullptr ? ctx->staticTaken : 0;
  if (copied != nullptr) *copied = ctx != nullptr ? ctx->staticCopied : 0;
}

unsigned long long nvgStaticCopiedPixels(NVGcontext* ctx) {
  return ctx != nullptr ? ctx->staticCopiedPixels : 0;
}

}  // extern "C"
