/*
 * Tests for PhaseMeter's update of per-band powers, correlation, level, lowest-correlation hold
 * and scrolling history. Each test builds constant bands with Bands and settings with Settings,
 * calls update with a frame duration, and reads the meter's public arrays directly. Cases that
 * need an unprimed meter build a fresh meter per case, because the first update after construction
 * or reset takes the bands without smoothing.
 */
#include "engine/phase_meter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using spectrum::PhaseBands;
using spectrum::PhaseMeter;
using spectrum::PhaseSettings;

// Every band with powers pL and pR and the cross sum of signals whose correlation is `corr`.
PhaseBands Bands(float pL, float pR, float corr) {
  PhaseBands b;
  for (int i = 0; i < 120; ++i) {
    b.powerL[i] = pL;
    b.powerR[i] = pR;
    // The cross sum is corr·√(pL·pR), so dividing it by the root of the two powers gives corr
    // back. For example, 0.5, 0.25 and 0.3 give about 0.106.
    b.cross[i] = corr * std::sqrt(pL * pR);
  }
  b.valid = true;
  return b;
}

PhaseSettings Settings(int bandWidth = 1, double hold = 0.0) {
  PhaseSettings s;
  s.averageSeconds = 0.5;
  s.bandWidth = bandWidth;
  s.holdSeconds = hold;
  s.historySeconds = 10.0;
  return s;
}

TEST(PhaseMeter, FirstUpdateAfterResetTakesTheBandsUnsmoothed) {
  PhaseMeter meter;
  meter.update(Bands(0.5f, 0.25f, 0.3f), 0.016, Settings());
  EXPECT_TRUE(meter.primed);
  EXPECT_DOUBLE_EQ(meter.powerL[7], 0.5);
  EXPECT_DOUBLE_EQ(meter.powerR[7], 0.25);
  EXPECT_NEAR(meter.correlation[7], 0.3f, 1e-6);
  meter.update(Bands(0.0f, 0.0f, 0.0f), 0.1, Settings());
  // With zero input only the decay remains, so the stored power is multiplied by
  // exp(-dt/averageSeconds): 0.5·exp(-0.2) ≈ 0.409.
  EXPECT_NEAR(meter.powerL[7], 0.5 * std::exp(-0.1 / 0.5), 1e-9);
  meter.reset();
  EXPECT_FALSE(meter.primed);
  // Reset keeps the history buffer at 120 bands × 160 rows.
  EXPECT_EQ(meter.historyCorrelation.size(), 19200u);
  EXPECT_EQ(meter.lowest[0], 1.0f);
}

TEST(PhaseMeter, InvalidBandsChangeNothing) {
  PhaseMeter meter;
  PhaseBands bands = Bands(1.0f, 1.0f, -1.0f);
  bands.valid = false;
  meter.update(bands, 0.5, Settings());
  EXPECT_FALSE(meter.primed);
  EXPECT_EQ(meter.rows, 0);
  // An untouched meter reads a correlation of +1.
  EXPECT_EQ(meter.correlation[0], 1.0f);
}

