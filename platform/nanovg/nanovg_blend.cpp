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
#include <span>

#include "platform/nanovg/nanovg_context.h"
#include "platform/nanovg/nanovg_reach.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The premultiplied colour interpolated, each channel rounded to a byte.
std::uint32_t AxisPaint::ColourAt(int p) const {
  const double u = ramp == 0 ? 0.0 : std::clamp(scale * (p + 0.5) + offset, 0.0, 1.0);
  const NVGcolor& c0 = inner;
  const NVGcolor& c1 = outer;
  const double a = c0.a + (c1.a - c0.a) * u;
  double ch[3];
  for (int k = 0; k < 3; ++k) ch[k] = c0.rgba[k] * c0.a * (1 - u) + c1.rgba[k] * c1.a * u;
  return PixelWord(a, ch[0], ch[1], ch[2]);
}

void AxisColours(const AxisPaint& paint, int from, int to, std::vector<std::uint32_t>& out) {
  constexpr auto kPad = static_cast<std::size_t>(PixelChunk::kPixels);
  const auto n = static_cast<std::size_t>(to - from);
  out.resize(n + 2 * kPad);
  if (n == 0) return;
  for (std::size_t k = 0; k < n; ++k) out[kPad + k] = paint.ColourAt(from + static_cast<int>(k));
  std::fill(out.begin(), out.begin() + kPad, out[kPad]);
  std::fill(out.end() - kPad, out.end(), out[kPad + n - 1]);
}

bool ReadAxisPaint(NVGcontext* ctx, const NVGpaint& paint, float alpha, AxisPaint& d) {
  d.inner = ScaleAlpha(paint.innerColor, alpha);
  d.outer = ScaleAlpha(paint.outerColor, alpha);
  if (paint.image != 0) return false;
  if (std::memcmp(d.inner.rgba, d.outer.rgba, sizeof(d.inner.rgba)) == 0) {
    d.ramp = 0;
    return true;
  }
  // The ramp as SetSource hands it to Cairo.
  if (!(paint.radius == 0.0f && paint.extent[0] >= 1e4)) return false;
  double t[6], inv[6];
  DeviceTransform(ctx, paint.xform, t);
  if (!InvertDouble(t, inv)) return false;
  const double f = std::max(1.0, static_cast<double>(paint.feather));
  const double ey = paint.extent[1];
  if (!std::isfinite(ey) || !std::isfinite(f)) return false;
  LinearRamp ramp;
  if (!ReadLinearRamp(inv, ey, f, cairo_image_surface_get_width(ctx->target) * 0.5,
                      cairo_image_surface_get_height(ctx->target) * 0.5, ramp) ||
      !std::isfinite(ramp.gx) || !std::isfinite(ramp.gy) || !std::isfinite(ramp.h) ||
      !WithinPatternLimit({ramp.p0x, ramp.p0y, ramp.p1x, ramp.p1y})) {
    return false;
  }
  const double gx = ramp.gx, gy = ramp.gy, h = ramp.h;
  if (std::fabs(gx) <= 1e-12 * std::fabs(gy)) {
    d.ramp = 1;
    d.scale = gy;
    d.offset = h;
  } else if (std::fabs(gy) <= 1e-12 * std::fabs(gx)) {
    d.ramp = 2;
    d.scale = gx;
    d.offset = h;
  } else {
    return false;
  }
  return true;
}

