#include "render/gonio_glow_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "render/image_upload.h"
#include "ui/trace_style.h"

// Sanitizer builds keep to the plain code (Clang says so only through __has_feature).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GLOW_SANITIZED 1
#endif
#endif
// The AVX2 forms of the loops where the machine has it, else their plain ones.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(GLOW_SANITIZED)
#define GLOW_AVX2 1
#define GLOW_CHOSEN(avx2, plain) (__builtin_cpu_supports("avx2") ? avx2 : plain)
#else
#define GLOW_CHOSEN(avx2, plain) (plain)
#endif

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
// before x0 - r: they hold exactly 0 until then. Each sum waits on the one before, so rows go
// kRows at a time: their sums advance side by side.
template <int kRows>
void BlurRowGroup(const float* in, float* out, int width, int r, int y, int x0, int x1) {
  const double scale = 1.0 / (2 * r + 1);
  const float* src[kRows];
  float* dst[kRows];
  double sum[kRows];
  for (int k = 0; k < kRows; ++k) {
    src[k] = in + static_cast<std::size_t>(y + k) * width;
    dst[k] = out + static_cast<std::size_t>(y + k) * width;
    sum[k] = 0;
    for (int d = -r; d <= r; ++d) sum[k] += src[k][std::clamp(x0 + d, 0, width - 1)];
  }
  const auto step = [&](int x, int add, int drop) {
    for (int k = 0; k < kRows; ++k) {
      dst[k][x] = static_cast<float>(sum[k] * scale);
      sum[k] += src[k][add] - src[k][drop];
    }
  };
  // Only the columns within r of an edge read past it.
  const int inner0 = std::clamp(r, x0, x1), inner1 = std::clamp(width - r - 1, inner0, x1);
  int x = x0;
  for (; x < inner0; ++x) step(x, std::min(x + r + 1, width - 1), std::max(x - r, 0));
  for (; x < inner1; ++x) step(x, x + r + 1, x - r);
  for (; x < x1; ++x) step(x, std::min(x + r + 1, width - 1), std::max(x - r, 0));
}

