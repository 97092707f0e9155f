// The Cairo backend: frames, the state stack, transforms, scissor, paths, paints, fill and
// stroke. Paths are flattened here (not by Cairo) so every sub-path can be given the winding
// the caller asked for, and the scissor lives in our state because Cairo clips can only narrow.
// Main thread only.

#include "platform/nanovg/nanovg_cairo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/nanovg/nanovg_context.h"
#include "platform/nanovg/nanovg_reach.h"

namespace nvg_cairo {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Cairo keeps coordinates in 24.8 fixed point; anything further out would wrap around.
constexpr double kCoordinateLimit = 4.0e6;
constexpr std::size_t kBoxGradientCacheSize = 16;

NVGcolor SanitizedColor(NVGcolor c) {
  for (float& v : c.rgba) v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
  return c;
}

void SetPaintColor(NVGpaint& paint, NVGcolor color) {
  std::memset(&paint, 0, sizeof(paint));
  nvgTransformIdentity(paint.xform);
  paint.radius = 0.0f;
  paint.feather = 1.0f;
  paint.innerColor = color;
  paint.outerColor = color;
}

// v - v is 0 for every finite v and not a number for infinities and NaN: one subtraction and
// one comparison each, branch-free across all of them (a path's commands check six at a time).
template <typename... T>
bool AllFinite(T... v) {
  return (((v - v) == 0) & ...);
}

Point Transformed(const double* t, double x, double y) {
  // A coordinate that overflowed on its way here (a sum of two huge floats) is taken as the
  // largest finite one: times a zero of the transform it must give zero, not NaN.
  constexpr double kLargest = std::numeric_limits<double>::max();
  x = std::clamp(x, -kLargest, kLargest), y = std::clamp(y, -kLargest, kLargest);
  Point p{x * t[0] + y * t[2] + t[4], x * t[1] + y * t[3] + t[5]};
  p.x = std::clamp(p.x, -kCoordinateLimit, kCoordinateLimit);
  p.y = std::clamp(p.y, -kCoordinateLimit, kCoordinateLimit);
  return p;
}

Point ToDevice(NVGcontext* ctx, double x, double y) {
  double t[6];
  DeviceTransform(ctx, CurrentState(ctx).xform, t);
  return Transformed(t, x, y);
}

void StartSubPath(NVGcontext* ctx, Point p) {
  ctx->path.subPaths.emplace_back();
  ctx->path.subPaths.back().points.push_back(p);
  ctx->path.currentPoint = p;
  ctx->path.hasCurrentPoint = true;
}

// A line continues the open sub-path; after a close it starts a new one where the closed one
// began, and without any point it starts at its own end.
void AddLinePoint(NVGcontext* ctx, Point p) {
  if (ctx->path.subPaths.empty() || ctx->path.subPaths.back().closed) {
    if (!ctx->path.hasCurrentPoint) {
      StartSubPath(ctx, p);
      return;
    }
    StartSubPath(ctx, ctx->path.currentPoint);
  }
  ctx->path.subPaths.back().points.push_back(p);
  ctx->path.currentPoint = p;
}

int SegmentsForArc(double radiusDevice, double sweep) {
  const double r = std::fabs(radiusDevice);
  double step = kPi / 2;
  if (r > kTessellationTolerance)
    step = std::min(step, 2.0 * std::acos(1.0 - kTessellationTolerance / r));
  const double n = std::ceil(std::fabs(sweep) / step);
  if (!(n >= 1.0)) return 1;
  return static_cast<int>(std::min(n, 1024.0));
}

// Adds the points of an elliptic arc after its start (which the caller has placed).
void AddEllipseArcPoints(NVGcontext* ctx, double cx, double cy, double rx, double ry, double a0,
                         double a1) {
  const double scale = AverageScale(CurrentState(ctx).xform) * ctx->devicePixelRatio;
  const int n = SegmentsForArc(std::max(std::fabs(rx), std::fabs(ry)) * scale, a1 - a0);
  for (int i = 1; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    AddLinePoint(ctx, ToDevice(ctx, cx + rx * std::cos(a), cy + ry * std::sin(a)));
  }
}

void AddCubic(NVGcontext* ctx, Point p1, Point p2, Point p3) {
  if (!ctx->path.hasCurrentPoint) StartSubPath(ctx, p1);
  const Point p0 = ctx->path.currentPoint;
  // The number of even steps that keeps the polyline within the tolerance follows from the
  // largest second difference of the control points.
  const double ddx0 = p0.x - 2 * p1.x + p2.x, ddy0 = p0.y - 2 * p1.y + p2.y;
  const double ddx1 = p1.x - 2 * p2.x + p3.x, ddy1 = p1.y - 2 * p2.y + p3.y;
  const double m = std::sqrt(std::max(ddx0 * ddx0 + ddy0 * ddy0, ddx1 * ddx1 + ddy1 * ddy1));
  const double steps = std::ceil(std::sqrt(0.75 * m / kTessellationTolerance));
  const int n = steps >= 1.0 ? static_cast<int>(std::min(steps, 1024.0)) : 1;
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    AddLinePoint(ctx, {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                       b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
  }
}

// Path commands as logged: a kind, then its points as given; the device transform they were
// given under is logged before the first of them and wherever it changes.
enum PathCommand { kMove = 1, kLine, kBezier, kClose, kWinding, kTransform };

void ClosePath(NVGcontext* ctx) {
  if (ctx->path.subPaths.empty() || ctx->path.subPaths.back().closed) return;
  ctx->path.subPaths.back().closed = true;
  ctx->path.currentPoint = ctx->path.subPaths.back().points.front();
}

void PathWinding(NVGcontext* ctx, int dir) {
  if (!ctx->path.subPaths.empty()) ctx->path.subPaths.back().winding = dir;
}

// Builds the path from the commands of `log` in [from, to).
void Execute(NVGcontext* ctx, const std::vector<float>& log, std::size_t from, std::size_t to) {
  double t[6] = {1, 0, 0, 1, 0, 0};
  for (std::size_t k = from; k < to;) {
    const float* v = log.data() + k;
    switch (static_cast<int>(v[0])) {
      case kTransform:
        for (int i = 0; i < 6; ++i) t[i] = static_cast<double>(v[1 + i]) * v[7];
        k += 8;
        break;
      case kMove:
        StartSubPath(ctx, Transformed(t, v[1], v[2]));
        k += 3;
        break;
      case kLine:
        AddLinePoint(ctx, Transformed(t, v[1], v[2]));
        k += 3;
        break;
      case kBezier:
        AddCubic(ctx, Transformed(t, v[1], v[2]), Transformed(t, v[3], v[4]),
                 Transformed(t, v[5], v[6]));
        k += 7;
        break;
      case kClose:
        ClosePath(ctx);
        k += 1;
        break;
      default:
        PathWinding(ctx, static_cast<int>(v[1]));
        k += 2;
        break;
    }
  }
}

// From here on the current path is built from its commands as they come (those replayed so
// far, or rectangles kept as corners, built first).
void BuildFromHere(NVGcontext* ctx) {
  BuildPathRects(ctx);
  if (ctx->path.build == PathBuild::Replaying) {
    ctx->path.log.assign(
        ctx->path.lastLog.begin(),
        ctx->path.lastLog.begin() + static_cast<std::ptrdiff_t>(ctx->path.replayAt));
    ctx->path.build = PathBuild::Building;
    ctx->path.serial = ++ctx->path.serials;
    Execute(ctx, ctx->path.log, 0, ctx->path.log.size());
  } else if (ctx->path.build == PathBuild::Copied) {
    // The last path was lent to the current one; it stays as it was for the next.
    ctx->path.last = ctx->path.subPaths;
    ctx->path.log = ctx->path.lastLog;
    ctx->path.build = PathBuild::Building;
    ctx->path.serial = ++ctx->path.serials;
  }
}

// Takes a loggable command: true when it continues the last path's commands and needs no
// building; otherwise it is logged and the caller builds it. (With its size known here, the
// comparison is a few instructions.)
template <std::size_t N>
bool Replayed(NVGcontext* ctx, const float (&command)[N]) {
  if (ctx->path.build == PathBuild::Replaying) {
    const std::vector<float>& last = ctx->path.lastLog;
    if (ctx->path.replayAt + N <= last.size() &&
        std::memcmp(command, last.data() + ctx->path.replayAt, sizeof command) == 0) {
      ctx->path.replayAt += N;
      return true;
    }
  }
  BuildFromHere(ctx);
  if (ctx->path.logged) ctx->path.log.insert(ctx->path.log.end(), command, command + N);
  ctx->path.serial = ++ctx->path.serials;
  return false;
}

// Logs the current transform when it changed since the path's last command.
void LogTransform(NVGcontext* ctx) {
  const State& state = CurrentState(ctx);
  const float t[8] = {kTransform,     state.xform[0], state.xform[1], state.xform[2],
                      state.xform[3], state.xform[4], state.xform[5], ctx->devicePixelRatio};
  ctx->path.xformVersion = ctx->xformVersion;
  if (ctx->path.xformLogged && std::memcmp(t, ctx->path.xform, sizeof t) == 0) return;
  std::memcpy(ctx->path.xform, t, sizeof t);
  ctx->path.xformLogged = true;
  Replayed(ctx, t);
}

// A command that continues a replay under an unchanged transform and is the last path's next
// command bit for bit: taken as replayed before any other check (a logged command is finite).
template <std::size_t N>
inline bool ReplayedAsIs(NVGcontext* ctx, const float (&command)[N]) {
  if (ctx->path.build != PathBuild::Replaying || !ctx->path.xformLogged ||
      ctx->path.xformVersion != ctx->xformVersion ||
      ctx->path.replayAt + N > ctx->path.lastLog.size() ||
      std::memcmp(command, ctx->path.lastLog.data() + ctx->path.replayAt, sizeof command) != 0)
    return false;
  ctx->path.replayAt += N;
  return true;
}

inline void TrackTransform(NVGcontext* ctx) {
  if (!ctx->path.xformLogged || ctx->path.xformVersion != ctx->xformVersion) LogTransform(ctx);
}

// A command that is not logged: the path is built, and not kept for replaying.
void Unlogged(NVGcontext* ctx) {
  BuildFromHere(ctx);
  ctx->path.logged = false;
  ctx->path.serial = ++ctx->path.serials;
}

// The current path built, before it is drawn. A path that replayed all of the last one's
// commands borrows its result until the next path begins.
void EnsurePath(NVGcontext* ctx) {
  if (ctx->path.build != PathBuild::Replaying) return;
  if (ctx->path.replayAt < ctx->path.lastLog.size()) {
    BuildFromHere(ctx);
    return;
  }
  ctx->path.subPaths.swap(ctx->path.last);
  ctx->path.hasCurrentPoint = ctx->path.lastHasCurrentPoint;
  ctx->path.currentPoint = ctx->path.lastCurrentPoint;
  ctx->path.build = PathBuild::Copied;
  ctx->path.serial = ctx->path.lastSerial;
}

// Whether nvgRect may keep its rectangle as corners: the path holds nothing else, built or to be
// replayed.
bool RectsOnly(const NVGcontext* ctx) {
  if (!ctx->path.rects.empty()) return true;
  return ctx->path.subPaths.empty() && ctx->path.log.empty() &&
         ctx->path.build != PathBuild::Copied &&
         (ctx->path.build != PathBuild::Replaying || ctx->path.replayAt == 0);
}

double SignedArea(const std::vector<Point>& pts) {
  double area = 0;
  for (std::size_t i = 0, n = pts.size(); i < n; ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  return area * 0.5;
}

}  // namespace

bool InvertDouble(const double* t, double* inv) {
  const double det = t[0] * t[3] - t[2] * t[1];
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
  inv[0] = t[3] / det;
  inv[1] = -t[1] / det;
  inv[2] = -t[2] / det;
  inv[3] = t[0] / det;
  inv[4] = (t[2] * t[5] - t[3] * t[4]) / det;
  inv[5] = (t[1] * t[4] - t[0] * t[5]) / det;
  return true;
}

bool ReadLinearRamp(const double* inv, double ey, double f, double mx, double my, LinearRamp& out) {
  const double gx = inv[1] / f, gy = inv[3] / f;
  const double h = (inv[5] - (ey - f * 0.5)) / f;
  const double g2 = gx * gx + gy * gy;
  if (!(g2 > 0)) return false;
  // The ramp starts on the line through the point nearest the middle of the target.
  const double um = gx * mx + gy * my + h;
  const double p0x = mx - um * gx / g2, p0y = my - um * gy / g2;
  out = {gx, gy, h, p0x, p0y, p0x + gx / g2, p0y + gy / g2};
  return true;
}

void BuildPathRects(NVGcontext* ctx) {
  if (ctx->path.rects.empty()) return;
  for (const RectCorners& r : ctx->path.rects) {
    StartSubPath(ctx, r.p[0]);
    for (int k = 1; k < 4; ++k) AddLinePoint(ctx, r.p[k]);
    ClosePath(ctx);
  }
  ctx->path.rects.clear();
}

// Solid sub-paths all run one way and holes the other, so the non-zero rule never punches a
// hole where two solid shapes overlap.
void AppendFillPath(NVGcontext* ctx, cairo_t* cr) {
  cairo_new_path(cr);
  for (const SubPath& sp : ctx->path.subPaths) {
    const auto& pts = sp.points;
    if (pts.size() < 3) continue;
    const double area = SignedArea(pts);
    const bool reverse = sp.winding == NVG_HOLE ? area > 0 : area < 0;
    if (reverse) {
      cairo_move_to(cr, pts.back().x, pts.back().y);
      for (auto it = pts.rbegin() + 1; it != pts.rend(); ++it) cairo_line_to(cr, it->x, it->y);
    } else {
      cairo_move_to(cr, pts.front().x, pts.front().y);
      for (auto it = pts.begin() + 1; it != pts.end(); ++it) cairo_line_to(cr, it->x, it->y);
    }
    cairo_close_path(cr);
  }
}

namespace {

void AppendStrokePath(NVGcontext* ctx, cairo_t* cr) {
  cairo_new_path(cr);
  for (const SubPath& sp : ctx->path.subPaths) {
    const auto& pts = sp.points;
    if (pts.size() < 2) continue;
    cairo_move_to(cr, pts.front().x, pts.front().y);
    for (auto it = pts.begin() + 1; it != pts.end(); ++it) cairo_line_to(cr, it->x, it->y);
    if (sp.closed) cairo_close_path(cr);
  }
}

// The colour a fraction u of the way from c0 to c1, interpolated premultiplied.
NVGcolor PremultipliedLerp(NVGcolor c0, NVGcolor c1, double u) {
  NVGcolor c;
  const double a = c0.a + (c1.a - c0.a) * u;
  for (int k = 0; k < 3; ++k) {
    const double premul = c0.rgba[k] * c0.a * (1 - u) + c1.rgba[k] * c1.a * u;
    c.rgba[k] = a > 0 ? static_cast<float>(std::clamp(premul / a, 0.0, 1.0)) : 0.0f;
  }
  c.a = static_cast<float>(a);
  return c;
}

// Colour stops as premultiplied interpolation gives them, whatever Cairo's own interpolation
// does: equal alphas and a fully transparent end are exact with two stops, the rest is
// approximated by several.
void AddStops(cairo_pattern_t* pattern, double o0, NVGcolor c0, double o1, NVGcolor c1) {
  if (c0.a == 0.0f) c0 = nvgTransRGBAf(c1, 0.0f);
  if (c1.a == 0.0f) c1 = nvgTransRGBAf(c0, 0.0f);
  const int steps = c0.a == c1.a ? 1 : 8;
  for (int i = 0; i <= steps; ++i) {
    const double u = static_cast<double>(i) / steps;
    const NVGcolor c = PremultipliedLerp(c0, c1, u);
    cairo_pattern_add_color_stop_rgba(pattern, o0 + (o1 - o0) * u, c.r, c.g, c.b, c.a);
  }
}

}  // namespace

NVGcolor ScaleAlpha(NVGcolor c, float alpha) {
  c = SanitizedColor(c);
  c.a *= std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f;
  return c;
}

namespace {

double RoundedBoxDistance(double x, double y, double ex, double ey, double r) {
  const double ex2 = ex - r, ey2 = ey - r;
  const double dx = std::fabs(x) - ex2, dy = std::fabs(y) - ey2;
  return std::min(std::max(dx, dy), 0.0) + std::hypot(std::max(dx, 0.0), std::max(dy, 0.0)) - r;
}

// The box gradient as a picture in device pixels: each pixel takes its colour from the signed
// distance of its centre to the rounded box. Cached, since the same shadows return every frame.
struct BoxGradient {
  const double* t;
  const NVGpaint& paint;
  NVGcolor inner, outer;
};

// The cache's key for a box gradient drawn into a target of the given size.
std::vector<float> BoxGradientKey(const BoxGradient& g, int targetW, int targetH) {
  std::vector<float> key(g.t, g.t + 6);
  const NVGpaint& paint = g.paint;
  key.insert(key.end(), {paint.extent[0], paint.extent[1], paint.radius, paint.feather});
  key.insert(key.end(), g.inner.rgba, g.inner.rgba + 4);
  key.insert(key.end(), g.outer.rgba, g.outer.rgba + 4);
  key.insert(key.end(), {static_cast<float>(targetW), static_cast<float>(targetH)});
  return key;
}

// The device pixels the gradient's box and feather may colour, with two pixels of margin so
// the padded border is outer colour, within the target (off-target parts are never seen);
// false when that is nothing.
bool BoxGradientBounds(const BoxGradient& g, int targetW, int targetH, int* box) {
  const double* t = g.t;
  const double ex = std::fabs(g.paint.extent[0]), ey = std::fabs(g.paint.extent[1]);
  const double f = std::max(1.0, static_cast<double>(g.paint.feather));
  const double mx = ex + f * 0.5, my = ey + f * 0.5;
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const auto& c :
       {std::pair{-mx, -my}, std::pair{mx, -my}, std::pair{-mx, my}, std::pair{mx, my}}) {
    const double x = c.first * t[0] + c.second * t[2] + t[4];
    const double y = c.first * t[1] + c.second * t[3] + t[5];
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  if (!AllFinite(minX, minY, maxX, maxY)) return false;
  const auto within = [](double v, int size) {
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(size)));
  };
  box[0] = within(std::floor(minX) - 2, targetW), box[1] = within(std::floor(minY) - 2, targetH);
  box[2] = within(std::ceil(maxX) + 2, targetW), box[3] = within(std::ceil(maxY) + 2, targetH);
  return box[0] < box[2] && box[1] < box[3];
}

// The gradient's pixels over the device box [x0, x1) x [y0, y1) into `surface`.
void PaintBoxGradient(const BoxGradient& g, const double* inv, cairo_surface_t* surface, int x0,
                      int y0, int x1, int y1) {
  const double ex = std::fabs(g.paint.extent[0]), ey = std::fabs(g.paint.extent[1]);
  const double f = std::max(1.0, static_cast<double>(g.paint.feather));
  const double r = std::clamp(static_cast<double>(g.paint.radius), 0.0, std::min(ex, ey));
  const NVGcolor& inner = g.inner;
  const NVGcolor& outer = g.outer;
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const double pin[3] = {inner.r * inner.a, inner.g * inner.a, inner.b * inner.a};
  const double pout[3] = {outer.r * outer.a, outer.g * outer.a, outer.b * outer.a};
  for (int j = y0; j < y1; ++j) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(j - y0) * stride);
    for (int i = x0; i < x1; ++i) {
      const double dx = i + 0.5, dy = j + 0.5;
      const double lx = dx * inv[0] + dy * inv[2] + inv[4];
      const double ly = dx * inv[1] + dy * inv[3] + inv[5];
      const double u = std::clamp((RoundedBoxDistance(lx, ly, ex, ey, r) + f * 0.5) / f, 0.0, 1.0);
      row[i - x0] = PixelWord(inner.a + (outer.a - inner.a) * u, pin[0] + (pout[0] - pin[0]) * u,
                              pin[1] + (pout[1] - pin[1]) * u, pin[2] + (pout[2] - pin[2]) * u);
    }
  }
  cairo_surface_mark_dirty(surface);
}

