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
#include "platform/nanovg/nanovg_reach.h"

namespace nvg_cairo {
namespace {

// Pictures of parts not drawn for this many frames are dropped (a module taken away).
constexpr std::uint64_t kStaticPictureFrames = 600;

// The tiles whose owners are kept: a strip of a curve's rows is a tile wide.
constexpr int kTileWidth = 32, kTileHeight = 8;

// The stamp a context leaves on the surface it drew into last.
cairo_user_data_key_t stampKey;

// The device-pixel bounds of the rectangle at (x, y), w by h, in the current local space.
DeviceBox LocalRectBounds(NVGcontext* ctx, double x, double y, double w, double h) {
  double t[6];
  DeviceTransform(ctx, CurrentState(ctx).xform, t);
  DeviceBox box;
  for (const double cx : {x, x + w}) {
    for (const double cy : {y, y + h})
      box.Add(cx * t[0] + cy * t[2] + t[4], cx * t[1] + cy * t[3] + t[5]);
  }
  return box;
}

int TargetWidth(NVGcontext* ctx) { return cairo_image_surface_get_width(ctx->target); }
int TargetHeight(NVGcontext* ctx) { return cairo_image_surface_get_height(ctx->target); }

// What a draw may touch: the target, within the frame's clip and the scissor's bounds. Never
// a number that is not one: the bounds pass a corner that is no number over.
DeviceBox Reach(NVGcontext* ctx) {
  return ReachWithin(ctx, DeviceBox{0, 0, static_cast<double>(TargetWidth(ctx)),
                                    static_cast<double>(TargetHeight(ctx))});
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

// Owners with this bit name an entry of mixedOwners; picture serials never have it.
constexpr std::uint32_t kMixedOwner = 0x80000000u;
constexpr std::size_t kMixedOwnersKept = 1024;

const MixedOwner* MixedOf(const NVGcontext* ctx, std::uint32_t owner) {
  if ((owner & kMixedOwner) == 0) return nullptr;
  const std::size_t i = owner & ~kMixedOwner;
  return i < ctx->mixedOwners.size() ? &ctx->mixedOwners[i] : nullptr;
}

// The owner of tiles holding picture `over` (serial and rectangle `m`) over the picture
// `under` (0: nothing known beside it).
std::uint32_t MixedOwnerOf(NVGcontext* ctx, std::uint32_t over, std::uint32_t under,
                           const MixedOwner& m) {
  std::vector<MixedOwner>& table = ctx->mixedOwners;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].over == over && table[i].under == under)
      return kMixedOwner | static_cast<std::uint32_t>(i);
  }
  if (table.size() >= kMixedOwnersKept) {
    // Pictures come and go: begin the table again, forgetting what its tiles hold.
    for (std::uint32_t& owner : ctx->tileOwners) {
      if ((owner & kMixedOwner) != 0) owner = 0;
    }
    table.clear();
  }
  table.push_back({over, under, m.x0, m.y0, m.x1, m.y1});
  return kMixedOwner | static_cast<std::uint32_t>(table.size() - 1);
}

// For SetOwners: the owner of the tile [tx0, tx1) x [ty0, ty1), of owner `owner`, after the
// pixels [x0, x1) x [y0, y1), which do not cover it, took those of picture `p` (null: something
// else).
[[gnu::noinline]] std::uint32_t PartlyCopied(NVGcontext* ctx, std::uint32_t owner,
                                             const StaticPicture* p, int x0, int y0, int x1,
                                             int y1, int tx0, int ty0, int tx1, int ty1) {
  if (p == nullptr) return 0;
  const std::uint32_t serial = p->serial;
  const auto cover = [&](int bx0, int by0, int bx1, int by1) {
    return x0 <= bx0 && y0 <= by0 && bx1 <= x1 && by1 <= y1;
  };
  // The share of the tile within the rectangle of a picture.
  const auto coverShare = [&](int sx0, int sy0, int sx1, int sy1) {
    return cover(std::max(sx0, tx0), std::max(sy0, ty0), std::min(sx1, tx1), std::min(sy1, ty1));
  };
  // The rest of the tile outside a picture's rectangle, where it is a rectangle.
  const auto coverRest = [&](const MixedOwner& m) {
    const bool rows = m.y0 <= ty0 && m.y1 >= ty1, columns = m.x0 <= tx0 && m.x1 >= tx1;
    if (rows && m.x0 <= tx0) return cover(m.x1, ty0, tx1, ty1);
    if (rows && m.x1 >= tx1) return cover(tx0, ty0, m.x0, ty1);
    if (columns && m.y0 <= ty0) return cover(tx0, m.y1, tx1, ty1);
    if (columns && m.y1 >= ty1) return cover(tx0, ty0, tx1, m.y0);
    return false;
  };
  const MixedOwner* m = MixedOf(ctx, owner);
  if (owner == serial) return owner;
  if (m == nullptr) {
    return coverShare(p->x0, p->y0, p->x1, p->y1)
               ? MixedOwnerOf(ctx, serial, owner, MixedOwner{serial, 0, p->x0, p->y0, p->x1, p->y1})
               : 0;
  }
  if (m->over == serial) return coverShare(m->x0, m->y0, m->x1, m->y1) ? owner : 0;
  if (m->under == serial) {
    if (coverShare(m->x0, m->y0, m->x1, m->y1)) return serial;
    return coverRest(*m) ? owner : 0;
  }
  if (m->under == 0 && p->x0 <= tx0 && p->y0 <= ty0 && p->x1 >= tx1 && p->y1 >= ty1 &&
      coverRest(*m)) {
    return MixedOwnerOf(ctx, m->over, serial, *m);
  }
  return 0;
}

