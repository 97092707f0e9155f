#include "render/gonio_glow_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "render/glow_tone.h"
#include "render/image_upload.h"
#include "ui/trace_style.h"

namespace spectrum_ui {
namespace {

constexpr int kMinSize = 32;
constexpr int kMaxSize = 512;
constexpr float kCellCap = 2.0f;
// Decayed energy this small can never show; zeroing it keeps the layers out of denormals.
constexpr float kNegligible = 1e-30f;
// The running mean square that reads as silence.
constexpr double kQuietSquare = 1e-12;

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// The mean square of the first `count` (left, right) pairs, both channels alike; a value that is
// not a number counts as 0.
double MeanSquare(const std::vector<float>& pairs, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double l = Finite(pairs[2 * i]), r = Finite(pairs[2 * i + 1]);
    sum += (l * l + r * r) * 0.5;
  }
  return sum / static_cast<double>(count);
}

// Decays `count` cells; the bits of all that is left or-ed together (a kept value is positive or
// +0, so they are 0 only when nothing is). No branch, so that it runs several cells at a time.
std::uint32_t DecayRow(float* cells, int count, float f) {
  std::uint32_t left = 0;
  for (int x = 0; x < count; ++x) {
    const float v = cells[x] * f;
    const float kept = v < kNegligible ? 0.0f : v;
    cells[x] = kept;
    left |= std::bit_cast<std::uint32_t>(kept);
  }
  return left;
}

// Decays the cells of `c` (the only ones that can hold energy); true when something is left.
bool Decay(std::vector<float>& layer, int n, const GlowCells& c, float f) {
  std::uint32_t left = 0;
  for (int y = c.y0; y < c.y1; ++y)
    left |= DecayRow(layer.data() + static_cast<std::size_t>(y) * n + c.x0, c.x1 - c.x0, f);
  return left != 0;
}

// Running sums along rows [y0, y1) over columns [x0, x1), the edge samples of the image repeated
// outwards. Started at x0 the sums equal those run from the row's start wherever the row is zero
// before x0 - r: they hold exactly 0 until then.
void BlurRows(const float* in, float* out, int width, int r, const GlowCells& c) {
  const double scale = 1.0 / (2 * r + 1);
  for (int y = c.y0; y < c.y1; ++y) {
    const float* src = in + static_cast<std::size_t>(y) * width;
    float* dst = out + static_cast<std::size_t>(y) * width;
    double sum = 0;
    for (int k = -r; k <= r; ++k) sum += src[std::clamp(c.x0 + k, 0, width - 1)];
    for (int x = c.x0; x < c.x1; ++x) {
      dst[x] = static_cast<float>(sum * scale);
      sum += src[std::min(x + r + 1, width - 1)] - src[std::max(x - r, 0)];
    }
  }
}

// The same along columns [x0, x1), all at once so that memory is read row by row, for output
// rows [y0, y1); rows of `in` outside [litY0, litY1) are read as zeros without being touched.
void BlurColumns(const float* in, float* out, int width, int height, int r, const GlowCells& c,
                 int litY0, int litY1) {
  const double scale = 1.0 / (2 * r + 1);
  thread_local std::vector<double> sums;
  thread_local std::vector<float> zeros;
  sums.assign(static_cast<std::size_t>(width), 0.0);
  if (zeros.size() < static_cast<std::size_t>(width)) zeros.assign(width, 0.0f);
  double* sum = sums.data();
  auto row = [&](int y) {
    y = std::clamp(y, 0, height - 1);
    return y >= litY0 && y < litY1 ? in + static_cast<std::size_t>(y) * width : zeros.data();
  };
  for (int k = -r; k <= r; ++k) {
    const float* src = row(c.y0 + k);
    for (int x = c.x0; x < c.x1; ++x) sum[x] += src[x];
  }
  for (int y = c.y0; y < c.y1; ++y) {
    float* dst = out + static_cast<std::size_t>(y) * width;
    const float* add = row(y + r + 1);
    const float* drop = row(y - r);
    for (int x = c.x0; x < c.x1; ++x) {
      dst[x] = static_cast<float>(sum[x] * scale);
      sum[x] += add[x] - drop[x];
    }
  }
}

// The cells of `c` grown by rx and ry, within a width x height image.
GlowCells Grown(const GlowCells& c, int rx, int ry, int width, int height) {
  return {std::max(c.x0 - rx, 0), std::max(c.y0 - ry, 0), std::min(c.x1 + rx, width),
          std::min(c.y1 + ry, height)};
}

// The smallest rectangle holding every non-zero cell of the layers (empty, {n, n, 0, 0}, when none
// is), where none lies outside `within`.
GlowCells LitCells(const std::vector<float>& a, const std::vector<float>& b, int n,
                   const GlowCells& within) {
  GlowCells lit{n, n, 0, 0};
  for (int y = within.y0; y < within.y1; ++y) {
    const float* ra = a.data() + static_cast<std::size_t>(y) * n;
    const float* rb = b.data() + static_cast<std::size_t>(y) * n;
    int first = within.x0;
    while (first < within.x1 && ra[first] == 0.0f && rb[first] == 0.0f) ++first;
    if (first == within.x1) continue;
    int last = within.x1 - 1;
    while (ra[last] == 0.0f && rb[last] == 0.0f) --last;
    lit = {std::min(lit.x0, first), std::min(lit.y0, y), std::max(lit.x1, last + 1), y + 1};
  }
  return lit;
}

// The smallest rectangle holding both (an empty one holds nothing).
GlowCells Joined(const GlowCells& a, const GlowCells& b) {
  if (a.x1 <= a.x0 || a.y1 <= a.y0) return b;
  if (b.x1 <= b.x0 || b.y1 <= b.y0) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

void GlowBlurWithin(const float* in, float* out, int width, int height, int radiusX, int radiusY,
                    const GlowCells& lit) {
  if (width <= 0 || height <= 0 || lit.x1 <= lit.x0 || lit.y1 <= lit.y0) return;
  radiusX = std::max(radiusX, 0);
  radiusY = std::max(radiusY, 0);
  const GlowCells grown = Grown(lit, radiusX, radiusY, width, height);
  // Every element of the temporary that is read is written first.
  thread_local std::vector<float> scratch;
  scratch.resize(static_cast<std::size_t>(width) * height);
  BlurRows(in, scratch.data(), width, radiusX, {grown.x0, lit.y0, grown.x1, lit.y1});
  BlurColumns(scratch.data(), out, width, height, radiusY, grown, lit.y0, lit.y1);
}

void GlowBlur(std::vector<float>& image, int width, int height, int radiusX, int radiusY) {
  if (image.empty() || width <= 0 || height <= 0 ||
      image.size() < static_cast<std::size_t>(width) * height)
    return;
  GlowBlurWithin(image.data(), image.data(), width, height, radiusX, radiusY,
                 {0, 0, width, height});
}

void GonioGlowImage::Resize(int n) {
  n = std::clamp(n, kMinSize, kMaxSize);
  if (n == size) return;
  size = n;
  const std::size_t cells = static_cast<std::size_t>(n) * n;
  trace.assign(cells, 0.0f);
  hot.assign(cells, 0.0f);
  pixels.assign(cells * 4, 0);
  lit = {n, n, 0, 0};
  shown = {};
  ++shape;
  blank = false;
}

void GonioGlowImage::Update(const std::vector<float>& pairs, float gain, double dt,
                            double persistSeconds) {
  if (size <= 0) return;
  const double step = std::isfinite(dt) ? std::max(dt, 0.0) : 0.0;
  const float f = static_cast<float>(std::exp(-step / std::fmax(persistSeconds, 0.05)));
  const bool traceLeft = Decay(trace, size, lit, f);
  const bool hotLeft = Decay(hot, size, lit, f);
  const bool glowing = traceLeft || hotLeft;

  const std::size_t count = pairs.size() / 2;
  // Nothing glows and nothing glowed when last coloured: the picture stays as it is.
  if (count == 0 && !glowing && blank) return;
  if (count > 0) {
    const double m = MeanSquare(pairs, count);
    if (meanSquare > 0) {
      meanSquare += (m - meanSquare) * (1.0 - std::exp(-step / 3.0));
      // The level below which the mean is read as its floor anyway: through silence it rests
      // there instead of sinking for minutes.
      meanSquare = std::max(meanSquare, kQuietSquare);
    } else {
      meanSquare = m;
    }
    const float w0 = std::clamp(600.0f / static_cast<float>(count), 0.15f, 1.0f);
    const float pointWeight = 0.2f * w0;
    const float lineWeight = 0.03f * w0;
    const float n = static_cast<float>(size);
    const float c = n / 2;
    const float k = (n / 2 - 3 * n / 220) * 0.5f * gain;
    const float rms = static_cast<float>(std::sqrt(std::max(kQuietSquare, meanSquare)));
    float px = -1, py = -1;
    bool hasPrevious = false;
    for (std::size_t i = 0; i < count; ++i) {
      const float l = Finite(pairs[2 * i]), r = Finite(pairs[2 * i + 1]);
      const float x = c + (r - l) * k;
      const float y = c - (l + r) * k;
      const float peak = std::max(std::fabs(l), std::fabs(r));
      const float level = peak > 1e-6f ? 20.0f * std::log10(peak / rms) : -100.0f;
      const float hotShare = std::clamp((level - 5.0f) / 6.0f, 0.0f, 1.0f);
      Splat(x, y, pointWeight, hotShare);
      if (hasPrevious && px >= 0) {
        const float d = std::hypot(x - px, y - py);
        const int steps = d < 0.06f * n ? static_cast<int>(d) : 0;
        for (int s = 1; s < steps; ++s) {
          const float t = static_cast<float>(s) / steps;
          Splat(px + t * (x - px), py + t * (y - py), t * lineWeight, hotShare);
        }
      }
      px = x;
      py = y;
      hasPrevious = true;
    }
  }
  Recolour();
  blank = count == 0 && !glowing;
}

void GonioGlowImage::Splat(float x, float y, float weight, float hotShare) {
  // Also keeps the conversion to int defined for a point thrown far off by a huge gain.
  if (!(x > -2.0f && x < size + 1.0f && y > -2.0f && y < size + 1.0f)) return;
  if (!std::isfinite(weight) || !std::isfinite(hotShare)) return;
  const std::size_t cells = static_cast<std::size_t>(size) * size;
  if (trace.size() < cells || hot.size() < cells) return;
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const float fx = x - ix, fy = y - iy;
  const float shares[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  for (int corner = 0; corner < 4; ++corner) {
    const int cx = ix + (corner & 1);
    const int cy = iy + (corner >> 1);
    if (cx < 0 || cx >= size || cy < 0 || cy >= size) continue;
    const float s = weight * shares[corner];
    const std::size_t cell = static_cast<std::size_t>(cy) * size + cx;
    lit = {std::min(lit.x0, cx), std::min(lit.y0, cy), std::max(lit.x1, cx + 1),
           std::max(lit.y1, cy + 1)};
    trace[cell] = std::min(trace[cell] + s * (1 - hotShare), kCellCap);
    hot[cell] = std::min(hot[cell] + s * hotShare, kCellCap);
  }
}

namespace {

// Alpha 0 for pixels [from, to) of a row; their colour bytes keep whatever they held.
void ClearAlpha(std::uint8_t* row, int from, int to) {
  for (int x = from; x < to; ++x) row[4 * x + 3] = 0;
}

// Pixels [from, to) of a row from their toned exponents (three a pixel from t): the hue comes
// from the mixture, the opacity from its strength; one too faint to show is transparent.
void ToneBytes(std::uint8_t* row, int from, int to, const double* t) {
  for (int x = from; x < to; ++x, t += 3) {
    std::uint8_t* p = row + 4 * x;
    const double vr = t[0], vg = t[1], vb = t[2];
    const double d = std::max({vr, vg, vb});
    if (!(d >= 1.0 / 255.0)) {
      p[3] = 0;
      continue;
    }
    p[0] = static_cast<std::uint8_t>(std::min(vr / d * 255.0, 255.0));
    p[1] = static_cast<std::uint8_t>(std::min(vg / d * 255.0, 255.0));
    p[2] = static_cast<std::uint8_t>(std::min(vb / d * 255.0, 255.0));
    p[3] = static_cast<std::uint8_t>(std::min(d * 255.0, 255.0));
  }
}

// The blur's radius in cells for a picture `size` cells wide at blur level b (1..4).
int BlurRadius(int size, int b) {
  int base = size / 56;
  if (base < 3) base = 2;
  return static_cast<int>(std::max(std::lroundf(static_cast<float>(base) * kBlurSize[b]), 1L));
}

// What every row of one recolouring shares.
struct ToneFrame {
  GlowRow layers;  // at the picture's first cell; the blurred layers stepped by blurStep
  GlowMix mix;
  GlowCells reach;    // where a pixel may show
  GlowCells written;  // the reach joined with what showed last time
  int size = 0;
  double* tone = nullptr;  // three exponents a pixel, one row long
};

// Pixel row y over the written columns: the toned span of its energies within the reach, and
// transparent around it. Only the span between the first and last pixel that might show goes
// through the tone curve.
void ColourRow(const ToneFrame& f, int y, std::uint8_t* bytes) {
  const std::size_t row = static_cast<std::size_t>(y) * f.size;
  const int width = f.reach.x1 - f.reach.x0;
  GlowSpan span;
  if (y >= f.reach.y0 && y < f.reach.y1 && width > 0) {
    const std::size_t from = row + static_cast<std::size_t>(f.reach.x0);
    GlowRow energies = f.layers;
    energies.trace += from;
    energies.hot += from;
    energies.blurredTrace += from * f.layers.blurStep;
    energies.blurredHot += from * f.layers.blurStep;
    span = GlowExponents<true>(f.tone, width, energies, f.mix);
    GlowTone(f.tone, span);
  }
  if (span.last < span.first) {
    ClearAlpha(bytes, f.written.x0, f.written.x1);
    return;
  }
  const int first = f.reach.x0 + span.first, last = f.reach.x0 + span.last;
  ClearAlpha(bytes, f.written.x0, first);
  ToneBytes(bytes, first, last + 1, f.tone + 3 * span.first);
  ClearAlpha(bytes, last + 1, f.written.x1);
}

}  // namespace

void GonioGlowImage::Recolour() {
  const std::size_t cells = static_cast<std::size_t>(size) * size;
  if (size <= 0 || trace.size() < cells || hot.size() < cells) return;
  if (pixels.size() != cells * 4) {
    pixels.assign(cells * 4, 0);
    shown = {};
  }
  const int b = std::clamp(blurLevel, 0, 4);
  // The trace covers a part of the picture; beyond its reach (the lit cells grown by the blur)
  // every exponent is 0 and no pixel shows, so only that reach is blurred and toned.
  lit = LitCells(trace, hot, size, lit);
  thread_local std::vector<float> blurredTrace, blurredHot;
  float g = 0;
  int r = 0;
  if (b > 0) {
    r = BlurRadius(size, b);
    blurredTrace.resize(cells);
    blurredHot.resize(cells);
    GlowBlurWithin(trace.data(), blurredTrace.data(), size, size, r, r, lit);
    GlowBlurWithin(hot.data(), blurredHot.data(), size, size, r, r, lit);
    g = kBlurStrength[b];
  }
  const GlowCells reach = lit.x1 > lit.x0 ? Grown(lit, r, r, size, size) : GlowCells{};
  const float none = 0.0f;
  const std::size_t extraStep = b > 0 ? 1 : 0;
  // One row at a time in three plain passes (exponents, tone curve, bytes) that the compiler
  // can vectorise. Pixels outside the reach come out transparent: only those that showed before
  // are written.
  thread_local std::vector<double> tone;
  tone.resize(static_cast<std::size_t>(size) * 3);
  const ToneFrame frame{.layers = {.trace = trace.data(),
                                   .hot = hot.data(),
                                   .blurredTrace = b > 0 ? blurredTrace.data() : &none,
                                   .blurredHot = b > 0 ? blurredHot.data() : &none,
                                   .blurStep = extraStep,
                                   .traceWeight = 1.1 * g,
                                   .hotWeight = 1.6 * g},
                        .mix = {colourA.r / 255.0, colourA.g / 255.0, colourA.b / 255.0,
                                colourB.r / 255.0, colourB.g / 255.0, colourB.b / 255.0},
                        .reach = reach,
                        .written = Joined(shown, reach),
                        .size = size,
                        .tone = tone.data()};
  for (int y = frame.written.y0; y < frame.written.y1; ++y) {
    ColourRow(frame, y, &pixels[static_cast<std::size_t>(y) * size * 4]);
  }
  shown = reach;
}

int GonioGlowImage::Upload(NVGcontext* ctx, ImageHandle& handle) const {
  const std::size_t cells = static_cast<std::size_t>(size) * size;
  if (size <= 0 || pixels.size() < cells * 4) return 0;
  return UploadImage(ctx, handle, shape, size, size, 0, pixels.data());
}

}  // namespace spectrum_ui