const BoxGradientCacheEntry* BoxGradientSurface(NVGcontext* ctx, const BoxGradient& g) {
  const int targetW = cairo_image_surface_get_width(ctx->target);
  const int targetH = cairo_image_surface_get_height(ctx->target);
  std::vector<float> key = BoxGradientKey(g, targetW, targetH);
  for (auto& entry : ctx->boxGradients) {
    if (entry.key == key) {
      entry.lastUse = ctx->frameCount;
      return &entry;
    }
  }
  double inv[6];
  int box[4];
  if (!InvertDouble(g.t, inv) || !BoxGradientBounds(g, targetW, targetH, box)) return nullptr;
  const int x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  PaintBoxGradient(g, inv, surface, x0, y0, x1, y1);
  if (ctx->boxGradients.size() >= kBoxGradientCacheSize) {
    auto oldest =
        std::min_element(ctx->boxGradients.begin(), ctx->boxGradients.end(),
                         [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; });
    cairo_surface_destroy(oldest->surface);
    ctx->boxGradients.erase(oldest);
  }
  ctx->boxGradients.push_back({std::move(key), surface, x0, y0, ctx->frameCount});
  return &ctx->boxGradients.back();
}

// New transforms apply in the current local space, before the ones already in force. A
// non-finite value is ignored rather than spread into every later coordinate.
void PrependTransform(NVGcontext* ctx, float a, float b, float c, float d, float e, float f) {
  if (!AllFinite(a, b, c, d, e, f)) return;
  const float t[6] = {a, b, c, d, e, f};
  float product[6];
  std::copy(CurrentState(ctx).xform, CurrentState(ctx).xform + 6, product);
  nvgTransformPremultiply(product, t);
  // Finite factors whose product overflows the floats are ignored too.
  if (!AllFinite(product[0], product[1], product[2], product[3], product[4], product[5])) return;
  ++ctx->xformVersion;
  std::copy(product, product + 6, CurrentState(ctx).xform);
}

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(a)); }

