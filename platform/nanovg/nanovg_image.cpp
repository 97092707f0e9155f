// Images: straight-alpha RGBA bytes become premultiplied ARGB32 surfaces; image paints are
// filtered bilinearly with padded edges, and repeat-x images repeat along x only.
// Main thread only.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/nanovg/nanovg_context.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace nvg_cairo {
namespace {

// Cairo's image surfaces are limited to this side length.
constexpr int kMaxImageSide = 32767;

bool RepeatsAlongXOnly(int flags) {
  return (flags & NVG_IMAGE_REPEATX) != 0 && (flags & NVG_IMAGE_REPEATY) == 0;
}

int PaddingRows(int flags) { return RepeatsAlongXOnly(flags) ? 1 : 0; }

void DestroyImage(Image& image) {
  if (image.topRow) cairo_surface_destroy(image.topRow);
  if (image.bottomRow) cairo_surface_destroy(image.bottomRow);
  if (image.surface) cairo_surface_destroy(image.surface);
  image = Image{};
}

// Little-endian RGBA bytes (R in the low byte) to premultiplied ARGB32, each channel
// c * a / 255 rounded to nearest, red and blue in one multiply.
inline std::uint32_t PremultipliedArgb(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  std::uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  std::uint32_t g = ((p >> 8) & 0xFFu) * a + 0x80u;
  g = ((g + (g >> 8)) >> 8) & 0xFFu;
  return a << 24 | (rb & 0xFFu) << 16 | g << 8 | rb >> 16;
}

void ConvertRowPlain(const unsigned char* __restrict src, std::uint32_t* __restrict dst,
                     int width) {
  for (int i = 0; i < width; ++i) {
    std::uint32_t p;
    std::memcpy(&p, src + 4 * i, 4);
    if constexpr (std::endian::native == std::endian::big) p = __builtin_bswap32(p);
    dst[i] = PremultipliedArgb(p);
  }
}

// Sanitizer builds keep to the plain code (Clang says so only through __has_feature).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NVG_IMAGE_SANITIZED 1
#endif
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(NVG_IMAGE_SANITIZED)
#define NVG_IMAGE_AVX2 1

// x * y / 255 rounded, as MulByte, in each 16-bit lane.
__attribute__((target("avx2"))) inline __m256i MulBytesAvx2(__m256i x, __m256i y) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(0x80));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Each pixel's top 16-bit lane of four in all four.
__attribute__((target("avx2"))) inline __m256i AlphaLanesAvx2(__m256i s) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
}

// ConvertRowPlain eight pixels at a time: red and blue swapped, then each colour channel times
// alpha as MulByte, alpha kept.
__attribute__((target("avx2"))) void ConvertRowAvx2(const unsigned char* __restrict src,
                                                    std::uint32_t* __restrict dst, int width) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2,
                                        1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m256i p = _mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i)), swap);
    const __m256i lo = _mm256_unpacklo_epi8(p, zero), hi = _mm256_unpackhi_epi8(p, zero);
    const __m256i outLo = _mm256_blend_epi16(MulBytesAvx2(lo, AlphaLanesAvx2(lo)), lo, 0x88);
    const __m256i outHi = _mm256_blend_epi16(MulBytesAvx2(hi, AlphaLanesAvx2(hi)), hi, 0x88);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(outLo, outHi));
  }
  ConvertRowPlain(src + 4 * i, dst + i, width - i);
}
#define NVG_IMAGE_CHOSEN(avx2, plain) (__builtin_cpu_supports("avx2") ? avx2 : plain)
#else
#define NVG_IMAGE_CHOSEN(avx2, plain) (plain)
#endif

void ConvertRow(const unsigned char* __restrict src, std::uint32_t* __restrict dst, int width) {
  static const auto convert = NVG_IMAGE_CHOSEN(ConvertRowAvx2, ConvertRowPlain);
  convert(src, dst, width);
}

// Widens the image's lit box by the texels of `row` (picture row y) that are not transparent.
void AddLitTexels(Image& image, const std::uint32_t* row, int y) {
  int first = 0;
  while (first < image.width && (row[first] >> 24) == 0) ++first;
  if (first == image.width) return;
  int last = image.width - 1;
  while ((row[last] >> 24) == 0) --last;
  if (image.litX0 >= image.litX1) {
    image.litX0 = first, image.litX1 = last + 1, image.litY0 = y, image.litY1 = y + 1;
    return;
  }
  image.litX0 = std::min(image.litX0, first), image.litX1 = std::max(image.litX1, last + 1);
  image.litY0 = std::min(image.litY0, y), image.litY1 = std::max(image.litY1, y + 1);
}

