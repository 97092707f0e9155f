// The renderer's fast paths, behind nvgFill and nvgStroke. The whole window is repainted 60
// times a second on the CPU, and two kinds of draw dominate a frame drawn through Cairo alone:
// - gradient fills that return unchanged every frame (the background, the module surfaces'
//   light, shadows), and solid ones the span rasteriser cannot draw (icons with holes, rows
//   of dots): drawn once into a picture of their own and composited from there;
// - long open polylines (spectrum curves and their glow, scope traces): Cairo's general stroker
//   and scan converter spend milliseconds on them. Curves that are graphs of x are rasterised
//   column by column (nanovg_columns.cpp), other strokes whose joins are round, or turn too
//   little for the join shape to show, here (the distance from each pixel centre to the
//   polyline, one pixel of anti-aliasing ramp); either coverage mask is composited with the
//   stroke's own paint within the scissor.
// Every other draw goes to Cairo unchanged. Main thread only.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/nanovg/nanovg_context.h"
#include "platform/nanovg/nanovg_outline.h"
#include "platform/nanovg/nanovg_reach.h"

namespace nvg_cairo {
namespace {

// Cached fill pictures: count, total size, how many frames an unused one is kept, and the
// largest path worth keying on. A frame fills a few dozen gradients (the spectrum's slices
// alone are seven per curve), and a count below that would evict each before its reuse.
constexpr std::size_t kMaxFillCacheEntries = 256;
constexpr std::size_t kMaxFillCacheBytes = 96u << 20;
constexpr std::uint64_t kFillCacheFrames = 120;
constexpr std::size_t kMaxFillCachePoints = 1024;

// Shorter strokes cost Cairo little; wider ones cover so many pixels per segment that
// stamping each segment on its own would cost more than Cairo's single polygon.
constexpr std::size_t kFastStrokeMinPoints = 16;
constexpr double kFastStrokeMaxWidth = 48.0;  // device pixels
// A miter or bevel join drawn round differs by at most this much (device pixels).
constexpr double kJoinTolerance = 1.0 / 32.0;
// Strokes that turn back in x with at least this many points are kept as coverage for the
// frames after (the goniometer's trace frames), for this many frames unused, within a total.
constexpr std::size_t kMaskCacheMinPoints = 512;
constexpr std::uint64_t kMaskCacheFrames = 2;
constexpr std::size_t kMaxMaskCacheBytes = 128u << 20;
// Polygons with fewer points cost Cairo little.
constexpr std::size_t kFastFillMinPoints = 64;

int ClampToInt(double v, int lo, int hi) {
  if (!(v > lo)) return lo;
  if (!(v < hi)) return hi;
  return static_cast<int>(v);
}

// The target, narrowed to the scissor's bounds.
PixelBox ScissorBox(NVGcontext* ctx) {
  PixelBox box{0, 0, cairo_image_surface_get_width(ctx->target),
               cairo_image_surface_get_height(ctx->target)};
  DeviceBox sc;
  if (!ScissorBounds(ctx, sc)) return box;
  if (!sc.Finite()) return PixelBox{};
  box.x0 = ClampToInt(std::floor(sc.x0), box.x0, box.x1);
  box.y0 = ClampToInt(std::floor(sc.y0), box.y0, box.y1);
  box.x1 = ClampToInt(std::ceil(sc.x1), box.x0, box.x1);
  box.y1 = ClampToInt(std::ceil(sc.y1), box.y0, box.y1);
  return box;
}

// What the current draw may change: the scissor's box within the frame's clip.
PixelBox VisibleBox(NVGcontext* ctx) {
  PixelBox box = ScissorBox(ctx);
  if (!ctx->clipped) return box;
  box.x0 = std::max(box.x0, ctx->clipX0), box.y0 = std::max(box.y0, ctx->clipY0);
  box.x1 = std::max(box.x0, std::min(box.x1, ctx->clipX1));
  box.y1 = std::max(box.y0, std::min(box.y1, ctx->clipY1));
  return box;
}

// The path's device bounding box grown by `margin`, within `visible`.
PixelBox PathBox(NVGcontext* ctx, const PixelBox& visible, double margin) {
  const DeviceBox path = PathBounds(ctx->path.subPaths);
  if (path.x0 > path.x1) return PixelBox{};
  PixelBox box;
  box.x0 = ClampToInt(std::floor(path.x0 - margin), visible.x0, visible.x1);
  box.y0 = ClampToInt(std::floor(path.y0 - margin), visible.y0, visible.y1);
  box.x1 = ClampToInt(std::ceil(path.x1 + margin), box.x0, visible.x1);
  box.y1 = ClampToInt(std::ceil(path.y1 + margin), box.y0, visible.y1);
  return box;
}

// Composites `surface` at its origin onto the frame; the scissor is already in its pixels.
// An opaque picture simply replaces what is under it, which is a plain copy.
void PaintPicture(NVGcontext* ctx, cairo_surface_t* surface, int x, int y, bool opaque) {
  FlushPendingDraws(ctx);
  cairo_t* cr = ctx->cr;
  cairo_save(cr);
  cairo_set_source_surface(cr, surface, x, y);
  if (opaque) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, x, y, cairo_image_surface_get_width(surface),
                    cairo_image_surface_get_height(surface));
    cairo_fill(cr);
  } else {
    cairo_paint(cr);
  }
  cairo_restore(cr);
  RecoverFailedDrawing(ctx);
}

void AppendColour(std::vector<double>& key, NVGcolor c) {
  key.insert(key.end(), c.rgba, c.rgba + 4);
}

// A word at a time: a kept trace's key holds thousands of coordinates.
std::size_t HashKey(const std::vector<double>& key) {
  std::uint64_t h = 1469598103934665603ull;
  for (const double v : key) {
    h = (h ^ std::bit_cast<std::uint64_t>(v)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h);
}

std::size_t CacheBytes(const FillCacheEntry& e) {
  if (e.surface == nullptr) return 0;
  return static_cast<std::size_t>(cairo_image_surface_get_stride(e.surface)) *
         static_cast<std::size_t>(cairo_image_surface_get_height(e.surface));
}

void DropEntry(NVGcontext* ctx, std::vector<FillCacheEntry>::iterator it) {
  if (it->surface) cairo_surface_destroy(it->surface);
  ctx->fast.fillCache.erase(it);
}

// Makes room for `bytes` more, dropping the least recently used pictures.
void MakeRoom(NVGcontext* ctx, std::size_t bytes) {
  for (;;) {
    std::size_t total = bytes;
    for (const auto& e : ctx->fast.fillCache) total += CacheBytes(e);
    if (ctx->fast.fillCache.size() < kMaxFillCacheEntries && total <= kMaxFillCacheBytes) return;
    if (ctx->fast.fillCache.empty()) return;
    DropEntry(ctx,
              std::min_element(ctx->fast.fillCache.begin(), ctx->fast.fillCache.end(),
                               [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; }));
  }
}

bool Opaque(cairo_surface_t* surface) {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  for (int j = 0; j < h; ++j) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(j) * stride);
    for (int i = 0; i < w; ++i) {
      if ((row[i] >> 24) != 255) return false;
    }
  }
  return true;
}