// A surface of our own over the caller's pixels, or null when there is nothing to draw on.
cairo_surface_t* SurfaceOver(cairo_surface_t* surface) {
  if (surface == nullptr) return nullptr;
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  if (data == nullptr || width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* own =
      cairo_image_surface_create_for_data(data, cairo_image_surface_get_format(surface), width,
                                          height, cairo_image_surface_get_stride(surface));
  if (cairo_surface_status(own) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(own);
    return nullptr;
  }
  return own;
}

// A drawing surface that failed is replaced by a fresh one over the same pixels.
void RenewFailedTarget(NVGcontext* ctx) {
  if (ctx->target == nullptr || cairo_surface_status(ctx->target) == CAIRO_STATUS_SUCCESS) return;
  cairo_surface_destroy(ctx->target);
  ctx->target = SurfaceOver(ctx->callerSurface);
}

// Ends drawing into the caller's surface: its pixels changed behind its back, so Cairo must
// not serve it from a stale snapshot.
void FinishTarget(NVGcontext* ctx) {
  FlushPendingDraws(ctx);
  if (ctx->cr) {
    cairo_destroy(ctx->cr);
    ctx->cr = nullptr;
  }
  if (ctx->target) cairo_surface_flush(ctx->target);
  if (ctx->callerSurface) cairo_surface_mark_dirty(ctx->callerSurface);
}

}  // namespace