void FillSurface(Image& image, const unsigned char* rgba) {
  cairo_surface_flush(image.surface);
  unsigned char* data = cairo_image_surface_get_data(image.surface);
  const int stride = cairo_image_surface_get_stride(image.surface);
  const int pad = PaddingRows(image.flags);
  const bool premultiplied = (image.flags & NVG_IMAGE_PREMULTIPLIED) != 0;
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
  image.litX0 = image.litY0 = image.litX1 = image.litY1 = 0;
  for (int j = 0; j < image.height; ++j) {
    const int sourceRow = (image.flags & NVG_IMAGE_FLIPY) ? image.height - 1 - j : j;
    const unsigned char* src = rgba + static_cast<std::size_t>(sourceRow) * rowBytes;
    auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(j + pad) * stride);
    if (premultiplied) {
      for (int i = 0; i < image.width; ++i, src += 4) {
        const std::uint32_t a = src[3];
        dst[i] = a << 24 | std::min<std::uint32_t>(src[0], a) << 16 |
                 std::min<std::uint32_t>(src[1], a) << 8 | std::min<std::uint32_t>(src[2], a);
      }
    } else {
      // Two channels per multiply and no branch: the spectrogram uploads millions of pixels
      // every frame.
      ConvertRow(src, dst, image.width);
    }
    AddLitTexels(image, dst, j);
  }
  if (pad) {
    std::memcpy(data, data + stride, rowBytes);
    std::memcpy(data + static_cast<std::size_t>(image.height + 1) * stride,
                data + static_cast<std::size_t>(image.height) * stride, rowBytes);
  }
  cairo_surface_mark_dirty(image.surface);
}

cairo_surface_t* RowView(cairo_surface_t* surface, int row) {
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return cairo_image_surface_create_for_data(data + static_cast<std::size_t>(row) * stride,
                                             CAIRO_FORMAT_ARGB32,
                                             cairo_image_surface_get_width(surface), 1, stride);
}

