#include "engine/fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/analysis_records.h"

namespace spectrum {
namespace {

// Four doubles; on machines without AVX the compiler splits each operation into two SSE2 halves.
typedef double Vec4 __attribute__((vector_size(32), aligned(8)));
// The same for values held in registers and on the stack, where full alignment is guaranteed.
typedef double Reg4 __attribute__((vector_size(32)));
// Eight doubles for the long loops: one AVX-512 register, two AVX2 or four SSE2 ones.
typedef double Vec8 __attribute__((vector_size(64), aligned(8)));

// Unaligned loads and stores of any vector type, through memcpy: a template argument loses the
// aligned(8) attribute of the typedefs above, and a vector bound to a reference may be assumed
// fully aligned. Macros rather than functions, because some compilers refuse vector arguments and
// results of functions built without AVX.
#define LOADV(V, p)                            \
  ({                                           \
    V loaded;                                  \
    __builtin_memcpy(&loaded, (p), sizeof(V)); \
    loaded;                                    \
  })
#define STOREV(V, p, v)                        \
  do {                                         \
    const V stored = (v);                      \
    __builtin_memcpy((p), &stored, sizeof(V)); \
  } while (0)
#define LOAD4(p) LOADV(Vec4, p)
#define STORE4(p, v) STOREV(Vec4, p, v)

std::uint32_t ReverseBits32(std::uint32_t v) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0f0f0f0fu) | ((v & 0x0f0f0f0fu) << 4);
  return __builtin_bswap32(v);
}

// Split real and imaginary parts let four butterflies run side by side; the per-stage twiddle
// tables make every access contiguous. Kept per thread so the analysis thread allocates once.
struct FftScratch {
  std::vector<double> re, im, wr, wi;
};

FftScratch& Scratch() {
  thread_local FftScratch scratch;
  return scratch;
}

// The kernels are built for several instruction sets and chosen when the program loads: the
// short ones by target_clones, the long loops as explicit versions so that only the AVX-512 one
// runs eight lanes wide (on AVX2 the compiler spills eight-lane values through memory). The
// engine is compiled without contraction into fused multiply-adds, so every version gives the
// same bits. The loader runs ifunc resolvers before ThreadSanitizer's runtime is up, and an
// instrumented resolver crashes the program at start; sanitized builds use one portable version.
#if defined(__SANITIZE_THREAD__)
#define QUELMORA_VECTOR_CLONES
#define QUELMORA_PORTABLE
#else
#define QUELMORA_VECTOR_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]
#define QUELMORA_PORTABLE [[gnu::target("default")]]
#define QUELMORA_WIDE_VERSIONS
#endif
#if defined(__clang__)
// Clang counts the versions of a multiversioned function as unused functions.
#pragma clang diagnostic ignored "-Wunused-function"
#endif

