#include "render/gonio_glow_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace spectrum_ui {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

Rgba PixelAt(const GonioGlowImage& g, int x, int y) {
  const std::uint8_t* p = &g.pixels[(static_cast<std::size_t>(y) * g.size + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

int LitPixels(const GonioGlowImage& g) {
  int n = 0;
  for (std::size_t i = 3; i < g.pixels.size(); i += 4) n += g.pixels[i] != 0;
  return n;
}

TEST(GonioGlowImage, OnePairAtTheCentreLightsOnePixel) {
  // A silent pair (or one that is not a number) lands at the centre with weight 0.2 and no hot
  // share: v = 1 - exp(-1.4 * 0.2 * colour / 255) gives (0.066, 0.225, 0.233); the hue is v / max
  // and the opacity the max.
  const std::vector<float> frames[] = {{0, 0}, {kNaN, kInf}, {0, 0, 0.5f}};
  for (const auto& pairs : frames) {
    GonioGlowImage g;
    g.Resize(32);
    g.blurLevel = 0;
    g.colourA = {62, 232, 242};
    g.Update(pairs, 1.0f, 0.0, 0.35);
    EXPECT_EQ(PixelAt(g, 16, 16), (Rgba{71, 245, 255, 59})) << pairs.size() << " samples";
    EXPECT_EQ(LitPixels(g), 1);
    EXPECT_EQ(g.meanSquare, 0.0);
  }
}

// Every cell toned against the tone curve worked out in double precision: the hue from the
// mixture, the opacity from its strength, within one level; cells too faint to show are clear.
// The picture's rows are not a whole number of eight cells, and the energies run from nothing
// past the faintest that shows to the cap, in either layer and both.
TEST(GonioGlowImage, EveryCellIsTonedAsTheCurveSays) {
  GonioGlowImage g;
  g.Resize(45);
  g.blurLevel = 0;
  g.colourA = {62, 232, 242};
  g.colourB = {255, 183, 74};
  const float energies[] = {0.0f, 1e-4f, 0.002f, 0.0028f, 0.003f, 0.01f, 0.05f,
                            0.2f, 0.5f,  0.9f,   1.3f,    2.0f};
  const int n = static_cast<int>(std::size(energies));
  for (int y = 0; y < 45; ++y) {
    for (int x = 0; x < 45; ++x) {
      const std::size_t cell = static_cast<std::size_t>(y) * 45 + x;
      g.trace[cell] = energies[(x + y) % n];
      g.hot[cell] = y % 3 == 0 ? 0.0f : energies[(x * 5 + y) % n];
    }
  }
  g.lit = {0, 0, 45, 45};
  g.Recolour();
  int shown = 0, clear = 0;
  for (int y = 0; y < 45; ++y) {
    for (int x = 0; x < 45; ++x) {
      const std::size_t cell = static_cast<std::size_t>(y) * 45 + x;
      const double a = g.trace[cell], h = g.hot[cell];
      const double o = std::max(0.0, a + h - 1.2) * 0.25;
      const double t[3] = {1.4 * (a * 62 / 255 + h * 255 / 255 + o),
                           1.4 * (a * 232 / 255 + h * 183 / 255 + o),
                           1.4 * (a * 242 / 255 + h * 74 / 255 + o)};
      double v[3];
      for (int c = 0; c < 3; ++c) v[c] = 1 - std::exp(-t[c]);
      const double d = std::max({v[0], v[1], v[2]});
      const Rgba got = PixelAt(g, x, y);
      // Too close to the faintest level to call either way.
      if (std::fabs(d * 255 - 1) < 1e-4) continue;
      if (d < 1.0 / 255) {
        EXPECT_EQ(got.a, 0) << x << "," << y;
        ++clear;
        continue;
      }
      ++shown;
      const int want[4] = {static_cast<int>(std::min(v[0] / d * 255, 255.0)),
                           static_cast<int>(std::min(v[1] / d * 255, 255.0)),
                           static_cast<int>(std::min(v[2] / d * 255, 255.0)),
                           static_cast<int>(std::min(d * 255, 255.0))};
      const int have[4] = {got.r, got.g, got.b, got.a};
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(have[c], want[c], 1) << x << "," << y << " " << c;
    }
  }
  EXPECT_GT(shown, 1000);
  EXPECT_GT(clear, 100);
}

TEST(GonioGlowImage, SizesAreLimitedAndARepeatedSizeKeepsTheTrace) {
  struct Case {
    int asked, size;
  } const cases[] = {{10, 32}, {2000, 512}, {100, 100}};
  for (const Case& c : cases) {
    GonioGlowImage g;
    g.Resize(c.asked);
    EXPECT_EQ(g.size, c.size) << c.asked;
    EXPECT_EQ(g.pixels.size(), static_cast<std::size_t>(c.size) * c.size * 4) << c.asked;
    EXPECT_EQ(g.shape, 2u) << "a new size: its image is made again";
    g.Update({0.1f, 0.1f}, 1, 0, 0.35);
    g.Resize(c.asked);
    EXPECT_EQ(g.shape, 2u) << c.asked;
    EXPECT_GT(*std::max_element(g.trace.begin(), g.trace.end()), 0.0f) << c.asked;
  }
}

TEST(GonioGlowImage, PointsLandByMidAndSideAndJoinOnlyWhenClose) {
  // N = 100: centre 50, k = (50 - 300/220) * 0.5 = 24.3; lines join points closer than 6 pixels.
  struct Case {
    const char* name;
    std::vector<float> pairs;
    int cellX, cellY;  // where the newest point lands
    int litInCentreColumn;
  } const cases[] = {
      {"mono goes straight up", {0.5f, 0.5f}, 50, 25, 2},
      {"left only goes to the upper left", {0.5f, 0}, 37, 37, 0},
      {"close points are joined", {0.4f, 0.4f, 0.5f, 0.5f}, 50, 25, 7},
      {"distant points are not", {-0.5f, -0.5f, 0.5f, 0.5f}, 50, 25, 4},
  };
  for (const Case& c : cases) {
    GonioGlowImage g;
    g.Resize(100);
    g.Update(c.pairs, 1.0f, 0.0, 0.35);
    EXPECT_GT(g.trace[c.cellY * 100 + c.cellX], 0.0f) << c.name;
    int lit = 0;
    for (int y = 0; y < 100; ++y) lit += g.trace[y * 100 + 50] > 0;
    EXPECT_EQ(lit, c.litInCentreColumn) << c.name;
  }
}

TEST(GonioGlowImage, EnergyDecaysWithTheAfterglowAndNeverExceedsTwo) {
  GonioGlowImage g;
  g.Resize(32);
  for (int i = 0; i < 200; ++i) g.Update({0, 0}, 1, 0, 0.35);
  EXPECT_EQ(g.trace[16 * 32 + 16], 2.0f);

  const float before = g.trace[16 * 32 + 16];
  g.Update({}, 1, 0.05, 0.01);  // the time constant is at least 0.05 s
  EXPECT_NEAR(g.trace[16 * 32 + 16], before * std::exp(-1.0f), 1e-6f);
  g.Update({}, 1, kNaN, 0.35);  // no usable time: nothing decays
  EXPECT_NEAR(g.trace[16 * 32 + 16], before * std::exp(-1.0f), 1e-6f);
}

TEST(GonioGlowImage, LoudPeaksGoToTheHotLayer) {
  GonioGlowImage g;
  g.Resize(32);
  std::vector<float> pairs(200, 0.01f);
  pairs[198] = pairs[199] = 0.5f;  // 20 dB above the frame's RMS
  g.Update(pairs, 1, 0, 0.35);
  EXPECT_NEAR(g.meanSquare, (99 * 1e-4 + 0.25) / 100, 1e-9);
  EXPECT_GT(*std::max_element(g.hot.begin(), g.hot.end()), 0.0f);
  EXPECT_EQ(g.hot[16 * 32 + 16], 0.0f);
}

TEST(GlowBlur, AveragesOverItsWindowWithClampedEdges) {
  struct Case {
    std::vector<float> in;
    int width, height, rx, ry;
    std::vector<float> out;
  } const cases[] = {
      {{0, 0, 3, 0, 0}, 5, 1, 1, 0, {0, 1, 1, 1, 0}},
      {{3, 0, 0}, 3, 1, 1, 0, {2, 1, 0}},  // the edge sample counts twice
      {{0, 3, 0}, 1, 3, 0, 1, {1, 1, 1}},
      {{2, 2, 2, 2}, 2, 2, 5, 5, {2, 2, 2, 2}},
      {{}, 0, 0, 1, 1, {}},
  };
  for (const Case& c : cases) {
    std::vector<float> image = c.in;
    GlowBlur(image, c.width, c.height, c.rx, c.ry);
    ASSERT_EQ(image.size(), c.out.size());
    for (std::size_t i = 0; i < image.size(); ++i)
      EXPECT_NEAR(image[i], c.out[i], 1e-6f) << c.width << "x" << c.height << " at " << i;
  }
}

// Blurred within the lit cells' reach, an image that is 0 elsewhere gives the whole image's blur
// there, bit for bit, and the whole blur is 0 (to rounding) beyond it; lit cells in the middle,
// at an edge and at a corner.
TEST(GlowBlur, WithinTheLitCellsItEqualsTheWholeBlur) {
  constexpr int kW = 61, kH = 47;
  const GlowCells lits[] = {{20, 15, 31, 22}, {0, 10, 9, 30}, {50, 40, 61, 47}, {0, 0, kW, kH}};
  for (const GlowCells& lit : lits) {
    std::vector<float> image(static_cast<std::size_t>(kW) * kH, 0.0f);
    for (int y = lit.y0; y < lit.y1; ++y)
      for (int x = lit.x0; x < lit.x1; ++x)
        image[static_cast<std::size_t>(y) * kW + x] =
            0.1f + 0.013f * static_cast<float>((x * 7 + y * 3) % 11);
    for (const int r : {1, 4}) {
      std::vector<float> whole = image;
      GlowBlur(whole, kW, kH, r, r + 1);
      std::vector<float> within(image.size(), -1.0f);
      GlowBlurWithin(image.data(), within.data(), kW, kH, r, r + 1, lit);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * kW + x;
          const bool reached =
              x >= lit.x0 - r && x < lit.x1 + r && y >= lit.y0 - r - 1 && y < lit.y1 + r + 1;
          if (reached) {
            EXPECT_EQ(within[i], whole[i]) << x << "," << y << " radius " << r;
          } else {
            EXPECT_EQ(within[i], -1.0f) << x << "," << y << " radius " << r;
            EXPECT_NEAR(whole[i], 0.0f, 1e-6f) << x << "," << y << " radius " << r;
          }
        }
      }
    }
  }
}

// The picture of a trace, toned within its reach alone, holds nothing beyond it and matches the
// picture of the same trace drawn at another place of the image, shifted.
TEST(GonioGlowImage, APictureIsTheSameWhereverItsTraceLies) {
  for (const int blur : {0, 2, 4}) {
    GonioGlowImage a, b;
    a.Resize(128);
    b.Resize(128);
    a.blurLevel = b.blurLevel = blur;
    for (int i = 0; i < 40; ++i) {
      // Quarters, so that the shifted positions keep their fractions exactly.
      const float x = 40.0f + static_cast<float>(i % 7) * 1.75f;
      const float y = 50.0f + static_cast<float>(i) * 0.5f;
      a.Splat(x, y, 0.3f, i % 3 == 0 ? 0.8f : 0.0f);
      b.Splat(x + 23, y + 17, 0.3f, i % 3 == 0 ? 0.8f : 0.0f);
    }
    a.Recolour();
    b.Recolour();
    ASSERT_GT(LitPixels(a), 0);
    EXPECT_EQ(LitPixels(a), LitPixels(b)) << "blur " << blur;
    for (int y = 0; y + 17 < 128; ++y) {
      for (int x = 0; x + 23 < 128; ++x) {
        const Rgba pa = PixelAt(a, x, y), pb = PixelAt(b, x + 23, y + 17);
        EXPECT_EQ(pa.a, pb.a) << x << "," << y << " blur " << blur;
        if (pa.a != 0) EXPECT_EQ(pa, pb) << x << "," << y << " blur " << blur;
      }
    }
  }
}

// A picture kept up frame by frame (decaying, toned and cleared only where the trace was or is)
// equals the picture toned from its layers alone, through traces that move, grow, shrink and die
// away, and a blur that narrows.
TEST(GonioGlowImage, APictureKeptUpFrameByFrameEqualsOneTonedAfresh) {
  GonioGlowImage kept;
  kept.Resize(96);
  for (int frame = 0; frame < 40; ++frame) {
    kept.blurLevel = (frame / 4) % 3 * 2;  // 0, 2 or 4, four frames each
    std::vector<float> pairs;
    // A trace that wanders and changes its width, then silence from frame 30 on.
    const float spread = 0.05f + 0.02f * static_cast<float>(frame % 7);
    const float centre = 0.3f * std::sin(0.4f * static_cast<float>(frame));
    for (int i = 0; frame < 30 && i < 60; ++i) {
      const float u = spread * std::sin(1.7f * static_cast<float>(i + frame));
      pairs.push_back(centre + u);
      pairs.push_back(centre - 0.5f * u);
    }
    // Frames 20 to 24 a second apart: the old trace fades out of sight; silence ten seconds a
    // frame empties the layers.
    kept.Update(pairs, 1.0f, frame >= 33 ? 10.0 : frame >= 20 && frame < 25 ? 1.0 : 0.03, 0.35);

    GonioGlowImage fresh;
    fresh.Resize(96);
    fresh.blurLevel = kept.blurLevel;
    fresh.trace = kept.trace;
    fresh.hot = kept.hot;
    fresh.lit = {0, 0, 96, 96};
    fresh.Recolour();
    for (int y = 0; y < 96; ++y) {
      for (int x = 0; x < 96; ++x) {
        const Rgba a = PixelAt(kept, x, y), b = PixelAt(fresh, x, y);
        ASSERT_EQ(a.a, b.a) << x << "," << y << " frame " << frame;
        if (a.a != 0) {
          ASSERT_EQ(a, b) << x << "," << y << " frame " << frame;
        }
      }
    }
  }
}

}  // namespace
}  // namespace spectrum_ui