void PaintOnce(cairo_t* cr, cairo_surface_t* surface, const cairo_matrix_t& m,
               cairo_extend_t extend, cairo_filter_t filter, float alpha, cairo_pattern_t* mask) {
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_extend(pattern, extend);
  cairo_pattern_set_filter(pattern, filter);
  cairo_set_source(cr, pattern);
  if (mask) {
    cairo_mask(cr, mask);
  } else {
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_pattern_destroy(pattern);
}

// Clips to the device-space polygon of picture rows y0..y1 (in picture pixels) across x0..x1.
void ClipToRows(cairo_t* cr, const cairo_matrix_t& toPicture, double x0, double x1, double y0,
                double y1) {
  cairo_matrix_t toDevice = toPicture;
  if (cairo_matrix_invert(&toDevice) != CAIRO_STATUS_SUCCESS) return;
  const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  cairo_new_path(cr);
  for (const auto& c : corners) {
    double x = c[0], y = c[1];
    cairo_matrix_transform_point(&toDevice, &x, &y);
    cairo_line_to(cr, std::clamp(x, -4.0e6, 4.0e6), std::clamp(y, -4.0e6, 4.0e6));
  }
  cairo_close_path(cr);
  cairo_clip(cr);
}

// Where a column (or row) of the target reads the picture: the two texels a bilinear filter
// blends, clamped to the picture as its padded edge repeats them, and the weight of the second
// in 8 bits, as the compositor quantises it.
struct TexelPair {
  int first, second;
  std::uint32_t weight;
};

// The picture position of pixel centre i + 0.5 in 16.16 fixed point is `at` + (i - from) * `step`.
void PairsAlong(std::int64_t at, std::int64_t step, int from, int to, int size,
                std::vector<TexelPair>& out) {
  out.resize(static_cast<std::size_t>(std::max(to - from, 0)));
  for (int i = from; i < to; ++i, at += step) {
    TexelPair& p = out[static_cast<std::size_t>(i - from)];
    const std::int64_t corner = at - 0x8000;
    const std::int64_t k = corner >> 16;
    p.first = static_cast<int>(std::clamp<std::int64_t>(k, 0, size - 1));
    p.second = static_cast<int>(std::clamp<std::int64_t>(k + 1, 0, size - 1));
    // Seven bits of the fraction, widened to eight.
    p.weight = static_cast<std::uint32_t>((corner >> 9) & 0x7f) << 1;
  }
}

// The premultiplied blend of four texels with weights (256 - wx, wx) across and (256 - wy, wy)
// down, each channel truncated as the compositor's bilinear filter does.
inline std::uint32_t Bilinear(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl,
                              std::uint32_t br, std::uint32_t wx, std::uint32_t wy) {
  const std::uint64_t wtl = (256 - wx) * (256 - wy), wtr = wx * (256 - wy);
  const std::uint64_t wbl = (256 - wx) * wy, wbr = wx * wy;
  // Alpha and green, red and blue: two channels a multiply, in the two halves of a 64-bit word
  // (a weighted sum stays below 2^24).
  const std::uint64_t mask = 0x000000ff000000ffULL;
  std::uint64_t ag = 0, rb = 0;
  for (const auto& [p, weight] :
       {std::pair{tl, wtl}, std::pair{tr, wtr}, std::pair{bl, wbl}, std::pair{br, wbr}}) {
    ag += (static_cast<std::uint64_t>(p >> 24) << 32 | (p >> 8 & 255)) * weight;
    rb += (static_cast<std::uint64_t>(p >> 16 & 255) << 32 | (p & 255)) * weight;
  }
  ag = ag >> 16 & mask;
  rb = rb >> 16 & mask;
  return static_cast<std::uint32_t>((ag >> 32) << 24 | (rb >> 32) << 16 | (ag & 255) << 8 |
                                    (rb & 255));
}

// `s` through a mask byte `m`, over `d`.
inline std::uint32_t Over(std::uint32_t d, std::uint32_t s, std::uint32_t m) {
  std::uint32_t sa = s >> 24, sr = s >> 16 & 255, sg = s >> 8 & 255, sb = s & 255;
  if (m != 255) sa = MulByte(sa, m), sr = MulByte(sr, m), sg = MulByte(sg, m), sb = MulByte(sb, m);
  const std::uint32_t keep = 255 - sa;
  const std::uint32_t a = std::min(sa + MulByte(d >> 24, keep), 255u);
  const std::uint32_t r = std::min(sr + MulByte(d >> 16 & 255, keep), 255u);
  const std::uint32_t g = std::min(sg + MulByte(d >> 8 & 255, keep), 255u);
  const std::uint32_t b = std::min(sb + MulByte(d & 255, keep), 255u);
  return a << 24 | r << 16 | g << 8 | b;
}

// The target columns of a draw as the eight-pixel blend reads them: each one's texel pair and
// weight word (128 - wx in its low half, wx in its high half) and, per eight columns from the
// first, the texel from which eight in a row hold all their left texels (with each right texel
// the one after its left) and their offsets from it; -1 where they do not.
struct ImageColumns {
  std::vector<std::int32_t> firsts, seconds, offsets, bases;
  std::vector<std::uint32_t> weights;

  void Take(const std::vector<TexelPair>& columns, int width) {
    const std::size_t n = columns.size();
    firsts.resize(n), seconds.resize(n), offsets.resize(n), weights.resize(n);
    bases.assign((n + 7) / 8, -1);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t wx = columns[k].weight >> 1;
      firsts[k] = columns[k].first, seconds[k] = columns[k].second;
      weights[k] = wx << 16 | (128 - wx);
      offsets[k] = columns[k].first - columns[k - k % 8].first;
    }
    for (std::size_t g = 0; g + 1 <= n / 8; ++g) {
      const std::size_t k = 8 * g;
      bool adjacent = columns[k].first + 9 <= width && columns[k + 7].first - columns[k].first < 8;
      for (std::size_t q = k; q < k + 8 && adjacent; ++q)
        adjacent = columns[q].second == columns[q].first + 1;
      if (adjacent) bases[g] = columns[k].first;
    }
  }
};

#ifdef NVG_IMAGE_AVX2
// Down a texel column: each 16-bit channel of the top texel times 128 - wy plus the bottom
// one's times wy (at most 255 * 128, so no lane overflows).
__attribute__((target("avx2"))) inline __m256i DownAvx2(__m256i top, __m256i bottom, __m256i wy,
                                                       __m256i wyRest) {
  return _mm256_add_epi16(_mm256_mullo_epi16(top, wyRest), _mm256_mullo_epi16(bottom, wy));
}

