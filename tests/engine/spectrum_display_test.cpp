/*
 * Tests for SpectrumDisplay and the frequency-axis helpers. Most tests feed update a snapshot
 * whose four spectra are flat, together with display settings, a column count and a frame
 * duration. They then read the adaptive reference, the per-curve level and curve arrays, the
 * averaged power, the peak and the hold times. The static columnLevel is tested directly on
 * 4096-point bin vectors, with and without a prefix sum of linear power. The axis functions
 * FrequencyAxisOf, FrequencyAt and PositionOf are checked against the knot positions.
 */
#include "engine/spectrum_display.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using spectrum::DisplaySettings;
using spectrum::Snapshot;
using spectrum::SpectrumDisplay;

// A snapshot at 48 kHz whose four spectra are flat at the given level.
Snapshot FlatSnapshot(std::size_t fftSize, float db) {
  Snapshot s;
  s.sampleRate = 48000.0;
  s.fftSize = fftSize;
  // An FFT of size N has N/2+1 bins from DC to Nyquist, so 4096 gives the 2049 bins the direct
  // columnLevel tests also use.
  for (auto& spectrum : s.spectrum) spectrum.assign(fftSize / 2 + 1, db);
  return s;
}

// Three columns whose centres lie at 500, 1000 and 2000 Hz.
DisplaySettings OctaveColumns() {
  DisplaySettings s;
  // Asked for three columns, this range puts them an octave apart with 1000 Hz in the middle.
  // Tests therefore read index 1 as the 1 kHz column.
  s.minHz = 500.0;
  s.maxHz = 2000.0;
  return s;
}

TEST(SpectrumDisplay, ReferenceStartsAtTheLevelOfTheFftSize) {
  const struct {
    std::size_t fftSize;
    double reference;
  } cases[] = {{4096, -41.34}, {8192, -43.47}, {16384, -45.6}, {32768, -47.73}, {128, -32.82}};
  // The starting reference drops about 2.13 dB per doubling from 4096 to 32768. Input at -240 dB
  // is too far below to move it.
  for (const auto& c : cases) {
    SpectrumDisplay display;
    display.update(FlatSnapshot(c.fftSize, -240.0f), DisplaySettings{}, 100, 0.016);
    EXPECT_NEAR(display.reference, c.reference, 1e-9) << "fft size " << c.fftSize;
  }
}

TEST(SpectrumDisplay, ReferenceFollowsTheMeanLevelSlowly) {
  SpectrumDisplay display;
  display.update(FlatSnapshot(16384, -30.0f), DisplaySettings{}, 50, 0.25);
  // The reference closes the 15.6 dB gap at 0.25 per second. A 0.25 s frame covers 1-exp(-0.0625)
  // ≈ 6.1% of the gap, ending near -44.65.
  EXPECT_NEAR(display.reference, -45.6 + 15.6 * (1.0 - std::exp(-0.25 * 0.25)), 1e-6);
}

TEST(SpectrumDisplay, ReferenceIgnoresSignalsFarBelowIt) {
  SpectrumDisplay display;
  // -90 dB is 44.4 dB below the starting reference, so the reference does not move at all.
  display.update(FlatSnapshot(16384, -90.0f), DisplaySettings{}, 50, 0.25);
  EXPECT_DOUBLE_EQ(display.reference, -45.6);
}

TEST(SpectrumDisplay, FewerThanTwoColumnsActAsTwo) {
  for (int columns : {-3, 0, 1}) {
    SpectrumDisplay display;
    display.update(FlatSnapshot(4096, -60.0f), DisplaySettings{}, columns, 0.016);
    EXPECT_EQ(display.curve[0].size(), 2u) << columns;
    EXPECT_EQ(display.peak.size(), 2u) << columns;
    EXPECT_EQ(display.averagePower.size(), 2u) << columns;
  }
}