// The pixels [x0, x1) x [y0, y1) now hold those of picture `p` (null: something else). Tiles
// wholly within them are its. A tile partly within them, where they are all of the picture's
// share of it, holds it over the picture the tile held (or over nothing known); where they are
// the rest of a tile holding another picture over nothing known, and the picture covers the
// tile, the tile holds the other over it; where they restore the share of a picture over it,
// the tile is its again. Otherwise nothing is known of the tile.
void SetOwners(NVGcontext* ctx, int x0, int y0, int x1, int y1, const StaticPicture* p) {
  int c0, r0, c1, r1;
  if (ctx->tileOwners.empty() || !TileRange(ctx, x0, y0, x1, y1, c0, r0, c1, r1)) return;
  const std::uint32_t serial = p != nullptr ? p->serial : 0;
  const int width = TargetWidth(ctx), height = TargetHeight(ctx);
  // Whether the pixels cover the box [bx0, bx1) x [by0, by1), and the share of a tile in the
  // picture's rectangle.
  const auto cover = [&](int bx0, int by0, int bx1, int by1) {
    return x0 <= bx0 && y0 <= by0 && bx1 <= x1 && by1 <= y1;
  };
  const auto coverShare = [&](const StaticPicture* q, int tx0, int ty0, int tx1, int ty1) {
    return q != nullptr && cover(std::max(q->x0, tx0), std::max(q->y0, ty0),
                                 std::min(q->x1, tx1), std::min(q->y1, ty1));
  };
  // The columns of tiles wholly within the pixels, where the rows of their tiles are.
  const int ci0 = (x0 + kTileWidth - 1) / kTileWidth;
  const int ci1 = x1 >= width ? c1 : x1 / kTileWidth - 1;
  for (int r = r0; r <= r1; ++r) {
    // A tile's pixels: those of the target in it.
    const int ty0 = r * kTileHeight, ty1 = std::min((r + 1) * kTileHeight, height);
    std::uint32_t* row = ctx->tileOwners.data() + static_cast<std::size_t>(r) * ctx->tileColumns;
    const bool rowInside = y0 <= ty0 && ty1 <= y1;
    for (int c = c0; c <= c1; ++c) {
      if (rowInside && c == ci0 && ci0 <= ci1) {
        std::fill(row + ci0, row + ci1 + 1, serial);
        c = ci1;
        continue;
      }
      const int tx0 = c * kTileWidth, tx1 = std::min((c + 1) * kTileWidth, width);
      const std::uint32_t owner = row[c];
      if (owner == serial) continue;
      row[c] = owner == 0 && !coverShare(p, tx0, ty0, tx1, ty1)
                   ? 0
                   : PartlyCopied(ctx, owner, p, x0, y0, x1, y1, tx0, ty0, tx1, ty1);
    }
  }
}