// Across: the left and right columns' channels of two pixels (one in each half) interleaved
// with their weights (128 - wx, wx), summed in 32 bits and shifted down 14 bits.
__attribute__((target("avx2"))) inline __m256i AcrossAvx2(__m256i left, __m256i right,
                                                         bool high, __m256i weights) {
  const __m256i pairs =
      high ? _mm256_unpackhi_epi16(left, right) : _mm256_unpacklo_epi16(left, right);
  return _mm256_srli_epi32(_mm256_madd_epi16(pairs, weights), 14);
}

__attribute__((target("avx2"))) inline __m256i LoadWordsAvx2(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 255 less each pixel's alpha (the top of its four 16-bit lanes) in all four lanes.
__attribute__((target("avx2"))) inline __m256i KeepAvx2(__m256i s, __m256i all) {
  return _mm256_sub_epi16(all, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff));
}

// Target pixels [i0, i1) of a row the rectangle wholly covers, eight at a time, exactly as the
// plain loop: the texels of two picture rows filtered with the column pairs and weights
// (`firsts`, `seconds` and `weights` indexed from i0, a weight word holding 128 - wx in its low
// and wx in its high half), each through its column's coverage, over the target. Returns the
// first pixel left for the plain loop.
__attribute__((target("avx2"))) int BlendImageRowAvx2(
    std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom, int i0, int i1,
    std::uint32_t wy, const ImageColumns& columns, const std::uint32_t* covers) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wyv = _mm256_set1_epi16(static_cast<short>(wy));
  const __m256i wyRest = _mm256_set1_epi16(static_cast<short>(128 - wy));
  const __m256i all = _mm256_set1_epi16(255);
  const __m256i byteCopies = _mm256_set1_epi32(0x01010101);
  // Each pixel's weight word in the four channel lanes of its half.
  const __m256i at04 = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
  const __m256i at15 = _mm256_setr_epi32(1, 1, 1, 1, 5, 5, 5, 5);
  const __m256i at26 = _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6);
  const __m256i at37 = _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7);
  const auto* topInts = reinterpret_cast<const int*>(top);
  const auto* bottomInts = reinterpret_cast<const int*>(bottom);
  int i = i0;
  for (; i + 8 <= i1; i += 8) {
    const int k = i - i0;
    const int base = columns.bases[static_cast<std::size_t>(k / 8)];
    __m256i tl, tr, bl, br;
    if (base >= 0) {
      // Eight texels from `base` hold every left texel, the eight after them every right one.
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&columns.offsets[k]));
      tl = _mm256_permutevar8x32_epi32(LoadWordsAvx2(top + base), at);
      tr = _mm256_permutevar8x32_epi32(LoadWordsAvx2(top + base + 1), at);
      bl = _mm256_permutevar8x32_epi32(LoadWordsAvx2(bottom + base), at);
      br = _mm256_permutevar8x32_epi32(LoadWordsAvx2(bottom + base + 1), at);
    } else {
      const __m256i fi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&columns.firsts[k]));
      const __m256i se = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&columns.seconds[k]));
      tl = _mm256_i32gather_epi32(topInts, fi, 4);
      tr = _mm256_i32gather_epi32(topInts, se, 4);
      bl = _mm256_i32gather_epi32(bottomInts, fi, 4);
      br = _mm256_i32gather_epi32(bottomInts, se, 4);
    }
    const __m256i any = _mm256_or_si256(_mm256_or_si256(tl, tr), _mm256_or_si256(bl, br));
    if (_mm256_testz_si256(any, any)) continue;
    // Pixels 0, 1, 4, 5 in the low unpacking, 2, 3, 6, 7 in the high one.
    const __m256i leftLo = DownAvx2(_mm256_unpacklo_epi8(tl, zero), _mm256_unpacklo_epi8(bl, zero), wyv, wyRest);
    const __m256i rightLo = DownAvx2(_mm256_unpacklo_epi8(tr, zero), _mm256_unpacklo_epi8(br, zero), wyv, wyRest);
    const __m256i leftHi = DownAvx2(_mm256_unpackhi_epi8(tl, zero), _mm256_unpackhi_epi8(bl, zero), wyv, wyRest);
    const __m256i rightHi = DownAvx2(_mm256_unpackhi_epi8(tr, zero), _mm256_unpackhi_epi8(br, zero), wyv, wyRest);
    const __m256i w =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&columns.weights[k]));
    const __m256i p04 = AcrossAvx2(leftLo, rightLo, false, _mm256_permutevar8x32_epi32(w, at04));
    const __m256i p15 = AcrossAvx2(leftLo, rightLo, true, _mm256_permutevar8x32_epi32(w, at15));
    const __m256i p26 = AcrossAvx2(leftHi, rightHi, false, _mm256_permutevar8x32_epi32(w, at26));
    const __m256i p37 = AcrossAvx2(leftHi, rightHi, true, _mm256_permutevar8x32_epi32(w, at37));
    // The filtered texels' channels in the unpackings' order, through their coverage.
    const __m256i c = _mm256_mullo_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(covers + k)), byteCopies);
    const __m256i sLo = MulBytesAvx2(_mm256_packus_epi32(p04, p15), _mm256_unpacklo_epi8(c, zero));
    const __m256i sHi = MulBytesAvx2(_mm256_packus_epi32(p26, p37), _mm256_unpackhi_epi8(c, zero));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i outLo = _mm256_add_epi16(sLo, MulBytesAvx2(_mm256_unpacklo_epi8(d, zero), KeepAvx2(sLo, all)));
    const __m256i outHi = _mm256_add_epi16(sHi, MulBytesAvx2(_mm256_unpackhi_epi8(d, zero), KeepAvx2(sHi, all)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(outLo, outHi));
  }
  return i;
}
#endif