TEST(SpectrumDisplay, KnottedAxisPutsTheKnotsAtTheirPositions) {
  DisplaySettings s;
  s.minHz = 20.0;
  s.maxHz = 10000.0;
  s.knot1Hz = 100.0;
  s.knot1Pos = 0.4;
  s.knot2Hz = 1000.0;
  s.knot2Pos = 0.75;
  // Two valid knots plus the two ends make four points. Within each segment the frequency is
  // geometric in x, so x = 0.2, midway between 0 and 0.4, maps to √(20·100) ≈ 44.7 Hz.
  const auto axis = spectrum::FrequencyAxisOf(s);
  ASSERT_EQ(axis.knots, 4);
  const struct {
    double x, hz;
  } cases[] = {{0.0, 20.0},
               {0.4, 100.0},
               {0.75, 1000.0},
               {1.0, 10000.0},
               {0.2, std::sqrt(20.0 * 100.0)},
               {0.875, std::sqrt(1000.0 * 10000.0)}};
  for (const auto& c : cases) {
    EXPECT_NEAR(spectrum::FrequencyAt(axis, c.x), c.hz, c.hz * 1e-12) << "x " << c.x;
    EXPECT_NEAR(spectrum::PositionOf(axis, c.hz), c.x, 1e-12) << "hz " << c.hz;
  }
  // Outside the plot the end segments extend.
  EXPECT_NEAR(spectrum::FrequencyAt(axis, -0.4), 4.0, 1e-9);
}

TEST(SpectrumDisplay, KnotsOutOfOrderOrRangeAreLeftOut) {
  const struct {
    double k1Hz, k1Pos, k2Hz, k2Pos;
    int knots;
  } cases[] = {
      {100, 0.4, 1000, 0.75, 4}, {0, 0, 0, 0, 2},
      {100, 1.0, 0, 0, 2},       {10, 0.4, 0, 0, 2},
      {100, 0.4, 50, 0.75, 3},   {100, 0.4, 1000, 0.3, 3},
      {0, 0, 1000, 0.75, 3},     {100, 0.4, 20000, 0.75, 3},
  };
  // Each knot must lie strictly inside the frequency range and the position range, and above the
  // knot before it. Rejected cases: position 1.0, 10 Hz below minHz, 50 Hz below knot 1, position
  // 0.3 below knot 1's 0.4, and 20000 Hz above maxHz. A knot 2 on its own still counts when knot 1
  // is left out.
  for (const auto& c : cases) {
    DisplaySettings s;
    s.minHz = 20.0;
    s.maxHz = 10000.0;
    s.knot1Hz = c.k1Hz;
    s.knot1Pos = c.k1Pos;
    s.knot2Hz = c.k2Hz;
    s.knot2Pos = c.k2Pos;
    EXPECT_EQ(spectrum::FrequencyAxisOf(s).knots, c.knots)
        << c.k1Hz << "/" << c.k1Pos << " " << c.k2Hz << "/" << c.k2Pos;
  }
}

TEST(SpectrumDisplay, ColumnsAtOrAboveHalfTheRateShowNothing) {
  DisplaySettings s;
  s.minHz = 12000.0;
  s.maxHz = 48000.0;  // the columns at 24 and 48 kHz lie at or above Nyquist
  SpectrumDisplay display;
  // Column centres lie at 12, 24 and 48 kHz. The 48 kHz rate puts Nyquist at 24 kHz, so the last
  // two columns show displayFloor.
  display.update(FlatSnapshot(4096, -30.0f), s, 3, 0.25);
  EXPECT_FLOAT_EQ(display.level[0][0], -30.0f);
  EXPECT_FLOAT_EQ(display.level[0][1], spectrum::displayFloor);
  EXPECT_FLOAT_EQ(display.level[0][2], spectrum::displayFloor);
  // Only the one valid column counts towards the reference.
  EXPECT_NEAR(display.reference, -41.34 + (-30.0 + 41.34) * (1.0 - std::exp(-0.25 * 0.25)), 1e-6);
}