#ifdef GLOW_AVX2
// An 8 x 8 block of floats turned over: v[i] becomes the i-th lane of each of v[0..7].
__attribute__((target("avx2"))) inline void Transpose8Avx2(__m256 v[8]) {
  const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
  const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
  const __m256 t4 = _mm256_unpacklo_ps(v[4], v[5]), t5 = _mm256_unpackhi_ps(v[4], v[5]);
  const __m256 t6 = _mm256_unpacklo_ps(v[6], v[7]), t7 = _mm256_unpackhi_ps(v[6], v[7]);
  const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xee);
  const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xee);
  const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xee);
  const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xee);
  v[0] = _mm256_permute2f128_ps(s0, s4, 0x20), v[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
  v[2] = _mm256_permute2f128_ps(s2, s6, 0x20), v[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
  v[4] = _mm256_permute2f128_ps(s0, s4, 0x31), v[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
  v[6] = _mm256_permute2f128_ps(s2, s6, 0x31), v[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// Columns [from, to) of eight rows into `columns`, eight floats a column (one from each row).
__attribute__((target("avx2"))) void RowsToColumnsAvx2(const float* const* rows, int from, int to,
                                                       float* columns) {
  int x = from;
  for (; x + 8 <= to; x += 8) {
    __m256 v[8];
    for (int k = 0; k < 8; ++k) v[k] = _mm256_loadu_ps(rows[k] + x);
    Transpose8Avx2(v);
    for (int k = 0; k < 8; ++k) _mm256_storeu_ps(columns + 8 * (x - from + k), v[k]);
  }
  for (; x < to; ++x) {
    for (int k = 0; k < 8; ++k) columns[8 * (x - from) + k] = rows[k][x];
  }
}

// The way back: columns [from, to) of eight rows from eight floats a column.
__attribute__((target("avx2"))) void ColumnsToRowsAvx2(const float* columns, int from, int to,
                                                       float* const* rows) {
  int x = from;
  for (; x + 8 <= to; x += 8) {
    __m256 v[8];
    for (int k = 0; k < 8; ++k) v[k] = _mm256_loadu_ps(columns + 8 * (x - from + k));
    Transpose8Avx2(v);
    for (int k = 0; k < 8; ++k) _mm256_storeu_ps(rows[k] + x, v[k]);
  }
  for (; x < to; ++x) {
    for (int k = 0; k < 8; ++k) rows[k][x] = columns[8 * (x - from) + k];
  }
}

// BlurRowGroup of eight rows at once, a lane each, the same additions in the same order: the
// rows are turned into columns, summed eight at a time, and turned back.
__attribute__((target("avx2"))) void BlurEightRowsAvx2(const float* in, float* out, int width,
                                                       int r, int y, int x0, int x1) {
  const float* src[8];
  float* dst[8];
  for (int k = 0; k < 8; ++k) {
    src[k] = in + static_cast<std::size_t>(y + k) * width;
    dst[k] = out + static_cast<std::size_t>(y + k) * width;
  }
  // Every cell a sum reads.
  const int lo = std::max(x0 - r, 0), hi = std::min(x1 + r, width - 1) + 1;
  thread_local std::vector<float> cells, sums;
  cells.resize(static_cast<std::size_t>(hi - lo) * 8);
  sums.resize(static_cast<std::size_t>(x1 - x0) * 8);
  RowsToColumnsAvx2(src, lo, hi, cells.data());
  const auto at = [&](int x) { return cells.data() + 8 * (x - lo); };
  __m256d low = _mm256_setzero_pd(), high = _mm256_setzero_pd();
  for (int d = -r; d <= r; ++d) {
    const __m256 v = _mm256_loadu_ps(at(std::clamp(x0 + d, 0, width - 1)));
    low = _mm256_add_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
    high = _mm256_add_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
  }
  const __m256d scale = _mm256_set1_pd(1.0 / (2 * r + 1));
  for (int x = x0; x < x1; ++x) {
    float* o = sums.data() + 8 * (x - x0);
    _mm_storeu_ps(o, _mm256_cvtpd_ps(_mm256_mul_pd(low, scale)));
    _mm_storeu_ps(o + 4, _mm256_cvtpd_ps(_mm256_mul_pd(high, scale)));
    const __m256 change = _mm256_sub_ps(_mm256_loadu_ps(at(std::min(x + r + 1, width - 1))),
                                        _mm256_loadu_ps(at(std::max(x - r, 0))));
    low = _mm256_add_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(change)));
    high = _mm256_add_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(change, 1)));
  }
  ColumnsToRowsAvx2(sums.data(), x0, x1, dst);
}
#endif

void BlurRows(const float* in, float* out, int width, int r, const GlowCells& c) {
  constexpr int kRows = 4;
  int y = c.y0;
#ifdef GLOW_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    for (; y + 8 <= c.y1; y += 8) BlurEightRowsAvx2(in, out, width, r, y, c.x0, c.x1);
  }
#endif
  for (; y + kRows <= c.y1; y += kRows) BlurRowGroup<kRows>(in, out, width, r, y, c.x0, c.x1);
  for (; y < c.y1; ++y) BlurRowGroup<1>(in, out, width, r, y, c.x0, c.x1);
}

// One output row of the column sums over [x0, x1), and the sums moved a row down.
void ColumnStepPlain(float* dst, double* sum, const float* add, const float* drop, int x0, int x1,
                     double scale) {
  for (int x = x0; x < x1; ++x) {
    dst[x] = static_cast<float>(sum[x] * scale);
    sum[x] += add[x] - drop[x];
  }
}