// Draws the current fill into a picture of `box`, exactly as nvgFill would draw it
// onto a transparent target.
cairo_surface_t* RenderFill(NVGcontext* ctx, const PixelBox& box) {
  const State& s = CurrentState(ctx);
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.x1 - box.x0, box.y1 - box.y0);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, -box.x0, -box.y0);
  ApplyScissor(ctx, cr);
  cairo_set_antialias(cr, s.shapeAntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  AppendFillPath(ctx, cr);
  if (SetSource(ctx, cr, s.fill, s.alpha)) cairo_fill(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (!ok) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  return surface;
}

// Everything a fill's picture depends on, exactly: the target's size, the paint with
// its colours times the alpha (`inner`, `outer`), the scissor and the path.
std::vector<double> FillKey(NVGcontext* ctx, const NVGcolor& inner, const NVGcolor& outer,
                            std::size_t points) {
  const State& s = CurrentState(ctx);
  std::vector<double> key;
  key.reserve(points * 2 + ctx->path.subPaths.size() * 2 + 40);
  key.push_back(cairo_image_surface_get_width(ctx->target));
  key.push_back(cairo_image_surface_get_height(ctx->target));
  key.push_back(s.shapeAntiAlias ? 1 : 0);
  double t[6];
  DeviceTransform(ctx, s.fill.xform, t);
  key.insert(key.end(), t, t + 6);
  key.insert(key.end(), {s.fill.extent[0], s.fill.extent[1], s.fill.radius, s.fill.feather});
  AppendColour(key, inner);
  AppendColour(key, outer);
  if (s.scissor.extent[0] >= 0.0f) {
    DeviceTransform(ctx, s.scissor.xform, t);
    key.insert(key.end(), t, t + 6);
    key.insert(key.end(), {s.scissor.extent[0], s.scissor.extent[1]});
  } else {
    key.push_back(-1);
  }
  for (const SubPath& sp : ctx->path.subPaths) {
    key.push_back(static_cast<double>(sp.points.size()));
    key.push_back(sp.winding);
    for (const Point& p : sp.points) key.insert(key.end(), {p.x, p.y});
  }
  return key;
}

// Draws the picture of the fill cached in `it`, over `box`, and keeps it as the most recently
// made; false when Cairo cannot draw it.
bool MakeFillPicture(NVGcontext* ctx, std::vector<FillCacheEntry>::iterator it,
                     const PixelBox& box) {
  cairo_surface_t* surface = RenderFill(ctx, box);
  if (surface == nullptr) return false;
  const std::size_t bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                            static_cast<std::size_t>(box.y1 - box.y0);
  FillCacheEntry entry = std::move(*it);
  ctx->fast.fillCache.erase(it);
  MakeRoom(ctx, bytes);
  entry.surface = surface;
  entry.originX = box.x0;
  entry.originY = box.y0;
  entry.opaque = Opaque(surface);
  ctx->fast.fillCache.push_back(std::move(entry));
  return true;
}

// A fill kept as a picture while it returns unchanged. A solid one comes here only where the span
// rasteriser cannot draw it (several sub-paths, or edges that cross), and is drawn through a
// picture from its first sighting on, so that it looks the same in every frame: a direct fill
// and a painted picture of it may round a pixel differently. A gradient is drawn directly the
// first time, as it may not come again.
bool CachedFill(NVGcontext* ctx, bool solid) {
  const State& s = CurrentState(ctx);
  const NVGcolor inner = ScaleAlpha(s.fill.innerColor, s.alpha);
  const NVGcolor outer = ScaleAlpha(s.fill.outerColor, s.alpha);
  std::size_t points = 0;
  for (const SubPath& sp : ctx->path.subPaths) points += sp.points.size();
  if (points > kMaxFillCachePoints) return false;
  std::vector<double> key = FillKey(ctx, inner, outer, points);
  const std::size_t hash = HashKey(key);
  auto it = std::find_if(ctx->fast.fillCache.begin(), ctx->fast.fillCache.end(),
                         [&](const FillCacheEntry& e) { return e.hash == hash && e.key == key; });
  // The whole picture, whatever part of it this frame may change: it is kept for others.
  const PixelBox box = PathBox(ctx, ScissorBox(ctx), 1.0);
  if (it == ctx->fast.fillCache.end()) {
    // First sighting: remember it.
    MakeRoom(ctx, 0);
    FillCacheEntry entry;
    entry.key = std::move(key);
    entry.hash = hash;
    entry.lastUse = ctx->frameCount;
    ctx->fast.fillCache.push_back(std::move(entry));
    if (!solid) return false;
    if (box.Empty()) return true;
    cairo_surface_t* surface = RenderFill(ctx, box);
    if (surface == nullptr) return false;
    PaintPicture(ctx, surface, box.x0, box.y0, Opaque(surface));
    cairo_surface_destroy(surface);
    return true;
  }
  it->lastUse = ctx->frameCount;
  if (it->surface == nullptr) {
    if (box.Empty()) return true;
    if (!MakeFillPicture(ctx, it, box)) return false;
    it = ctx->fast.fillCache.end() - 1;
  }
  PaintPicture(ctx, it->surface, it->originX, it->originY, it->opaque);
  return true;
}

// --- The span rasteriser for strokes ---

struct Interval;

// Coverage of pixels in `box`, one byte each, in the context's buffer (zero outside the rows'
// touched spans, which are cleared again after use).
class Coverage {
 public:
  Coverage(std::vector<unsigned char>& bytes, std::vector<unsigned char>& chunkFlags,
           Scratch<std::int32_t>& ownerScratch, Scratch<std::uint16_t>& sampleScratch,
           const PixelBox& box, double strokeRadius)
      : buffer(bytes),
        bounds(box),
        rowBytes(cairo_format_stride_for_width(CAIRO_FORMAT_A8, box.x1 - box.x0)),
        touchedLo(box.y1 - box.y0, std::numeric_limits<int>::max()),
        touchedHi(box.y1 - box.y0, std::numeric_limits<int>::min()),
        chunksPerRow((box.x1 - box.x0 + kChunk - 1) / kChunk),
        chunks(chunkFlags),
        owners(nullptr),
        samples(nullptr),
        radius(strokeRadius),
        sampleBudget(static_cast<std::size_t>(box.x1 - box.x0) *
                     static_cast<std::size_t>(box.y1 - box.y0) / kPixelsPerSampled) {
    const std::size_t size = static_cast<std::size_t>(rowBytes) * (box.y1 - box.y0);
    if (buffer.size() < size) buffer.resize(size, 0);
    owners = ownerScratch.Reserve(size);
    samples = sampleScratch.Reserve(size);
    const std::size_t flags = static_cast<std::size_t>(chunksPerRow) * (box.y1 - box.y0);
    if (chunks.size() < flags) chunks.resize(flags, 0);
  }
  ~Coverage() {
    for (int j = 0; j < bounds.y1 - bounds.y0; ++j) {
      if (touchedLo[j] > touchedHi[j]) continue;
      for (int c = 0; c < chunksPerRow; ++c) {
        if (!Chunk(j, c)) continue;
        const int from = c * kChunk, to = std::min(from + kChunk, rowBytes);
        std::memset(Row(j) + from, 0, to - from);
      }
      std::memset(&chunks[static_cast<std::size_t>(j) * chunksPerRow], 0, chunksPerRow);
    }
  }
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;

  const PixelBox& box() const { return bounds; }
  // Keeps a copy of the touched part of this coverage in `e` (whole chunks of columns, so
  // the chunk flags carry over).
  void Store(MaskCacheEntry& e) const {
    const int rows = bounds.y1 - bounds.y0;
    int rowLo = 0, rowHi = -1, colLo = std::numeric_limits<int>::max(), colHi = -1;
    for (int j = 0; j < rows; ++j) {
      if (touchedLo[j] > touchedHi[j]) continue;
      if (rowHi < 0) rowLo = j;
      rowHi = j;
      colLo = std::min(colLo, touchedLo[j]), colHi = std::max(colHi, touchedHi[j]);
    }
    if (rowHi < 0) rowLo = 0, colLo = 0, colHi = -1;
    const int chunkLo = colLo / kChunk;
    const int x0 = bounds.x0 + chunkLo * kChunk;
    const int x1 = std::max(x0, std::min(bounds.x1, bounds.x0 + colHi + 1));
    e.x0 = x0, e.y0 = bounds.y0 + rowLo, e.x1 = x1, e.y1 = bounds.y0 + rowHi + 1;
    e.stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, x1 - x0);
    e.chunksPerRow = (x1 - x0 + kChunk - 1) / kChunk;
    const int kept = rowHi + 1 - rowLo;
    e.mask.assign(static_cast<std::size_t>(kept) * e.stride, 0);
    e.chunks.assign(static_cast<std::size_t>(kept) * e.chunksPerRow, 0);
    e.lo.assign(kept, 0), e.hi.assign(kept, 0);
    for (int j = 0; j < kept; ++j) {
      const int from = (rowLo + j) * rowBytes + chunkLo * kChunk;
      std::memcpy(&e.mask[static_cast<std::size_t>(j) * e.stride], &buffer[from], x1 - x0);
      std::memcpy(&e.chunks[static_cast<std::size_t>(j) * e.chunksPerRow],
                  &chunks[static_cast<std::size_t>(rowLo + j) * chunksPerRow + chunkLo],
                  e.chunksPerRow);
      const bool touched = touchedLo[rowLo + j] <= touchedHi[rowLo + j];
      e.lo[j] = touched ? touchedLo[rowLo + j] - chunkLo * kChunk : std::numeric_limits<int>::max();
      e.hi[j] = touched ? touchedHi[rowLo + j] - chunkLo * kChunk : std::numeric_limits<int>::min();
    }
  }
  static constexpr int kChunk = 32;
  // Whether any pixel of columns [c * kChunk, (c + 1) * kChunk) of row j was touched.
  bool Chunk(int j, int c) const {
    return chunks[static_cast<std::size_t>(j) * chunksPerRow + c] != 0;
  }
  // Touched columns of row j (relative to the box), empty when lo > hi.
  int Lo(int j) const { return touchedLo[j]; }
  int Hi(int j) const { return touchedHi[j]; }
  const unsigned char* RowData(int j) const {
    return buffer.data() + static_cast<std::size_t>(j) * rowBytes;
  }
  int stride() const { return rowBytes; }
  // Row j (relative to the box) to write into directly; MarkSpan must then cover every
  // pixel written.
  unsigned char* MutableRow(int j) { return Row(j); }
  // This coverage as the column rasteriser writes it.
  CoverageRows Rows() {
    CoverageRows rows;
    rows.data = buffer.data();
    rows.stride = rowBytes;
    rows.x0 = bounds.x0, rows.y0 = bounds.y0, rows.x1 = bounds.x1, rows.y1 = bounds.y1;
    rows.owner = this;
    rows.mark = [](void* owner, int j, int lo, int hi) {
      static_cast<Coverage*>(owner)->MarkSpan(j, lo, hi);
    };
    return rows;
  }
  void MarkSpan(int j, int lo, int hi) {
    std::memset(&chunks[static_cast<std::size_t>(j) * chunksPerRow + lo / kChunk], 1,
                hi / kChunk - lo / kChunk + 1);
    touchedLo[j] = std::min(touchedLo[j], lo);
    touchedHi[j] = std::max(touchedHi[j], hi);
  }
  bool Touched() const {
    for (std::size_t j = 0; j < touchedLo.size(); ++j) {
      if (touchedLo[j] <= touchedHi[j]) return true;
    }
    return false;
  }

  // A butt cap: the stroke keeps to the side of the line through `at` across `direction`
  // that `direction` points to.
  struct Cut {
    Point at;
    double dx, dy;  // unit length
    double Beyond(double x, double y) const { return -((x - at.x) * dx + (y - at.y) * dy); }
  };

  // Stamps the pixels within the radius of the segment a-b, except those beyond the cuts.
  // `arc` is the length of the stroke before `a` and `span` the sub-path's index in `spans`.
  void Segment(Point a, Point b, double arc, int span, const Cut* start, const Cut* end);

  struct Span {
    double length;  // along the sub-path
    bool closed;
  };
  std::vector<Span> spans;

 private:
  unsigned char* Row(int j) { return buffer.data() + static_cast<std::size_t>(j) * rowBytes; }
  // Row j's pixels within `outer` of piece `index` (x relative to its start, as RowCrossings
  // gives them), those within `inner` covered wholly.
  void StampRow(std::int32_t index, int j, const Interval& outer, const Interval& inner);
  // Pixels [from, to) of row j (relative to the box) near the edge of piece `index`, each
  // covered as far as its centre lies within the stroke's outline, to half a pixel.
  void EdgePixels(std::int32_t index, int j, int from, int to);
  // Pixel i of row j, covered in part already, which piece `index` covers by `byte` too.
  void CombinePixel(std::int32_t index, int j, int i, unsigned char byte);

  std::vector<unsigned char>& buffer;
  PixelBox bounds;
  int rowBytes;
  std::vector<int> touchedLo, touchedHi;  // touched columns per row, relative to the box
  int chunksPerRow;
  std::vector<unsigned char>& chunks;
  // How pixels that two pieces of the stroke cover in part combine. Pieces close along the
  // stroke overlap at their join, so the larger coverage holds, as the distance to their union
  // gives it. A distant piece passing the same pixel may cover another part of it or the same
  // one; such a pixel is settled by sampling the covering pieces at 16 points and counting
  // those inside any of them. The pixel remembers the piece that set it (its owner), or -1
  // once it is sampled, with the samples found inside so far.
  struct Piece {
    Point a;
    double ux, uy, length;
    double arc;
    int span;
    bool cutStart, cutEnd;
    Cut start, end;
  };
  std::vector<Piece> pieces;
  std::int32_t* owners;
  std::uint16_t* samples;
  double radius;
  // Sampling costs as much as stamping a piece across the pixel several times over. A stroke
  // that crosses most of its box many times (noise on a goniometer) would spend seconds on it,
  // so a stroke samples at most one pixel in kPixelsPerSampled of its box; the rest are
  // settled as if the pieces covered independent parts of the pixel, the union of coverages
  // a and b then being a + b - ab. In such a tangle the pieces in a pixel seldom line up, and
  // the result stays near the exact one on average.
  static constexpr std::size_t kPixelsPerSampled = 16;
  std::size_t sampleBudget;

  double ArcAt(const Piece& p, double px, double py) const {
    const double u = (px - p.a.x) * p.ux + (py - p.a.y) * p.uy;
    return p.arc + std::clamp(u, 0.0, p.length);
  }

  bool Near(std::int32_t owner, std::int32_t piece, double px, double py) const {
    const Piece& p = pieces[owner];
    const Piece& q = pieces[piece];
    if (p.span != q.span) return false;
    double gap = std::fabs(ArcAt(p, px, py) - ArcAt(q, px, py));
    const Span& span = spans[p.span];
    if (span.closed) gap = std::min(gap, span.length - gap);
    return gap <= std::max(1.0, radius);
  }

  // The samples of the pixel with top-left corner (x, y) inside the piece: within the radius
  // of the segment and on the stroke's side of its cuts. Written without branches over the
  // 16 samples so that it vectorises.
  std::uint16_t Inside(const Piece& p, double x, double y) const {
    // One sample in each sixteenth of the pixel's width and of its height.
    static constexpr float kRows[16] = {0, 7, 14, 5, 12, 3, 10, 1, 8, 15, 6, 13, 4, 11, 2, 9};
    const auto ox = static_cast<float>(x - p.a.x), oy = static_cast<float>(y - p.a.y);
    const auto ux = static_cast<float>(p.ux), uy = static_cast<float>(p.uy);
    const auto length = static_cast<float>(p.length), r2 = static_cast<float>(radius * radius);
    const Cut none{p.a, 0, 0};
    const Cut& cs = p.cutStart ? p.start : none;
    const Cut& ce = p.cutEnd ? p.end : none;
    const auto csx = static_cast<float>(cs.dx), csy = static_cast<float>(cs.dy);
    const auto cs0 = static_cast<float>((p.a.x - cs.at.x) * cs.dx + (p.a.y - cs.at.y) * cs.dy);
    const auto cex = static_cast<float>(ce.dx), cey = static_cast<float>(ce.dy);
    const auto ce0 = static_cast<float>((p.a.x - ce.at.x) * ce.dx + (p.a.y - ce.at.y) * ce.dy);
    unsigned bits = 0;
    for (int k = 0; k < 16; ++k) {
      const float sx = ox + (static_cast<float>(k) + 0.5f) / 16.0f;
      const float sy = oy + (kRows[k] + 0.5f) / 16.0f;
      const float u = sx * ux + sy * uy;
      const float v = -sx * uy + sy * ux;
      const float along = u - std::clamp(u, 0.0f, length);
      const bool in = along * along + v * v <= r2 && sx * csx + sy * csy + cs0 >= 0.0f &&
                      sx * cex + sy * cey + ce0 >= 0.0f;
      bits |= static_cast<unsigned>(in) << k;
    }
    return static_cast<std::uint16_t>(bits);
  }

  // The owner's samples together with its nearest neighbours', which may share its pixel.
  std::uint16_t OwnerInside(std::int32_t owner, double x, double y) const {
    std::uint16_t bits = 0;
    const int span = pieces[owner].span;
    for (std::int32_t k = std::max(0, owner - 1);
         k <= std::min<std::int32_t>(owner + 1, static_cast<std::int32_t>(pieces.size()) - 1);
         ++k) {
      if (pieces[k].span == span) bits = static_cast<std::uint16_t>(bits | Inside(pieces[k], x, y));
    }
    return bits;
  }

  static unsigned char FromSamples(std::uint16_t bits) {
    return static_cast<unsigned char>((std::popcount(bits) * 255 + 8) / 16);
  }
};

