#include "render/glow_tone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace spectrum_ui {
namespace {

TEST(GlowTone, ExponentialAgreesWithTheLibraryToTheLastBits) {
  // Whole steps of ln 2 and the points half way between are where the range reduction switches.
  for (double x = 0; x <= 60; x += 0.3465735902799726 / 7) {
    const double expected = std::exp(-x);
    EXPECT_NEAR(ExpNegative(x), expected, expected * 5e-16) << "x = " << x;
  }
  EXPECT_EQ(ExpNegative(0), 1.0);
  EXPECT_NEAR(ExpNegative(700), std::exp(-700.0), std::exp(-700.0) * 5e-16);
}

}  // namespace
}  // namespace spectrum_ui