namespace {

// BlendPixel with the colour as a premultiplied word.
void FoldPixelsPlain(std::uint32_t* px, const std::uint16_t* cover, const std::uint32_t* colours,
                     bool perPixel) {
  for (int i = 0; i < PixelChunk::kPixels; ++i) {
    if (cover[i] == 0) continue;
    px[i] = BlendPixel(px[i], cover[i], SolidBlend::OfWord(colours[perPixel ? i : 0]));
  }
}

// A row of pixels through one colour (a premultiplied word), as BlendPixel: the first pixel
// through cover `first`, the last through `last` and those between through `mid`.
void BlendRowPlain(std::uint32_t* px, int count, std::uint32_t colour, std::uint32_t first,
                   std::uint32_t mid, std::uint32_t last) {
  const SolidBlend s = SolidBlend::OfWord(colour);
  for (int i = 0; i < count; ++i)
    px[i] = BlendPixel(px[i], i == 0 ? first : i == count - 1 ? last : mid, s);
}

// Sanitizer builds keep to the plain code, as with the cloned loops (Clang says so only
// through __has_feature).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NVG_SANITIZED 1
#endif
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(NVG_SANITIZED)
#define NVG_FOLD_AVX2 1
// Eight pixels at a time, each channel widened to 16 bits. Unpacking a register's low and high
// bytes works within each of its 128-bit halves, and packing back undoes it there, so every
// lane meets its own pixel's channels; the pack saturates, as the compositor's add does.
// x * y / 255 rounded, as MulByte, in each 16-bit lane (the high half of t * 257 is
// (t + (t >> 8)) >> 8 for any 16-bit t).
__attribute__((target("avx2"))) inline __m256i TimesAvx2(__m256i a, __m256i b, __m256i half) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), half);
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// The constants of an eight-pixel fold.
struct FoldAvx2 {
  __m256i zero, half, full, alpha, spreadLo, spreadHi;
  __attribute__((target("avx2"))) FoldAvx2() {
    zero = _mm256_setzero_si256();
    half = _mm256_set1_epi16(128);
    full = _mm256_set1_epi16(255);
    // The alpha channel (bytes 6 and 7 of a widened pixel) into all four of its channels.
    alpha = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6,
                             7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    // A pixel's cover into the four 16-bit lanes of its widened channels, where the unpacks put
    // pixels 0, 1 | 4, 5 (low) and 2, 3 | 6, 7 (high) of eight.
    spreadLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 8, 9, 8, 9, 8, 9, 8,
                                9, 10, 11, 10, 11, 10, 11, 10, 11);
    spreadHi = _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7, 12, 13, 12, 13, 12,
                                13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15);
  }
  // Eight pixels d through their covers c16 (16 bits each) with the colour widened to sLo, sHi.
  __attribute__((target("avx2"))) __m256i Fold(__m256i d, __m128i c16, __m256i sLo,
                                               __m256i sHi) const {
    const __m256i both = _mm256_broadcastsi128_si256(c16);
    const __m256i cLo = _mm256_shuffle_epi8(both, spreadLo);
    const __m256i cHi = _mm256_shuffle_epi8(both, spreadHi);
    const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
    const __m256i scLo = TimesAvx2(sLo, cLo, half), scHi = TimesAvx2(sHi, cHi, half);
    const __m256i keepLo = _mm256_sub_epi16(full, _mm256_shuffle_epi8(scLo, alpha));
    const __m256i keepHi = _mm256_sub_epi16(full, _mm256_shuffle_epi8(scHi, alpha));
    const __m256i outLo = _mm256_add_epi16(scLo, TimesAvx2(dLo, keepLo, half));
    const __m256i outHi = _mm256_add_epi16(scHi, TimesAvx2(dHi, keepHi, half));
    return _mm256_packus_epi16(outLo, outHi);
  }
  // Whether all eight colours have full alpha, and all eight covers are full: the fold of such
  // colours through such covers is the colours, whatever lies beneath.
  __attribute__((target("avx2"))) bool Opaque(__m256i colours) const {
    const __m256i a = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm256_testc_si256(colours, a);
  }
  __attribute__((target("avx2"))) bool Full(__m128i c16) const {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(c16, _mm256_castsi256_si128(full))) == 0xFFFF;
  }
};

__attribute__((target("avx2"))) void FoldPixelsAvx2(std::uint32_t* px, const std::uint16_t* cover,
                                                    const std::uint32_t* colours, bool perPixel) {
  const FoldAvx2 f;
  __m256i s = _mm256_set1_epi32(static_cast<int>(colours[0]));
  __m256i sLo = _mm256_unpacklo_epi8(s, f.zero), sHi = _mm256_unpackhi_epi8(s, f.zero);
  bool opaque = f.Opaque(s);
  for (int k = 0; k < PixelChunk::kPixels; k += 8) {
    const __m128i c16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + k));
    if (_mm_testz_si128(c16, c16)) continue;
    if (perPixel) {
      s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + k));
      sLo = _mm256_unpacklo_epi8(s, f.zero), sHi = _mm256_unpackhi_epi8(s, f.zero);
      opaque = f.Opaque(s);
    }
    // An opaque colour over full cover is the colour itself: the pixels need not be read.
    if (opaque && f.Full(c16)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + k), s);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + k), f.Fold(d, c16, sLo, sHi));
  }
}

// BlendRowPlain eight pixels at a time with FoldAvx2's arithmetic: the groups between the ends
// with the colour through `mid` worked out once (an opaque colour under full cover stored
// without reading what lies beneath), the end groups through their covers, the last one masked
// to the row.
__attribute__((target("avx2"))) void BlendRowAvx2(std::uint32_t* px, int count,
                                                  std::uint32_t colour, std::uint32_t first,
                                                  std::uint32_t mid, std::uint32_t last) {
  const FoldAvx2 f;
  const __m256i s = _mm256_set1_epi32(static_cast<int>(colour));
  const __m256i sw = _mm256_unpacklo_epi8(s, f.zero);  // every pixel's channels alike
  const __m256i sc = TimesAvx2(sw, _mm256_set1_epi16(static_cast<short>(mid)), f.half);
  const __m256i keep = _mm256_sub_epi16(f.full, _mm256_shuffle_epi8(sc, f.alpha));
  const bool covers = _mm256_testz_si256(keep, keep);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i firstCover = _mm_set1_epi16(static_cast<short>(first));
  const __m128i midCover = _mm_set1_epi16(static_cast<short>(mid));
  const __m128i lastCover = _mm_set1_epi16(static_cast<short>(last));
  const __m128i lastAt = _mm_set1_epi16(static_cast<short>(count - 1));
  const __m128i countAt = _mm_set1_epi16(static_cast<short>(count));
  for (int i = 0; i < count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(px + i);
    if (i > 0 && i + 8 < count) {
      if (covers) {
        _mm256_storeu_si256(p, _mm256_packus_epi16(sc, sc));
        continue;
      }
      const __m256i d = _mm256_loadu_si256(p);
      const __m256i lo =
          _mm256_add_epi16(sc, TimesAvx2(_mm256_unpacklo_epi8(d, f.zero), keep, f.half));
      const __m256i hi =
          _mm256_add_epi16(sc, TimesAvx2(_mm256_unpackhi_epi8(d, f.zero), keep, f.half));
      _mm256_storeu_si256(p, _mm256_packus_epi16(lo, hi));
      continue;
    }
    // The group's covers: `mid`, the row's first and last pixels theirs, none past its end.
    const __m128i at = _mm_add_epi16(index, _mm_set1_epi16(static_cast<short>(i)));
    __m128i c16 = _mm_blendv_epi8(midCover, lastCover, _mm_cmpeq_epi16(at, lastAt));
    c16 = _mm_blendv_epi8(c16, firstCover, _mm_cmpeq_epi16(at, _mm_setzero_si128()));
    c16 = _mm_and_si128(c16, _mm_cmpgt_epi16(countAt, at));
    if (_mm_testz_si128(c16, c16)) continue;
    const __m256i held = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
    const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(p), held);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), held, f.Fold(d, c16, sw, sw));
  }
}