struct Interval {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  bool Empty() const { return !(lo <= hi); }
  void Hull(const Interval& o) {
    if (o.Empty()) return;
    lo = std::min(lo, o.lo);
    hi = std::max(hi, o.hi);
  }
  void Intersect(double a, double b) {
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  }
};

// Where the rows cross a segment's band of half-width `r` along its whole length, plus discs of
// radius r at both ends; x relative to the start point, y of the row centre likewise. A long
// stroke asks this for every row of every piece, so the divisions are done once per piece.
class RowCrossings {
 public:
  RowCrossings(double ux, double uy, double length, double r)
      : radius(r), endX(ux * length), endY(uy * length) {
    if (r <= 0) {
      empty = true;
      return;
    }
    // along: u = x ux + y uy within [0, length]; across: v = -x uy + y ux within [-r, r].
    Constraint(along, ux, uy, 0.0, length);
    Constraint(across, -uy, ux, -r, r);
  }

  Interval At(double y) const {
    Interval result;
    if (empty) return result;
    Interval band{-std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity()};
    along.Apply(band, y);
    across.Apply(band, y);
    result.Hull(band);
    Disc(result, 0, 0, y);
    Disc(result, endX, endY, y);
    return result;
  }

 private:
  // The x where lo <= slope * x + step * y <= hi: [from - y * shift, to - y * shift].
  struct Linear {
    bool flat = false;
    double step = 0, lo = 0, hi = 0;
    double from = 0, to = 0, shift = 0;
    void Apply(Interval& in, double y) const {
      if (flat) {
        const double offset = y * step;
        if (!(offset >= lo && offset <= hi)) in = Interval{};
        return;
      }
      in.Intersect(from - y * shift, to - y * shift);
    }
  };
  static void Constraint(Linear& c, double slope, double step, double lo, double hi) {
    c.step = step, c.lo = lo, c.hi = hi;
    if (std::fabs(slope) < 1e-12) {
      c.flat = true;
      return;
    }
    c.shift = step / slope;
    c.from = (slope > 0 ? lo : hi) / slope;
    c.to = (slope > 0 ? hi : lo) / slope;
  }
  void Disc(Interval& result, double cx, double cy, double y) const {
    const double dy = y - cy;
    if (std::fabs(dy) > radius) return;
    const double half = std::sqrt(radius * radius - dy * dy);
    result.Hull(Interval{cx - half, cx + half});
  }