TEST(SpectrumDisplay, ColumnShowsTheLargestBinItSpans) {
  const double delta = 48000.0 / 4096.0;
  std::vector<float> bins(2049, -90.0f);
  bins[102] = -20.0f;
  bins[104] = -25.0f;
  // The column spans bins 100 to 105 and reports their maximum, -20 at bin 102. The smaller -25 at
  // bin 104 is ignored.
  EXPECT_FLOAT_EQ(SpectrumDisplay::columnLevel(bins, nullptr, 48000.0, 4096, delta * 100.0,
                                               delta * 102.5, delta * 105.0, 0.0),
                  -20.0f);
}

TEST(SpectrumDisplay, NarrowColumnInterpolatesAtItsCentre) {
  const double delta = 48000.0 / 4096.0;
  std::vector<float> bins(2049, -90.0f);
  bins[100] = -50.0f;
  bins[101] = -40.0f;
  // The centre lies at bin 100.4, so linear interpolation gives -50 + 10·0.4 = -46.
  EXPECT_NEAR(SpectrumDisplay::columnLevel(bins, nullptr, 48000.0, 4096, delta * 100.2,
                                           delta * 100.4, delta * 100.6, 0.0),
              -46.0f, 1e-4);
}

TEST(SpectrumDisplay, SmoothingNarrowerThanABinFallsBackToInterpolation) {
  const double delta = 48000.0 / 4096.0;
  std::vector<float> bins(2049, -90.0f);
  bins[1] = -30.0f;
  bins[2] = -50.0f;
  std::vector<double> prefix(bins.size() + 1, 0.0);
  for (std::size_t k = 0; k < bins.size(); ++k)
    prefix[k + 1] = prefix[k] + std::pow(10.0, bins[k] / 10.0);
  // 20 Hz is about 1.707 bins. Interpolating between bins 1 and 2 gives about -30 - 20·0.707 ≈
  // -44.1.
  const double centre = 20.0;  // a third of an octave around 20 Hz spans less than one bin
  const double x = centre / delta;
  const float expected = static_cast<float>(-30.0 + (-50.0 + 30.0) * (x - 1.0));
  EXPECT_NEAR(
      SpectrumDisplay::columnLevel(bins, &prefix, 48000.0, 4096, 19.0, centre, 21.0, 1.0 / 3.0),
      expected, 1e-4);
}

TEST(SpectrumDisplay, SmoothingAveragesPowerAcrossTheOctaveBand) {
  std::vector<float> bins(2049, -60.0f);
  std::vector<double> prefix(bins.size() + 1, 0.0);
  // prefix[k] holds the linear power of bins below k, so a band's mean power is the difference of
  // two entries divided by the bin count.
  for (std::size_t k = 0; k < bins.size(); ++k)
    prefix[k + 1] = prefix[k] + std::pow(10.0, bins[k] / 10.0);
  EXPECT_NEAR(
      SpectrumDisplay::columnLevel(bins, &prefix, 48000.0, 4096, 900.0, 1000.0, 1100.0, 1.0 / 3.0),
      -60.0f, 1e-3);
  for (auto& v : bins) v = -300.0f;
  for (std::size_t k = 0; k < bins.size(); ++k)
    prefix[k + 1] = prefix[k] + std::pow(10.0, bins[k] / 10.0);
  // A band whose bins are all -300 dB reads as displayFloor.
  EXPECT_FLOAT_EQ(
      SpectrumDisplay::columnLevel(bins, &prefix, 48000.0, 4096, 900.0, 1000.0, 1100.0, 1.0 / 3.0),
      spectrum::displayFloor);
}