// The target pixels [from, to) along one axis whose filter reads a texel of [lit0, lit1) of a
// picture of `size` texels, texel position u = (pixel + 0.5) * scale + offset: a pixel or two
// more on each side; to the end of the target where the lit texels reach the picture's edge,
// which the padded extend repeats outwards.
void LitPixels(double scale, double offset, int lit0, int lit1, int size, int& from, int& to) {
  if (lit0 > 0) {
    const double first = std::floor((lit0 - 1.5 - offset) / scale - 0.5) - 1;
    if (first > from) from = static_cast<int>(std::min<double>(first, to));
  }
  if (lit1 < size) {
    const double last = std::ceil((lit1 + 0.5 - offset) / scale - 0.5) + 2;
    if (last < to) to = static_cast<int>(std::max<double>(last, from));
  }
}

// The matrix from device pixels to the texels of `image` under `paint`; false where it has none.
bool PictureMatrix(NVGcontext* ctx, const NVGpaint& paint, const Image& image,
                   cairo_matrix_t& toPicture) {
  const double ex = paint.extent[0], ey = paint.extent[1];
  if (!std::isfinite(ex) || !std::isfinite(ey) || std::fabs(ex) < 1e-6 || std::fabs(ey) < 1e-6)
    return false;
  double t[6];
  DeviceTransform(ctx, paint.xform, t);
  cairo_matrix_init(&toPicture, t[0], t[1], t[2], t[3], t[4], t[5]);
  if (cairo_matrix_invert(&toPicture) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_t scale;
  cairo_matrix_init_scale(&scale, image.width / ex, image.height / ey);
  cairo_matrix_multiply(&toPicture, &toPicture, &scale);
  return true;
}

// The texels reached by the corners of the clip: [x0, x1] x [y0, y1] (never a number that is
// not one: the bounds pass such a corner over).
struct TexelBox {
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
};

TexelBox ClipTexels(cairo_t* cr, const cairo_matrix_t& toPicture) {
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  TexelBox box;
  for (const auto& c :
       {std::pair{cx0, cy0}, std::pair{cx1, cy0}, std::pair{cx0, cy1}, std::pair{cx1, cy1}}) {
    double x = c.first, y = c.second;
    cairo_matrix_transform_point(&toPicture, &x, &y);
    box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
    box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
  }
  return box;
}

// Paints a picture that repeats along x only. Cairo repeats along both axes or neither: the
// picture repeats within its own rows; above and below them, its first and last rows continue
// (a padded edge along y).
void PaintRepeatingAlongX(cairo_t* cr, const Image& image, const cairo_matrix_t& toPicture,
                          const TexelBox& reach, cairo_filter_t filter, float a,
                          cairo_pattern_t* mask) {
  cairo_matrix_t padded = toPicture;
  cairo_matrix_t shift;
  cairo_matrix_init_translate(&shift, 0, 1);
  cairo_matrix_multiply(&padded, &padded, &shift);
  const double h = image.height;
  if (reach.y0 >= 0 && reach.y1 <= h) {
    PaintOnce(cr, image.surface, padded, CAIRO_EXTEND_REPEAT, filter, a, mask);
    return;
  }
  const double x0 = reach.x0 - 1, x1 = reach.x1 + 1;
  const auto rows = [&](double y0, double y1, cairo_surface_t* surface, const cairo_matrix_t& m) {
    cairo_save(cr);
    ClipToRows(cr, toPicture, x0, x1, y0, y1);
    PaintOnce(cr, surface, m, CAIRO_EXTEND_REPEAT, filter, a, mask);
    cairo_restore(cr);
  };
  if (reach.y1 > 0 && reach.y0 < h) rows(0, h, image.surface, padded);
  if (reach.y0 < 0) rows(std::min(reach.y0, -1.0) - 1, 0, image.topRow, toPicture);
  if (reach.y1 > h) rows(h, std::max(reach.y1, h + 1) + 1, image.bottomRow, toPicture);
}

// An image fill the fast path blends: the picture, device pixels to texels (u = x * sx + ox,
// v = y * sy + oy), the alpha, the device box covered and the target pixels [i0, i1) x [j0, j1)
// written.
struct ImageRect {
  const Image* image = nullptr;
  double sx = 0, sy = 0, ox = 0, oy = 0;
  float alpha = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
};

// Whether the current fill is one upright rectangle of a smoothly filtered, unrepeated picture
// under an upright paint, with its picture, texel mapping and alpha in `r`.
bool ClassifyImageRect(NVGcontext* ctx, ImageRect& r) {
  const State& s = CurrentState(ctx);
  const NVGpaint& paint = s.fill;
  if (!s.shapeAntiAlias || !ctx->path.subPaths.empty() || ctx->path.rects.size() != 1) return false;
  const Point* p = ctx->path.rects[0].p;
  if (!(p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y)) return false;
  r.image = FindImage(ctx, paint.image);
  if (r.image == nullptr ||
      (r.image->flags & (NVG_IMAGE_REPEATX | NVG_IMAGE_REPEATY | NVG_IMAGE_NEAREST)) != 0)
    return false;
  const double ex = paint.extent[0], ey = paint.extent[1];
  r.alpha = std::min(s.alpha * paint.innerColor.a, 1.0f);
  if (!(ex > 1e-6) || !(ey > 1e-6) || !std::isfinite(ex) || !std::isfinite(ey) || !(r.alpha > 0))
    return false;
  double t[6];
  DeviceTransform(ctx, paint.xform, t);
  if (t[1] != 0 || t[2] != 0 || !(t[0] > 0) || !(t[3] > 0)) return false;
  r.sx = r.image->width / (ex * t[0]), r.sy = r.image->height / (ey * t[3]);
  r.ox = -t[4] * r.sx, r.oy = -t[5] * r.sy;
  return std::isfinite(r.sx) && std::isfinite(r.sy) && std::isfinite(r.ox) && std::isfinite(r.oy);
}

// What the fast image fill does with a draw: leaves it to Cairo, is done with it (it changes
// nothing), or blends it.
enum class ImageFill { Refused, Done, Blend };

// The box `r` covers and the pixels it writes: the rectangle within the scissor and the frame's
// clip, narrowed to the pixels whose filter reads a lit texel.
ImageFill CoverImageRect(NVGcontext* ctx, ImageRect& r) {
  const int w = cairo_image_surface_get_width(ctx->target);
  const int h = cairo_image_surface_get_height(ctx->target);
  SolidBlend clip;
  if (!PrepareSolidBlend(ctx, 0, 0, w, h, nvgRGBA(255, 255, 255, 255), clip))
    return ImageFill::Refused;
  const Point* p = ctx->path.rects[0].p;
  r.x0 = std::max(std::min(p[0].x, p[2].x), clip.clipX0);
  r.x1 = std::min(std::max(p[0].x, p[2].x), clip.clipX1);
  r.y0 = std::max(std::min(p[0].y, p[2].y), clip.clipY0);
  r.y1 = std::min(std::max(p[0].y, p[2].y), clip.clipY1);
  if (clip.iStart >= clip.iEnd || clip.jStart >= clip.jEnd || !(r.x0 < r.x1 && r.y0 < r.y1))
    return ImageFill::Done;
  // Positions the compositor's fixed point cannot hold are Cairo's to refuse.
  if (!WithinPatternLimit(
          {r.x0 * r.sx + r.ox, r.x1 * r.sx + r.ox, r.y0 * r.sy + r.oy, r.y1 * r.sy + r.oy}))
    return ImageFill::Refused;
  const Image& image = *r.image;
  if (image.litX0 >= image.litX1) return ImageFill::Done;  // a clear picture changes nothing
  r.i0 = std::max(static_cast<int>(std::floor(r.x0)), 0);
  r.i1 = std::min(static_cast<int>(std::ceil(r.x1)), w);
  r.j0 = std::max(static_cast<int>(std::floor(r.y0)), 0);
  r.j1 = std::min(static_cast<int>(std::ceil(r.y1)), h);
  LitPixels(r.sx, r.ox, image.litX0, image.litX1, image.width, r.i0, r.i1);
  LitPixels(r.sy, r.oy, image.litY0, image.litY1, image.height, r.j0, r.j1);
  return r.i0 < r.i1 && r.j0 < r.j1 ? ImageFill::Blend : ImageFill::Done;
}

// Blends the filtered picture over the pixels `r` writes, each by the part of it covered.
void BlendImageRect(NVGcontext* ctx, const ImageRect& r) {
  const Image& image = *r.image;
  const auto fixed = [](double v) { return static_cast<std::int64_t>(std::llround(v * 65536.0)); };
  thread_local std::vector<TexelPair> columns, rows;
  PairsAlong(fixed((r.i0 + 0.5) * r.sx + r.ox), fixed(r.sx), r.i0, r.i1, image.width, columns);
  PairsAlong(fixed((r.j0 + 0.5) * r.sy + r.oy), fixed(r.sy), r.j0, r.j1, image.height, rows);
  // The alpha as Cairo hands it on: 16 bits, then the top byte.
  const auto m = std::min(static_cast<std::uint32_t>(r.alpha * 65535.0f + 0.5f) >> 8, 255u);

  FlushPendingDraws(ctx);
  cairo_surface_flush(ctx->target);
  unsigned char* data = cairo_image_surface_get_data(ctx->target);
  const int stride = cairo_image_surface_get_stride(ctx->target);
  const unsigned char* texels = cairo_image_surface_get_data(image.surface);
  const int pitch = cairo_image_surface_get_stride(image.surface);
  const auto texelRow = [&](int k) {
    return reinterpret_cast<const std::uint32_t*>(texels + static_cast<std::size_t>(k) * pitch);
  };
  // The coverage of each column in the rows the rectangle wholly covers.
  thread_local std::vector<std::uint32_t> covers;
  covers.resize(columns.size());
  for (int i = r.i0; i < r.i1; ++i) {
    const double part = Overlap(i, r.x0, r.x1);
    covers[static_cast<std::size_t>(i - r.i0)] =
        part >= 1.0 ? m : MulByte(m, ClippedCover(255, part));
  }
#ifdef NVG_IMAGE_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  thread_local ImageColumns lanes;
  if (avx2) lanes.Take(columns, image.width);
#endif
  for (int j = r.j0; j < r.j1; ++j) {
    const TexelPair& row = rows[static_cast<std::size_t>(j - r.j0)];
    // Rows wholly outside the lit texels read nothing but clear ones.
    if (std::max(row.first, row.second) < image.litY0 ||
        std::min(row.first, row.second) >= image.litY1)
      continue;
    const std::uint32_t* top = texelRow(row.first);
    const std::uint32_t* bottom = texelRow(row.second);
    const double rowPart = Overlap(j, r.y0, r.y1);
    auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(j) * stride);
    int i = r.i0;
#ifdef NVG_IMAGE_AVX2
    if (avx2 && rowPart >= 1.0)
      i = BlendImageRowAvx2(dst, top, bottom, r.i0, r.i1, row.weight >> 1, lanes, covers.data());
#endif
    for (; i < r.i1; ++i) {
      const TexelPair& c = columns[static_cast<std::size_t>(i - r.i0)];
      const std::uint32_t tl = top[c.first], tr = top[c.second];
      const std::uint32_t bl = bottom[c.first], br = bottom[c.second];
      if ((tl | tr | bl | br) == 0) continue;
      const std::uint32_t texel = Bilinear(tl, tr, bl, br, c.weight, row.weight);
      std::uint32_t cover = covers[static_cast<std::size_t>(i - r.i0)];
      if (rowPart < 1.0) {
        const double part = rowPart * Overlap(i, r.x0, r.x1);
        cover = part >= 1.0 ? m : MulByte(m, ClippedCover(255, part));
      }
      if (texel == 0 || cover == 0) continue;
      dst[i] = Over(dst[i], texel, cover);
    }
  }
  cairo_surface_mark_dirty_rectangle(ctx->target, r.i0, r.j0, r.i1 - r.i0, r.j1 - r.j0);
}

}  // namespace