  double radius, endX, endY;
  bool empty = false;
  Linear along, across;
};

void Coverage::Segment(Point a, Point b, double arc, int span, const Cut* start, const Cut* end) {
  const double outerR = radius + 0.5, innerR = radius - 0.5;
  const double margin = outerR + 1.0;
  // Slices of a scissored stroke see only a part of it, and the pieces outside need no record:
  // the pieces that share a pixel are all found inside the box.
  if (std::max(a.x, b.x) + margin < bounds.x0 || std::min(a.x, b.x) - margin > bounds.x1) return;
  const int rowStart = ClampToInt(std::floor(std::min(a.y, b.y) - margin), bounds.y0, bounds.y1);
  const int rowEnd = ClampToInt(std::ceil(std::max(a.y, b.y) + margin), bounds.y0, bounds.y1);
  if (rowStart >= rowEnd) return;
  double ux = b.x - a.x, uy = b.y - a.y;
  const double length = OutlineLength(ux, uy);
  if (length > 1e-9) {
    ux /= length, uy /= length;
  } else {
    ux = 1, uy = 0;
  }
  const auto index = static_cast<std::int32_t>(pieces.size());
  pieces.push_back({a, ux, uy, length, arc, span, start != nullptr, end != nullptr,
                    start ? *start : Cut{}, end ? *end : Cut{}});
  const bool cut = start != nullptr || end != nullptr;
  const RowCrossings outerRows(ux, uy, length, outerR);
  // Pieces near a butt cap are measured pixel by pixel, and so are thin ones, whose fully
  // covered core is too narrow to be worth finding row by row.
  const RowCrossings innerRows(ux, uy, length, cut || innerR < 1.0 ? 0.0 : innerR);
  for (int j = rowStart; j < rowEnd; ++j) {
    const double y = j + 0.5 - a.y;
    const Interval outer = outerRows.At(y);
    if (outer.Empty()) continue;
    StampRow(index, j, outer, innerRows.At(y));
  }
}

void Coverage::StampRow(std::int32_t index, int j, const Interval& outer, const Interval& inner) {
  const int width = bounds.x1 - bounds.x0;
  const double ox = pieces[index].a.x - bounds.x0 - 0.5;  // pixel i has its centre at x = i + 0.5
  const int i0 = ClampToInt(std::ceil(outer.lo + ox), 0, width);
  const int i1 = ClampToInt(std::floor(outer.hi + ox) + 1.0, i0, width);
  if (i0 >= i1) return;
  int k0 = i1, k1 = i1;
  if (!inner.Empty()) {
    k0 = ClampToInt(std::ceil(inner.lo + ox), i0, i1);
    k1 = ClampToInt(std::floor(inner.hi + ox) + 1.0, k0, i1);
  }
  EdgePixels(index, j, i0, k0);
  if (k1 > k0) std::memset(Row(j - bounds.y0) + k0, 255, k1 - k0);
  EdgePixels(index, j, k1, i1);
  std::memset(&chunks[static_cast<std::size_t>(j - bounds.y0) * chunksPerRow + i0 / kChunk], 1,
              (i1 - 1) / kChunk - i0 / kChunk + 1);
  int& lo = touchedLo[j - bounds.y0];
  int& hi = touchedHi[j - bounds.y0];
  lo = std::min(lo, i0);
  hi = std::max(hi, i1 - 1);
}

void Coverage::EdgePixels(std::int32_t index, int j, int from, int to) {
  const Piece& piece = pieces[index];
  const Point a = piece.a;
  const double ux = piece.ux, uy = piece.uy, length = piece.length, r = radius;
  unsigned char* row = Row(j - bounds.y0);
  std::int32_t* owner = owners + static_cast<std::size_t>(j - bounds.y0) * rowBytes;
  const double py = j + 0.5 - a.y;
  for (int i = from; i < to; ++i) {
    // Covered already: in a dense stroke most pixels end up so.
    const unsigned char old = row[i];
    if (old == 255) continue;
    const double px = bounds.x0 + i + 0.5 - a.x;
    const double u = px * ux + py * uy;
    const double v = std::fabs(-px * uy + py * ux);
    double d;
    if (u < 0) {
      d = std::sqrt(u * u + v * v) - r;
    } else if (u > length) {
      d = std::sqrt((u - length) * (u - length) + v * v) - r;
    } else {
      d = v - r;
    }
    if (piece.cutStart) d = std::max(d, piece.start.Beyond(px + a.x, py + a.y));
    if (piece.cutEnd) d = std::max(d, piece.end.Beyond(px + a.x, py + a.y));
    const double c = 0.5 - d;
    if (c <= 0) continue;
    const unsigned char byte = c >= 1 ? 255 : static_cast<unsigned char>(c * 255.0 + 0.5);
    if (old == 0 || byte == 255) {
      row[i] = byte;
      owner[i] = index;
      continue;
    }
    CombinePixel(index, j, i, byte);
  }
}