__attribute__((target("avx2"))) inline __m256i LoadAvx2(const void* q) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(q));
}

// FoldChunk with the chunk's pixels held in registers across all the draws, and each draw's
// coverage formed there from its bytes and insides.
__attribute__((target("avx2"))) void FoldChunkAvx2(std::uint32_t* px, const ChunkDraw* draws,
                                                   int count, int j) {
  static_assert(PixelChunk::kPixels == 32, "four registers of eight pixels");
  const FoldAvx2 f;
  __m256i p[4];
  for (int k = 0; k < 4; ++k) p[k] = LoadAvx2(px + 8 * k);
  const __m256i row = _mm256_set1_epi16(static_cast<short>(j));
  const __m256i index[2] = {
      _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
      _mm256_setr_epi16(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31)};
  for (int n = 0; n < count; ++n) {
    const ChunkDraw& d = draws[n];
    __m256i c[2];
    if (d.cover != nullptr) {
      c[0] = LoadAvx2(d.cover), c[1] = LoadAvx2(d.cover + 16);
    } else {
      const __m256i from = _mm256_set1_epi16(static_cast<short>(d.from));
      const __m256i past = _mm256_set1_epi16(static_cast<short>(d.to + 1));
      for (int h = 0; h < 2; ++h) {
        const __m256i bytes = _mm256_cvtepu8_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(d.bytes + 16 * h)));
        // insideLo <= j < insideHi, and from <= pixel < to + 1.
        const __m256i within =
            _mm256_andnot_si256(_mm256_cmpgt_epi16(LoadAvx2(d.insideLo + 16 * h), row),
                                _mm256_cmpgt_epi16(LoadAvx2(d.insideHi + 16 * h), row));
        const __m256i held = _mm256_andnot_si256(_mm256_cmpgt_epi16(from, index[h]),
                                                 _mm256_cmpgt_epi16(past, index[h]));
        const __m256i cover =
            _mm256_or_si256(bytes, _mm256_and_si256(LoadAvx2(d.inside + 16 * h), within));
        c[h] = _mm256_and_si256(cover, held);
      }
    }
    __m256i s = _mm256_set1_epi32(static_cast<int>(d.colours[0]));
    __m256i sLo = _mm256_unpacklo_epi8(s, f.zero), sHi = _mm256_unpackhi_epi8(s, f.zero);
    bool opaque = f.Opaque(s);
    for (int k = 0; k < 4; ++k) {
      const __m128i c16 =
          (k & 1) == 0 ? _mm256_castsi256_si128(c[k / 2]) : _mm256_extracti128_si256(c[k / 2], 1);
      if (_mm_testz_si128(c16, c16)) continue;
      if (d.perPixel) {
        s = LoadAvx2(d.colours + 8 * k);
        sLo = _mm256_unpacklo_epi8(s, f.zero), sHi = _mm256_unpackhi_epi8(s, f.zero);
        opaque = f.Opaque(s);
      }
      p[k] = opaque && f.Full(c16) ? s : f.Fold(p[k], c16, sLo, sHi);
    }
  }
  for (int k = 0; k < 4; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + 8 * k), p[k]);
}
#endif

void FoldChunkPlain(std::uint32_t* px, const ChunkDraw* draws, int count, int j) {
  alignas(32) std::uint16_t cover[PixelChunk::kPixels];
  for (int n = 0; n < count; ++n) {
    const ChunkDraw& d = draws[n];
    const std::uint16_t* c = d.cover;
    if (c == nullptr) {
      ChunkCover(d, j, cover);
      c = cover;
    }
    FoldPixelsPlain(px, c, d.colours, d.perPixel);
  }
}

}  // namespace