const Image* FindImage(NVGcontext* ctx, int image) {
  auto it = ctx->images.byId.find(image);
  return it == ctx->images.byId.end() ? nullptr : &it->second;
}

void DeleteAllImages(NVGcontext* ctx) {
  for (auto& [id, image] : ctx->images.byId) DestroyImage(image);
  ctx->images.byId.clear();
}

void PaintImage(NVGcontext* ctx, cairo_t* cr, const NVGpaint& paint, float alpha,
                cairo_pattern_t* mask) {
  const Image* image = FindImage(ctx, paint.image);
  if (image == nullptr) return;
  float a = alpha * paint.innerColor.a;
  if (!std::isfinite(a) || a <= 0.0f) return;
  a = std::min(a, 1.0f);
  cairo_matrix_t toPicture;
  if (!PictureMatrix(ctx, paint, *image, toPicture)) return;
  const cairo_filter_t filter =
      (image->flags & NVG_IMAGE_NEAREST) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR;
  // The picture coordinates of what is drawn reach pixman in 16.16 fixed point; a picture
  // placed absurdly far out would overflow it and leave the target in an error state.
  const TexelBox reach = ClipTexels(cr, toPicture);
  if (!WithinPatternLimit({reach.x0, reach.x1, reach.y0, reach.y1})) return;
  if (RepeatsAlongXOnly(image->flags)) {
    PaintRepeatingAlongX(cr, *image, toPicture, reach, filter, a, mask);
    return;
  }
  const bool repeat = (image->flags & NVG_IMAGE_REPEATX) && (image->flags & NVG_IMAGE_REPEATY);
  PaintOnce(cr, image->surface, toPicture, repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD, filter,
            a, mask);
}