void Coverage::CombinePixel(std::int32_t index, int j, int i, unsigned char byte) {
  unsigned char& cover = Row(j - bounds.y0)[i];
  std::int32_t& owner = owners[static_cast<std::size_t>(j - bounds.y0) * rowBytes + i];
  std::uint16_t& inside = samples[static_cast<std::size_t>(j - bounds.y0) * rowBytes + i];
  const double cornerX = bounds.x0 + i, cornerY = j;
  if (owner >= 0 && Near(owner, index, cornerX + 0.5, cornerY + 0.5)) {
    if (byte > cover) cover = byte, owner = index;
    return;
  }
  if (sampleBudget == 0) {
    // Never sampled again from here on, so the samples left behind are never read.
    cover = static_cast<unsigned char>(cover + byte - MulByte(cover, byte));
    owner = index;
    return;
  }
  --sampleBudget;
  if (owner >= 0) {
    inside = OwnerInside(owner, cornerX, cornerY);
    owner = -1;
  }
  inside = static_cast<std::uint16_t>(inside | Inside(pieces[index], cornerX, cornerY));
  cover = FromSamples(inside);
}

// Points of a sub-path without repeats (and, when closed, without the return to the start).
void DistinctPoints(const SubPath& sp, std::vector<Point>& out) {
  out.clear();
  for (const Point& p : sp.points) {
    if (out.empty() || std::fabs(p.x - out.back().x) > 1e-9 || std::fabs(p.y - out.back().y) > 1e-9)
      out.push_back(p);
  }
  if (sp.closed && out.size() > 1 && std::fabs(out.front().x - out.back().x) <= 1e-9 &&
      std::fabs(out.front().y - out.back().y) <= 1e-9)
    out.pop_back();
}

// Whether a miter or bevel join at every corner stays within the tolerance of a round one.
bool JoinsLookRound(const std::vector<Point>& pts, bool closed, double radius, bool miter,
                    double miterLimit) {
  const std::size_t n = pts.size();
  if (n < 3) return true;
  const std::size_t corners = closed ? n : n - 2;
  for (std::size_t c = 0; c < corners; ++c) {
    const Point& p0 = pts[closed ? (c + n - 1) % n : c];
    const Point& p1 = pts[closed ? c : c + 1];
    const Point& p2 = pts[closed ? (c + 1) % n : c + 2];
    const double ax = p1.x - p0.x, ay = p1.y - p0.y, bx = p2.x - p1.x, by = p2.y - p1.y;
    const double la = OutlineLength(ax, ay), lb = OutlineLength(bx, by);
    const double cosTurn = (ax * bx + ay * by) / (la * lb);
    // cos of half the turn; a miter reaches radius / halfCos from the corner, a bevel
    // radius * halfCos, a round join radius.
    const double halfCos = std::sqrt(std::max(0.0, (1.0 + cosTurn) * 0.5));
    if (!(halfCos > 0)) return false;
    const bool mitered = miter && 1.0 / halfCos <= miterLimit;
    const double deviation = mitered ? radius * (1.0 / halfCos - 1.0) : radius * (1.0 - halfCos);
    if (!(deviation <= kJoinTolerance)) return false;
  }
  return true;
}

// A kept coverage, read as a Coverage is.
class StoredCoverage {
 public:
  static constexpr int kChunk = Coverage::kChunk;
  explicit StoredCoverage(const MaskCacheEntry& e) : entry(e), bounds{e.x0, e.y0, e.x1, e.y1} {}
  const PixelBox& box() const { return bounds; }
  bool Chunk(int j, int c) const {
    return entry.chunks[static_cast<std::size_t>(j) * entry.chunksPerRow + c] != 0;
  }
  int Lo(int j) const { return entry.lo[j]; }
  int Hi(int j) const { return entry.hi[j]; }
  const unsigned char* RowData(int j) const {
    return entry.mask.data() + static_cast<std::size_t>(j) * entry.stride;
  }
  int stride() const { return entry.stride; }
  bool Touched() const {
    for (std::size_t j = 0; j < entry.lo.size(); ++j) {
      if (entry.lo[j] <= entry.hi[j]) return true;
    }
    return false;
  }

 private:
  const MaskCacheEntry& entry;
  PixelBox bounds;
};

// Composites a colour or a ramp along an axis through the coverage straight into the target,
// as Cairo's compositor does (colour in the mask, then over). Only for no scissor or an upright
// one; false leaves the draw to Cairo.
template <typename Cover>
bool BlendCoverage(NVGcontext* ctx, const Cover& coverage, const AxisPaint& paint) {
  const PixelBox& box = coverage.box();
  SolidBlend solid;
  if (!PrepareSolidBlend(ctx, box.x0, box.y0, box.x1, box.y1, paint.inner, solid)) return false;
  if (solid.iStart >= solid.iEnd || solid.jStart >= solid.jEnd) return true;
  if (paint.inner.a <= 0.0f && paint.outer.a <= 0.0f) return true;
  cairo_surface_flush(ctx->target);
  unsigned char* data = cairo_image_surface_get_data(ctx->target);
  const int stride = cairo_image_surface_get_stride(ctx->target);
  const int jStart = solid.jStart, jEnd = solid.jEnd, iStart = solid.iStart, iEnd = solid.iEnd;
  // A ramp across the columns as its colours over the clip's columns.
  if (paint.ramp == 2) AxisColours(paint, iStart, iEnd, ctx->boxes.colours);
  // The touched pixels of a row lie scattered across it, which no hardware prefetcher
  // foresees; fetching a few rows ahead hides most of the wait for the target's memory.
  constexpr int kAhead = 4;
  const auto prefetchRow = [&](int j) {
    if (j >= jEnd) return;
    const int row = j - box.y0;
    if (coverage.Lo(row) > coverage.Hi(row)) return;
    const unsigned char* base = data + static_cast<std::size_t>(j) * stride;
    for (int c = coverage.Lo(row) / Cover::kChunk; c <= coverage.Hi(row) / Cover::kChunk; ++c) {
      if (!coverage.Chunk(row, c)) continue;
      const unsigned char* p = base + static_cast<std::size_t>(box.x0 + c * Cover::kChunk) * 4;
      __builtin_prefetch(p, 1);
      __builtin_prefetch(p + 64, 1);
    }
  };
  for (int j = jStart; j < std::min(jStart + kAhead, jEnd); ++j) prefetchRow(j);
  for (int j = jStart; j < jEnd; ++j) {
    prefetchRow(j + kAhead);
    const int row = j - box.y0;
    if (coverage.Lo(row) > coverage.Hi(row)) continue;  // untouched: the bounds are sentinels
    const int lo = std::max(coverage.Lo(row) + box.x0, iStart);
    const int hi = std::min(coverage.Hi(row) + box.x0, iEnd - 1);
    if (lo > hi) continue;
    const CoverRow run{
        reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(j) * stride),
        coverage.RowData(row) - box.x0,
        j,
        paint.ramp == 1 ? paint.ColourAt(j) : 0,
        ctx->boxes.colours.data(),
        iStart};
    for (int c = (lo - box.x0) / Cover::kChunk; c <= (hi - box.x0) / Cover::kChunk; ++c) {
      if (!coverage.Chunk(row, c)) continue;
      const int from = box.x0 + c * Cover::kChunk;
      BlendCoverageRun(run, std::max(lo, from), std::min(hi + 1, from + Cover::kChunk), solid,
                       paint);
    }
  }
  cairo_surface_mark_dirty_rectangle(ctx->target, iStart, jStart, iEnd - iStart, jEnd - jStart);
  return true;
}

