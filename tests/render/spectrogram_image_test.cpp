#include "render/spectrogram_image.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace spectrum_ui {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Entry i is (i, i, i), so a pixel reads back its palette index.
ColourTable GreyRamp() {
  ColourTable t{};
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    t[i] = {v, v, v};
  }
  return t;
}

Rgb Pixel(const SpectrogramImage& s, int row, int column) {
  const std::uint8_t* p = &s.pixels[(static_cast<std::size_t>(row) * s.width + column) * 4];
  EXPECT_EQ(p[3], 255);
  return {p[0], p[1], p[2]};
}

TEST(SpectrogramImage, LevelsMapToPaletteIndicesByRangeAndContrast) {
  struct Case {
    float level;
    float contrast;
    int index;
  } const cases[] = {
      {-18, 1, 204},  // v = 0.8
      {0, 1, 255},     {6, 1, 255},      {-90, 1, 0},
      {-130, 1, 0},    {-18, 2.4f, 204},  // the bend is around 0.8
      {-54, 2.4f, 39},                    // 0.8 * 0.5^2.4 * 255 = 38.6
      {-54, 1.6f, 67},                    // 0.8 * 0.5^1.6 * 255 = 67.3
      {0, 0.75f, 241},                    // 0.8 * 1.25^0.75 * 255 = 241.2
      {kNaN, 1, 0},    {kInf, 1, 0},     {-kInf, 1, 0},
  };
  for (const Case& c : cases) {
    SpectrogramImage s;
    s.Resize(2, 2);
    s.SetMapping(GreyRamp(), -90, c.contrast);
    const std::vector<float> curve{c.level, c.level};
    s.WriteColumn(curve, 0);
    EXPECT_EQ(Pixel(s, 0, 0).r, c.index) << "level " << c.level << " contrast " << c.contrast;
  }
}

TEST(SpectrogramImage, TintedPixelsFollowTheirFormula) {
  const Rgb tint{116, 228, 92};
  struct Case {
    float level;
    Rgb colour;
  } const cases[] = {
      {-90, {14, 15, 18}},
      {-67.5f, {14, 15, 18}},  // g = 0.25 exactly: still the plot colour
      {-80, {14, 15, 18}},
      {kNaN, {14, 15, 18}},
      // g = 1: the tint washed 45 % towards white, not white itself.
      {0, {178, 240, 165}},
  };
  for (const Case& c : cases) {
    SpectrogramImage s;
    s.Resize(3, 2);
    s.SetMapping(GreyRamp(), -90, 1);
    s.SetTint({tint, tint});
    s.WriteColumn(std::vector<float>{c.level, c.level}, 0);
    EXPECT_EQ(Pixel(s, 1, 0), c.colour) << "level " << c.level;
  }
}

TEST(SpectrogramImage, ATintOfTheWrongLengthIsIgnored) {
  SpectrogramImage s;
  s.Resize(2, 2);
  s.SetMapping(GreyRamp(), -90, 1);
  s.SetTint({Rgb{255, 0, 0}});
  s.WriteColumn(std::vector<float>{-18, -18}, 0);
  EXPECT_EQ(Pixel(s, 0, 0), (Rgb{204, 204, 204}));
}

TEST(SpectrogramImage, SizesAreLimitedAndARepeatedSizeKeepsTheHistory) {
  SpectrogramImage s;
  s.Resize(1, 5000);
  EXPECT_EQ(s.width, 2);
  EXPECT_EQ(s.height, 2048);
  EXPECT_EQ(s.shape, 2u) << "a new size: its image is made again";
  EXPECT_EQ(s.levels.size(), 2u * 2048u);
  EXPECT_EQ(s.levels[0], SpectrogramImage::kSilence);

  s.WriteColumn(std::vector<float>(2048, -10.0f), 3);
  s.Resize(2, 2048);
  EXPECT_EQ(s.shape, 2u);
  EXPECT_EQ(s.writeColumn, 1);
  EXPECT_EQ(s.levels[0], -10.0f);
  EXPECT_EQ(s.columnOffset[0], 3.0f);
}

