/*
 * Tests StereoCloudImage, which turns per-row left and right levels into an RGBA picture. Rows are
 * placed by balance, and their brightness comes from loudness within a range. It can also tint
 * cells, keep a glow layer and draw random streaks from a stored state. A grey palette makes each
 * pixel's red byte equal to its palette index, so lit columns and brightness read back directly.
 * The tests cover the classic look, size limits, look changes, repeatable glow and absurd input.
 */
#include "render/stereo_cloud_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace spectrum_ui {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Entry i is (i,i,i), so a pixel's red channel gives the palette index chosen for it.
std::array<Rgb, 256> GreyRamp() {
  std::array<Rgb, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    t[i] = {v, v, v};
  }
  return t;
}

// Pixels are RGBA, row-major from the top, 4 bytes each; every pixel must be opaque.
Rgb PixelAt(const StereoCloudImage& c, int x, int y) {
  const std::uint8_t* p = &c.pixels[(static_cast<std::size_t>(y) * c.width + x) * 4];
  EXPECT_EQ(p[3], 255);
  return {p[0], p[1], p[2]};
}

// Row values bottom up: only R at 0 dB, equal L and R, far below the loudest, not a number.
const std::vector<float> kLeft{-200, -6, -70, kNaN};
// Value index i lands in pixel row height-1-i, so index 0 (only R at 0 dB) is pixel row 3 and the
// NaN/inf pair is row 0.
const std::vector<float> kRight{0, -6, -70, kInf};

StereoCloudImage ClassicCloud() {
  StereoCloudImage c;
  c.palette = GreyRamp();
  c.Resize(41, 4);
  c.Update(kLeft, kRight, 60, 0, 0.7);
  return c;
}

TEST(StereoCloudImage, ClassicRowsSitByTheirBalance) {
  const StereoCloudImage c = ClassicCloud();
  struct Case {
    const char* name;
    int row;
    int brightestColumn;  // -1: the row stays dark
    int value;
  } const cases[] = {
      {"only R is fully right", 3, 40, 255},
      {"equal L and R is in the middle", 2, 20, 242},  // (60 - 2.99) / 60 of full
      {"more than the range below the loudest", 1, -1, 0},
      {"not a number is silence", 0, -1, 0},
  };
  for (const Case& k : cases) {
    int brightest = -1, value = 0;
    for (int x = 0; x < c.width; ++x) {
      const int v = PixelAt(c, x, k.row).r;
      // Keeps the first column that has the strongest red, since only a strictly greater value
      // replaces it.
      if (v > value) brightest = x, value = v;
    }
    EXPECT_EQ(brightest, k.brightestColumn) << k.name;
    EXPECT_EQ(value, k.value) << k.name;
  }
  // The loudest row value, 0 dB, becomes the reference.
  EXPECT_EQ(c.reference, 0.0);
}

TEST(StereoCloudImage, TintedClassicCellsWashTowardsWhiteAtTheTop) {
  StereoCloudImage c = ClassicCloud();
  c.tint.assign(4, Rgb{116, 228, 92});
  c.Recolour();
  EXPECT_EQ(PixelAt(c, 40, 3), (Rgb{171, 238, 157}));  // T + 0.4 (255 - T)
  // An unlit cell keeps the dark background colour, the same colour a cleared picture shows,
  // whatever its tint.
  EXPECT_EQ(PixelAt(c, 0, 0), (Rgb{14, 15, 18}));
}

TEST(StereoCloudImage, SizesAreLimitedAndShortCurvesSkipTheFrame) {
  StereoCloudImage c;
  c.Resize(1, 5000);
  // Sizes are clamped: width has a minimum of 2 and height a maximum of 1024.
  EXPECT_EQ(c.width, 2);
  EXPECT_EQ(c.height, 1024);
  EXPECT_EQ(c.shape, 2u) << "a new size: its image is made again";

  StereoCloudImage cloud = ClassicCloud();
  const std::uint64_t shape = cloud.shape;
  // Resizing to the current size leaves shape untouched.
  cloud.Resize(41, 4);
  EXPECT_EQ(cloud.shape, shape);
  const std::vector<float> before = cloud.intensity;
  // Three values do not cover the four rows, so the update is skipped and the picture is
  // unchanged.
  cloud.Update({0, 0, 0}, {0, 0, 0}, 60, 1.0, 0.7);
  EXPECT_EQ(cloud.intensity, before);
}