#ifdef GLOW_AVX2
// ColumnStepPlain four columns at a time, operation for operation.
__attribute__((target("avx2"))) void ColumnStepAvx2(float* dst, double* sum, const float* add,
                                                    const float* drop, int x0, int x1,
                                                    double scale) {
  const __m256d s = _mm256_set1_pd(scale);
  int x = x0;
  for (; x + 4 <= x1; x += 4) {
    const __m256d v = _mm256_loadu_pd(sum + x);
    _mm_storeu_ps(dst + x, _mm256_cvtpd_ps(_mm256_mul_pd(v, s)));
    const __m128 change = _mm_sub_ps(_mm_loadu_ps(add + x), _mm_loadu_ps(drop + x));
    _mm256_storeu_pd(sum + x, _mm256_add_pd(v, _mm256_cvtps_pd(change)));
  }
  ColumnStepPlain(dst, sum, add, drop, x, x1, scale);
}
#endif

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
  static const auto step = GLOW_CHOSEN(ColumnStepAvx2, ColumnStepPlain);
  for (int y = c.y0; y < c.y1; ++y) {
    step(out + static_cast<std::size_t>(y) * width, sum, row(y + r + 1), row(y - r), c.x0, c.x1,
         scale);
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

// What every pixel of one recolouring shares: the blurred layers' weights (0 with no blur) and
// the colours of the trace and the hot layer, each channel 0..1.
struct ToneMix {
  float traceWeight = 0, hotWeight = 0;
  float ar = 0, ag = 0, ab = 0, br = 0, bg = 0, bb = 0;
};

// One row's energies from its first toned cell: the layers and their blurred copies (with no
// blur, the layers again, at weight 0).
struct ToneRow {
  const float* trace;
  const float* hot;
  const float* blurredTrace;
  const float* blurredHot;
};

// Single precision is ample for pixels of eight bits a channel, and keeps eight of them in a
// register. The constants of e^-x: e^-x = 2^-k e^r with |r| <= ln 2 / 2, and a Taylor polynomial
// of e^r to the 7th power (relative error below 2e-8).
constexpr float kLog2e = 1.44269504f;
constexpr float kLn2Hi = 0.693145752f;  // ln 2 split so that k * kLn2Hi is exact
constexpr float kLn2Lo = 1.42860677e-6f;
// Adding 1.5 * 2^23 rounds to a whole number in the low bits of the mantissa.
constexpr float kRound = 12582912.0f;
// Beyond this every channel is white: e^-x no longer shows in eight bits.
constexpr float kLargestExponent = 80.0f;
constexpr float kFaintest = 1.0f / 255.0f;
constexpr float kTaylor[8] = {1.0f,         1.0f,          1.0f / 2,    1.0f / 6,
                              1.0f / 24,    1.0f / 120,    1.0f / 720,  1.0f / 5040};

// e^-x for 0 <= x <= kLargestExponent, written so that the plain and the vector form below
// round alike step by step (no fused multiply-add in either).
inline float ExpNegativeF(float x) {
  x = std::min(x, kLargestExponent);
  const float kd = (x * kLog2e + kRound) - kRound;
  const float r = (kd * kLn2Hi - x) + kd * kLn2Lo;
  float p = kTaylor[7];
  for (int i = 6; i >= 0; --i) p = p * r + kTaylor[i];
  const float scale = std::bit_cast<float>(std::bit_cast<std::uint32_t>((127.0f - kd) + kRound)
                                           << 23);
  return p * scale;
}

// The straight-alpha RGBA word of one pixel from its energies: the trace tints toward A, the
// hot layer toward B, and where both together pass 1.2 a quarter of the excess goes to white;
// each channel through the tone curve 1 - e^-1.4x; the hue from the mixture, the opacity from
// its strength. One too faint to show is transparent (all four bytes 0).
inline std::uint32_t TonePixel(float trace, float hot, float blurredTrace, float blurredHot,
                               const ToneMix& m) {
  const float a = trace + m.traceWeight * blurredTrace;
  const float h = hot + m.hotWeight * blurredHot;
  const float o = std::max(0.0f, (a + h) - 1.2f) * 0.25f;
  const float tr = 1.4f * ((a * m.ar + h * m.br) + o);
  const float tg = 1.4f * ((a * m.ag + h * m.bg) + o);
  const float tb = 1.4f * ((a * m.ab + h * m.bb) + o);
  // 1 - e^-x <= x: nothing brighter than the largest exponent can show.
  if (!(std::max(std::max(tr, tg), tb) >= kFaintest)) return 0;
  const float vr = 1.0f - ExpNegativeF(tr), vg = 1.0f - ExpNegativeF(tg),
              vb = 1.0f - ExpNegativeF(tb);
  const float d = std::max(std::max(vr, vg), vb);
  if (!(d >= kFaintest)) return 0;
  const float s = 255.0f / d;
  const auto byte = [](float v) { return static_cast<std::uint32_t>(std::min(v, 255.0f)); };
  return byte(vr * s) | byte(vg * s) << 8 | byte(vb * s) << 16 | byte(d * 255.0f) << 24;
}

void ToneRowPlain(std::uint8_t* out, int n, const ToneRow& row, const ToneMix& m) {
  for (int x = 0; x < n; ++x) {
    std::uint32_t p = TonePixel(row.trace[x], row.hot[x], row.blurredTrace[x], row.blurredHot[x], m);
    if constexpr (std::endian::native == std::endian::big) p = __builtin_bswap32(p);
    std::memcpy(out + 4 * static_cast<std::size_t>(x), &p, 4);
  }
}

#ifdef GLOW_AVX2

__attribute__((target("avx2"))) inline __m256 ExpNegativeAvx2(__m256 x) {
  x = _mm256_min_ps(x, _mm256_set1_ps(kLargestExponent));
  const __m256 round = _mm256_set1_ps(kRound);
  const __m256 kd =
      _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(x, _mm256_set1_ps(kLog2e)), round), round);
  const __m256 r = _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(kd, _mm256_set1_ps(kLn2Hi)), x),
                                 _mm256_mul_ps(kd, _mm256_set1_ps(kLn2Lo)));
  __m256 p = _mm256_set1_ps(kTaylor[7]);
  for (int i = 6; i >= 0; --i)
    p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(kTaylor[i]));
  const __m256 biased = _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(127.0f), kd), round);
  const __m256 scale = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_castps_si256(biased), 23));
  return _mm256_mul_ps(p, scale);
}