State& CurrentState(NVGcontext* ctx) { return ctx->states.back(); }

void ResetState(State& s) {
  SetPaintColor(s.fill, nvgRGBA(255, 255, 255, 255));
  SetPaintColor(s.stroke, nvgRGBA(0, 0, 0, 255));
  s.strokeWidth = 1.0f;
  s.miterLimit = 10.0f;
  s.lineJoin = NVG_MITER;
  s.lineCap = NVG_BUTT;
  s.alpha = 1.0f;
  s.shapeAntiAlias = true;
  nvgTransformIdentity(s.xform);
  nvgTransformIdentity(s.scissor.xform);
  s.scissor.extent[0] = -1.0f;
  s.scissor.extent[1] = -1.0f;
  s.fontSize = 16.0f;
  s.letterSpacing = 0.0f;
  s.fontBlur = 0.0f;
  s.textAlign = NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE;
  s.fontId = 0;
}

void DeviceTransform(NVGcontext* ctx, const float* xform, double* out) {
  for (int i = 0; i < 6; ++i) out[i] = static_cast<double>(xform[i]) * ctx->devicePixelRatio;
}

double AverageScale(const float* t) {
  const double sx = std::hypot(t[0], t[2]);
  const double sy = std::hypot(t[1], t[3]);
  return (sx + sy) * 0.5;
}

void ApplyScissor(NVGcontext* ctx, cairo_t* cr) {
  const Scissor& sc = CurrentState(ctx).scissor;
  if (sc.extent[0] < 0.0f) return;
  double t[6];
  DeviceTransform(ctx, sc.xform, t);
  const double ex = sc.extent[0], ey = sc.extent[1];
  const double corners[4][2] = {{-ex, -ey}, {ex, -ey}, {ex, ey}, {-ex, ey}};
  cairo_new_path(cr);
  for (const auto& c : corners) {
    const double x =
        std::clamp(c[0] * t[0] + c[1] * t[2] + t[4], -kCoordinateLimit, kCoordinateLimit);
    const double y =
        std::clamp(c[0] * t[1] + c[1] * t[3] + t[5], -kCoordinateLimit, kCoordinateLimit);
    cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr);
}

cairo_t* BeginDraw(NVGcontext* ctx, bool asked) {
  FlushPendingDraws(ctx);
  if (!ctx->inFrame || ctx->cr == nullptr || (!asked && StaticMuted(ctx))) return nullptr;
  cairo_t* cr = ctx->cr;
  cairo_save(cr);
  ApplyScissor(ctx, cr);
  return cr;
}

void EndDraw(NVGcontext* ctx) {
  cairo_restore(ctx->cr);
  RecoverFailedDrawing(ctx);
}

void RecoverFailedDrawing(NVGcontext* ctx) {
  // A Cairo context or surface that went into an error state ignores everything after it;
  // start fresh ones over the same pixels so one bad value costs one draw, not the rest of the
  // frame or the frames after it.
  if (cairo_status(ctx->cr) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(ctx->target) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(ctx->cr);
    RenewFailedTarget(ctx);
    ctx->cr = ctx->target ? cairo_create(ctx->target) : nullptr;
    ApplyFrameClip(ctx);
  }
}

void ApplyFrameClip(NVGcontext* ctx) {
  if (!ctx->clipped || ctx->cr == nullptr) return;
  cairo_reset_clip(ctx->cr);
  cairo_new_path(ctx->cr);
  cairo_rectangle(ctx->cr, ctx->clipX0, ctx->clipY0, ctx->clipX1 - ctx->clipX0,
                  ctx->clipY1 - ctx->clipY0);
  cairo_clip(ctx->cr);
}