// Paints `paint` through the coverage onto the frame, within the scissor.
template <typename Cover>
void Composite(NVGcontext* ctx, const Cover& coverage, const NVGpaint& paint, float alpha) {
  FlushPendingDraws(ctx);
  if (!coverage.Touched()) return;
  AxisPaint axis;
  if (ReadAxisPaint(ctx, paint, alpha, axis) && BlendCoverage(ctx, coverage, axis)) return;
  // Other paints, and scissors that are not upright rectangles, go through Cairo with the
  // coverage as the mask, over the touched part only.
  const PixelBox& box = coverage.box();
  int rowLo = -1, rowHi = -1, colLo = std::numeric_limits<int>::max(), colHi = -1;
  for (int j = 0; j < box.y1 - box.y0; ++j) {
    if (coverage.Lo(j) > coverage.Hi(j)) continue;
    if (rowLo < 0) rowLo = j;
    rowHi = j;
    colLo = std::min(colLo, coverage.Lo(j));
    colHi = std::max(colHi, coverage.Hi(j));
  }
  // Fills and strokes only, which asked StaticMuted before they came here.
  cairo_t* cr = BeginDraw(ctx, true);
  if (cr == nullptr) return;
  if (SetSource(ctx, cr, paint, alpha)) {
    cairo_surface_t* mask = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(coverage.RowData(rowLo)) + colLo, CAIRO_FORMAT_A8,
        colHi - colLo + 1, rowHi - rowLo + 1, coverage.stride());
    cairo_mask_surface(cr, mask, box.x0 + colLo, box.y0 + rowLo);
    cairo_surface_finish(mask);
    cairo_surface_destroy(mask);
  }
  EndDraw(ctx);
}

// --- Fills of long polygons ---