TEST(PhaseMeter, IdenticalChannelsCorrelateAndOppositeOnesAnticorrelate) {
  const struct {
    float corr;
    float expected;
  } cases[] = {{1.0f, 1.0f}, {-1.0f, -1.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    PhaseMeter meter;
    meter.update(Bands(0.01f, 0.01f, c.corr), 0.016, Settings());
    for (int i = 0; i < 120; ++i) ASSERT_NEAR(meter.correlation[i], c.expected, 1e-6) << i;
    // With both powers at 0.01, the level is 10·log10(0.01) = -20 dB.
    EXPECT_NEAR(meter.level[0], -20.0f, 1e-4);
  }
}

TEST(PhaseMeter, QuietBandsReadAsCorrelatedAndSetNoLowest) {
  PhaseMeter meter;
  // A power of 1e-11 is -110 dB. Even with a 2 s hold, such a quiet band reports +1 and leaves
  // lowest at +1.
  meter.update(Bands(1e-11f, 1e-11f, -1.0f), 0.016, Settings(1, 2.0));
  EXPECT_EQ(meter.correlation[50], 1.0f);
  EXPECT_EQ(meter.lowest[50], 1.0f);
  EXPECT_NEAR(meter.level[50], -110.0f, 1e-3);
}

TEST(PhaseMeter, BandWidthGroupsNeighboursAndDividesByTheWidth) {
  const struct {
    int width;
    int band;
    float level;
  } cases[] = {
      {1, 0, 0.0f}, {8, 0, static_cast<float>(10.0 * std::log10(0.5))},  // bands 0..3 of 8
      {8, 4, 0.0f}, {8, 119, static_cast<float>(10.0 * std::log10(5.0 / 8.0))},
      {0, 0, 0.0f}, {20, 0, static_cast<float>(10.0 * std::log10(0.5))},  // clamped to 1..8
  };
  // With unit powers, a band's level is the group's summed power divided by the width. Width 8 at
  // band 0 has only bands 0..3, giving 4/8 and about -3.01 dB. At band 119 five bands exist,
  // giving 5/8. Widths 0 and 20 act as 1 and 8.
  for (const auto& c : cases) {
    PhaseMeter meter;
    meter.update(Bands(1.0f, 1.0f, 1.0f), 0.016, Settings(c.width));
    EXPECT_NEAR(meter.level[c.band], c.level, 1e-4) << "width " << c.width << " band " << c.band;
  }
}

TEST(PhaseMeter, GroupedCorrelationWeighsEveryBandInTheGroup) {
  PhaseBands bands = Bands(1.0f, 1.0f, 1.0f);
  bands.cross[11] = -1.0f;  // one band of the group of three around band 10 is out of phase
  PhaseMeter meter;
  meter.update(bands, 0.016, Settings(3));
  // Bands 9..11 sum their cross terms to 1+1-1 = 1 over a power root of 3, giving 1/3. Band 12's
  // group 11..13 also contains band 11, while band 13's group 12..14 does not.
  EXPECT_NEAR(meter.correlation[10], 1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(meter.correlation[12], 1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(meter.correlation[13], 1.0f, 1e-6);
}

TEST(PhaseMeter, LowestValueIsHeldThenRisesOnePerSecond) {
  PhaseMeter meter;
  const PhaseSettings s = Settings(1, 1.0);
  meter.update(Bands(1.0f, 1.0f, -1.0f), 0.25, s);
  EXPECT_FLOAT_EQ(meter.lowest[30], -1.0f);
  PhaseSettings fast = s;
  // The short averaging lets the correlation reach +1 almost at once, so the rise of lowest is
  // limited by the 1/s rate alone.
  fast.averageSeconds = 0.02;
  const PhaseBands inPhase = Bands(1.0f, 1.0f, 1.0f);
  for (int i = 0; i < 4; ++i) meter.update(inPhase, 0.25, fast);
  EXPECT_FLOAT_EQ(meter.lowest[30], -1.0f);  // held for exactly 1 s
  meter.update(inPhase, 0.25, fast);
  // After the first update, four updates of 0.25 s use up the 1 s hold. The fifth rises 0.25,
  // giving -1 + 0.25.
  EXPECT_FLOAT_EQ(meter.lowest[30], -0.75f);
  meter.update(inPhase, 0.25, fast);
  EXPECT_FLOAT_EQ(meter.lowest[30], -0.5f);
  for (int i = 0; i < 10; ++i) meter.update(inPhase, 0.25, fast);
  EXPECT_FLOAT_EQ(meter.lowest[30], meter.correlation[30]);  // never past the current value
}

TEST(PhaseMeter, WithoutHoldTheLowestFollowsTheCorrelation) {
  PhaseMeter meter;
  meter.update(Bands(1.0f, 1.0f, -1.0f), 0.25, Settings(1, 0.0));
  meter.update(Bands(1.0f, 1.0f, 0.5f), 0.25, Settings(1, 0.0));
  EXPECT_FLOAT_EQ(meter.lowest[30], meter.correlation[30]);
  // The second frame's smoothed correlation lies between -1 and 0.5, and lowest tracks it with no
  // hold.
  EXPECT_GT(meter.lowest[30], -1.0f);
}

TEST(PhaseMeter, QuietBandsFarBelowTheLoudestSetNoLowest) {
  PhaseBands bands = Bands(1.0f, 1.0f, 1.0f);
  for (int i = 60; i < 120; ++i) {
    bands.powerL[i] = bands.powerR[i] = 1e-6f;  // -60 dB: more than 50 dB below the loudest
    bands.cross[i] = -1e-6f;
  }
  PhaseMeter meter;
  meter.update(bands, 0.016, Settings(1, 2.0));
  // Unlike the absolutely quiet band above, a band quiet only relative to the loudest still
  // reports its own correlation.
  EXPECT_FLOAT_EQ(meter.correlation[80], -1.0f);
  EXPECT_FLOAT_EQ(meter.lowest[80], 1.0f);
}

TEST(PhaseMeter, HistoryGainsRowsAtItsPeriod) {
  const struct {
    double historySeconds, dt;
    int frames, rows;
  } cases[] = {
      {10.0, 0.0625, 1, 1}, {10.0, 0.03125, 3, 1}, {10.0, 5.0, 1, 16},
      {10.0, 1.0, 12, 160}, {0.0, 0.0625, 1, 6},  // the shortest row period is 10 ms
  };
  // At 10 s over 160 rows a row lasts 0.0625 s. Three frames of 0.03125 s add one row. A 5 s frame
  // adds only 16 rows, not 80. Twelve 1 s frames stop at 160 rows. With historySeconds 0 the 10 ms
  // period gives 0.0625/0.01 → 6 rows.
  for (const auto& c : cases) {
    PhaseMeter meter;
    PhaseSettings s = Settings();
    s.historySeconds = c.historySeconds;
    for (int i = 0; i < c.frames; ++i) meter.update(Bands(1.0f, 1.0f, -1.0f), c.dt, s);
    EXPECT_EQ(meter.rows, c.rows) << c.historySeconds << " s, dt " << c.dt << " x" << c.frames;
  }
}

TEST(PhaseMeter, NewestHistoryRowHoldsTheCurrentValues) {
  PhaseMeter meter;
  meter.update(Bands(1.0f, 1.0f, -1.0f), 0.0625, Settings());
  // Row 0 still holds the initial values (correlation 1, level -200 dB), and the row just written
  // is row 1.
  EXPECT_EQ(meter.row, 1);
  EXPECT_FLOAT_EQ(meter.historyCorrelation[1 * 120 + 5], -1.0f);
  EXPECT_FLOAT_EQ(meter.historyLevel[1 * 120 + 5], 0.0f);
  EXPECT_FLOAT_EQ(meter.historyCorrelation[0 * 120 + 5], 1.0f);
  EXPECT_FLOAT_EQ(meter.historyLevel[0 * 120 + 5], -200.0f);
}

TEST(PhaseMeter, NonFiniteInputsLeaveTheStateFinite) {
  PhaseMeter meter;
  PhaseBands bands = Bands(1.0f, 1.0f, 1.0f);
  bands.powerL[3] = INFINITY;
  bands.cross[4] = NAN;
  PhaseSettings s = Settings(1, 1.0);
  s.historySeconds = NAN;
  s.averageSeconds = NAN;
  // Two updates are made, so the second smooths from whatever state the NaN frame duration, NaN
  // times, infinite power and NaN cross term left behind.
  meter.update(bands, NAN, s);
  meter.update(bands, 0.5, s);
  for (int i = 0; i < 120; ++i) {
    EXPECT_FALSE(std::isnan(meter.correlation[i])) << i;
    EXPECT_FALSE(std::isnan(meter.level[i])) << i;
  }
}

}  // namespace
