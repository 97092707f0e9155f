#pragma once
// The tone curve of the glow pictures, 1 - e^-x per colour channel for up to a million channels
// a frame. The exponential is evaluated inline (range reduction by powers of two and a Taylor
// polynomial) to within a few units in the last place of the library's result, so that the
// compiler can keep it in registers and vectorise the loops around it.

#include <bit>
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

}  // namespace spectrum_ui