// Adds the signed area that the edge a-b (relative to the box, x within [0, width]) covers
// of each cell to `acc`, whose rows are `stride` cells long; the running sum along a row is
// then the covered part of each pixel. Exact for any polygon whose winding is 0 or 1.
// Each row's blocks of kFillBlock cells that an edge touches are flagged in `blocks`
// (`blocksPerRow` a row): the sum runs on unchanged through the others.
constexpr int kFillBlock = 32;
void AccumulateLine(std::vector<float>& acc, std::size_t stride, int width, int height,
                    unsigned char* blocks, int blocksPerRow, Point a, Point b) {
  if (a.y == b.y) return;
  double dir = 1;
  if (a.y > b.y) {
    std::swap(a, b);
    dir = -1;
  }
  // An edge this flat covers no area worth adding, and its slope would not be finite.
  if (!(b.y - a.y > 1e-9)) return;
  const double dxdy = (b.x - a.x) / (b.y - a.y);
  double x = a.x;
  if (a.y < 0) x = a.x + (b.x - a.x) * (-a.y / (b.y - a.y));
  if (!std::isfinite(dxdy) || !std::isfinite(x)) return;
  const int rowStart = ClampToInt(std::floor(a.y), 0, height);
  const int rowEnd = ClampToInt(std::ceil(b.y), 0, height);
  for (int y = rowStart; y < rowEnd; ++y) {
    float* row = acc.data() + static_cast<std::size_t>(y) * stride;
    const double dy = std::min(y + 1.0, b.y) - std::max(static_cast<double>(y), a.y);
    // Rounding must not carry x a hair outside the box.
    const double xnext = std::clamp(x + dxdy * dy, 0.0, static_cast<double>(width));
    x = std::clamp(x, 0.0, static_cast<double>(width));
    const double d = dy * dir;
    const double x0 = std::min(x, xnext), x1 = std::max(x, xnext);
    const double x0floor = std::floor(x0);
    const int x0i = static_cast<int>(x0floor);
    const double x1ceil = std::ceil(x1);
    const int x1i = static_cast<int>(x1ceil);
    std::memset(blocks + static_cast<std::size_t>(y) * blocksPerRow + x0i / kFillBlock, 1,
                std::max(x1i, x0i + 1) / kFillBlock - x0i / kFillBlock + 1);
    if (x1i <= x0i + 1) {
      const double xmf = 0.5 * (x + xnext) - x0floor;
      row[x0i] += static_cast<float>(d - d * xmf);
      row[x0i + 1] += static_cast<float>(d * xmf);
    } else {
      const double s = 1.0 / (x1 - x0);
      const double x0f = x0 - x0floor;
      const double a0 = 0.5 * s * (1.0 - x0f) * (1.0 - x0f);
      const double x1f = x1 - x1ceil + 1.0;
      const double am = 0.5 * s * x1f * x1f;
      row[x0i] += static_cast<float>(d * a0);
      if (x1i == x0i + 2) {
        row[x0i + 1] += static_cast<float>(d * (1.0 - a0 - am));
      } else {
        const double a1 = s * (1.5 - x0f);
        row[x0i + 1] += static_cast<float>(d * (a1 - a0));
        for (int xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += static_cast<float>(d * s);
        const double a2 = a1 + (x1i - x0i - 3) * s;
        row[x1i - 1] += static_cast<float>(d * (1.0 - a2 - am));
      }
      row[x1i] += static_cast<float>(d * am);
    }
    x = xnext;
  }
}

// Splits an edge where it leaves the box sideways: the part to the left still counts, run
// down the box's left side; the part to the right cannot reach any pixel of the box.
void AccumulateEdge(std::vector<float>& acc, std::size_t stride, int width, int height,
                    unsigned char* blocks, int blocksPerRow, Point a, Point b) {
  for (const double at : {0.0, static_cast<double>(width)}) {
    if ((a.x < at && b.x > at) || (a.x > at && b.x < at)) {
      const double t = (at - a.x) / (b.x - a.x);
      const Point m{at, a.y + t * (b.y - a.y)};
      AccumulateEdge(acc, stride, width, height, blocks, blocksPerRow, a, m);
      AccumulateEdge(acc, stride, width, height, blocks, blocksPerRow, m, b);
      return;
    }
  }
  a.x = std::clamp(a.x, 0.0, static_cast<double>(width));
  b.x = std::clamp(b.x, 0.0, static_cast<double>(width));
  AccumulateLine(acc, stride, width, height, blocks, blocksPerRow, a, b);
}

// The running sums of row j (its cells and block flags cleared again as they are read) as
// coverage bytes, the touched columns marked; the most the row covers a pixel.
float ResolveRow(float* row, unsigned char* blocks, int blocksPerRow, int width, Coverage& coverage,
                 int j) {
  unsigned char* out = coverage.MutableRow(j);
  float sum = 0, largest = 0;
  int lo = -1, hi = -1;
  // Between the blocks edges touch, a row's cover stays what it was: one byte for all.
  for (int b = 0; b < blocksPerRow; ++b) {
    const int from = b * kFillBlock, to = std::min(from + kFillBlock, width);
    if (from >= width) {
      blocks[b] = 0;
      continue;
    }
    if (!blocks[b]) {
      const float covered = std::fabs(sum);
      largest = std::max(largest, covered);
      const auto byte = static_cast<unsigned char>(std::min(covered, 1.0f) * 255.0f + 0.5f);
      if (byte != 0) {
        std::memset(out + from, byte, to - from);
        if (lo < 0) lo = from;
        hi = to - 1;
      }
      continue;
    }
    blocks[b] = 0;
    for (int i = from; i < to; ++i) {
      sum += row[i];
      row[i] = 0;
      const float covered = std::fabs(sum);
      largest = std::max(largest, covered);
      const auto byte = static_cast<unsigned char>(std::min(covered, 1.0f) * 255.0f + 0.5f);
      out[i] = byte;
      if (byte != 0) {
        if (lo < 0) lo = i;
        hi = i;
      }
    }
  }
  row[width] = row[width + 1] = 0;
  if (lo >= 0) coverage.MarkSpan(j, lo, hi);
  return largest;
}

// A long single polygon: the area under a curve column by column (nanovg_columns.cpp), any
// other through the accumulation above.
// Where the polygon overlaps itself the sums exceed one pixel and are no longer the covered
// part: such a fill is left to Cairo.
bool SpanFill(NVGcontext* ctx) {
  const State& s = CurrentState(ctx);
  if (!s.shapeAntiAlias || ctx->path.subPaths.size() != 1) return false;
  const std::vector<Point>& pts = ctx->path.subPaths[0].points;
  if (pts.size() < kFastFillMinPoints) return false;
  const PixelBox box = PathBox(ctx, VisibleBox(ctx), 1.0);
  if (box.Empty()) return true;
  {
    Coverage coverage(ctx->fast.coverage, ctx->fast.coverageChunks, ctx->fast.coverageOwners,
                      ctx->fast.coverageSamples, box, 0.0);
    CoverageRows rows = coverage.Rows();
    if (ColumnFillCoverage(ctx, pts, rows)) {
      Composite(ctx, coverage, s.fill, s.alpha);
      return true;
    }
  }
  const int width = box.x1 - box.x0, height = box.y1 - box.y0;
  const std::size_t stride = static_cast<std::size_t>(width) + 2;
  std::vector<float>& acc = ctx->fast.fillAccumulation;
  if (acc.size() < stride * height) acc.resize(stride * height, 0.0f);
  const int blocksPerRow = static_cast<int>((stride + kFillBlock - 1) / kFillBlock);
  std::vector<unsigned char>& flags = ctx->fast.fillBlocks;
  const std::size_t flagCount = static_cast<std::size_t>(blocksPerRow) * height;
  if (flags.size() < flagCount) flags.resize(flagCount, 0);
  for (std::size_t i = 0, n = pts.size(); i < n; ++i) {
    const Point& p = pts[i];
    const Point& q = pts[(i + 1) % n];
    AccumulateEdge(acc, stride, width, height, flags.data(), blocksPerRow,
                   {p.x - box.x0, p.y - box.y0}, {q.x - box.x0, q.y - box.y0});
  }
  Coverage coverage(ctx->fast.coverage, ctx->fast.coverageChunks, ctx->fast.coverageOwners,
                    ctx->fast.coverageSamples, box, 0.0);
  bool overlaps = false;
  for (int j = 0; j < height; ++j) {
    const float largest = ResolveRow(acc.data() + static_cast<std::size_t>(j) * stride,
                                     flags.data() + static_cast<std::size_t>(j) * blocksPerRow,
                                     blocksPerRow, width, coverage, j);
    if (largest > 1.01f) overlaps = true;
  }
  if (overlaps) return false;
  Composite(ctx, coverage, s.fill, s.alpha);
  return true;
}

// --- Strokes ---

// One open curve goes to the queue of curves, drawn with the curves around it. Its points are
// read once for each path, however often it is stroked.
bool QueueStrokeCurve(NVGcontext* ctx, const State& s, double radius, float alpha) {
  if (ctx->path.subPaths.size() != 1 || ctx->path.subPaths[0].closed ||
      ctx->path.subPaths[0].points.size() < 2)
    return false;
  if (ctx->fast.curveLineSerial != ctx->path.serial) {
    DistinctPoints(ctx->path.subPaths[0], ctx->fast.curveLine);
    ctx->fast.curveLineGraph = GraphOfX(ctx->fast.curveLine);
    ctx->fast.curveLineSerial = ctx->path.serial;
  }
  return ctx->fast.curveLineGraph &&
         QueueCurveStroke(ctx, ctx->fast.curveLine, ctx->path.serial, radius, s.lineJoin, s.lineCap,
                          std::max(1.0f, s.miterLimit), s.stroke, alpha);
}

// A stroke's sub-paths without repeated points (a lone move, which Cairo is given and draws
// nothing for, left empty), and which rasteriser may draw them: the column rasteriser open
// graphs of x, whatever their joins; the span rasteriser strokes not too wide whose caps are
// round or butt and whose joins are round or look so.
struct StrokeLines {
  std::vector<std::vector<Point>> lines;
  std::size_t distinct = 0;
  bool graphs = true, spans = false, turnsBack = false;
};

StrokeLines ClassifyStroke(NVGcontext* ctx, const State& s, double width, double radius) {
  StrokeLines out;
  out.lines.resize(ctx->path.subPaths.size());
  out.spans = (s.lineCap == NVG_ROUND || s.lineCap == NVG_BUTT) && width <= kFastStrokeMaxWidth;
  for (std::size_t k = 0; k < ctx->path.subPaths.size(); ++k) {
    const SubPath& sp = ctx->path.subPaths[k];
    if (sp.points.size() < 2) continue;
    DistinctPoints(sp, out.lines[k]);
    out.graphs = out.graphs && !sp.closed;
    if (out.spans && s.lineJoin != NVG_ROUND)
      out.spans = JoinsLookRound(out.lines[k], sp.closed, radius, s.lineJoin == NVG_MITER,
                                 std::max(1.0f, s.miterLimit));
  }
  for (const std::vector<Point>& pts : out.lines) {
    out.distinct += pts.size();
    out.turnsBack = out.turnsBack || !GraphOfX(pts);
  }
  out.graphs = out.graphs && !out.turnsBack;
  return out;
}

// Everything a kept coverage depends on: the stroke's width, caps and joins, the box it reaches
// of the whole target, and its points.
std::vector<double> StrokeKey(NVGcontext* ctx, const State& s, double width,
                              const StrokeLines& shape, const PixelBox& whole) {
  std::vector<double> key;
  key.reserve(shape.distinct * 2 + shape.lines.size() * 2 + 8);
  key.insert(key.end(), {width, static_cast<double>(s.lineCap), static_cast<double>(s.lineJoin),
                         static_cast<double>(s.miterLimit), static_cast<double>(whole.x0),
                         static_cast<double>(whole.y0), static_cast<double>(whole.x1),
                         static_cast<double>(whole.y1)});
  for (std::size_t k = 0; k < shape.lines.size(); ++k) {
    const bool lone = ctx->path.subPaths[k].points.size() < 2;
    key.push_back(static_cast<double>(lone ? -1 : shape.lines[k].size()));
    key.push_back(ctx->path.subPaths[k].closed ? 1 : 0);
    for (const Point& p : shape.lines[k]) key.insert(key.end(), {p.x, p.y});
  }
  return key;
}

// Composites the coverage kept under `key`, if there is one.
bool CompositeKept(NVGcontext* ctx, std::size_t hash, const std::vector<double>& key,
                   const NVGpaint& paint, float alpha) {
  for (std::size_t k = 0; k < ctx->traces.masks.size(); ++k) {
    MaskCacheEntry& e = ctx->traces.masks[k];
    if (e.hash != hash || e.key != key) continue;
    e.lastUse = ctx->frameCount;
    if (!QueueKeptTrace(ctx, k, paint, alpha)) Composite(ctx, StoredCoverage(e), paint, alpha);
    return true;
  }
  return false;
}

// A new kept coverage for the stroke when it is `dense` (a trace that is no graph of x, kept
// for the frames after) or was drawn before in this frame (the same curve through another
// scissored slice, or a glow pass of the same width, kept for the rest of the frame); null, with
// the stroke noted as seen, for any other.
MaskCacheEntry* KeepStroke(NVGcontext* ctx, std::size_t hash, bool dense) {
  if (ctx->fast.strokesFrame != ctx->frameCount) {
    ctx->fast.strokesSeen.clear();
    ctx->fast.strokesFrame = ctx->frameCount;
  }
  const bool again = std::find(ctx->fast.strokesSeen.begin(), ctx->fast.strokesSeen.end(), hash) !=
                     ctx->fast.strokesSeen.end();
  if (!again && !dense) {
    ctx->fast.strokesSeen.push_back(hash);
    return nullptr;
  }
  MaskCacheEntry& kept = ctx->traces.masks.emplace_back();
  kept.hash = hash;
  kept.lastUse = ctx->frameCount;
  return &kept;
}

void StoreKept(MaskCacheEntry& kept, std::vector<double>&& key, const Coverage& coverage) {
  kept.key = std::move(key);
  coverage.Store(kept);
}

// Stamps the pieces of one sub-path's stroke into the span rasteriser's coverage.
void StampLine(Coverage& coverage, const std::vector<Point>& pts, bool closed, double radius,
               bool butt) {
  const int span = static_cast<int>(coverage.spans.size());
  coverage.spans.push_back({0, closed});
  const std::size_t n = pts.size();
  double length = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    length += OutlineLength(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y);
  }
  if (closed && n > 1) length += OutlineLength(pts[0].x - pts[n - 1].x, pts[0].y - pts[n - 1].y);
  coverage.spans[span].length = length;
  if (n == 1) {
    if (!butt) coverage.Segment(pts[0], pts[0], 0, span, nullptr, nullptr);
    return;
  }
  double arc = 0;
  if (closed) {
    for (std::size_t i = 0; i < n; ++i) {
      coverage.Segment(pts[i], pts[(i + 1) % n], arc, span, nullptr, nullptr);
      arc += OutlineLength(pts[(i + 1) % n].x - pts[i].x, pts[(i + 1) % n].y - pts[i].y);
    }
    return;
  }
  // Butt caps cut every piece that reaches them, not only the first and last: a piece
  // shorter than the radius would otherwise round out past the cap.
  const auto cutAt = [](Point at, Point toward) {
    const double dx = toward.x - at.x, dy = toward.y - at.y, l = OutlineLength(dx, dy);
    return Coverage::Cut{at, dx / l, dy / l};
  };
  const Coverage::Cut startCut = cutAt(pts[0], pts[1]);
  const Coverage::Cut endCut = cutAt(pts[n - 1], pts[n - 2]);
  const double reach = 2.0 * radius + 1.0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double piece = OutlineLength(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y);
    coverage.Segment(pts[i], pts[i + 1], arc, span, butt && arc < reach ? &startCut : nullptr,
                     butt && arc + piece > length - reach ? &endCut : nullptr);
    arc += piece;
  }
}

}  // namespace