TEST(SpectrumDisplay, TiltPivotsAroundOneKilohertzAndIsLimitedToSixDb) {
  const struct {
    double tilt;
    float low, mid, high;
  } cases[] = {{3.0, -63.0f, -60.0f, -57.0f},
               {10.0, -66.0f, -60.0f, -54.0f},
               {-10.0, -54.0f, -60.0f, -66.0f},
               {NAN, -60.0f, -60.0f, -60.0f}};
  // The tilt is in dB per octave, pivoting at the 1 kHz column, so 500 Hz moves by -tilt and 2 kHz
  // by +tilt. Tilts of ±10 are limited to ±6, and NaN applies no tilt.
  for (const auto& c : cases) {
    DisplaySettings s = OctaveColumns();
    s.tilt = c.tilt;
    SpectrumDisplay display;
    display.update(FlatSnapshot(4096, -60.0f), s, 3, 0.016);
    EXPECT_NEAR(display.level[0][0], c.low, 1e-4) << "tilt " << c.tilt;
    EXPECT_NEAR(display.level[0][1], c.mid, 1e-4) << "tilt " << c.tilt;
    EXPECT_NEAR(display.level[0][2], c.high, 1e-4) << "tilt " << c.tilt;
  }
}

TEST(SpectrumDisplay, CurvesRiseFasterThanTheyFall) {
  DisplaySettings s = OctaveColumns();
  SpectrumDisplay display;
  display.update(FlatSnapshot(4096, -60.0f), s, 3, 0.1);
  EXPECT_FLOAT_EQ(display.curve[0][1], -60.0f);  // the first frame jumps
  display.update(FlatSnapshot(4096, -40.0f), s, 3, 0.1);
  // A rise uses four times the frame time against the 0.55 s constant, so 0.1 s counts as 0.4 s.
  // The curve reaches about -49.7, while a fall uses the plain 0.1 s.
  const double up = -60.0 + 20.0 * (1.0 - std::exp(-0.4 / 0.55));
  EXPECT_NEAR(display.curve[0][1], up, 1e-4);
  display.update(FlatSnapshot(4096, -80.0f), s, 3, 0.1);
  EXPECT_NEAR(display.curve[0][1], up + (-80.0 - up) * (1.0 - std::exp(-0.1 / 0.55)), 1e-3);
}

TEST(SpectrumDisplay, ChangingTheChannelReinitialisesAndChangingSmoothingOnlyJumps) {
  DisplaySettings s = OctaveColumns();
  SpectrumDisplay display;
  display.update(FlatSnapshot(4096, -60.0f), s, 3, 0.25);
  display.update(FlatSnapshot(4096, -60.0f), s, 3, 0.25);
  const double settled = display.averagePower[1];

  DisplaySettings smoother = s;
  smoother.smoothing = 3;
  display.update(FlatSnapshot(4096, -20.0f), smoother, 3, 0.25);
  // A new smoothing setting makes the curve jump to the new level, while the average keeps its
  // accumulated power.
  EXPECT_NEAR(display.curve[0][1], -20.0f, 1e-3);  // jumped
  EXPECT_GT(display.averagePower[1], settled);     // kept its history

  DisplaySettings stereo = smoother;
  stereo.channel = 4;
  display.update(FlatSnapshot(4096, -20.0f), stereo, 3, 0.25);
  // A new channel restarts the average from zero. The -20 dB input is 0.01 in linear power, scaled
  // by 1-exp(-0.25/10) ≈ 0.0247 with the 10 s constant these settings give.
  const double a = 1.0 - std::exp(-0.25 / 10.0);
  EXPECT_NEAR(display.averagePower[1], 0.01 * a, 1e-9);  // restarted from zero
  EXPECT_NEAR(display.curve[1][1], -20.0f, 1e-3);
}

TEST(SpectrumDisplay, TwoCurveSettingsReadTheirSpectra) {
  Snapshot snap = FlatSnapshot(4096, -60.0f);
  for (int i = 0; i < 4; ++i) snap.spectrum[i].assign(2049, -10.0f * (i + 1));
  const struct {
    int channel;
    float first, second;
  } cases[] = {{0, -10, -200}, {1, -20, -200}, {2, -30, -200}, {3, -40, -200},
               {4, -10, -20},  {5, -30, -40},  {9, -10, -200}, {-2, -10, -200}};
  for (const auto& c : cases) {
    DisplaySettings s = OctaveColumns();
    s.channel = c.channel;
    SpectrumDisplay display;
    display.update(snap, s, 3, 0.016);
    EXPECT_FLOAT_EQ(display.level[0][1], c.first) << "channel " << c.channel;
    EXPECT_FLOAT_EQ(display.level[1][1], c.second) << "channel " << c.channel;
  }
}