namespace {

// A gradient paint on its way to becoming the Cairo source: its transform to device pixels and
// back, its box's half extents and feather, and the middle of the target (device pixels).
struct GradientSource {
  GradientSource(NVGcontext* c, cairo_t* r, const NVGpaint& p, float alpha)
      : ctx(c),
        cr(r),
        paint(p),
        inner(ScaleAlpha(p.innerColor, alpha)),
        outer(ScaleAlpha(p.outerColor, alpha)) {}
  NVGcontext* ctx;
  cairo_t* cr;
  const NVGpaint& paint;
  NVGcolor inner, outer;
  double t[6] = {}, inv[6] = {};
  double ex = 0, ey = 0, f = 1;
  double mx = 0, my = 0;
};

void SetSolid(cairo_t* cr, NVGcolor c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// A ramp placed absurdly far out would overflow Cairo's fixed-point pipeline and leave the
// target in an error state; it is drawn as the colour it has at the middle of the target.
bool SetColourAtMiddle(const GradientSource& g) {
  const double* inv = g.inv;
  const double lx = g.mx * inv[0] + g.my * inv[2] + inv[4];
  const double ly = g.mx * inv[1] + g.my * inv[3] + inv[5];
  const double ex = std::fabs(g.ex), ey = std::fabs(g.ey);
  const double r = std::clamp(static_cast<double>(g.paint.radius), 0.0, std::min(ex, ey));
  const double d = RoundedBoxDistance(lx, ly, ex, ey, r);
  SetSolid(g.cr,
           PremultipliedLerp(g.inner, g.outer,
                             std::isfinite(d) ? std::clamp((d + g.f * 0.5) / g.f, 0.0, 1.0) : 1.0));
  return true;
}

// Makes `pattern`, padded at its ends, the source.
bool SetPattern(cairo_t* cr, cairo_pattern_t* pattern) {
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  return true;
}

// A linear ramp along the local y axis, from ey - f/2 (inner) to ey + f/2 (outer). Cairo gets it
// in device pixels: local coordinates this far out lose precision in its pipeline.
bool SetLinearSource(const GradientSource& g) {
  LinearRamp ramp;
  if (!ReadLinearRamp(g.inv, g.ey, g.f, g.mx, g.my, ramp)) return false;
  if (!WithinPatternLimit({ramp.p0x, ramp.p0y, ramp.p1x, ramp.p1y})) return SetColourAtMiddle(g);
  cairo_pattern_t* pattern = cairo_pattern_create_linear(ramp.p0x, ramp.p0y, ramp.p1x, ramp.p1y);
  AddStops(pattern, 0, g.inner, 1, g.outer);
  return SetPattern(g.cr, pattern);
}

// A circle's gradient: from r - f/2 (inner) to r + f/2 (outer) around the paint's centre.
bool SetRadialSource(const GradientSource& g) {
  const double* t = g.t;
  const double* inv = g.inv;
  const double r = std::max(0.0, static_cast<double>(g.paint.radius));
  const double r0 = r - g.f * 0.5, r1 = r + g.f * 0.5;
  const bool conformal = std::fabs(t[0] - t[3]) < 1e-9 * std::fabs(t[0]) + 1e-12 &&
                         std::fabs(t[1] + t[2]) < 1e-9 * std::fabs(t[1]) + 1e-12;
  cairo_pattern_t* pattern = nullptr;
  if (conformal) {
    // Circles stay circles: hand Cairo the circles in device pixels.
    const double scale = std::hypot(t[0], t[1]);
    if (!WithinPatternLimit({t[4], t[5], r1 * scale})) return SetColourAtMiddle(g);
    pattern = cairo_pattern_create_radial(t[4], t[5], 0, t[4], t[5], r1 * scale);
  } else {
    if (!WithinPatternLimit({inv[4], inv[5], r1})) return SetColourAtMiddle(g);
    pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, r1);
    cairo_matrix_t m;
    cairo_matrix_init(&m, inv[0], inv[1], inv[2], inv[3], inv[4], inv[5]);
    cairo_pattern_set_matrix(pattern, &m);
  }
  if (r0 > 0) {
    AddStops(pattern, r0 / r1, g.inner, 1, g.outer);
  } else {
    AddStops(pattern, 0, PremultipliedLerp(g.inner, g.outer, -r0 / g.f), 1, g.outer);
  }
  return SetPattern(g.cr, pattern);
}

// Any other box gradient, from its picture.
bool SetBoxSource(const GradientSource& g) {
  if (g.ctx->target == nullptr) return false;
  const double scale = AverageScale(g.paint.xform);
  if (!AllFinite(g.t[4], g.t[5]) || !(g.ex * scale < kCoordinateLimit) ||
      !(g.ey * scale < kCoordinateLimit))
    return SetColourAtMiddle(g);
  const BoxGradientCacheEntry* box = BoxGradientSurface(g.ctx, {g.t, g.paint, g.inner, g.outer});
  if (box == nullptr) return SetColourAtMiddle(g);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(box->surface);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, -box->originX, -box->originY);
  cairo_pattern_set_matrix(pattern, &m);
  return SetPattern(g.cr, pattern);
}

}  // namespace

bool SetSource(NVGcontext* ctx, cairo_t* cr, const NVGpaint& paint, float alpha) {
  GradientSource g(ctx, cr, paint, alpha);
  if (std::memcmp(g.inner.rgba, g.outer.rgba, sizeof(g.inner.rgba)) == 0) {
    SetSolid(cr, g.inner);
    return true;
  }
  DeviceTransform(ctx, paint.xform, g.t);
  if (!InvertDouble(g.t, g.inv)) return false;
  g.ex = paint.extent[0], g.ey = paint.extent[1];
  g.f = std::max(1.0, static_cast<double>(paint.feather));
  if (!AllFinite(g.ex, g.ey, paint.radius, paint.feather)) return false;
  if (ctx->target) {
    g.mx = cairo_image_surface_get_width(ctx->target) * 0.5;
    g.my = cairo_image_surface_get_height(ctx->target) * 0.5;
  }
  if (paint.radius == 0.0f && g.ex >= 1e4) return SetLinearSource(g);
  if (Near(g.ex, g.ey) && Near(paint.radius, std::min(g.ex, g.ey))) return SetRadialSource(g);
  return SetBoxSource(g);
}

}  // namespace nvg_cairo

using namespace nvg_cairo;

