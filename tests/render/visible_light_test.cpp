/*
 * Checks how spectrogram rows map to frequencies and colours. VisibleLightRowHz turns a row
 * position p from 0 to 1 into a frequency: on a plain log axis from 20 Hz to the top frequency, or
 * on a warped axis with fixed points. VisibleLightColour turns a frequency into a colour by
 * interpolating between colour stops on a log scale. VisibleLightRows combines the two, giving one
 * colour per asked row.
 */
#include "render/visible_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace spectrum_ui {
namespace {

TEST(VisibleLight, OneRowSitsHalfwayUpTheAxisBetweenThe350And800HzStops) {
  const auto rows = VisibleLightRows(1, 20000, false);
  ASSERT_EQ(rows.size(), 1u);
  // p = 0.5: 20 * 1000^0.5 = 632.5 Hz, t = ln(632.5/350) / ln(800/350) = 0.716.
  EXPECT_EQ(rows[0], (Rgb{151, 226, 84}));
}

// On the warped axis p = 0.4 lands on 100 Hz and p = 0.75 on 1000 Hz. Between fixed points the
// scale is logarithmic, so p = 0.2 gives sqrt(20 * 100) = 44.7 Hz. The plain axis is logarithmic
// from 20 Hz to the top, so p = 0.5 with a top of 20000 gives sqrt(20 * 20000) = 632.5 Hz.
TEST(VisibleLight, RowFrequenciesFollowTheirAxis) {
  struct Case {
    double p, topHz;
    bool warped;
    double hz;
  } const cases[] = {
      {0.4, 10000, true, 100},
      {0.75, 10000, true, 1000},
      {0.0, 10000, true, 20},
      {1.0, 10000, true, 10000},
      {0.2, 10000, true, std::sqrt(20.0 * 100.0)},
      {0.5, 20000, false, std::sqrt(20.0 * 20000.0)},
      {1.0, 20000, false, 20000},
  };
  // The tolerance is relative (one part in 10^9), so 20 Hz and 10000 Hz are held to the same
  // accuracy.
  for (const Case& c : cases) {
    EXPECT_NEAR(VisibleLightRowHz(c.p, c.topHz, c.warped), c.hz, c.hz * 1e-9)
        << "p " << c.p << " warped " << c.warped;
  }
}

// Frequencies below the first stop, and NaN, take the first colour. Frequencies at or above 20000
// Hz take the last colour.
TEST(VisibleLight, ColoursStopAtBothEndsAndInterpolateBetween) {
  struct Case {
    double hz;
    Rgb colour;
  } const cases[] = {
      {5, {232, 58, 64}},
      {20, {232, 58, 64}},
      {std::numeric_limits<double>::quiet_NaN(), {232, 58, 64}},
      {800, {116, 228, 92}},
      {20000, {188, 108, 255}},
      {96000, {188, 108, 255}},
      // t = ln(100/60) / ln(150/60) = 0.5575
      {100, {255, 144, 56}},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleLightColour(c.hz), c.colour) << c.hz << " Hz";
}

// The table has exactly as many entries as rows were asked for, on either axis, and none for zero
// rows.
TEST(VisibleLight, NoRowsGiveAnEmptyTable) {
  EXPECT_TRUE(VisibleLightRows(0, 20000, false).empty());
  EXPECT_EQ(VisibleLightRows(7, 10000, true).size(), 7u);
}

}  // namespace
}  // namespace spectrum_ui