bool FastFill(NVGcontext* ctx) {
  if (ctx->plain || !ctx->inFrame || ctx->cr == nullptr || ctx->target == nullptr) return false;
  const State& s = CurrentState(ctx);
  if (s.fill.image != 0) return FillImageRect(ctx);
  if (ctx->path.subPaths.empty() && ctx->path.rects.empty()) return false;
  // The area under a curve goes to the queue of curves, drawn with the curves around it.
  if (s.shapeAntiAlias && ctx->path.subPaths.size() == 1 && ctx->path.rects.empty() &&
      ctx->path.subPaths[0].points.size() >= kFastFillMinPoints &&
      QueueCurveFill(ctx, ctx->path.subPaths[0].points, ctx->path.serial, s.fill, s.alpha))
    return true;
  if (FillBoxes(ctx)) return true;
  BuildPathRects(ctx);
  const NVGcolor inner = ScaleAlpha(s.fill.innerColor, s.alpha);
  const NVGcolor outer = ScaleAlpha(s.fill.outerColor, s.alpha);
  if (std::memcmp(inner.rgba, outer.rgba, sizeof(inner.rgba)) == 0)
    return SpanFill(ctx) || CachedFill(ctx, true);
  return CachedFill(ctx, false) || SpanFill(ctx);
}

bool FastStroke(NVGcontext* ctx, double width, float alpha) {
  if (ctx->plain || !ctx->inFrame || ctx->cr == nullptr || ctx->target == nullptr) return false;
  const State& s = CurrentState(ctx);
  if (s.stroke.image != 0 || !s.shapeAntiAlias) return false;
  if (!(width >= 1.0)) return false;
  std::size_t points = 0;
  for (const SubPath& sp : ctx->path.subPaths) points += sp.points.size();
  if (points < kFastStrokeMinPoints) return false;
  const double radius = width * 0.5;
  if (QueueStrokeCurve(ctx, s, radius, alpha)) return true;
  const StrokeLines shape = ClassifyStroke(ctx, s, width, radius);
  if (!shape.graphs && !shape.spans) return false;
  // A miter's tip reaches at most the limit times the radius from its corner, a square
  // cap's corner the radius times the square root of two.
  const double reach = s.lineJoin == NVG_MITER ? radius * std::max(1.0f, s.miterLimit) : radius;
  const double margin = shape.graphs ? reach * 1.5 + 2.0 : radius + 2.0;
  PixelBox box = PathBox(ctx, VisibleBox(ctx), margin);
  if (box.Empty()) return true;

  // A kept coverage spans the whole target and is clipped by the scissor as it is blended, so
  // the key holds no scissor.
  const PixelBox whole = PathBox(ctx,
                                 PixelBox{0, 0, cairo_image_surface_get_width(ctx->target),
                                          cairo_image_surface_get_height(ctx->target)},
                                 margin);
  std::vector<double> key = StrokeKey(ctx, s, width, shape, whole);
  const std::size_t hash = HashKey(key);
  if (CompositeKept(ctx, hash, key, s.stroke, alpha)) return true;
  MaskCacheEntry* kept =
      KeepStroke(ctx, hash, shape.turnsBack && shape.distinct >= kMaskCacheMinPoints);
  if (kept != nullptr) box = whole;

  Coverage coverage(ctx->fast.coverage, ctx->fast.coverageChunks, ctx->fast.coverageOwners,
                    ctx->fast.coverageSamples, box, radius);
  CoverageRows rows = coverage.Rows();
  if (shape.graphs && ColumnStrokeCoverage(ctx, shape.lines, radius, s.lineJoin, s.lineCap,
                                           std::max(1.0f, s.miterLimit), rows)) {
    Composite(ctx, coverage, s.stroke, alpha);
    if (kept != nullptr) StoreKept(*kept, std::move(key), coverage);
    return true;
  }
  if (!shape.spans) {
    if (kept != nullptr) ctx->traces.masks.pop_back();
    return false;
  }
  for (std::size_t k = 0; k < ctx->path.subPaths.size(); ++k) {
    if (ctx->path.subPaths[k].points.size() < 2) continue;  // a lone move draws nothing
    StampLine(coverage, shape.lines[k], ctx->path.subPaths[k].closed, radius,
              s.lineCap == NVG_BUTT);
  }
  if (kept != nullptr) {
    StoreKept(*kept, std::move(key), coverage);
    // Composited with the kept coverages stroked after it.
    if (QueueKeptTrace(ctx, static_cast<std::size_t>(kept - ctx->traces.masks.data()), s.stroke,
                       alpha))
      return true;
  }
  Composite(ctx, coverage, s.stroke, alpha);
  return true;
}

void TrimFastCaches(NVGcontext* ctx, bool all) {
  FlushPendingDraws(ctx);  // the queue points into the kept coverages
  // Kept traces live as long as they are drawn every frame, within a total size.
  std::erase_if(ctx->traces.masks, [ctx, all](const MaskCacheEntry& e) {
    return all || ctx->frameCount - e.lastUse > kMaskCacheFrames;
  });
  std::size_t bytes = 0;
  for (auto it = ctx->traces.masks.rbegin(); it != ctx->traces.masks.rend(); ++it) {
    bytes += it->mask.size() + it->key.size() * sizeof(double);
    if (bytes > kMaxMaskCacheBytes) {
      ctx->traces.masks.erase(ctx->traces.masks.begin(), it.base());
      break;
    }
  }
  std::erase_if(ctx->fast.fillCache, [ctx, all](const FillCacheEntry& e) {
    if (!all && ctx->frameCount - e.lastUse <= kFillCacheFrames) return false;
    if (e.surface) cairo_surface_destroy(e.surface);
    return true;
  });
}

}  // namespace nvg_cairo