extern "C" {

NVGcontext* nvgCreateCairo(int flags) {
  static std::atomic<std::uint64_t> lastId{0};
  auto* ctx = new NVGcontext;
  ctx->id = ++lastId;
  ctx->plain = (flags & NVG_CAIRO_PLAIN) != 0;
  ctx->states.resize(1);
  ResetState(ctx->states.back());
  return ctx;
}

unsigned long long nvgContextId(NVGcontext* ctx) { return ctx ? ctx->id : 0; }

void nvgDeleteCairo(NVGcontext* ctx) {
  if (ctx == nullptr) return;
  FlushPendingDraws(ctx);
  if (ctx->cr) cairo_destroy(ctx->cr);
  if (ctx->target) cairo_surface_destroy(ctx->target);
  if (ctx->callerSurface) cairo_surface_destroy(ctx->callerSurface);
  for (auto& entry : ctx->boxGradients) cairo_surface_destroy(entry.surface);
  TrimFastCaches(ctx, true);
  DeleteAllImages(ctx);
  DeleteAllFonts(ctx);
  delete ctx;
}

void nvgCairoSetPlain(NVGcontext* ctx, int plain) {
  if (ctx != nullptr) ctx->plain = plain != 0;
}

void nvgCairoSetTarget(NVGcontext* ctx, cairo_surface_t* surface) {
  if (surface != nullptr && (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
                             cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)) {
    surface = nullptr;
  }
  if (surface) cairo_surface_reference(surface);
  CloseStaticPart(ctx);
  FinishTarget(ctx);
  AdoptTarget(ctx, surface);
  if (ctx->target) cairo_surface_destroy(ctx->target);
  if (ctx->callerSurface) cairo_surface_destroy(ctx->callerSurface);
  ctx->callerSurface = surface;
  ctx->target = SurfaceOver(surface);
  if (ctx->inFrame && ctx->target) {
    ctx->cr = cairo_create(ctx->target);
    ApplyFrameClip(ctx);
  }
}

void nvgCairoSetClip(NVGcontext* ctx, int x, int y, int width, int height) {
  if (ctx == nullptr || !ctx->inFrame) return;
  FlushPendingDraws(ctx);  // queued within the clip they were drawn in
  ctx->clipped = true;
  ctx->clipX0 = x;
  ctx->clipY0 = y;
  ctx->clipX1 = x + std::max(0, width);
  ctx->clipY1 = y + std::max(0, height);
  ApplyFrameClip(ctx);
}

void nvgBeginFrame(NVGcontext* ctx, float /*windowWidth*/, float /*windowHeight*/,
                   float devicePixelRatio) {
  FlushPendingDraws(ctx);  // a frame left without nvgEndFrame
  CloseStaticPart(ctx);
  ctx->staticKey = 0;
  ctx->states.resize(1);
  ++ctx->xformVersion;
  ResetState(ctx->states.back());
  ctx->devicePixelRatio =
      std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0f;
  nvgBeginPath(ctx);
  ctx->clipped = false;
  ++ctx->frameCount;
  if (ctx->cr) cairo_destroy(ctx->cr);
  if (ctx->callerSurface) cairo_surface_flush(ctx->callerSurface);
  RenewFailedTarget(ctx);
  AdoptTarget(ctx, ctx->target ? ctx->callerSurface : nullptr);
  ctx->cr = ctx->target ? cairo_create(ctx->target) : nullptr;
  ctx->inFrame = true;
}

void nvgEndFrame(NVGcontext* ctx) {
  CloseStaticPart(ctx);
  FinishTarget(ctx);
  if (ctx->inFrame) StampTarget(ctx);
  ctx->inFrame = false;
  // Surfaces of box gradients not seen for a while are dropped.
  std::erase_if(ctx->boxGradients, [ctx](const BoxGradientCacheEntry& e) {
    if (ctx->frameCount - e.lastUse <= 120) return false;
    cairo_surface_destroy(e.surface);
    return true;
  });
  TrimFastCaches(ctx, false);
  TrimStaticPictures(ctx);
}

void nvgSave(NVGcontext* ctx) {
  if (ctx->states.size() >= kMaxStates) return;
  ctx->states.push_back(ctx->states.back());
}

void nvgRestore(NVGcontext* ctx) {
  if (ctx->states.size() <= 1) return;
  ++ctx->xformVersion;
  ctx->states.pop_back();
}

void nvgReset(NVGcontext* ctx) {
  ++ctx->xformVersion;
  ResetState(CurrentState(ctx));
}

void nvgShapeAntiAlias(NVGcontext* ctx, int enabled) {
  CurrentState(ctx).shapeAntiAlias = enabled != 0;
}

void nvgStrokeColor(NVGcontext* ctx, NVGcolor color) {
  SetPaintColor(CurrentState(ctx).stroke, color);
}

void nvgStrokePaint(NVGcontext* ctx, NVGpaint paint) {
  State& s = CurrentState(ctx);
  s.stroke = paint;
  nvgTransformMultiply(s.stroke.xform, s.xform);
}

void nvgFillColor(NVGcontext* ctx, NVGcolor color) { SetPaintColor(CurrentState(ctx).fill, color); }

void nvgFillPaint(NVGcontext* ctx, NVGpaint paint) {
  State& s = CurrentState(ctx);
  s.fill = paint;
  nvgTransformMultiply(s.fill.xform, s.xform);
}

void nvgMiterLimit(NVGcontext* ctx, float limit) {
  if (std::isfinite(limit)) CurrentState(ctx).miterLimit = limit;
}

void nvgStrokeWidth(NVGcontext* ctx, float size) {
  if (std::isfinite(size)) CurrentState(ctx).strokeWidth = size;
}

void nvgLineCap(NVGcontext* ctx, int cap) { CurrentState(ctx).lineCap = cap; }

void nvgLineJoin(NVGcontext* ctx, int join) { CurrentState(ctx).lineJoin = join; }

void nvgGlobalAlpha(NVGcontext* ctx, float alpha) {
  if (std::isfinite(alpha)) CurrentState(ctx).alpha = alpha;
}

void nvgResetTransform(NVGcontext* ctx) {
  ++ctx->xformVersion;
  nvgTransformIdentity(CurrentState(ctx).xform);
}

void nvgTransform(NVGcontext* ctx, float a, float b, float c, float d, float e, float f) {
  PrependTransform(ctx, a, b, c, d, e, f);
}

void nvgTranslate(NVGcontext* ctx, float x, float y) { PrependTransform(ctx, 1, 0, 0, 1, x, y); }

void nvgRotate(NVGcontext* ctx, float angle) {
  const float cs = std::cos(angle), sn = std::sin(angle);
  PrependTransform(ctx, cs, sn, -sn, cs, 0, 0);
}

void nvgSkewX(NVGcontext* ctx, float angle) {
  PrependTransform(ctx, 1, 0, std::tan(angle), 1, 0, 0);
}

void nvgScale(NVGcontext* ctx, float x, float y) { PrependTransform(ctx, x, 0, 0, y, 0, 0); }

void nvgCurrentTransform(NVGcontext* ctx, float* xform) {
  if (xform) std::copy(CurrentState(ctx).xform, CurrentState(ctx).xform + 6, xform);
}

NVGpaint nvgLinearGradient(NVGcontext* /*ctx*/, float sx, float sy, float ex, float ey,
                           NVGcolor icol, NVGcolor ocol) {
  NVGpaint p;
  std::memset(&p, 0, sizeof(p));
  const float large = 1e5f;
  float dx = ex - sx, dy = ey - sy;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d > 0.0001f) {
    dx /= d;
    dy /= d;
  } else {
    dx = 0;
    dy = 1;
  }
  p.xform[0] = dy;
  p.xform[1] = -dx;
  p.xform[2] = dx;
  p.xform[3] = dy;
  p.xform[4] = sx - dx * large;
  p.xform[5] = sy - dy * large;
  p.extent[0] = large;
  p.extent[1] = large + d * 0.5f;
  p.radius = 0.0f;
  p.feather = std::max(1.0f, d);
  p.innerColor = icol;
  p.outerColor = ocol;
  return p;
}

NVGpaint nvgRadialGradient(NVGcontext* /*ctx*/, float cx, float cy, float inr, float outr,
                           NVGcolor icol, NVGcolor ocol) {
  NVGpaint p;
  std::memset(&p, 0, sizeof(p));
  const float r = (inr + outr) * 0.5f;
  const float f = outr - inr;
  nvgTransformTranslate(p.xform, cx, cy);
  p.extent[0] = r;
  p.extent[1] = r;
  p.radius = r;
  p.feather = std::max(1.0f, f);
  p.innerColor = icol;
  p.outerColor = ocol;
  return p;
}

NVGpaint nvgBoxGradient(NVGcontext* /*ctx*/, float x, float y, float w, float h, float r, float f,
                        NVGcolor icol, NVGcolor ocol) {
  NVGpaint p;
  std::memset(&p, 0, sizeof(p));
  nvgTransformTranslate(p.xform, x + w * 0.5f, y + h * 0.5f);
  p.extent[0] = w * 0.5f;
  p.extent[1] = h * 0.5f;
  p.radius = r;
  p.feather = std::max(1.0f, f);
  p.innerColor = icol;
  p.outerColor = ocol;
  return p;
}

NVGpaint nvgImagePattern(NVGcontext* /*ctx*/, float ox, float oy, float ex, float ey, float angle,
                         int image, float alpha) {
  NVGpaint p;
  std::memset(&p, 0, sizeof(p));
  nvgTransformRotate(p.xform, angle);
  p.xform[4] = ox;
  p.xform[5] = oy;
  p.extent[0] = ex;
  p.extent[1] = ey;
  p.image = image;
  p.innerColor = p.outerColor = nvgRGBAf(1, 1, 1, alpha);
  return p;
}