// t = c·x; x = a - t; a = a + t: the one butterfly of every stage from size 8 on.
template <typename V>
[[gnu::always_inline]] inline void Butterfly(V& ar, V& ai, V& xr, V& xi, const V& cr, const V& ci) {
  const V tr = cr * xr - ci * xi;
  const V ti = cr * xi + ci * xr;
  xr = ar - tr;
  xi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// Lane l of the result is (a[l], b[l], c[l], d[l]): four rows become four columns.
[[gnu::always_inline]] inline void Transpose(Reg4& a, Reg4& b, Reg4& c, Reg4& d) {
  const Reg4 ab0 = __builtin_shufflevector(a, b, 0, 4, 2, 6);
  const Reg4 ab1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const Reg4 cd0 = __builtin_shufflevector(c, d, 0, 4, 2, 6);
  const Reg4 cd1 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  c = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// The bit-reversed order and the first three stages in one pass. Output positions rev(r) ..
// rev(r)+7 (r < n/8) take the inputs r + k·n/8, so the inputs are read in order as eight streams
// and each output group fills whole cache lines; four neighbouring r run side by side. Sizes 2
// and 4 have the twiddles 1 and -i and need no multiplication; size 8 multiplies by its table
// like every later stage. load(i, re, im) fetches inputs i..i+3; n is a power of two, at least 32.
template <typename Load>
[[gnu::always_inline]] inline void LoadFirstStages(Load load, std::size_t n, double* re, double* im,
                                                   const double* wr, const double* wi) {
  const int shift = 32 - std::countr_zero(n);
  const std::size_t e = n / 8;
  for (std::size_t r = 0; r < e; r += 4) {
    Reg4 xr[8], xi[8];
    for (std::size_t k = 0; k < 8; ++k) load(r + k * e, xr[k], xi[k]);
    Reg4 outRe[8], outIm[8];
    // Group 0 takes the inputs 0, 4, 2, 6 (in steps of n/8), group 1 takes 1, 5, 3, 7.
    for (int g = 0; g < 2; ++g) {
      const Reg4 p0r = xr[g] + xr[g + 4], p0i = xi[g] + xi[g + 4];
      const Reg4 p1r = xr[g] - xr[g + 4], p1i = xi[g] - xi[g + 4];
      const Reg4 p2r = xr[g + 2] + xr[g + 6], p2i = xi[g + 2] + xi[g + 6];
      const Reg4 p3r = xr[g + 2] - xr[g + 6], p3i = xi[g + 2] - xi[g + 6];
      const Reg4 tr = p3i, ti = -p3r;
      Reg4* oRe = outRe + 4 * g;
      Reg4* oIm = outIm + 4 * g;
      oRe[0] = p0r + p2r;
      oIm[0] = p0i + p2i;
      oRe[1] = p1r + tr;
      oIm[1] = p1i + ti;
      oRe[2] = p0r - p2r;
      oIm[2] = p0i - p2i;
      oRe[3] = p1r - tr;
      oIm[3] = p1i - ti;
    }
    for (int j = 0; j < 4; ++j) {
      const Reg4 cr = {wr[4 + j], wr[4 + j], wr[4 + j], wr[4 + j]};
      const Reg4 ci = {wi[4 + j], wi[4 + j], wi[4 + j], wi[4 + j]};
      Butterfly(outRe[j], outIm[j], outRe[4 + j], outIm[4 + j], cr, ci);
    }
    for (int h = 0; h < 8; h += 4) {
      Transpose(outRe[h], outRe[h + 1], outRe[h + 2], outRe[h + 3]);
      Transpose(outIm[h], outIm[h + 1], outIm[h + 2], outIm[h + 3]);
    }
    for (std::size_t l = 0; l < 4; ++l) {
      const std::size_t base = ReverseBits32(static_cast<std::uint32_t>(r + l)) >> shift;
      STORE4(re + base, outRe[l]);
      STORE4(im + base, outIm[l]);
      STORE4(re + base + 4, outRe[4 + l]);
      STORE4(im + base + 4, outIm[4 + l]);
    }
  }
}

// One stage of half-size h over [0, len).
template <typename V>
[[gnu::always_inline]] inline void Radix2Pass(double* re, double* im, const double* wr,
                                              const double* wi, std::size_t len, std::size_t h) {
  for (std::size_t b = 0; b < len; b += 2 * h) {
    for (std::size_t j = 0; j < h; j += sizeof(V) / sizeof(double)) {
      V ar = LOADV(V, re + b + j), ai = LOADV(V, im + b + j);
      V xr = LOADV(V, re + b + h + j), xi = LOADV(V, im + b + h + j);
      Butterfly(ar, ai, xr, xi, LOADV(V, wr + h + j), LOADV(V, wi + h + j));
      STOREV(V, re + b + j, ar);
      STOREV(V, im + b + j, ai);
      STOREV(V, re + b + h + j, xr);
      STOREV(V, im + b + h + j, xi);
    }
  }
}

// The stages of half-sizes h and 2h together over [0, len): each element is loaded and stored
// once for both.
template <typename V>
[[gnu::always_inline]] inline void Radix2PairPass(double* re, double* im, const double* wr,
                                                  const double* wi, std::size_t len,
                                                  std::size_t h) {
  for (std::size_t b = 0; b < len; b += 4 * h) {
    double* r0 = re + b;
    double* i0 = im + b;
    for (std::size_t j = 0; j < h; j += sizeof(V) / sizeof(double)) {
      V x0r = LOADV(V, r0 + j), x0i = LOADV(V, i0 + j);
      V x1r = LOADV(V, r0 + h + j), x1i = LOADV(V, i0 + h + j);
      V x2r = LOADV(V, r0 + 2 * h + j), x2i = LOADV(V, i0 + 2 * h + j);
      V x3r = LOADV(V, r0 + 3 * h + j), x3i = LOADV(V, i0 + 3 * h + j);
      const V c1r = LOADV(V, wr + h + j), c1i = LOADV(V, wi + h + j);
      Butterfly(x0r, x0i, x1r, x1i, c1r, c1i);
      Butterfly(x2r, x2i, x3r, x3i, c1r, c1i);
      Butterfly(x0r, x0i, x2r, x2i, LOADV(V, wr + 2 * h + j), LOADV(V, wi + 2 * h + j));
      Butterfly(x1r, x1i, x3r, x3i, LOADV(V, wr + 3 * h + j), LOADV(V, wi + 3 * h + j));
      STOREV(V, r0 + j, x0r);
      STOREV(V, i0 + j, x0i);
      STOREV(V, r0 + h + j, x1r);
      STOREV(V, i0 + h + j, x1i);
      STOREV(V, r0 + 2 * h + j, x2r);
      STOREV(V, i0 + 2 * h + j, x2i);
      STOREV(V, r0 + 3 * h + j, x3r);
      STOREV(V, i0 + 3 * h + j, x3i);
    }
  }
}

// Stages with half-sizes from `from` on while they fit in len, in pairs, an odd one last; returns
// the half-size of the next stage.
template <typename V>
[[gnu::always_inline]] inline std::size_t StagesWithin(double* re, double* im, const double* wr,
                                                       const double* wi, std::size_t len,
                                                       std::size_t from) {
  std::size_t h = from;
  for (; 4 * h <= len; h *= 4) Radix2PairPass<V>(re, im, wr, wi, len, h);
  if (2 * h <= len) {
    Radix2Pass<V>(re, im, wr, wi, len, h);
    h *= 2;
  }
  return h;
}

// Stages of sizes 16..n: the early ones block by block inside the first-level cache, then the
// late ones over the whole array. Each butterfly computes exactly what the plain stage order
// would, so the order changes no bit of the result.
constexpr std::size_t kFftBlock = 2048;

template <typename V>
[[gnu::always_inline]] inline void LaterStages(double* re, double* im, const double* wr,
                                               const double* wi, std::size_t n) {
  const std::size_t block = std::min(n, kFftBlock);
  std::size_t h = 8;
  for (std::size_t b = 0; b < n; b += block) h = StagesWithin<V>(re + b, im + b, wr, wi, block, 8);
  StagesWithin<V>(re, im, wr, wi, n, h);
}

// Stage tables: the twiddles of the stage with half-size h sit at h..2h-1 (h = 4 .. n/2, n at
// least 32). The largest stage takes every twiddle and each smaller one every other value of the
// next, so all reads run in order.
QUELMORA_VECTOR_CLONES void FillStageTablesKernel(const std::complex<double>* twiddles,
                                                  std::size_t n, double* wr, double* wi) {
  const double* pairs = reinterpret_cast<const double*>(twiddles);
  const std::size_t top = n / 2;
  for (std::size_t j = 0; j < top; j += 4) {
    const Vec4 a = LOAD4(pairs + 2 * j), b = LOAD4(pairs + 2 * j + 4);
    STORE4(wr + top + j, __builtin_shufflevector(a, b, 0, 2, 4, 6));
    STORE4(wi + top + j, __builtin_shufflevector(a, b, 1, 3, 5, 7));
  }
  for (std::size_t half = top / 2; half >= 4; half >>= 1) {
    for (std::size_t j = 0; j < half; j += 4) {
      const double* from = wr + 2 * half + 2 * j;
      STORE4(wr + half + j, __builtin_shufflevector(LOAD4(from), LOAD4(from + 4), 0, 2, 4, 6));
      from = wi + 2 * half + 2 * j;
      STORE4(wi + half + j, __builtin_shufflevector(LOAD4(from), LOAD4(from + 4), 0, 2, 4, 6));
    }
  }
}

// The transform of interleaved complex data (n a power of two, at least 32) in place, through the
// split work arrays re and im.
template <typename V>
[[gnu::always_inline]] inline void InterleavedFftWith(std::complex<double>* data, std::size_t n,
                                                      double* re, double* im, const double* wr,
                                                      const double* wi) {
  double* pairs = reinterpret_cast<double*>(data);
  LoadFirstStages(
      [pairs](std::size_t i, Vec4& r, Vec4& m) {
        const Vec4 a = LOAD4(pairs + 2 * i), b = LOAD4(pairs + 2 * i + 4);
        r = __builtin_shufflevector(a, b, 0, 2, 4, 6);
        m = __builtin_shufflevector(a, b, 1, 3, 5, 7);
      },
      n, re, im, wr, wi);
  LaterStages<V>(re, im, wr, wi, n);
  for (std::size_t i = 0; i < n; i += 4) {
    const Vec4 r = LOAD4(re + i), m = LOAD4(im + i);
    STORE4(pairs + 2 * i, __builtin_shufflevector(r, m, 0, 4, 1, 5));
    STORE4(pairs + 2 * i + 4, __builtin_shufflevector(r, m, 2, 6, 3, 7));
  }
}

QUELMORA_PORTABLE void InterleavedFft(std::complex<double>* data, std::size_t n, double* re,
                                      double* im, const double* wr, const double* wi) {
  InterleavedFftWith<Vec4>(data, n, re, im, wr, wi);
}
#if defined(QUELMORA_WIDE_VERSIONS)
[[gnu::target("avx2")]] void InterleavedFft(std::complex<double>* data, std::size_t n, double* re,
                                            double* im, const double* wr, const double* wi) {
  InterleavedFftWith<Vec4>(data, n, re, im, wr, wi);
}
[[gnu::target("avx512f")]] void InterleavedFft(std::complex<double>* data, std::size_t n,
                                               double* re, double* im, const double* wr,
                                               const double* wi) {
  InterleavedFftWith<Vec8>(data, n, re, im, wr, wi);
}
#endif

// The level rule on powers (|x|²) rather than magnitudes, eight at a time: 10·log10(p) equals
// 20·log10(√p), and p > 1e-24 is the magnitude test |x| > 1e-12. A full snapshot converts four
// spectra of up to 16385 bins, and the library logarithm dominated its cost, so the logarithm is
// computed here: the exponent from the bits, the mantissa reduced to [√½, √2) and the series of
// ln((1+s)/(1-s)), accurate to about 1e-12 relative, far below a float's resolution. Values that
// are not finite take the library path.
// The lane mask type of a vector type (a trait, since alias templates drop vector attributes).
template <typename V>
struct Masks {
  typedef long long Type __attribute__((vector_size(sizeof(V))));
};
template <typename V>
using MaskOf = typename Masks<V>::Type;

// One vector of the conversion; marks in `huge` the lanes (all ones) that are finite but too
// large for the series and must take the library path afterwards.
template <typename V>
[[gnu::always_inline]] inline void PowersToDbLanes(const double* power, float* out,
                                                   MaskOf<V>& huge) {
  typedef long long Bits __attribute__((vector_size(sizeof(V))));
  typedef float Floats __attribute__((vector_size(sizeof(V) / 2)));
  const V p = LOADV(V, power);
  const Bits bits = (Bits)p;
  // The biased exponent as a double through the 2^52 trick, without an integer conversion.
  const Bits exponentBits = (bits >> 52) | 0x4330000000000000LL;
  V exponent = (V)exponentBits - (4503599627370496.0 + 1023.0);
  const Bits mantissaBits = (bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL;
  V m = (V)mantissaBits;
  const auto large = m > std::numbers::sqrt2;
  m = large ? m * 0.5 : m;
  exponent = large ? exponent + 1.0 : exponent;
  const V s = (m - 1.0) / (m + 1.0);
  const V s2 = s * s;
  const V series =
      1.0 +
      s2 * (1.0 / 3 +
            s2 * (1.0 / 5 + s2 * (1.0 / 7 + s2 * (1.0 / 9 + s2 * (1.0 / 11 + s2 * (1.0 / 13))))));
  const V db = (exponent * std::numbers::ln2 + 2.0 * s * series) * (10.0 / std::numbers::ln10);
  const V floor = V{} + kSilenceDb;
  const Floats result = __builtin_convertvector(p > 1e-24 ? db : floor, Floats);
  __builtin_memcpy(out, &result, sizeof(result));
  huge |= p >= 1e300;  // never true for NaN, which reads as silence
}

template <typename V>
[[gnu::always_inline]] inline void PowersToDbWith(const double* power, float* out, std::size_t n) {
  constexpr std::size_t kLanes = sizeof(V) / sizeof(double);
  std::size_t i = 0;
  long long huge = 0;
  MaskOf<V> wide = {};
  for (; i + kLanes <= n; i += kLanes) PowersToDbLanes<V>(power + i, out + i, wide);
  for (std::size_t k = 0; k < kLanes; ++k) huge |= wide[k];
  if (kLanes == 8 && i + 4 <= n) {
    MaskOf<Reg4> rest = {};
    PowersToDbLanes<Reg4>(power + i, out + i, rest);
    for (std::size_t k = 0; k < 4; ++k) huge |= rest[k];
    i += 4;
  }
  for (; i < n; ++i) {
    const double v = power[i];
    out[i] = v > 1e-24 ? static_cast<float>(10.0 * std::log10(v)) : static_cast<float>(kSilenceDb);
  }
  // Values at or above 1e300 (infinity included) are left to the library: rare enough that one
  // test of the whole block replaces a test per vector.
  if (huge == 0) return;
  for (std::size_t k = 0; k < n; ++k) {
    const double v = power[k];
    if (v > 1e-24 && !(v < 1e300)) out[k] = static_cast<float>(10.0 * std::log10(v));
  }
}

QUELMORA_PORTABLE void PowersToDbKernel(const double* power, float* out, std::size_t n) {
  PowersToDbWith<Vec4>(power, out, n);
}
#if defined(QUELMORA_WIDE_VERSIONS)
[[gnu::target("avx2")]] void PowersToDbKernel(const double* power, float* out, std::size_t n) {
  PowersToDbWith<Vec4>(power, out, n);
}
[[gnu::target("avx512f")]] void PowersToDbKernel(const double* power, float* out, std::size_t n) {
  PowersToDbWith<Vec8>(power, out, n);
}
#endif

// The FFT input: the newest n samples of both rings times the window, L as the real and R as the
// imaginary part, taken in the two runs either side of the ring's wrap.
QUELMORA_VECTOR_CLONES void WindowInputKernel(const float* historyL, const float* historyR,
                                              std::size_t ringLength, std::size_t start,
                                              const double* window, std::size_t n, double* re,
                                              double* im) {
  const std::size_t firstRun = std::min(n, ringLength - start);
  for (std::size_t i = 0; i < firstRun; ++i) {
    re[i] = static_cast<double>(historyL[start + i]) * window[i];
    im[i] = static_cast<double>(historyR[start + i]) * window[i];
  }
  for (std::size_t i = firstRun; i < n; ++i) {
    re[i] = static_cast<double>(historyL[i - firstRun]) * window[i];
    im[i] = static_cast<double>(historyR[i - firstRun]) * window[i];
  }
}

// The transform of split input (n a power of two, at least 32) into split output.
template <typename V>
[[gnu::always_inline]] inline void SplitFftWith(const double* inRe, const double* inIm,
                                                std::size_t n, double* re, double* im,
                                                const double* wr, const double* wi) {
  LoadFirstStages(
      [inRe, inIm](std::size_t i, Vec4& r, Vec4& m) {
        r = LOAD4(inRe + i);
        m = LOAD4(inIm + i);
      },
      n, re, im, wr, wi);
  LaterStages<V>(re, im, wr, wi, n);
}

QUELMORA_PORTABLE void SplitFftKernel(const double* inRe, const double* inIm, std::size_t n,
                                      double* re, double* im, const double* wr, const double* wi) {
  SplitFftWith<Vec4>(inRe, inIm, n, re, im, wr, wi);
}
#if defined(QUELMORA_WIDE_VERSIONS)
[[gnu::target("avx2")]] void SplitFftKernel(const double* inRe, const double* inIm, std::size_t n,
                                            double* re, double* im, const double* wr,
                                            const double* wi) {
  SplitFftWith<Vec4>(inRe, inIm, n, re, im, wr, wi);
}
[[gnu::target("avx512f")]] void SplitFftKernel(const double* inRe, const double* inIm,
                                               std::size_t n, double* re, double* im,
                                               const double* wr, const double* wi) {
  SplitFftWith<Vec8>(inRe, inIm, n, re, im, wr, wi);
}
#endif

struct BinParts {
  Vec4 lr, li, rr, ri;
};

// Bins k..k+3 of L and R from X = F[k] and Y = F[n-k]: L = (X + conj Y)/2, R = (X - conj Y)/2i,
// times the bin scale, and the powers of L, R, Mid and Side; scalar lanes run the same sums.
// The inputs of SeparateBins as one local record: vectors travel by reference only to locals, never
// to reinterpreted memory, whose alignment a compiler may assume from the vector type.
struct BinInputs {
  Vec4 xr, xi, yr, yi, scale;
};

[[gnu::always_inline]] inline void SeparateBins(const BinInputs& in, BinParts& b) {
  b.lr = (in.xr + in.yr) * 0.5 * in.scale;
  b.li = (in.xi - in.yi) * 0.5 * in.scale;
  b.rr = (in.xi + in.yi) * 0.5 * in.scale;
  b.ri = (in.yr - in.xr) * 0.5 * in.scale;
}

[[gnu::always_inline]] inline void StoreBins(const BinParts& b, std::size_t k, std::size_t bins,
                                             double* L, double* R, double* powers) {
  STORE4(L + 2 * k, __builtin_shufflevector(b.lr, b.li, 0, 4, 1, 5));
  STORE4(L + 2 * k + 4, __builtin_shufflevector(b.lr, b.li, 2, 6, 3, 7));
  STORE4(R + 2 * k, __builtin_shufflevector(b.rr, b.ri, 0, 4, 1, 5));
  STORE4(R + 2 * k + 4, __builtin_shufflevector(b.rr, b.ri, 2, 6, 3, 7));
  const Vec4 mr = (b.lr + b.rr) * 0.5, mi = (b.li + b.ri) * 0.5;
  const Vec4 sr = (b.lr - b.rr) * 0.5, si = (b.li - b.ri) * 0.5;
  STORE4(powers + k, b.lr * b.lr + b.li * b.li);
  STORE4(powers + bins + k, b.rr * b.rr + b.ri * b.ri);
  STORE4(powers + 2 * bins + k, mr * mr + mi * mi);
  STORE4(powers + 3 * bins + k, sr * sr + si * si);
}

// The separated, scaled spectra of L and R (N/2+1 bins, interleaved complex) and the four bin
// powers, spectrum c at powers[c·bins ..]. The bin scale is edge for bins 0 and N/2, inner between.
QUELMORA_VECTOR_CLONES void SeparateSpectraKernel(const double* re, const double* im, std::size_t n,
                                                  double edge, double inner, double* L, double* R,
                                                  double* powers) {
  const std::size_t bins = n / 2 + 1;
  const auto one = [&](std::size_t k, double scale) {
    const std::size_t m = (n - k) & (n - 1);
    const Vec4 s = {scale, scale, scale, scale};
    BinParts b;
    SeparateBins({Vec4{re[k]}, Vec4{im[k]}, Vec4{re[m]}, Vec4{im[m]}, s}, b);
    L[2 * k] = b.lr[0];
    L[2 * k + 1] = b.li[0];
    R[2 * k] = b.rr[0];
    R[2 * k + 1] = b.ri[0];
    const double mr = (b.lr[0] + b.rr[0]) * 0.5, mi = (b.li[0] + b.ri[0]) * 0.5;
    const double sr = (b.lr[0] - b.rr[0]) * 0.5, si = (b.li[0] - b.ri[0]) * 0.5;
    powers[k] = b.lr[0] * b.lr[0] + b.li[0] * b.li[0];
    powers[bins + k] = b.rr[0] * b.rr[0] + b.ri[0] * b.ri[0];
    powers[2 * bins + k] = mr * mr + mi * mi;
    powers[3 * bins + k] = sr * sr + si * si;
  };
  one(0, edge);
  const Vec4 s = {inner, inner, inner, inner};
  std::size_t k = 1;
  for (; k + 4 <= n / 2; k += 4) {
    // F[n-k-3 .. n-k] read forwards and turned round.
    const Vec4 yForward = LOAD4(re + n - k - 3), yiForward = LOAD4(im + n - k - 3);
    const Vec4 yr = __builtin_shufflevector(yForward, yForward, 3, 2, 1, 0);
    const Vec4 yi = __builtin_shufflevector(yiForward, yiForward, 3, 2, 1, 0);
    BinParts b;
    SeparateBins({LOAD4(re + k), LOAD4(im + k), yr, yi, s}, b);
    StoreBins(b, k, bins, L, R, powers);
  }
  for (; k < n / 2; ++k) one(k, inner);
  one(n / 2, edge);
}

// Lengths below the vector path's 32, stage by stage with the same arithmetic as the long path.
void SmallFft(std::complex<double>* data, std::size_t n, const std::complex<double>* twiddles) {
  const int shift = 32 - std::countr_zero(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = ReverseBits32(static_cast<std::uint32_t>(i)) >> shift;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t half = 1; half < n; half <<= 1) {
    const std::size_t stride = n / (2 * half);
    for (std::size_t b = 0; b < n; b += 2 * half) {
      for (std::size_t j = 0; j < half; ++j) {
        const double xr = data[b + half + j].real(), xi = data[b + half + j].imag();
        double tr = xr, ti = xi;  // size 2: the twiddle 1
        if (half == 2 && j == 1) {
          tr = xi;  // size 4: the twiddle -i
          ti = -xr;
        } else if (half >= 4) {
          const double cr = twiddles[stride * j].real(), ci = twiddles[stride * j].imag();
          tr = cr * xr - ci * xi;
          ti = cr * xi + ci * xr;
        }
        const double ar = data[b + j].real(), ai = data[b + j].imag();
        data[b + half + j] = {ar - tr, ai - ti};
        data[b + j] = {ar + tr, ai + ti};
      }
    }
  }
}

}  // namespace

void fft(std::vector<std::complex<double>>& data,
         const std::vector<std::complex<double>>& twiddles) {
  const std::size_t n = data.size();
  if (n < 2 || !std::has_single_bit(n) || twiddles.size() < n / 2) return;
  if (n < 32) {
    SmallFft(data.data(), n, twiddles.data());
    return;
  }
  FftScratch& scratch = Scratch();
  if (scratch.re.size() < n) {
    scratch.re.resize(n);
    scratch.im.resize(n);
    scratch.wr.resize(n);
    scratch.wi.resize(n);
  }
  double* re = scratch.re.data();
  double* im = scratch.im.data();
  FillStageTablesKernel(twiddles.data(), n, scratch.wr.data(), scratch.wi.data());
  InterleavedFft(data.data(), n, re, im, scratch.wr.data(), scratch.wi.data());
}

void FillStageTables(const std::complex<double>* twiddles, std::size_t n, double* wr, double* wi) {
  FillStageTablesKernel(twiddles, n, wr, wi);
}

void WindowInput(const float* ringL, const float* ringR, std::size_t ringLength, std::size_t start,
                 const double* window, std::size_t n, double* re, double* im) {
  WindowInputKernel(ringL, ringR, ringLength, start, window, n, re, im);
}

void SplitFft(const double* inRe, const double* inIm, std::size_t n, double* re, double* im,
              const double* wr, const double* wi) {
  SplitFftKernel(inRe, inIm, n, re, im, wr, wi);
}

void SeparateSpectra(const double* re, const double* im, std::size_t n, double edge, double inner,
                     double* L, double* R, double* powers) {
  SeparateSpectraKernel(re, im, n, edge, inner, L, R, powers);
}

void PowersToDb(const double* power, float* out, std::size_t n) { PowersToDbKernel(power, out, n); }

}  // namespace spectrum
