// Solid colours composited through a coverage straight into the target, and the kept
// coverages of dense traces combined in one pass.
//
// The goniometer strokes each of its last trace frames again every frame, each with its own
// fading alpha, from coverage kept since the frame arrived. Compositing those one by one walks
// the target's pixels under the traces once per trace frame, scattered across memory. Instead
// the strokes are queued while nothing else draws, and then each chunk of 32 pixels of a row is
// read once, the traces that reach it are folded over it in the order they were stroked, with
// exactly the compositor's arithmetic for each, and it is written once. Main thread only.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/nanovg/nanovg_context.h"

namespace nvg_cairo {
namespace {

// The most traces folded in one pass (a bit each per chunk).
constexpr int kColumns = PixelChunk::kPixels;
constexpr std::size_t kMaxPending = 64;

// What one queued trace covers of the row being combined.
struct RowPart {
  int lo = 1, hi = 0;                   // target columns, empty when lo > hi
  double part = 1;                      // of the row inside the clip
  const unsigned char* mask = nullptr;  // indexed by target column
};

}  // namespace

bool PrepareSolidBlend(NVGcontext* ctx, int x0, int y0, int x1, int y1, NVGcolor c,
                       SolidBlend& out) {
  out = SolidBlend{};
  const State& s = CurrentState(ctx);
  double clipX0 = x0, clipY0 = y0, clipX1 = x1, clipY1 = y1;
  if (s.scissor.extent[0] >= 0.0f) {
    double t[6];
    DeviceTransform(ctx, s.scissor.xform, t);
    if (t[1] != 0.0 || t[2] != 0.0) return false;
    const double hx = s.scissor.extent[0] * std::fabs(t[0]);
    const double hy = s.scissor.extent[1] * std::fabs(t[3]);
    clipX0 = std::max(clipX0, t[4] - hx), clipX1 = std::min(clipX1, t[4] + hx);
    clipY0 = std::max(clipY0, t[5] - hy), clipY1 = std::min(clipY1, t[5] + hy);
  }
  if (ctx->clipped) {
    clipX0 = std::max(clipX0, static_cast<double>(ctx->clipX0));
    clipY0 = std::max(clipY0, static_cast<double>(ctx->clipY0));
    clipX1 = std::min(clipX1, static_cast<double>(ctx->clipX1));
    clipY1 = std::min(clipY1, static_cast<double>(ctx->clipY1));
  }
  if (!(clipX0 < clipX1 && clipY0 < clipY1)) return true;
  // The colour as Cairo hands it on: premultiplied in 16 bits, then the top byte.
  const auto channel = [](double v) { return static_cast<std::uint32_t>(v * 65535.0 + 0.5) >> 8; };
  out.a = channel(c.a), out.r = channel(c.r * c.a), out.g = channel(c.g * c.a);
  out.b = channel(c.b * c.a);
  out.clipX0 = clipX0, out.clipY0 = clipY0, out.clipX1 = clipX1, out.clipY1 = clipY1;
  out.jStart = std::max(y0, static_cast<int>(std::floor(clipY0)));
  out.jEnd = std::min(y1, static_cast<int>(std::ceil(clipY1)));
  out.iStart = std::max(x0, static_cast<int>(std::floor(clipX0)));
  out.iEnd = std::min(x1, static_cast<int>(std::ceil(clipX1)));
  return true;
}

bool QueueKeptTrace(NVGcontext* ctx, std::size_t entry, const NVGpaint& paint, float alpha) {
  const NVGcolor inner = ScaleAlpha(paint.innerColor, alpha);
  const NVGcolor outer = ScaleAlpha(paint.outerColor, alpha);
  if (std::memcmp(inner.rgba, outer.rgba, sizeof(inner.rgba)) != 0) return false;
  const MaskCacheEntry& e = ctx->maskCache[entry];
  FlushCurves(ctx);  // drawn before it
  SolidBlend blend;
  if (!PrepareSolidBlend(ctx, e.x0, e.y0, e.x1, e.y1, inner, blend)) return false;
  if (blend.Empty()) return true;
  if (ctx->pendingTraces.size() >= kMaxPending) FlushKeptTraces(ctx);
  ctx->pendingTraces.push_back({entry, blend});
  return true;
}

namespace {

// Rows [jLo, jHi) of the target with every queued trace folded over them.
NVG_WIDE_VECTORS void CombineRows(NVGcontext* ctx, int jLo, int jHi) {
  const std::vector<PendingTrace>& pending = ctx->pendingTraces;
  unsigned char* data = cairo_image_surface_get_data(ctx->target);
  const int stride = cairo_image_surface_get_stride(ctx->target);
  const int width = cairo_image_surface_get_width(ctx->target);
  const int chunks = (width + kColumns - 1) / kColumns;
  std::vector<std::uint64_t>& reach = ctx->pendingColumns;
  if (reach.size() < static_cast<std::size_t>(chunks)) reach.resize(chunks, 0);
  std::array<RowPart, kMaxPending> parts;
  PixelChunk chunk;
  alignas(64) std::uint16_t cover[kColumns];

  // The traces' masks and the target are read row after row, but a row's touched pixels lie
  // scattered across it and the masks are many streams at once, more than the hardware's
  // prefetchers follow; fetching a few rows ahead hides most of the wait for memory.
  constexpr int kAhead = 3;
  const auto prefetchRow = [&](int j) {
    if (j >= jHi) return;
    int lo = width, hi = -1;
    for (const PendingTrace& p : pending) {
      const SolidBlend& s = p.blend;
      if (j < s.jStart || j >= s.jEnd) continue;
      const MaskCacheEntry& e = ctx->maskCache[p.entry];
      const int row = j - e.y0;
      if (e.lo[row] > e.hi[row]) continue;
      const unsigned char* m = e.mask.data() + static_cast<std::size_t>(row) * e.stride;
      for (int i = e.lo[row] & ~63; i <= e.hi[row]; i += 64) __builtin_prefetch(m + i);
      lo = std::min(lo, e.lo[row] + e.x0), hi = std::max(hi, e.hi[row] + e.x0);
    }
    const unsigned char* row = data + static_cast<std::size_t>(j) * stride;
    for (int i = std::max(lo, 0) & ~15; i <= hi; i += 16) __builtin_prefetch(row + 4 * i, 1);
  };
  for (int j = jLo; j < std::min(jLo + kAhead, jHi); ++j) prefetchRow(j);

  for (int j = jLo; j < jHi; ++j) {
    prefetchRow(j + kAhead);
    // Which chunks of the row each trace reaches: the touched ones of its own, which start
    // wherever its box does, so each may straddle two of the row's.
    int gLo = chunks, gHi = -1;
    for (std::size_t l = 0; l < pending.size(); ++l) {
      const SolidBlend& s = pending[l].blend;
      RowPart& rp = parts[l];
      rp = RowPart{};
      if (j < s.jStart || j >= s.jEnd) continue;
      const MaskCacheEntry& e = ctx->maskCache[pending[l].entry];
      const int row = j - e.y0;
      if (e.lo[row] > e.hi[row]) continue;  // untouched: the bounds are sentinels
      const int lo = std::max(e.lo[row] + e.x0, s.iStart);
      const int hi = std::min(e.hi[row] + e.x0, s.iEnd - 1);
      if (lo > hi) continue;
      rp.lo = lo, rp.hi = hi;
      rp.part = Overlap(j, s.clipY0, s.clipY1);
      rp.mask = e.mask.data() + static_cast<std::size_t>(row) * e.stride - e.x0;
      const std::uint64_t bit = std::uint64_t{1} << l;
      const unsigned char* flags = e.chunks.data() + static_cast<std::size_t>(row) * e.chunksPerRow;
      for (int c = (lo - e.x0) / kColumns; c <= (hi - e.x0) / kColumns; ++c) {
        if (!flags[c]) continue;
        const int from = std::max(lo, e.x0 + c * kColumns) / kColumns;
        const int to = std::min(hi, e.x0 + c * kColumns + kColumns - 1) / kColumns;
        reach[from] |= bit;
        reach[to] |= bit;
        gLo = std::min(gLo, from), gHi = std::max(gHi, to);
      }
    }
    auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(j) * stride);
    for (int g = gLo; g <= gHi; ++g) {
      std::uint64_t traces = reach[g];
      if (traces == 0) continue;
      reach[g] = 0;
      const int x0 = g * kColumns, count = std::min(kColumns, width - x0);
      chunk.Load(dst + x0, count);
      while (traces != 0) {
        const int l = std::countr_zero(traces);
        traces &= traces - 1;
        const RowPart& rp = parts[l];
        const SolidBlend& s = pending[l].blend;
        const int from = std::max(rp.lo, x0), to = std::min(rp.hi, x0 + kColumns - 1);
        if (from == x0 && to == x0 + kColumns - 1) {
          for (int k = 0; k < kColumns; ++k) cover[k] = rp.mask[x0 + k];
        } else {
          std::memset(cover, 0, sizeof(cover));
          for (int i = from; i <= to; ++i) cover[i - x0] = rp.mask[i];
        }
        // Pixels the clip holds only in part: the row's edges, or every pixel of its top and
        // bottom rows.
        const bool wholeRow = rp.part >= 1.0;
        if (!wholeRow || from == s.iStart || to == s.iEnd - 1) {
          for (int i = from; i <= to; ++i) {
            if (wholeRow && i != s.iStart && i != s.iEnd - 1) continue;
            cover[i - x0] = static_cast<std::uint16_t>(
                ClippedCover(cover[i - x0], rp.part * Overlap(i, s.clipX0, s.clipX1)));
          }
        }
        chunk.Fold(cover, s);
      }
      chunk.Store(dst + x0, count);
    }
  }
}

}  // namespace

void FlushKeptTraces(NVGcontext* ctx) {
  std::vector<PendingTrace>& pending = ctx->pendingTraces;
  if (pending.empty()) return;
  if (ctx->target == nullptr || cairo_surface_status(ctx->target) != CAIRO_STATUS_SUCCESS) {
    pending.clear();
    return;
  }
  int jLo = std::numeric_limits<int>::max(), jHi = std::numeric_limits<int>::min();
  int iLo = jLo, iHi = jHi;
  for (const PendingTrace& p : pending) {
    jLo = std::min(jLo, p.blend.jStart), jHi = std::max(jHi, p.blend.jEnd);
    iLo = std::min(iLo, p.blend.iStart), iHi = std::max(iHi, p.blend.iEnd);
  }
  cairo_surface_flush(ctx->target);
  CombineRows(ctx, jLo, jHi);
  if (iLo < iHi && jLo < jHi)
    cairo_surface_mark_dirty_rectangle(ctx->target, iLo, jLo, iHi - iLo, jHi - jLo);
  pending.clear();
}

}  // namespace nvg_cairo