// Device pixels reached by a box of real coordinates, within `reach`, as tiles; false when
// none.
bool BoxTiles(const NVGcontext* ctx, const DeviceBox& reach, double x0, double y0, double x1,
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

// For QueueCopy: whether tile c, of mixed owner `owner`, holds picture `part` where
// [x0, x1) x [y0, y1) reaches it; one holding it under another picture has the share of the
// tile over it queued.
[[gnu::noinline]] bool HeldBeside(NVGcontext* ctx, std::uint32_t owner, std::size_t part, int c,
                                  int x0, int y0, int x1, int y1) {
  const MixedOwner* m = MixedOf(ctx, owner);
  if (m == nullptr) return false;
  const std::uint32_t serial = ctx->staticPictures[part].serial;
  if (m->under == serial) {
    ctx->underCopies.push_back({std::max({x0, m->x0, c * kTileWidth}), std::max(y0, m->y0),
                                std::min({x1, m->x1, (c + 1) * kTileWidth}), std::min(y1, m->y1),
                                part});
    return true;
  }
  return m->over == serial;
}

// Queues the copy of picture `part` over [x0, x1) x [y0, y1), less the tiles wholly within it
// that still hold the picture, and less the share of a tile that holds it under another picture
// outside that one: rows of tiles to copy, joined down where they line up.
void QueueCopy(NVGcontext* ctx, std::size_t part, int x0, int y0, int x1, int y1) {
  const std::uint32_t serial = ctx->staticPictures[part].serial;
  int c0, r0, c1, r1;
  if (ctx->tileOwners.empty() || serial == 0 || !TileRange(ctx, x0, y0, x1, y1, c0, r0, c1, r1)) {
    ctx->staticPending.push_back({x0, y0, x1, y1, part});
    return;
  }
  std::vector<PendingCopy>& pending = ctx->staticPending;
  std::vector<PendingCopy>& under = ctx->underCopies;
  under.clear();
  // Whether tile c of the row needs no copy of the run; one under another picture has the
  // share over it queued alone.
  const auto held = [&](const std::uint32_t* row, int c, int ty0, int ty1) {
    const std::uint32_t owner = row[c];
    return owner == serial ||
           ((owner & kMixedOwner) != 0 && HeldBeside(ctx, owner, part, c, x0, ty0, x1, ty1));
  };
  // The copies queued for the tile row above: one may reach further down.
  std::size_t above = pending.size(), aboveEnd = pending.size();
  for (int r = r0; r <= r1; ++r) {
    const std::uint32_t* row =
        ctx->tileOwners.data() + static_cast<std::size_t>(r) * ctx->tileColumns;
    const int ty0 = std::max(y0, r * kTileHeight), ty1 = std::min(y1, (r + 1) * kTileHeight);
    const std::size_t rowBegin = pending.size();
    std::size_t next = above;
    for (int c = c0; c <= c1;) {
      if (held(row, c, ty0, ty1)) {
        ++c;
        continue;
      }
      int end = c;
      while (end + 1 <= c1 && !held(row, end + 1, ty0, ty1)) ++end;
      const int tx0 = std::max(x0, c * kTileWidth), tx1 = std::min(x1, (end + 1) * kTileWidth);
      // Tile end + 1, if any, was found held (and its share queued) already.
      c = end + 2;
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
  pending.insert(pending.end(), under.begin(), under.end());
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
  std::vector<PendingCopy>& pending = ctx->staticPending;
  if (pending.empty() || x1 <= x0 || y1 <= y0) return;
  const auto meets = [&](const PendingCopy& e) {
    return e.x0 < x1 && x0 < e.x1 && e.y0 < y1 && y0 < e.y1;
  };
  // Most draws reach none of what waits: nothing to copy or to split.
  const auto first = std::find_if(pending.begin(), pending.end(), meets);
  if (first == pending.end()) return;
  unsigned char* data = nullptr;
  int stride = 0;
  // A queued draw that reaches a copy waiting there was drawn before the copy began to wait
  // (a draw after it would have taken it), so it lies beneath the copy.
  const auto under = [&](const PendingCopy& e) {
    return meets(e) && PendingDrawsReach(ctx, std::max(e.x0, x0), std::max(e.y0, y0),
                                         std::min(e.x1, x1), std::min(e.y1, y1));
  };
  if (copy && ctx->target != nullptr) {
    if (std::any_of(first, pending.end(), under)) FlushPendingDraws(ctx);
    cairo_surface_flush(ctx->target);
    data = cairo_image_surface_get_data(ctx->target);
    stride = cairo_image_surface_get_stride(ctx->target);
  }
  // What is left of the copies met, added after those not met, which stay where they are.
  std::vector<PendingCopy>& rest = ctx->staticPendingScratch;
  rest.clear();
  auto kept = first;
  for (auto it = first; it != pending.end(); ++it) {
    const PendingCopy& e = *it;
    if (!meets(e)) {
      *kept++ = e;
      continue;
    }
    const int cx0 = std::max(e.x0, x0), cy0 = std::max(e.y0, y0);
    const int cx1 = std::min(e.x1, x1), cy1 = std::min(e.y1, y1);
    if (data != nullptr) {
      if (e.picture == kSolidPicture) {
        FillSolid(data, stride, cx0, cy0, cx1, cy1, e.solid);
        SetOwners(ctx, cx0, cy0, cx1, cy1, nullptr);
      } else {
        const StaticPicture& p = ctx->staticPictures[e.picture];
        CopyPicture(p, data, stride, cx0, cy0, cx1, cy1);
        SetOwners(ctx, cx0, cy0, cx1, cy1, &p);
        ctx->staticCopiedPixels += static_cast<std::uint64_t>(cx1 - cx0) * (cy1 - cy0);
      }
      cairo_surface_mark_dirty_rectangle(ctx->target, cx0, cy0, cx1 - cx0, cy1 - cy0);
    }
    Subtract(e, x0, y0, x1, y1, rest);
  }
  pending.erase(kept, pending.end());
  pending.insert(pending.end(), rest.begin(), rest.end());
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
  // Never 0, never with the bit of mixed owners.
  p.serial = ++ctx->pictureSerials;
  if (p.serial == 0 || (p.serial & kMixedOwner) != 0) p.serial = ctx->pictureSerials = 1;
  // The target holds the picture's pixels where it was taken; its edge tiles hold more.
  int c0, r0, c1, r1;
  if (!ctx->tileOwners.empty() && TileRange(ctx, p.x0, p.y0, p.x1, p.y1, c0, r0, c1, r1)) {
    SetOwners(ctx, p.x0, p.y0, p.x1, p.y1, &p);
  }
  ++ctx->staticTaken;
}

// The part's own inputs mixed into the frame's key; never 0, which keeps nothing.
std::uint64_t PartKey(std::uint64_t frameKey, std::uint64_t inputs) {
  if (inputs == 0 || frameKey == 0) return frameKey;
  std::uint64_t key = (frameKey ^ inputs) * 0x9E3779B97F4A7C15ull;
  key ^= key >> 31;
  return key != 0 ? key : 1;
}

// The picture of part `id` over the local rectangle at (x, y), w by h: its whole device pixels
// within the target, without pixels; false when it covers none.
bool PartBox(NVGcontext* ctx, int id, float x, float y, float w, float h, StaticPicture& box) {
  const int tw = TargetWidth(ctx), th = TargetHeight(ctx);
  const DeviceBox b = LocalRectBounds(ctx, x, y, std::max(0.0f, w), std::max(0.0f, h));
  if (!b.Finite()) return false;
  const auto pixel = [](double v, int limit) {
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
  };
  box.id = id;
  box.x0 = pixel(std::floor(b.x0), tw);
  box.y0 = pixel(std::floor(b.y0), th);
  box.x1 = pixel(std::ceil(b.x1), tw);
  box.y1 = pixel(std::ceil(b.y1), th);
  box.targetWidth = tw;
  box.targetHeight = th;
  box.fonts = ctx->text.fonts.size();
  return box.x1 > box.x0 && box.y1 > box.y0;
}

// Opens the part whose picture `box` is: copied in where the picture kept for it still holds,
// taken anew where the frame's clip lets all of it be drawn, neither elsewhere.
void OpenPart(NVGcontext* ctx, StaticPicture box) {
  auto found = std::find_if(ctx->staticPictures.begin(), ctx->staticPictures.end(),
                            [&box](const StaticPicture& p) { return p.id == box.id; });
  const bool sameBox = found != ctx->staticPictures.end() && found->x0 == box.x0 &&
                       found->y0 == box.y0 && found->x1 == box.x1 && found->y1 == box.y1 &&
                       found->targetWidth == box.targetWidth &&
                       found->targetHeight == box.targetHeight && found->fonts == box.fonts;
  if (sameBox && found->key == ctx->partKey) {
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

}  // namespace

bool StaticMuted(NVGcontext* ctx) {
  if ((ctx->staticMode != StaticMode::Copy && ctx->staticPending.empty()) ||
      ctx->target == nullptr) {
    return false;
  }
  const DeviceBox reach = Reach(ctx);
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
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
    x0 = y0 = -HUGE_VAL;
    x1 = y1 = HUGE_VAL;
  }
  int c0, r0, c1, r1;
  if (BoxTiles(ctx, Reach(ctx), x0, y0, x1, y1, c0, r0, c1, r1)) ClearTiles(ctx, c0, r0, c1, r1);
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

namespace {

void MarkEverywhere(NVGcontext* ctx) {
  MarkBoxDrawn(ctx, -HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL);
}

void MarkGrownBox(NVGcontext* ctx, const DeviceBox& box, double margin) {
  MarkBoxDrawn(ctx, box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin);
}

DeviceBox CornersBox(const RectCorners& r) {
  DeviceBox box;
  for (const Point& p : r.p) box.Add(p.x, p.y);
  return box;
}

// Rectangles kept as corners (a meter's segments), each by its box, or all by theirs when there
// are many.
void MarkRectsDrawn(NVGcontext* ctx, double margin) {
  const std::vector<RectCorners>& rects = ctx->path.rects;
  if (rects.size() <= 64) {
    for (const RectCorners& r : rects) MarkGrownBox(ctx, CornersBox(r), margin);
    return;
  }
  DeviceBox all;
  for (const RectCorners& r : rects) {
    const DeviceBox box = CornersBox(r);
    all.x0 = std::min(all.x0, box.x0);
    all.y0 = std::min(all.y0, box.y0);
    all.x1 = std::max(all.x1, box.x1);
    all.y1 = std::max(all.y1, box.y1);
  }
  MarkGrownBox(ctx, all, margin);
}

// A small shape (a bar, a marker, a button) by its box.
void MarkSmallPathDrawn(NVGcontext* ctx, double margin) {
  const DeviceBox box = PathBounds(ctx->path.subPaths);
  if (!(std::fabs(box.x0) + std::fabs(box.x1) + std::fabs(box.y0) + std::fabs(box.y1) < HUGE_VAL)) {
    return MarkEverywhere(ctx);
  }
  MarkGrownBox(ctx, box, margin);
}

// Strip k + 1 holds the rows reached by the edges over columns [k, k + 1) x kTileWidth; the
// first and last strips everything left and right of the tiles.
struct Footprint {
  std::vector<std::pair<float, float>>& strips;
  int columns;
  // False once a point past all numbers was met.
  bool finite = true;

  int StripOf(double x) const {
    const double k = x * (1.0 / kTileWidth) + 1;
    return !(k > 0) ? 0 : k >= columns + 1 ? columns + 1 : static_cast<int>(k);
  }
  void Widen(int k, float lo, float hi) {
    auto& range = strips[static_cast<std::size_t>(k)];
    range.first = std::min(range.first, lo);
    range.second = std::max(range.second, hi);
  }
  void Edge(Point a, Point b) {
    if (!(std::fabs(a.x) < 1e9) || !(std::fabs(a.y) < 1e9) || !(std::fabs(b.x) < 1e9) ||
        !(std::fabs(b.y) < 1e9)) {
      finite = false;
      return;
    }
    if (b.x < a.x) std::swap(a, b);
    const int s0 = StripOf(a.x), s1 = StripOf(b.x);
    if (s0 == s1) {
      Widen(s0, static_cast<float>(std::min(a.y, b.y)), static_cast<float>(std::max(a.y, b.y)));
      return;
    }
    const double slope = (b.y - a.y) / (b.x - a.x);
    for (int k = s0; k <= s1; ++k) {
      const double from = k > s0 ? (k - 1.0) * kTileWidth : a.x;
      const double to = k < s1 ? static_cast<double>(k) * kTileWidth : b.x;
      const double y0 = a.y + (from - a.x) * slope, y1 = a.y + (to - a.x) * slope;
      Widen(k, static_cast<float>(std::min(y0, y1)), static_cast<float>(std::max(y0, y1)));
    }
  }
  // The edges between the points: runs of points within one strip are gathered in a tight loop
  // before they are entered (the sum only finds a point past all numbers); an edge that crosses
  // strips is entered whole.
  void Points(const std::vector<Point>& pts) {
    double sum = 0;
    for (std::size_t i = 0; i < pts.size();) {
      const int k = StripOf(pts[i].x);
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
      Widen(k, static_cast<float>(lo), static_cast<float>(hi));
      if (j < pts.size()) Crossing(pts[j - 1], pts[j], k, left, right);
      i = j;
    }
    if (!(std::fabs(sum) < HUGE_VAL)) finite = false;
  }
  // The edge from `a`, in strip k between `left` and `right`, to `b` in another strip.
  void Crossing(const Point& a, const Point& b, int k, double left, double right) {
    const int next = StripOf(b.x);
    if (next != k + 1 && next != k - 1) return Edge(a, b);
    // Into a strip beside: both take the row where the edge crosses between them.
    const double at = next > k ? right : left;
    const float y = static_cast<float>(a.y + (at - a.x) * ((b.y - a.y) / (b.x - a.x)));
    Widen(k, y, y);
    Widen(next, y, y);
  }
};

// The strips of the current path's edges, kept for the path (a curve is filled and stroked,
// band by band), with the edges a fill adds to close it kept apart; false where a point is past
// all numbers.
bool PathFootprint(NVGcontext* ctx) {
  const int columns = ctx->tileColumns;
  std::vector<std::pair<float, float>>& strips = ctx->footprintStrips;
  if (ctx->footprintSerial == ctx->path.serial &&
      strips.size() == static_cast<std::size_t>(columns) + 2) {
    return true;
  }
  ctx->footprintSerial = 0;
  ctx->footprintClosers.clear();
  strips.assign(static_cast<std::size_t>(columns) + 2, {HUGE_VALF, -HUGE_VALF});
  Footprint footprint{strips, columns};
  for (const SubPath& sub : ctx->path.subPaths) {
    const std::vector<Point>& pts = sub.points;
    if (pts.empty()) continue;
    footprint.Edge(pts[0], pts[0]);
    footprint.Points(pts);
    if (pts.size() > 2) {
      if (sub.closed) {
        footprint.Edge(pts.back(), pts.front());
      } else {
        ctx->footprintClosers.push_back({pts.back(), pts.front()});
      }
    }
  }
  if (!footprint.finite) return false;
  ctx->footprintSerial = ctx->path.serial;
  return true;
}

// The strips a fill reaches: the path's, with the closing edges on a copy; null where a point is
// past all numbers.
const std::vector<std::pair<float, float>>* FillFootprint(NVGcontext* ctx) {
  if (ctx->footprintClosers.empty()) return &ctx->footprintStrips;
  ctx->footprintFilled = ctx->footprintStrips;
  Footprint footprint{ctx->footprintFilled, ctx->tileColumns};
  for (const auto& [a, b] : ctx->footprintClosers) footprint.Edge(a, b);
  return footprint.finite ? &ctx->footprintFilled : nullptr;
}

// Clears the owners of the tiles within the reach that the strips' rows, grown by `margin`,
// reach.
void ClearFootprintTiles(NVGcontext* ctx, const std::vector<std::pair<float, float>>& ranges,
                         double margin) {
  const int columns = ctx->tileColumns;
  const DeviceBox reach = Reach(ctx);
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

std::size_t PointCount(const std::vector<SubPath>& path) {
  std::size_t count = 0;
  for (const SubPath& sub : path) count += sub.points.size();
  return count;
}

}  // namespace

void MarkPathDrawn(NVGcontext* ctx, double margin, bool fill) {
  if (ctx->tileOwners.empty() || ctx->target == nullptr) return;
  if (!(margin >= 0) || !(margin < 1e6)) return MarkEverywhere(ctx);
  if (!ctx->path.rects.empty()) {
    MarkRectsDrawn(ctx, margin);
    if (ctx->path.subPaths.empty()) return;
  }
  const std::size_t count = PointCount(ctx->path.subPaths);
  if (count == 0) return;
  if (count <= 16) return MarkSmallPathDrawn(ctx, margin);
  if (!PathFootprint(ctx)) return MarkEverywhere(ctx);
  const std::vector<std::pair<float, float>>* ranges =
      fill ? FillFootprint(ctx) : &ctx->footprintStrips;
  if (ranges == nullptr) return MarkEverywhere(ctx);
  ClearFootprintTiles(ctx, *ranges, margin);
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
  ctx->partKey = PartKey(ctx->staticKey, inputs);
  if (ctx->staticKey == 0 || ctx->plain || !ctx->inFrame || ctx->cr == nullptr ||
      ctx->target == nullptr || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) ||
      !std::isfinite(h)) {
    return;
  }
  StaticPicture box;
  if (PartBox(ctx, id, x, y, w, h, box)) OpenPart(ctx, std::move(box));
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