// A fold's AVX2 form where the machine has it (and the build no sanitizer), else its plain one.
#ifdef NVG_FOLD_AVX2
#define NVG_FOLD_CHOSEN(avx2, plain) (__builtin_cpu_supports("avx2") ? avx2 : plain)
#else
#define NVG_FOLD_CHOSEN(avx2, plain) (plain)
#endif

void FoldPixels(std::uint32_t* px, const std::uint16_t* cover, const std::uint32_t* colours,
                bool perPixel) {
  static const auto fold = NVG_FOLD_CHOSEN(FoldPixelsAvx2, FoldPixelsPlain);
  fold(px, cover, colours, perPixel);
}

void FoldChunk(std::uint32_t* px, const ChunkDraw* draws, int count, int j) {
  static const auto fold = NVG_FOLD_CHOSEN(FoldChunkAvx2, FoldChunkPlain);
  fold(px, draws, count, j);
}

namespace {

// The paint's colours at rows or columns [from, to), as ColourAt gives them.
void RampColoursPlain(const AxisPaint& paint, int from, int to, std::uint32_t* out) {
  for (int p = from; p < to; ++p) out[p - from] = paint.ColourAt(p);
}

#ifdef NVG_FOLD_AVX2
// PixelWord's rounding of four values of 0..1 (or beyond, clamped) to bytes.
__attribute__((target("avx2"))) inline __m128i BytesAvx2(__m256d v) {
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(1.0));
  return _mm256_cvttpd_epi32(
      _mm256_add_pd(_mm256_mul_pd(v, _mm256_set1_pd(255.0)), _mm256_set1_pd(0.5)));
}

// RampColoursPlain four at a time, with ColourAt's operations in its order (no fused
// multiply-add), so that every word is the same.
__attribute__((target("avx2"))) void RampColoursAvx2(const AxisPaint& paint, int from, int to,
                                                     std::uint32_t* out) {
  const NVGcolor& c0 = paint.inner;
  const NVGcolor& c1 = paint.outer;
  const __m256d scale = _mm256_set1_pd(paint.scale), offset = _mm256_set1_pd(paint.offset);
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
  const __m256d a0 = _mm256_set1_pd(c0.a), da = _mm256_set1_pd(c1.a - c0.a);
  __m256d p0[3], p1[3];
  for (int k = 0; k < 3; ++k) {
    p0[k] = _mm256_set1_pd(c0.rgba[k] * c0.a);
    p1[k] = _mm256_set1_pd(c1.rgba[k] * c1.a);
  }
  int p = from;
  for (; p + 4 <= to; p += 4) {
    const __m256d at = _mm256_add_pd(
        _mm256_setr_pd(p, p + 1, p + 2, p + 3), half);
    __m256d u = _mm256_setzero_pd();
    if (paint.ramp != 0) {
      u = _mm256_add_pd(_mm256_mul_pd(scale, at), offset);
      u = _mm256_min_pd(_mm256_max_pd(u, _mm256_setzero_pd()), one);
    }
    const __m256d rest = _mm256_sub_pd(one, u);
    __m128i word = _mm_slli_epi32(BytesAvx2(_mm256_add_pd(a0, _mm256_mul_pd(da, u))), 24);
    for (int k = 0; k < 3; ++k) {
      const __m256d c =
          _mm256_add_pd(_mm256_mul_pd(p0[k], rest), _mm256_mul_pd(p1[k], u));
      word = _mm_or_si128(word, _mm_slli_epi32(BytesAvx2(c), 16 - 8 * k));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (p - from)), word);
  }
  RampColoursPlain(paint, p, to, out + (p - from));
}
#endif

void RampColours(const AxisPaint& paint, int from, int to, std::uint32_t* out) {
  static const auto colours = NVG_FOLD_CHOSEN(RampColoursAvx2, RampColoursPlain);
  colours(paint, from, to, out);
}

void BlendRow(std::uint32_t* px, int count, std::uint32_t colour, std::uint32_t first,
              std::uint32_t mid, std::uint32_t last) {
  static const auto blend = NVG_FOLD_CHOSEN(BlendRowAvx2, BlendRowPlain);
  if (count > 0 && (first | mid | last) != 0) blend(px, count, colour, first, mid, last);
}

}  // namespace

bool PrepareSolidBlend(NVGcontext* ctx, int x0, int y0, int x1, int y1, NVGcolor c,
                       SolidBlend& out) {
  out = SolidBlend{};
  // Only an upright scissor clips by a box.
  const Scissor& sc = CurrentState(ctx).scissor;
  if (sc.extent[0] >= 0.0f && (sc.xform[1] != 0.0f || sc.xform[2] != 0.0f)) return false;
  const DeviceBox clip =
      ReachWithin(ctx, DeviceBox{static_cast<double>(x0), static_cast<double>(y0),
                                 static_cast<double>(x1), static_cast<double>(y1)});
  const double clipX0 = clip.x0, clipY0 = clip.y0, clipX1 = clip.x1, clipY1 = clip.y1;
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
  const MaskCacheEntry& e = ctx->traces.masks[entry];
  FlushCurves(ctx);  // drawn before it
  SolidBlend blend;
  if (!PrepareSolidBlend(ctx, e.x0, e.y0, e.x1, e.y1, inner, blend)) return false;
  if (blend.Empty()) return true;
  if (ctx->traces.pending.size() >= kMaxPending) FlushKeptTraces(ctx);
  ctx->traces.pending.push_back({entry, blend});
  return true;
}

