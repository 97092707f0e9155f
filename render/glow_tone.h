#pragma once
// The tone curve of the glow pictures, 1 - e^-x per colour channel for up to a million channels
// a frame. The exponential is evaluated inline (range reduction by powers of two and a Taylor
// polynomial) to within a few units in the last place of the library's result, so that the
// compiler can keep it in registers and vectorise the loops around it.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace spectrum_ui {

// e^-x for 0 <= x <= 700. No test on the argument, so that loops over it vectorise: the callers'
// energies are capped, which keeps x within a few tens.
inline double ExpNegative(double x) {
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2Hi = 0.693147180369123816490;  // ln 2 split so k * kLn2Hi is exact
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  // Adding 1.5 * 2^52 rounds to a whole number in the low bits of the mantissa: no integer
  // conversion, so the whole function stays in vector registers.
  constexpr double kRound = 6755399441055744.0;
  const double kd = (x * kLog2e + kRound) - kRound;
  // e^-x = 2^-k e^r with |r| <= ln2 / 2.
  const double r = (kd * kLn2Hi - x) + kd * kLn2Lo;
  double p = 1.0 / 6227020800.0;  // 1/13!
  p = p * r + 1.0 / 479001600.0;
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  const double scale =
      std::bit_cast<double>(std::bit_cast<std::uint64_t>((1023.0 - kd) + kRound) << 52);
  return p * scale;
}

// One row of a glow picture's energies: the trace and the hot layer, each plus a weighted blurred
// copy (`extraStep` 0 reads the one value the pointer holds for every pixel: no blur).
struct GlowRow {
  const float* trace = nullptr;
  const float* hot = nullptr;
  const float* blurredTrace = nullptr;
  const float* blurredHot = nullptr;
  std::size_t blurStep = 0;
  double traceWeight = 0;  // of the blurred trace
  double hotWeight = 0;    // of the blurred hot layer
};

// The colours the trace and the hot layer glow in, each channel 0..1.
struct GlowMix {
  double ar = 0, ag = 0, ab = 0;
  double br = 0, bg = 0, bb = 0;
};

// The pixels of a row from `first` to `last`; none when last < first.
struct GlowSpan {
  int first = 0;
  int last = -1;
};

// The tone curve's exponents of `n` pixels, three a pixel into t: the trace tints toward A, the
// hot layer toward B, and where both together pass 1.2 a quarter of the excess goes to white.
// With kFindSpan it returns the pixels between the first and the last whose exponents reach
// 1/255 (1 - e^-x <= x: no other pixel can show); else the whole row.
template <bool kFindSpan>
inline GlowSpan GlowExponents(double* t, int n, const GlowRow& row, const GlowMix& mix) {
  GlowSpan span{kFindSpan ? n : 0, kFindSpan ? -1 : n - 1};
  for (int x = 0; x < n; ++x) {
    const std::size_t i = static_cast<std::size_t>(x);
    const double a = row.trace[i] + row.traceWeight * row.blurredTrace[i * row.blurStep];
    const double h = row.hot[i] + row.hotWeight * row.blurredHot[i * row.blurStep];
    const double o = std::max(0.0, a + h - 1.2) * 0.25;
    t[3 * x] = 1.4 * (a * mix.ar + h * mix.br + o);
    t[3 * x + 1] = 1.4 * (a * mix.ag + h * mix.bg + o);
    t[3 * x + 2] = 1.4 * (a * mix.ab + h * mix.bb + o);
    if constexpr (kFindSpan) {
      if (std::max({t[3 * x], t[3 * x + 1], t[3 * x + 2]}) >= 1.0 / 255.0) {
        span.first = std::min(span.first, x);
        span.last = x;
      }
    }
  }
  return span;
}

// The tone curve, 1 - e^-x, over the exponents of the pixels of `span`.
inline void GlowTone(double* t, GlowSpan span) {
  for (int k = 3 * span.first; k < 3 * (span.last + 1); ++k) t[k] = 1.0 - ExpNegative(t[k]);
}

}  // namespace spectrum_ui
