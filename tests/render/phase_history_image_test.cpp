#include "render/phase_history_image.h"

#include <gtest/gtest.h>

#include <limits>

namespace spectrum_ui {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(PhaseHistoryImage, TenRowsOfDataShowTenColouredRowsOverTheBackground) {
  std::array<Rgb, kColourSlots> colours{};
  colours[20] = {100, 200, 50};  // In phase
  colours[21] = {200, 100, 0};   // Wide
  colours[22] = {250, 20, 40};   // Out of phase
  const Rgb background{20, 22, 26};
  const float loudest = -20;

  struct Case {
    float correlation, level;
    Rgb colour;
  } const cases[] = {
      {1, loudest, {33, 50, 30}},        // 16 % of In phase
      {0.25f, loudest, {87, 88, 25}},    // half way Wide to In phase, 51 %
      {0, loudest - 18, {133, 71, 10}},  // Wide at 62.5 %, still full weight
      {-1, loudest, {250, 20, 40}},      // Out of phase, opaque
      {1, loudest - 80, {22, 25, 26}},   // quiet band: weight 0.12
      {kNaN, kNaN, {22, 25, 26}},        // silence
  };
  spectrum::PhaseMeter meter;
  meter.maxLevel = loudest;
  meter.rows = 10;
  meter.row = 3;  // the ten rows wrap round the end of the history
  for (int h = 0; h < spectrum::PhaseMeter::kHistoryRows; ++h) {
    for (int j = 0; j < static_cast<int>(std::size(cases)); ++j) {
      meter.historyCorrelation[h * spectrum::PhaseMeter::kBands + j] = cases[j].correlation;
      meter.historyLevel[h * spectrum::PhaseMeter::kBands + j] = cases[j].level;
    }
  }
  PhaseHistoryImage image;
  image.Fill(meter, PaletteView{colours.data()}, background);
  ASSERT_EQ(image.pixels.size(), 120u * 160u * 4u);

  for (int row = 0; row < 160; ++row) {
    for (int j = 0; j < static_cast<int>(std::size(cases)); ++j) {
      const std::uint8_t* p = &image.pixels[(row * 120 + j) * 4];
      const Rgb expected = row < 10 ? cases[j].colour : background;
      EXPECT_EQ((Rgb{p[0], p[1], p[2]}), expected) << "row " << row << " band " << j;
      EXPECT_EQ(p[3], 255);
    }
  }
}

}  // namespace
}  // namespace spectrum_ui