namespace {

// The rows of the target with every queued trace folded over them: the target, and per chunk of
// a row the traces that reach it (a bit each; zero between rows) and what each covers of the row.
struct TraceRows {
  explicit TraceRows(NVGcontext* c)
      : ctx(c),
        pending(c->traces.pending),
        data(cairo_image_surface_get_data(c->target)),
        stride(cairo_image_surface_get_stride(c->target)),
        width(cairo_image_surface_get_width(c->target)),
        chunks((width + kColumns - 1) / kColumns),
        reach(c->traces.columns) {}
  NVGcontext* ctx;
  const std::vector<PendingTrace>& pending;
  unsigned char* data;
  int stride, width, chunks;
  std::vector<std::uint64_t>& reach;
  std::array<RowPart, kMaxPending> parts;
};

// The traces' masks and the target are read row after row, but a row's touched pixels lie
// scattered across it and the masks are many streams at once, more than the hardware's
// prefetchers follow; fetching a few rows ahead hides most of the wait for memory.
constexpr int kAhead = 3;

[[gnu::always_inline]] inline void PrefetchRow(const TraceRows& t, int j) {
  int lo = t.width, hi = -1;
  for (const PendingTrace& p : t.pending) {
    const SolidBlend& s = p.blend;
    if (j < s.jStart || j >= s.jEnd) continue;
    const MaskCacheEntry& e = t.ctx->traces.masks[p.entry];
    const int row = j - e.y0;
    if (e.lo[row] > e.hi[row]) continue;
    const unsigned char* m = e.mask.data() + static_cast<std::size_t>(row) * e.stride;
    for (int i = e.lo[row] & ~63; i <= e.hi[row]; i += 64) __builtin_prefetch(m + i);
    lo = std::min(lo, e.lo[row] + e.x0), hi = std::max(hi, e.hi[row] + e.x0);
  }
  const unsigned char* row = t.data + static_cast<std::size_t>(j) * t.stride;
  for (int i = std::max(lo, 0) & ~15; i <= hi; i += 16) __builtin_prefetch(row + 4 * i, 1);
}

// What each trace covers of row j, and which chunks of the row each reaches: the touched ones
// of its own, which start wherever its box does, so each may straddle two of the row's. The
// chunks reached lie in [gLo, gHi].
[[gnu::always_inline]] inline void ReachRow(TraceRows& t, int j, int& gLo, int& gHi) {
  gLo = t.chunks, gHi = -1;
  for (std::size_t l = 0; l < t.pending.size(); ++l) {
    const SolidBlend& s = t.pending[l].blend;
    RowPart& rp = t.parts[l];
    rp = RowPart{};
    if (j < s.jStart || j >= s.jEnd) continue;
    const MaskCacheEntry& e = t.ctx->traces.masks[t.pending[l].entry];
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
      t.reach[from] |= bit;
      t.reach[to] |= bit;
      gLo = std::min(gLo, from), gHi = std::max(gHi, to);
    }
  }
}

// The coverage of trace l's row over the chunk at column x0, within its clip.
[[gnu::always_inline]] inline void TraceCover(const TraceRows& t, int l, int x0,
                                              std::uint16_t* cover) {
  const RowPart& rp = t.parts[l];
  const SolidBlend& s = t.pending[l].blend;
  const int from = std::max(rp.lo, x0), to = std::min(rp.hi, x0 + kColumns - 1);
  if (from == x0 && to == x0 + kColumns - 1) {
    for (int k = 0; k < kColumns; ++k) cover[k] = rp.mask[x0 + k];
  } else {
    std::memset(cover, 0, kColumns * sizeof(std::uint16_t));
    for (int i = from; i <= to; ++i) cover[i - x0] = rp.mask[i];
  }
  // Pixels the clip holds only in part: the row's edges, or every pixel of its top and bottom
  // rows.
  const bool wholeRow = rp.part >= 1.0;
  if (!wholeRow || from == s.iStart || to == s.iEnd - 1) {
    for (int i = from; i <= to; ++i) {
      if (wholeRow && i != s.iStart && i != s.iEnd - 1) continue;
      cover[i - x0] = static_cast<std::uint16_t>(
          ClippedCover(cover[i - x0], rp.part * Overlap(i, s.clipX0, s.clipX1)));
    }
  }
}