bool FillImageRect(NVGcontext* ctx) {
  ImageRect r;
  if (!ClassifyImageRect(ctx, r)) return false;
  const ImageFill fill = CoverImageRect(ctx, r);
  if (fill == ImageFill::Blend) BlendImageRect(ctx, r);
  return fill != ImageFill::Refused;
}

}  // namespace nvg_cairo

using namespace nvg_cairo;

extern "C" {

int nvgCreateImageRGBA(NVGcontext* ctx, int w, int h, int imageFlags, const unsigned char* data) {
  // A recording changes no image: the caller compares what images hold.
  if (ctx == nullptr || ctx->recording.into != nullptr || data == nullptr || w <= 0 || h <= 0)
    return 0;
  const int pad = PaddingRows(imageFlags);
  if (w > kMaxImageSide || h > kMaxImageSide - 2 * pad) return 0;
  Image image;
  image.width = w;
  image.height = h;
  image.flags = imageFlags;
  image.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h + 2 * pad);
  if (cairo_surface_status(image.surface) != CAIRO_STATUS_SUCCESS) {
    DestroyImage(image);
    return 0;
  }
  if (pad) {
    image.topRow = RowView(image.surface, 0);
    image.bottomRow = RowView(image.surface, h + 1);
  }
  FillSurface(image, data);
  const int id = ctx->images.next++;
  ctx->images.byId.emplace(id, image);
  return id;
}