TEST(SpectrumDisplay, AverageFollowsPowerWithItsTimeConstant) {
  DisplaySettings s = OctaveColumns();
  s.averageSeconds = 0.1;  // below the least time constant, which is used instead
  SpectrumDisplay display;
  display.update(FlatSnapshot(4096, -60.0f), s, 3, 0.25);
  // The 0.1 s setting is raised to 0.5 s. This gives 1e-6·(1-exp(-0.5)) ≈ 3.93e-7 in power, or
  // about -64.05 dB.
  const double expected = 1e-6 * (1.0 - std::exp(-0.25 / 0.5));
  EXPECT_NEAR(display.averagePower[1], expected, 1e-12);
  EXPECT_NEAR(display.average[1], 10.0 * std::log10(expected), 1e-4);
}

TEST(SpectrumDisplay, PeakHoldFallsEighteenDbPerSecondAfterTheHoldTime) {
  DisplaySettings s = OctaveColumns();
  s.peakHold = true;
  s.holdTime = 2.0;
  SpectrumDisplay display;
  display.update(FlatSnapshot(4096, -40.0f), s, 3, 0.25);
  EXPECT_FLOAT_EQ(display.peak[1], -40.0f);
  for (int i = 0; i < 8; ++i) display.update(FlatSnapshot(4096, -80.0f), s, 3, 0.25);
  // Eight frames of 0.25 s use up the 2 s hold. The ninth falls 0.25 s·18 dB/s = 4.5 dB, and a
  // louder frame then replaces the peak.
  EXPECT_FLOAT_EQ(display.peak[1], -40.0f);  // held for exactly 2 s
  display.update(FlatSnapshot(4096, -80.0f), s, 3, 0.25);
  EXPECT_FLOAT_EQ(display.peak[1], -44.5f);
  display.update(FlatSnapshot(4096, -30.0f), s, 3, 0.25);
  EXPECT_FLOAT_EQ(display.peak[1], -30.0f);

  s.peakHold = false;
  display.update(FlatSnapshot(4096, -30.0f), s, 3, 0.25);
  // Turning peak hold off resets the peak to displayFloor and clears the hold time.
  EXPECT_FLOAT_EQ(display.peak[1], spectrum::displayFloor);
  EXPECT_EQ(display.holdTime[1], 0.0);
}

TEST(SpectrumDisplay, LongFramesCountAsAQuarterSecond) {
  DisplaySettings s = OctaveColumns();
  SpectrumDisplay display;
  display.update(FlatSnapshot(4096, -60.0f), s, 3, 10.0);
  // A 10 s frame is treated as 0.25 s against the 10 s average.
  EXPECT_NEAR(display.averagePower[1], 1e-6 * (1.0 - std::exp(-0.25 / 10.0)), 1e-14);
}

TEST(SpectrumDisplay, HostileSnapshotsProduceNoCrashAndNoNan) {
  Snapshot snap = FlatSnapshot(4096, -60.0f);
  snap.spectrum[0].clear();
  snap.spectrum[1].assign(3, NAN);
  snap.fftSize = 0;
  for (int channel : {0, 1, 4}) {
    DisplaySettings s;
    s.channel = channel;
    s.smoothing = 2;
    SpectrumDisplay display;
    // The channels cover an empty spectrum, a three-bin NaN spectrum and both together. Each is
    // run with fftSize 0, smoothing on and a NaN frame duration.
    display.update(snap, s, 64, NAN);
    for (float v : display.curve[0]) EXPECT_FALSE(std::isnan(v)) << channel;
    EXPECT_FALSE(std::isnan(display.reference));
  }
}

}  // namespace