__attribute__((target("avx2"))) inline __m256 ChannelAvx2(__m256 a, __m256 h, __m256 ca,
                                                          __m256 cb, __m256 o, __m256 gain) {
  return _mm256_mul_ps(
      gain, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, ca), _mm256_mul_ps(h, cb)), o));
}

__attribute__((target("avx2"))) inline __m256i ByteAvx2(__m256 v, __m256 top) {
  return _mm256_cvttps_epi32(_mm256_min_ps(v, top));
}

// TonePixel for eight pixels at a time, operation for operation.
__attribute__((target("avx2"))) void ToneRowAvx2(std::uint8_t* out, int n, const ToneRow& row,
                                                 const ToneMix& m) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 top = _mm256_set1_ps(255.0f), faintest = _mm256_set1_ps(kFaintest);
  const __m256 tw = _mm256_set1_ps(m.traceWeight), hw = _mm256_set1_ps(m.hotWeight);
  const __m256 ar = _mm256_set1_ps(m.ar), ag = _mm256_set1_ps(m.ag), ab = _mm256_set1_ps(m.ab);
  const __m256 br = _mm256_set1_ps(m.br), bg = _mm256_set1_ps(m.bg), bb = _mm256_set1_ps(m.bb);
  const __m256 knee = _mm256_set1_ps(1.2f), quarter = _mm256_set1_ps(0.25f);
  const __m256 gain = _mm256_set1_ps(1.4f);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256 a = _mm256_add_ps(_mm256_loadu_ps(row.trace + x),
                                   _mm256_mul_ps(tw, _mm256_loadu_ps(row.blurredTrace + x)));
    const __m256 h = _mm256_add_ps(_mm256_loadu_ps(row.hot + x),
                                   _mm256_mul_ps(hw, _mm256_loadu_ps(row.blurredHot + x)));
    const __m256 o = _mm256_mul_ps(_mm256_max_ps(zero, _mm256_sub_ps(_mm256_add_ps(a, h), knee)),
                                   quarter);
    const __m256 tr = ChannelAvx2(a, h, ar, br, o, gain);
    const __m256 tg = ChannelAvx2(a, h, ag, bg, o, gain);
    const __m256 tb = ChannelAvx2(a, h, ab, bb, o, gain);
    const __m256 tmax = _mm256_max_ps(_mm256_max_ps(tr, tg), tb);
    if (_mm256_movemask_ps(_mm256_cmp_ps(tmax, faintest, _CMP_GE_OQ)) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_setzero_si256());
      continue;
    }
    const __m256 vr = _mm256_sub_ps(one, ExpNegativeAvx2(tr));
    const __m256 vg = _mm256_sub_ps(one, ExpNegativeAvx2(tg));
    const __m256 vb = _mm256_sub_ps(one, ExpNegativeAvx2(tb));
    const __m256 d = _mm256_max_ps(_mm256_max_ps(vr, vg), vb);
    const __m256 shows =
        _mm256_and_ps(_mm256_cmp_ps(tmax, faintest, _CMP_GE_OQ), _mm256_cmp_ps(d, faintest, _CMP_GE_OQ));
    const __m256 s = _mm256_div_ps(top, d);
    __m256i word = ByteAvx2(_mm256_mul_ps(vr, s), top);
    word = _mm256_or_si256(word, _mm256_slli_epi32(ByteAvx2(_mm256_mul_ps(vg, s), top), 8));
    word = _mm256_or_si256(word, _mm256_slli_epi32(ByteAvx2(_mm256_mul_ps(vb, s), top), 16));
    word = _mm256_or_si256(word, _mm256_slli_epi32(ByteAvx2(_mm256_mul_ps(d, top), top), 24));
    word = _mm256_and_si256(word, _mm256_castps_si256(shows));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), word);
  }
  ToneRow rest = row;
  rest.trace += x, rest.hot += x, rest.blurredTrace += x, rest.blurredHot += x;
  ToneRowPlain(out + 4 * x, n - x, rest, m);
}

