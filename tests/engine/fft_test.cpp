/*
 * Checks the in-place fft against a direct DFT. fft takes the data and n/2 twiddles e^(-2πij/n).
 * Sizes 2 to 256 are compared bin by bin, and 512 to 32768 at sampled bins. Data whose length or
 * twiddle count does not fit is left unchanged.
 */
#include "engine/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace spectrum {
namespace {

// Reference transform straight from the definition.
std::vector<std::complex<double>> Dft(const std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  std::vector<std::complex<double>> out(n);
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t t = 0; t < n; ++t)
      out[k] += x[t] * std::polar(1.0, -2.0 * std::numbers::pi * double(k * t % n) / double(n));
  return out;
}

std::vector<std::complex<double>> Twiddles(std::size_t n) {
  std::vector<std::complex<double>> w(n / 2);
  // Only the first half of the unit-circle roots is built, with the negative exponent of a forward
  // transform.
  for (std::size_t j = 0; j < n / 2; ++j) w[j] = std::polar(1.0, -2.0 * std::numbers::pi * j / n);
  return w;
}

TEST(Fft, MatchesTheDefinitionForEverySmallSize) {
  for (std::size_t n = 2; n <= 256; n *= 2) {
    std::vector<std::complex<double>> data(n);
    // Real and imaginary parts both vary without symmetry, so a mix-up of bins or signs shows.
    for (std::size_t i = 0; i < n; ++i) data[i] = {std::sin(0.7 * i * i + 1.0), std::cos(1.3 * i)};
    const auto expected = Dft(data);
    fft(data, Twiddles(n));
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_NEAR(data[k].real(), expected[k].real(), 1e-9) << "n " << n << " bin " << k;
      ASSERT_NEAR(data[k].imag(), expected[k].imag(), 1e-9) << "n " << n << " bin " << k;
    }
  }
}

TEST(Fft, MatchesTheDefinitionAtTheLengthsTheMeterUses) {
  // Long transforms run in cache-sized blocks and stage pairs; a few bins checked against the
  // definition cover every stage of each length.
  for (std::size_t n = 512; n <= 32768; n *= 2) {
    std::vector<std::complex<double>> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = {std::sin(0.37 * i * i + 1.0), std::cos(0.9 * i)};
    const auto input = data;
    fft(data, Twiddles(n));
    for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{7}, n / 8 + 3, n / 2 - 1,
                          n / 2, n / 2 + 5, n - 1}) {
      std::complex<double> expected;
      for (std::size_t t = 0; t < n; ++t)
        expected += input[t] * std::polar(1.0, -2.0 * std::numbers::pi * double(k * t % n) / n);
      ASSERT_NEAR(data[k].real(), expected.real(), 1e-8) << "n " << n << " bin " << k;
      ASSERT_NEAR(data[k].imag(), expected.imag(), 1e-8) << "n " << n << " bin " << k;
    }
  }
}

TEST(Fft, LeavesDataAloneWhenLengthOrTwiddlesDoNotFit) {
  std::vector<std::complex<double>> data = {{1, 0}, {2, 0}, {3, 0}};
  // A length of 3 is not a power of two, so nothing is transformed.
  fft(data, Twiddles(4));
  EXPECT_EQ(data[1], std::complex<double>(2, 0));
  std::vector<std::complex<double>> eight(8, {1, 0});
  // Eight points need four twiddles but get two, so the data stays as it was.
  fft(eight, Twiddles(4));  // twiddles for 4 points cannot serve 8
  EXPECT_EQ(eight[1], std::complex<double>(1, 0));
}

}  // namespace
}  // namespace spectrum