// Rows [jLo, jHi) of the target with every queued trace folded over them.
NVG_WIDE_VECTORS void CombineRows(NVGcontext* ctx, int jLo, int jHi) {
  TraceRows t(ctx);
  const int width = t.width;
  if (t.reach.size() < static_cast<std::size_t>(t.chunks)) t.reach.resize(t.chunks, 0);
  PixelChunk chunk;
  alignas(64) std::uint16_t cover[kColumns];
  for (int j = jLo; j < std::min(jLo + kAhead, jHi); ++j) PrefetchRow(t, j);
  for (int j = jLo; j < jHi; ++j) {
    if (j + kAhead < jHi) PrefetchRow(t, j + kAhead);
    int gLo, gHi;
    ReachRow(t, j, gLo, gHi);
    auto* dst = reinterpret_cast<std::uint32_t*>(t.data + static_cast<std::size_t>(j) * t.stride);
    for (int g = gLo; g <= gHi; ++g) {
      std::uint64_t traces = t.reach[g];
      if (traces == 0) continue;
      t.reach[g] = 0;
      const int x0 = g * kColumns, count = std::min(kColumns, width - x0);
      chunk.Load(dst + x0, count);
      while (traces != 0) {
        const int l = std::countr_zero(traces);
        traces &= traces - 1;
        TraceCover(t, l, x0, cover);
        chunk.Fold(cover, t.pending[l].blend);
      }
      chunk.Store(dst + x0, count);
    }
  }
}

}  // namespace

namespace {

using Box = UprightRect;

// The upright rectangle a sub-path outlines, if it outlines one: four distinct corners, its
// edges across and down in turn. False for any other sub-path.
bool AsBox(const Point* pts, std::size_t count, Box& box) {
  Point c[5];
  int n = 0;
  for (const Point& p : std::span(pts, count)) {
    if (n > 0 && p.x == c[n - 1].x && p.y == c[n - 1].y) continue;
    if (n == 5) return false;
    c[n++] = p;
  }
  if (n == 5 && c[4].x == c[0].x && c[4].y == c[0].y) n = 4;
  if (n != 4) return false;
  for (int k = 0; k < 4; ++k) {
    const Point& a = c[k];
    const Point& b = c[(k + 1) % 4];
    const bool across = a.y == b.y, down = a.x == b.x;
    if (across == down) return false;
    // Across and down in turn: the next edge goes the other way.
    const Point& d = c[(k + 2) % 4];
    if (across ? b.y == d.y : b.x == d.x) return false;
  }
  box = {std::min(c[0].x, c[2].x), std::min(c[0].y, c[2].y), std::max(c[0].x, c[2].x),
         std::max(c[0].y, c[2].y)};
  return true;
}

// Whether no two rectangles share any area (they may touch): swept in order of their top or
// left side, within a number of comparisons that a tangle of them would exceed.
bool Apart(std::vector<Box>& boxes) {
  const std::size_t budget = 64 * boxes.size() + 64;
  for (const bool byY : {true, false}) {
    std::sort(boxes.begin(), boxes.end(),
              [byY](const Box& a, const Box& b) { return byY ? a.y0 < b.y0 : a.x0 < b.x0; });
    std::size_t compared = 0;
    bool apart = true;
    for (std::size_t i = 0; i < boxes.size() && apart && compared <= budget; ++i) {
      const Box& a = boxes[i];
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const Box& b = boxes[j];
        if (byY ? b.y0 >= a.y1 : b.x0 >= a.x1) break;
        if (++compared > budget) break;
        if (byY ? (b.x0 < a.x1 && a.x0 < b.x1) : (b.y0 < a.y1 && a.y0 < b.y1)) {
          apart = false;
          break;
        }
      }
    }
    if (compared <= budget) return apart;
  }
  return false;
}

// The cover of one row of a rectangle, kept while the rows after it (and the rectangles after
// it, a meter's segments all alike) share its columns and its part of the row: entry k is column
// i0 + k, then a chunk of zeros, which a chunk reaching past the rectangle reads.
struct BoxRowCover {
  std::vector<std::uint16_t>& cover;
  double x0 = std::numeric_limits<double>::quiet_NaN(), x1 = 0, rowArea = 0, clipRow = 0;
  int i0 = 0, i1 = 0;
};