TEST(SpectrogramImage, AFreshPictureShowsThePlotBackground) {
  ColourTable palette = GreyRamp();
  palette[0] = {1, 2, 3};
  SpectrogramImage s;
  s.Resize(2, 3);
  s.SetMapping(palette, -90, 1.6f);
  s.SetTint(std::vector<Rgb>(3, Rgb{200, 100, 50}));
  s.Resize(5, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(Pixel(s, r, c), (Rgb{14, 15, 18})) << r << "," << c;
  s.SetTint({});
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(Pixel(s, r, c), (Rgb{1, 2, 3})) << r << "," << c;
}

TEST(SpectrogramImage, AColumnWriteColoursOnlyItsOwnColumnBottomUp) {
  SpectrogramImage s;
  s.Resize(3, 3);
  s.SetMapping(GreyRamp(), -90, 1);
  // A marker in the column no write reaches: only new columns are coloured.
  s.pixels[2 * 4] = 77;
  s.WriteColumn(std::vector<float>{0, -18, kNaN}, kNaN);  // curve[0] is the lowest frequency
  s.WriteColumn(std::vector<float>{-18}, -4.5f);          // rows beyond a short curve are silence
  EXPECT_EQ(s.pixels[2 * 4], 77);
  EXPECT_EQ(Pixel(s, 2, 0).r, 255);
  EXPECT_EQ(Pixel(s, 1, 0).r, 204);
  EXPECT_EQ(Pixel(s, 0, 0).r, 0);
  EXPECT_EQ(s.columnOffset[0], 0.0f);
  EXPECT_EQ(Pixel(s, 2, 1).r, 191);  // -22.5 dB: v = 0.75
  EXPECT_EQ(Pixel(s, 1, 1).r, 0);
  EXPECT_EQ(s.writeColumn, 2);

  // The same mapping again recolours nothing; a new one recolours every stored level.
  s.SetMapping(GreyRamp(), -90, 1);
  EXPECT_EQ(s.pixels[2 * 4], 77);
  s.SetMapping(GreyRamp(), -90, 2.4f);
  EXPECT_EQ(Pixel(s, 0, 2).r, 0);
  EXPECT_EQ(Pixel(s, 1, 0).r, 204);
}

// Once every column shows the same, another such column changes nothing wherever the ring stands:
// the picture and its version stay; any other column is written as before.
TEST(SpectrogramImage, AColumnLikeEveryColumnShownChangesNothing) {
  SpectrogramImage s;
  s.Resize(4, 3);
  s.SetMapping(GreyRamp(), -90, 1);
  const std::vector<float> quiet{-80, -80, -80};
  for (int i = 0; i < 3; ++i) s.WriteColumn(quiet, 0);
  // Three of four columns so far: the fourth still holds the fresh picture.
  std::uint64_t version = s.version;
  s.WriteColumn(quiet, 0);
  EXPECT_GT(s.version, version);
  EXPECT_EQ(s.writeColumn, 0);
  version = s.version;
  for (int i = 0; i < 5; ++i) s.WriteColumn(quiet, 0);
  EXPECT_EQ(s.version, version);
  EXPECT_EQ(s.writeColumn, 0);
  // Another offset is another column.
  s.WriteColumn(quiet, 1.5f);
  EXPECT_GT(s.version, version);
  EXPECT_EQ(s.writeColumn, 1);
  version = s.version;
  s.WriteColumn(std::vector<float>{-80, -20, -80}, 0);
  EXPECT_GT(s.version, version);
  EXPECT_EQ(s.writeColumn, 2);
  EXPECT_EQ(Pixel(s, 1, 1).r, 198);
}

TEST(SpectrogramImage, PaletteRunsFromThePlotColourThroughTheModuleSlots) {
  std::array<Rgb, kColourSlots> colours{};
  colours[15] = {40, 40, 120};
  colours[19] = {250, 240, 230};
  const ColourTable table = SpectrogramPalette(PaletteView{colours.data()});
  EXPECT_EQ(table[0], (Rgb{14, 15, 18}));
  EXPECT_EQ(table[51], (Rgb{16, 18, 23}));  // f = 0.2: two thirds towards (18, 20, 26)
  EXPECT_EQ(table[255], (Rgb{250, 240, 230}));
}

}  // namespace
}  // namespace spectrum_ui
