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
  if (e.y0 < y0) out.push_back({e.x0, e.y0, e.x1, y0, e.picture});
  if (y1 < e.y1) out.push_back({e.x0, y1, e.x1, e.y1, e.picture});
  const int my0 = std::max(e.y0, y0), my1 = std::min(e.y1, y1);
  if (e.x0 < x0) out.push_back({e.x0, my0, x0, my1, e.picture});
  if (x1 < e.x1) out.push_back({x1, my0, e.x1, my1, e.picture});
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

// Rows [y0, y1), columns [x0, x1) of the target opaque black.
void FillBlack(unsigned char* data, int stride, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    std::fill(row + x0, row + x1, 0xFF000000u);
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
      if (e.picture == kClearPicture) {
        FillBlack(data, stride, cx0, cy0, cx1, cy1);
      } else {
        CopyPicture(ctx->staticPictures[e.picture], data, stride, cx0, cy0, cx1, cy1);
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
    ctx->staticPending.push_back({x0, y0, x1, y1, ctx->staticPart});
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
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + width, TargetWidth(ctx)), y1 = std::min(y + height, TargetHeight(ctx));
  if (!ClipToFrame(ctx, x0, y0, x1, y1)) return;
  // Whatever was drawn or waits there lies beneath the fill.
  FlushPendingDraws(ctx);
  TakePending(ctx, x0, y0, x1, y1, false);
  ctx->staticPending.push_back({x0, y0, x1, y1, kClearPicture});
  // Plain frames keep no pictures: nothing will be copied over the fill.
  if (ctx->plain) TakePending(ctx, x0, y0, x1, y1, true);
}

void nvgBeginLive(NVGcontext* ctx) {
  if (ctx != nullptr && ctx->recording.into == nullptr) EndPart(ctx);
}

void nvgStaticPictureCounts(NVGcontext* ctx, unsigned long long* taken,
                            unsigned long long* copied) {
  if (taken != nullptr) *taken = ctx != nullptr ? ctx->staticTaken : 0;
  if (copied != nullptr) *copied = ctx != nullptr ? ctx->staticCopied : 0;
}

}  // extern "C"