// One rectangle composited straight into the target within the blend's clip: each pixel's
// covered part of the rectangle, then of the clip, as BlendSolid takes them. A row of one colour
// is blended whole; a ramp across the columns is folded a chunk at a time, in place where the
// chunk lies within the row (a pixel of no cover is left as it is).
NVG_WIDE_VECTORS void BlendBox(unsigned char* data, int stride, int width, const Box& b,
                               const SolidBlend& clip, const AxisPaint& paint,
                               const std::uint32_t* colours, BoxRowCover& row) {
  const int i0 = std::max(static_cast<int>(std::floor(b.x0)), clip.iStart);
  const int i1 = std::min(static_cast<int>(std::ceil(b.x1)), clip.iEnd);
  const int j0 = std::max(static_cast<int>(std::floor(b.y0)), clip.jStart);
  const int j1 = std::min(static_cast<int>(std::ceil(b.y1)), clip.jEnd);
  if (i0 >= i1 || j0 >= j1) return;
  constexpr int kPixels = PixelChunk::kPixels;
  PixelChunk chunk;
  // A ramp down the rows: each row's colour, all at once.
  thread_local std::vector<std::uint32_t> rowColours;
  if (paint.ramp == 1) {
    rowColours.resize(static_cast<std::size_t>(j1 - j0));
    RampColours(paint, j0, j1, rowColours.data());
  }
  // The columns whose cover differs from the row's: the rectangle's and the clip's edges.
  const int edges[] = {static_cast<int>(std::floor(b.x0)), static_cast<int>(std::ceil(b.x1)) - 1,
                       clip.iStart, clip.iEnd - 1};
  for (int j = j0; j < j1; ++j) {
    const double rowArea = Overlap(j, b.y0, b.y1);
    const double clipRow = Overlap(j, clip.clipY0, clip.clipY1);
    if (!(b.x0 == row.x0 && b.x1 == row.x1 && rowArea == row.rowArea && clipRow == row.clipRow &&
          i0 == row.i0 && i1 == row.i1)) {
      row.x0 = b.x0, row.x1 = b.x1, row.rowArea = rowArea, row.clipRow = clipRow;
      row.i0 = i0, row.i1 = i1;
      const auto n = static_cast<std::size_t>(i1 - i0);
      row.cover.resize(n + kPixels);
      const auto rowCover = static_cast<std::uint16_t>(
          ClippedCover(static_cast<std::uint32_t>(rowArea * 255.0 + 0.5), clipRow));
      std::fill(row.cover.begin(), row.cover.begin() + static_cast<std::ptrdiff_t>(n), rowCover);
      std::fill(row.cover.begin() + static_cast<std::ptrdiff_t>(n), row.cover.end(), 0);
      for (const int e : edges) {
        if (e < i0 || e >= i1) continue;
        const double area = rowArea * Overlap(e, b.x0, b.x1);
        row.cover[static_cast<std::size_t>(e - i0)] = static_cast<std::uint16_t>(
            ClippedCover(static_cast<std::uint32_t>(area * 255.0 + 0.5),
                         clipRow * Overlap(e, clip.clipX0, clip.clipX1)));
      }
    }
    auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(j) * stride);
    if (paint.ramp != 2) {
      // Every edge of the rectangle and the clip within the row is its first or last column:
      // the pixels between share one cover.
      const std::uint32_t colour =
          paint.ramp == 1 ? rowColours[static_cast<std::size_t>(j - j0)] : clip.Word();
      const int n = i1 - i0;
      const std::uint16_t* cover = row.cover.data();
      BlendRow(dst + i0, n, colour, cover[0], cover[n > 1 ? 1 : 0], cover[n - 1]);
      continue;
    }
    for (int c0 = i0; c0 < i1; c0 += kPixels) {
      const std::uint16_t* cover = row.cover.data() + (c0 - i0);
      const std::uint32_t* c = colours + (c0 - i0 + kPixels);
      if (c0 + kPixels <= width) {
        FoldPixels(dst + c0, cover, c, true);
        continue;
      }
      const int count = std::min(kPixels, i1 - c0);
      chunk.Load(dst + c0, count);
      FoldPixels(chunk.px, cover, c, true);
      chunk.Store(dst + c0, count);
    }
  }
}

// The rectangles the current path outlines, into `boxes` (those of no area left out); false
// when any sub-path is something else, a hole, or there are too many.
bool PathBoxes(NVGcontext* ctx, std::vector<Box>& boxes) {
  boxes.clear();
  constexpr std::size_t kMaxBoxes = 4096;
  for (const SubPath& sp : ctx->path.subPaths) {
    if (sp.points.size() < 3) continue;  // as the fill path leaves it out
    Box b;
    if (sp.winding == NVG_HOLE || boxes.size() == kMaxBoxes ||
        !AsBox(sp.points.data(), sp.points.size(), b))
      return false;
    if (b.x0 < b.x1 && b.y0 < b.y1) boxes.push_back(b);
  }
  // Rectangles kept as corners are sub-paths of four points that wind as the fill makes them;
  // under a transform that neither turns nor skews, the corners go down, across and up.
  for (const RectCorners& r : ctx->path.rects) {
    const Point* p = r.p;
    Box b;
    if (boxes.size() == kMaxBoxes) return false;
    if (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y &&
        p[0].x != p[2].x && p[0].y != p[2].y) {
      b = {std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
           std::max(p[0].y, p[2].y)};
    } else if (!AsBox(r.p, 4, b)) {
      return false;
    }
    if (b.x0 < b.x1 && b.y0 < b.y1) boxes.push_back(b);
  }
  return true;
}