int nvgCreateImageMem(NVGcontext* ctx, int imageFlags, unsigned char* data, int ndata) {
  if (ctx == nullptr || data == nullptr || ndata <= 0) return 0;
  int w = 0, h = 0, components = 0;
  unsigned char* pixels = stbi_load_from_memory(data, ndata, &w, &h, &components, 4);
  if (pixels == nullptr) return 0;
  const int id = nvgCreateImageRGBA(ctx, w, h, imageFlags, pixels);
  stbi_image_free(pixels);
  return id;
}

void nvgUpdateImage(NVGcontext* ctx, int image, const unsigned char* data) {
  if (ctx == nullptr || ctx->recording.into != nullptr) return;
  auto it = ctx->images.byId.find(image);
  if (it == ctx->images.byId.end() || data == nullptr) return;
  FillSurface(it->second, data);
}

void nvgImageSize(NVGcontext* ctx, int image, int* w, int* h) {
  const Image* found = FindImage(ctx, image);
  if (w) *w = found ? found->width : 0;
  if (h) *h = found ? found->height : 0;
}

void nvgDeleteImage(NVGcontext* ctx, int image) {
  if (ctx == nullptr || ctx->recording.into != nullptr) return;
  auto it = ctx->images.byId.find(image);
  if (it == ctx->images.byId.end()) return;
  DestroyImage(it->second);
  ctx->images.byId.erase(it);
}

}  // extern "C"