TEST(StereoCloudImage, ChangingTheLookClearsThePictureButColoursDoNot) {
  StereoCloudImage c = ClassicCloud();
  const float lit = *std::max_element(c.intensity.begin(), c.intensity.end());
  // Same look with new colours: the lit picture survives.
  c.SetGlow(false, Rgb{1, 2, 3}, Rgb{4, 5, 6});
  EXPECT_EQ(*std::max_element(c.intensity.begin(), c.intensity.end()), lit);
  // Switching to glow clears every cell, and the reference returns to -200.
  c.SetGlow(true, Rgb{1, 2, 3}, Rgb{4, 5, 6});
  EXPECT_EQ(*std::max_element(c.intensity.begin(), c.intensity.end()), 0.0f);
  EXPECT_EQ(c.reference, -200.0);
  for (int y = 0; y < c.height; ++y) EXPECT_EQ(PixelAt(c, 7, y), (Rgb{14, 15, 18}));
}

TEST(StereoCloudImage, GlowStreaksRepeatFromTheSameStateAndStayCapped) {
  auto run = [] {
    StereoCloudImage c;
    c.Resize(120, 4);
    c.SetGlow(true, Rgb{62, 232, 242}, Rgb{255, 183, 74});
    // Seeding the state makes both runs draw the same streaks; the later check that it moved shows
    // random draws were used.
    c.randomState = 12345;
    for (int frame = 0; frame < 400; ++frame) {
      // swing cycles -3..3 over seven frames, moving the top row's balance back and forth.
      const float swing = (frame % 7) - 3.0f;
      c.Update({-6 + swing, -6, -80, kNaN}, {-6 - swing, -6, -80, kNaN}, 60, 1.0 / 60, 0.7);
    }
    return c;
  };
  const StereoCloudImage a = run();
  const StereoCloudImage b = run();
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.randomState, b.randomState);
  EXPECT_NE(a.randomState, 12345u);
  // Accumulated values may rise above 1, which the next check confirms, but stay at or below 1.5.
  EXPECT_LE(*std::max_element(a.intensity.begin(), a.intensity.end()), 1.5f);
  EXPECT_LE(*std::max_element(a.glowLayer.begin(), a.glowLayer.end()), 1.5f);
  EXPECT_GT(*std::max_element(a.intensity.begin(), a.intensity.end()), 1.0f);
  // The silent top row (row value 3) has no position and receives nothing (only the blur of
  // its neighbour reaches its pixels).
  EXPECT_EQ(a.rowPosition[3], -1.0f);
  // Indices 0..width-1 are pixel row 0, the top row that holds value index 3.
  for (int x = 0; x < a.width; ++x) EXPECT_EQ(a.intensity[x] + a.glowLayer[x], 0.0f);
}

TEST(StereoCloudImage, AbsurdLevelsLeaveEveryCellANumber) {
  for (const bool glow : {false, true}) {
    StereoCloudImage c;
    c.Resize(64, 4);
    c.SetGlow(glow, Rgb{62, 232, 242}, Rgb{255, 183, 74});
    // 3e38 is close to the largest float, so any sum or power of it can overflow.
    const std::vector<float> huge(4, 3e38f);
    c.Update(huge, huge, kInf, kInf, kNaN);
    c.Update(huge, kLeft, 60, 1.0 / 60, 0.7);
    EXPECT_TRUE(std::isfinite(c.reference)) << glow;
    for (float v : c.intensity) ASSERT_TRUE(std::isfinite(v)) << glow;
    for (double v : c.rowAverage) ASSERT_TRUE(std::isfinite(v)) << glow;
  }
}

}  // namespace
}  // namespace spectrum_ui