void nvgScissor(NVGcontext* ctx, float x, float y, float w, float h) {
  if (!AllFinite(x, y, w, h)) return;
  State& s = CurrentState(ctx);
  w = std::max(0.0f, w);
  h = std::max(0.0f, h);
  float xform[6];
  nvgTransformTranslate(xform, x + w * 0.5f, y + h * 0.5f);
  nvgTransformMultiply(xform, s.xform);
  const float ex = w * 0.5f, ey = h * 0.5f;
  // Finite values whose product or sum overflows the floats are ignored too.
  if (!AllFinite(xform[0], xform[1], xform[2], xform[3], xform[4], xform[5], ex, ey)) return;
  std::copy(xform, xform + 6, s.scissor.xform);
  s.scissor.extent[0] = ex;
  s.scissor.extent[1] = ey;
}

// The new rectangle is intersected with the old scissor's bounding box in the current local
// space, so the result stays one rectangle.
void nvgIntersectScissor(NVGcontext* ctx, float x, float y, float w, float h) {
  if (!AllFinite(x, y, w, h)) return;
  State& s = CurrentState(ctx);
  if (s.scissor.extent[0] < 0) {
    nvgScissor(ctx, x, y, w, h);
    return;
  }
  float pxform[6], invxform[6];
  std::copy(s.scissor.xform, s.scissor.xform + 6, pxform);
  const float ex = s.scissor.extent[0], ey = s.scissor.extent[1];
  nvgTransformInverse(invxform, s.xform);
  nvgTransformMultiply(pxform, invxform);
  const float tex = ex * std::fabs(pxform[0]) + ey * std::fabs(pxform[2]);
  const float tey = ex * std::fabs(pxform[1]) + ey * std::fabs(pxform[3]);
  const float ax = pxform[4] - tex, ay = pxform[5] - tey;
  const float minx = std::max(ax, x), miny = std::max(ay, y);
  const float maxx = std::min(ax + tex * 2, x + w), maxy = std::min(ay + tey * 2, y + h);
  nvgScissor(ctx, minx, miny, std::max(0.0f, maxx - minx), std::max(0.0f, maxy - miny));
}

void nvgResetScissor(NVGcontext* ctx) {
  State& s = CurrentState(ctx);
  nvgTransformIdentity(s.scissor.xform);
  s.scissor.extent[0] = -1.0f;
  s.scissor.extent[1] = -1.0f;
}

void nvgBeginPath(NVGcontext* ctx) {
  if (ctx->path.build == PathBuild::Copied) {
    ctx->path.subPaths.swap(ctx->path.last);  // given back
  } else if (ctx->path.build == PathBuild::Building && ctx->path.logged &&
             !ctx->path.subPaths.empty()) {
    // A path built from its commands is kept for the next to replay.
    ctx->path.lastLog.swap(ctx->path.log);
    ctx->path.last.swap(ctx->path.subPaths);
    ctx->path.lastHasCurrentPoint = ctx->path.hasCurrentPoint;
    ctx->path.lastCurrentPoint = ctx->path.currentPoint;
    ctx->path.lastSerial = ctx->path.serial;
  }
  ctx->path.subPaths.clear();
  ctx->path.rects.clear();
  ctx->path.log.clear();
  ctx->path.logged = true;
  ctx->path.hasCurrentPoint = false;
  ctx->path.build = PathBuild::Replaying;
  ctx->path.replayAt = 0;
  ctx->path.xformLogged = false;
  // A path replaying nothing is built from the start; one building takes a new number.
  if (ctx->path.lastLog.empty()) {
    ctx->path.build = PathBuild::Building;
    ctx->path.serial = ++ctx->path.serials;
  }
}

void nvgMoveTo(NVGcontext* ctx, float x, float y) {
  const float command[] = {kMove, x, y};
  if (ReplayedAsIs(ctx, command) || !AllFinite(x, y)) return;
  TrackTransform(ctx);
  if (!Replayed(ctx, command)) StartSubPath(ctx, ToDevice(ctx, x, y));
}

void nvgLineTo(NVGcontext* ctx, float x, float y) {
  const float command[] = {kLine, x, y};
  if (ReplayedAsIs(ctx, command) || !AllFinite(x, y)) return;
  TrackTransform(ctx);
  if (!Replayed(ctx, command)) AddLinePoint(ctx, ToDevice(ctx, x, y));
}

void nvgBezierTo(NVGcontext* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y) {
  const float command[] = {kBezier, c1x, c1y, c2x, c2y, x, y};
  if (ReplayedAsIs(ctx, command) || !AllFinite(c1x, c1y, c2x, c2y, x, y)) return;
  TrackTransform(ctx);
  if (!Replayed(ctx, command))
    AddCubic(ctx, ToDevice(ctx, c1x, c1y), ToDevice(ctx, c2x, c2y), ToDevice(ctx, x, y));
}

void nvgClosePath(NVGcontext* ctx) {
  const float command[] = {kClose};
  if (!Replayed(ctx, command)) ClosePath(ctx);
}

void nvgPathWinding(NVGcontext* ctx, int dir) {
  const int winding = dir == NVG_HOLE ? NVG_HOLE : NVG_SOLID;
  const float command[] = {kWinding, static_cast<float>(winding)};
  if (!Replayed(ctx, command)) PathWinding(ctx, winding);
}

void nvgArc(NVGcontext* ctx, float cx, float cy, float r, float a0, float a1, int dir) {
  if (!AllFinite(cx, cy, r, a0, a1)) return;
  Unlogged(ctx);
  double da = static_cast<double>(a1) - a0;
  if (dir == NVG_CW) {
    if (std::fabs(da) >= 2 * kPi) {
      da = 2 * kPi;
    } else {
      while (da < 0) da += 2 * kPi;
    }
  } else {
    if (std::fabs(da) >= 2 * kPi) {
      da = -2 * kPi;
    } else {
      while (da > 0) da -= 2 * kPi;
    }
  }
  const double x0 = static_cast<double>(cx) + static_cast<double>(r) * std::cos(a0);
  const double y0 = static_cast<double>(cy) + static_cast<double>(r) * std::sin(a0);
  const Point start = ToDevice(ctx, x0, y0);
  if (ctx->path.subPaths.empty()) {
    StartSubPath(ctx, start);
  } else {
    AddLinePoint(ctx, start);
  }
  AddEllipseArcPoints(ctx, cx, cy, r, r, a0, a0 + da);
}

void nvgRect(NVGcontext* ctx, float x, float y, float w, float h) {
  if (!AllFinite(x, y, w, h)) return;
  const float x1 = x + w, y1 = y + h;
  if (AllFinite(x1, y1) && RectsOnly(ctx)) {
    // Not logged: a path of rectangles costs less to build again than to replay.
    if (ctx->path.rects.empty()) Unlogged(ctx);
    double t[6];
    DeviceTransform(ctx, CurrentState(ctx).xform, t);
    const RectCorners& r =
        ctx->path.rects.emplace_back(RectCorners{{Transformed(t, x, y), Transformed(t, x, y1),
                                                  Transformed(t, x1, y1), Transformed(t, x1, y)}});
    ctx->path.currentPoint = r.p[0];
    ctx->path.hasCurrentPoint = true;
    ctx->path.serial = ++ctx->path.serials;
    return;
  }
  nvgMoveTo(ctx, x, y);
  nvgLineTo(ctx, x, y + h);
  nvgLineTo(ctx, x + w, y + h);
  nvgLineTo(ctx, x + w, y);
  nvgClosePath(ctx);
}