#endif

// The RGBA pixels of n cells of a row from their energies.
void ToneRowPixels(std::uint8_t* out, int n, const ToneRow& row, const ToneMix& m) {
  static const auto tone = GLOW_CHOSEN(ToneRowAvx2, ToneRowPlain);
  tone(out, n, row, m);
}

// The blur's radius in cells for a picture `size` cells wide at blur level b (1..4).
int BlurRadius(int size, int b) {
  int base = size / 56;
  if (base < 3) base = 2;
  return static_cast<int>(std::max(std::lroundf(static_cast<float>(base) * kBlurSize[b]), 1L));
}

// Pixels [from, to) of a row transparent.
void ClearPixels(std::uint8_t* row, int from, int to) {
  if (to > from) std::memset(row + 4 * static_cast<std::size_t>(from), 0, 4 * static_cast<std::size_t>(to - from));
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
  const ToneMix mix{.traceWeight = 1.1f * g,
                    .hotWeight = 1.6f * g,
                    .ar = colourA.r / 255.0f,
                    .ag = colourA.g / 255.0f,
                    .ab = colourA.b / 255.0f,
                    .br = colourB.r / 255.0f,
                    .bg = colourB.g / 255.0f,
                    .bb = colourB.b / 255.0f};
  // Pixels outside the reach come out transparent: only those that showed before are written.
  const GlowCells written = Joined(shown, reach);
  for (int y = written.y0; y < written.y1; ++y) {
    std::uint8_t* bytes = &pixels[static_cast<std::size_t>(y) * size * 4];
    if (y < reach.y0 || y >= reach.y1 || reach.x1 <= reach.x0) {
      ClearPixels(bytes, written.x0, written.x1);
      continue;
    }
    const std::size_t from = static_cast<std::size_t>(y) * size + reach.x0;
    // With no blur the layers stand in for their blurred copies, at weight 0.
    const ToneRow row{.trace = trace.data() + from,
                      .hot = hot.data() + from,
                      .blurredTrace = (b > 0 ? blurredTrace.data() : trace.data()) + from,
                      .blurredHot = (b > 0 ? blurredHot.data() : hot.data()) + from};
    ClearPixels(bytes, written.x0, reach.x0);
    ToneRowPixels(bytes + 4 * static_cast<std::size_t>(reach.x0), reach.x1 - reach.x0, row, mix);
    ClearPixels(bytes, reach.x1, written.x1);
  }
  shown = reach;
}

int GonioGlowImage::Upload(NVGcontext* ctx, ImageHandle& handle) const {
  const std::size_t cells = static_cast<std::size_t>(size) * size;
  if (size <= 0 || pixels.size() < cells * 4) return 0;
  return UploadImage(ctx, handle, shape, size, size, 0, pixels.data());
}

}  // namespace spectrum_ui