// The rectangles composited into the target with the paint within the clip, and the part of the
// target they changed marked.
void BlendBoxes(NVGcontext* ctx, const std::vector<Box>& boxes, const SolidBlend& clip,
                const AxisPaint& paint) {
  cairo_surface_flush(ctx->target);
  unsigned char* data = cairo_image_surface_get_data(ctx->target);
  const int stride = cairo_image_surface_get_stride(ctx->target);
  const int w = cairo_image_surface_get_width(ctx->target);
  int x0 = clip.iEnd, y0 = clip.jEnd, x1 = clip.iStart, y1 = clip.jStart;
  BoxRowCover row{ctx->boxes.cover};
  for (const Box& b : boxes) {
    // A ramp across the columns as its colours over the box's columns and a chunk beyond,
    // which a chunk reaching past the box reads.
    if (paint.ramp == 2) {
      const int from = std::max(static_cast<int>(std::floor(b.x0)), clip.iStart);
      const int to = std::min(static_cast<int>(std::ceil(b.x1)), clip.iEnd);
      if (from >= to) continue;
      AxisColours(paint, from, to, ctx->boxes.colours);
    }
    BlendBox(data, stride, w, b, clip, paint, ctx->boxes.colours.data(), row);
    x0 = std::min(x0, static_cast<int>(std::floor(b.x0)));
    y0 = std::min(y0, static_cast<int>(std::floor(b.y0)));
    x1 = std::max(x1, static_cast<int>(std::ceil(b.x1)));
    y1 = std::max(y1, static_cast<int>(std::ceil(b.y1)));
  }
  x0 = std::max(x0, clip.iStart), y0 = std::max(y0, clip.jStart);
  x1 = std::min(x1, clip.iEnd), y1 = std::min(y1, clip.jEnd);
  if (x0 < x1 && y0 < y1) cairo_surface_mark_dirty_rectangle(ctx->target, x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

NVG_WIDE_VECTORS void BlendCoverageRun(const CoverRow& run, int from, int to,
                                       const SolidBlend& clip, const AxisPaint& paint) {
  constexpr int kPixels = PixelChunk::kPixels;
  const int count = to - from;
  PixelChunk chunk;
  alignas(64) std::uint16_t cover[kPixels];
  for (int i = 0; i < kPixels; ++i) cover[i] = i < count ? run.cover[from + i] : 0;
  // Pixels the clip holds only in part: its edge columns, or all of its edge rows.
  const double rowPart = Overlap(run.row, clip.clipY0, clip.clipY1);
  for (int i = 0; i < count; ++i) {
    const int x = from + i;
    if (rowPart >= 1.0 && x != clip.iStart && x != clip.iEnd - 1) continue;
    cover[i] = static_cast<std::uint16_t>(
        ClippedCover(cover[i], rowPart * Overlap(x, clip.clipX0, clip.clipX1)));
  }
  chunk.Load(run.pixels + from, count);
  if (paint.ramp == 0) {
    chunk.Fold(cover, clip);
  } else if (paint.ramp == 1) {
    chunk.Fold(cover, run.rowColour);
  } else {
    chunk.Fold(cover, run.colours + (from - run.colourFrom + PixelChunk::kPixels));
  }
  chunk.Store(run.pixels + from, count);
}

bool FillBoxes(NVGcontext* ctx) {
  const State& s = CurrentState(ctx);
  if (!s.shapeAntiAlias) return false;
  std::vector<Box>& boxes = ctx->boxes.rects;
  if (!PathBoxes(ctx, boxes)) return false;
  if (boxes.empty()) return !ctx->path.subPaths.empty() || !ctx->path.rects.empty();
  AxisPaint paint;
  if (!ReadAxisPaint(ctx, s.fill, s.alpha, paint) || !Apart(boxes)) return false;
  SolidBlend clip;
  const int w = cairo_image_surface_get_width(ctx->target);
  const int h = cairo_image_surface_get_height(ctx->target);
  if (!PrepareSolidBlend(ctx, 0, 0, w, h, paint.inner, clip)) return false;
  if (clip.iStart >= clip.iEnd || clip.jStart >= clip.jEnd) return true;
  if (paint.inner.a <= 0.0f && paint.outer.a <= 0.0f) return true;
  FlushPendingDraws(ctx);
  BlendBoxes(ctx, boxes, clip, paint);
  return true;
}

bool QueueOpaqueBox(NVGcontext* ctx) {
  if (ctx->plain || !ctx->inFrame || ctx->cr == nullptr || ctx->target == nullptr ||
      ctx->staticMode == StaticMode::Copy)
    return false;
  const State& s = CurrentState(ctx);
  if (s.fill.image != 0 || s.scissor.extent[0] >= 0.0f) return false;
  std::vector<Box>& boxes = ctx->boxes.rects;
  if (!PathBoxes(ctx, boxes) || boxes.size() != 1) return false;
  const Box& b = boxes[0];
  const double w = cairo_image_surface_get_width(ctx->target);
  const double h = cairo_image_surface_get_height(ctx->target);
  const double x0 = std::max(b.x0, 0.0), y0 = std::max(b.y0, 0.0);
  const double x1 = std::min(b.x1, w), y1 = std::min(b.y1, h);
  // Whole pixels only: an edge pixel partly covered blends with what lies beneath it.
  if (!(x0 < x1 && y0 < y1) || x0 != std::floor(x0) || y0 != std::floor(y0) ||
      x1 != std::floor(x1) || y1 != std::floor(y1))
    return false;
  AxisPaint paint;
  if (!ReadAxisPaint(ctx, s.fill, s.alpha, paint) || paint.ramp != 0) return false;
  SolidBlend colour;
  if (!PrepareSolidBlend(ctx, 0, 0, static_cast<int>(w), static_cast<int>(h), paint.inner,
                         colour) ||
      colour.a != 255)
    return false;
  QueueSolid(ctx, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
             static_cast<int>(y1), colour.Word());
  return true;
}

void FlushKeptTraces(NVGcontext* ctx) {
  std::vector<PendingTrace>& pending = ctx->traces.pending;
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