void nvgRoundedRect(NVGcontext* ctx, float x, float y, float w, float h, float r) {
  nvgRoundedRectVarying(ctx, x, y, w, h, r, r, r, r);
}

void nvgRoundedRectVarying(NVGcontext* ctx, float x, float y, float w, float h, float radTopLeft,
                           float radTopRight, float radBottomRight, float radBottomLeft) {
  if (!AllFinite(x, y, w, h, radTopLeft, radTopRight, radBottomRight, radBottomLeft)) return;
  if (radTopLeft < 0.1f && radTopRight < 0.1f && radBottomRight < 0.1f && radBottomLeft < 0.1f) {
    nvgRect(ctx, x, y, w, h);
    return;
  }
  Unlogged(ctx);
  // Each corner is clamped on its own axis: half the width across, half the height down.
  const double halfw = std::fabs(w) * 0.5, halfh = std::fabs(h) * 0.5;
  const double sx = w < 0 ? -1.0 : 1.0, sy = h < 0 ? -1.0 : 1.0;
  const auto rx = [&](float r) { return std::clamp(static_cast<double>(r), 0.0, halfw) * sx; };
  const auto ry = [&](float r) { return std::clamp(static_cast<double>(r), 0.0, halfh) * sy; };
  const double rxBL = rx(radBottomLeft), ryBL = ry(radBottomLeft);
  const double rxBR = rx(radBottomRight), ryBR = ry(radBottomRight);
  const double rxTR = rx(radTopRight), ryTR = ry(radTopRight);
  const double rxTL = rx(radTopLeft), ryTL = ry(radTopLeft);
  StartSubPath(ctx, ToDevice(ctx, x, y + ryTL));
  AddLinePoint(ctx, ToDevice(ctx, x, y + h - ryBL));
  AddEllipseArcPoints(ctx, x + rxBL, y + h - ryBL, rxBL, ryBL, kPi, kPi / 2);
  AddLinePoint(ctx, ToDevice(ctx, x + w - rxBR, y + h));
  AddEllipseArcPoints(ctx, x + w - rxBR, y + h - ryBR, rxBR, ryBR, kPi / 2, 0);
  AddLinePoint(ctx, ToDevice(ctx, x + w, y + ryTR));
  AddEllipseArcPoints(ctx, x + w - rxTR, y + ryTR, rxTR, ryTR, 0, -kPi / 2);
  AddLinePoint(ctx, ToDevice(ctx, x + rxTL, y));
  AddEllipseArcPoints(ctx, x + rxTL, y + ryTL, rxTL, ryTL, -kPi / 2, -kPi);
  nvgClosePath(ctx);
}

void nvgEllipse(NVGcontext* ctx, float cx, float cy, float rx, float ry) {
  if (!AllFinite(cx, cy, rx, ry)) return;
  Unlogged(ctx);
  StartSubPath(ctx, ToDevice(ctx, cx + rx, cy));
  AddEllipseArcPoints(ctx, cx, cy, rx, ry, 0, 2 * kPi);
  nvgClosePath(ctx);
}

void nvgCircle(NVGcontext* ctx, float cx, float cy, float r) { nvgEllipse(ctx, cx, cy, r, r); }

void nvgFill(NVGcontext* ctx) {
  const State& s = CurrentState(ctx);
  if (ctx->recording.into != nullptr) {
    EnsurePath(ctx);
    BuildPathRects(ctx);
    RecordPathDraw(ctx, s.fill, s.alpha, nullptr, 0);
    return;
  }
  // A panel under everything waits with the static layer's copies, which may cover it.
  if (ctx->staticMode != StaticMode::Copy) {
    EnsurePath(ctx);
    if (QueueOpaqueBox(ctx)) return;
  }
  if (StaticMuted(ctx)) return;
  EnsurePath(ctx);
  // Edge pixels are touched by the part of the shape in them.
  MarkPathDrawn(ctx, 1.0, true);
  if (FastFill(ctx)) return;
  BuildPathRects(ctx);
  cairo_t* cr = BeginDraw(ctx, true);
  if (cr == nullptr) return;
  cairo_set_antialias(cr, s.shapeAntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  AppendFillPath(ctx, cr);
  if (s.fill.image != 0) {
    cairo_clip(cr);
    PaintImage(ctx, cr, s.fill, s.alpha, nullptr);
  } else if (SetSource(ctx, cr, s.fill, s.alpha)) {
    cairo_fill(cr);
  }
  cairo_new_path(cr);
  EndDraw(ctx);
}

void nvgStroke(NVGcontext* ctx) {
  const State& s = CurrentState(ctx);
  const double scale = AverageScale(s.xform) * ctx->devicePixelRatio;
  double width = static_cast<double>(s.strokeWidth) * scale;
  if (!(width > 0)) return;
  if (ctx->recording.into != nullptr) {
    EnsurePath(ctx);
    BuildPathRects(ctx);
    const double drawn = std::min(width, 200.0 * ctx->devicePixelRatio);
    // A thin stroke fades as it is drawn below.
    const float alpha = drawn < 1.0 ? s.alpha * static_cast<float>(drawn * drawn) : s.alpha;
    RecordPathDraw(ctx, s.stroke, alpha, &s, std::max(drawn, 1.0));
    return;
  }
  if (StaticMuted(ctx)) return;
  EnsurePath(ctx);
  BuildPathRects(ctx);
  width = std::min(width, 200.0 * ctx->devicePixelRatio);
  float alpha = s.alpha;
  // Below one device pixel a stroke keeps its visual weight by fading instead of thinning.
  if (width < 1.0) {
    alpha *= static_cast<float>(width * width);
    width = 1.0;
  }
  MarkPathDrawn(ctx, StrokeReach(width * 0.5, s.lineJoin, s.lineCap, s.miterLimit) + 1.0, false);
  if (FastStroke(ctx, width, alpha)) return;
  cairo_t* cr = BeginDraw(ctx, true);
  if (cr == nullptr) return;
  cairo_set_antialias(cr, s.shapeAntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, s.lineCap == NVG_ROUND    ? CAIRO_LINE_CAP_ROUND
                         : s.lineCap == NVG_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, s.lineJoin == NVG_ROUND   ? CAIRO_LINE_JOIN_ROUND
                          : s.lineJoin == NVG_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                    : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, std::max(1.0f, s.miterLimit));
  AppendStrokePath(ctx, cr);
  if (s.stroke.image != 0) {
    // The stroke's coverage, times its alpha, masks the picture.
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    cairo_set_source_rgba(cr, 0, 0, 0, std::clamp(alpha, 0.0f, 1.0f));
    cairo_stroke(cr);
    cairo_pattern_t* mask = cairo_pop_group(cr);
    PaintImage(ctx, cr, s.stroke, 1.0f, mask);
    cairo_pattern_destroy(mask);
  } else if (SetSource(ctx, cr, s.stroke, alpha)) {
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
  EndDraw(ctx);
}

}  // extern "C"
