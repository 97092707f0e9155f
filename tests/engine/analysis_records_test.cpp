/*
 * Checks the engine's analysis records against fixed values: what a fresh Snapshot holds, that its
 * copies share no buffers, the dB rule for levels and powers, and the tables for channel layouts
 * (counts, names, pairs and loudness channels). Each test pins exact numbers, so a changed default
 * or table row fails here.
 */
#include "engine/analysis_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace spectrum {
namespace {

// -240 is the floor the dB rule gives for silence, and the 2049 values per spectrum are fftSize/2
// + 1 for the 4096 default.
TEST(AnalysisRecords, FreshSnapshotHoldsTheDefaults) {
  const Snapshot s;
  EXPECT_EQ(s.sampleRate, 48000.0);
  EXPECT_EQ(s.fftSize, 4096u);
  for (const auto& values : s.spectrum) {
    ASSERT_EQ(values.size(), 2049u);
    for (float v : values) ASSERT_EQ(v, -240.0f);
  }
  EXPECT_EQ(s.scopeL.size(), 8192u);
  EXPECT_EQ(s.scopeR.size(), 8192u);
  EXPECT_TRUE(s.valid);
  EXPECT_FALSE(s.correlationValid);
  EXPECT_EQ(s.surround.channels, 0u);
  EXPECT_EQ(s.integrated, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(s.range));
  EXPECT_TRUE(std::isnan(s.surround.range));
  EXPECT_EQ(s.surround.momentary, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.surround.peakMax[11], -240.0);
  EXPECT_FALSE(s.bands.valid);
  EXPECT_EQ(s.peak[3], -240.0);
}

// Changing b must leave a untouched; a buffer shared between copies would let one snapshot's edits
// show in the other. A move keeps the changed value.
TEST(AnalysisRecords, SnapshotCopiesAreDeep) {
  Snapshot a;
  Snapshot b = a;
  b.spectrum[2][7] = 3.0f;
  b.scopeL[0] = 0.5f;
  EXPECT_EQ(a.spectrum[2][7], -240.0f);
  EXPECT_EQ(a.scopeL[0], 0.0f);
  Snapshot c = std::move(b);
  EXPECT_EQ(c.spectrum[2][7], 3.0f);
}

// The floor is a linear 1e-12, which is 20·log10(1e-12) = -240 dB. Zero, negative values, NaN and
// minus infinity all land on it, while a value just above it stays above. PowerDb takes a power,
// so 0.5 gives 20·log10(√0.5) ≈ -3.01 dB, and a power of 1e-24 meets the same floor.
TEST(AnalysisRecords, LevelRuleGivesMinus240AtOrBelowTheFloorAndForNaN) {
  struct Case {
    double linear;
    double db;
  } cases[] = {{1e-12, -240.0},
               {0.0, -240.0},
               {-1.0, -240.0},
               {std::numeric_limits<double>::quiet_NaN(), -240.0},
               {-std::numeric_limits<double>::infinity(), -240.0},
               {1.0, 0.0},
               {0.1, -20.0},
               {10.0, 20.0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(LevelDb(c.linear), c.db) << "linear " << c.linear;
  }
  EXPECT_GT(LevelDb(1.0000001e-12), -240.0);
  EXPECT_DOUBLE_EQ(PowerDb(0.5), 20.0 * std::log10(std::sqrt(0.5)));
  EXPECT_EQ(PowerDb(1e-24), -240.0);
  EXPECT_EQ(PowerDb(std::numeric_limits<double>::quiet_NaN()), -240.0);
}

// Unknown format values fall back to stereo: 9 counts two channels, and -1 names channel 1 "R". An
// index past a layout's last channel gets an empty name.
TEST(AnalysisRecords, ChannelCountsAndNamesFollowTheFormat) {
  EXPECT_EQ(ChannelCount(ChannelFormat::Stereo), 2u);
  EXPECT_EQ(ChannelCount(ChannelFormat::Surround51), 6u);
  EXPECT_EQ(ChannelCount(ChannelFormat::Surround71), 8u);
  EXPECT_EQ(ChannelCount(ChannelFormat::Surround714), 12u);
  EXPECT_EQ(ChannelCount(static_cast<ChannelFormat>(9)), 2u);
  EXPECT_EQ(ChannelName(ChannelFormat::Surround51, 3), "LFE");
  EXPECT_EQ(ChannelName(ChannelFormat::Surround71, 7), "Rss");
  EXPECT_EQ(ChannelName(ChannelFormat::Surround71, 8), "");
  EXPECT_EQ(ChannelName(ChannelFormat::Surround714, 11), "Rtr");
  EXPECT_EQ(ChannelName(ChannelFormat::Stereo, 2), "");
  EXPECT_EQ(ChannelName(static_cast<ChannelFormat>(-1), 1), "R");
}

// A channel count takes the largest layout it can fill: 7 gives 5.1, 11 gives 7.1, and 200 gives
// 7.1.4. Anything below 6, 0 included, is stereo.
TEST(AnalysisRecords, FrameChannelCountChoosesTheLayout) {
  struct Case {
    std::size_t channels;
    ChannelFormat format;
  } cases[] = {{0, ChannelFormat::Stereo},       {2, ChannelFormat::Stereo},
               {3, ChannelFormat::Stereo},       {5, ChannelFormat::Stereo},
               {6, ChannelFormat::Surround51},   {7, ChannelFormat::Surround51},
               {8, ChannelFormat::Surround71},   {11, ChannelFormat::Surround71},
               {12, ChannelFormat::Surround714}, {200, ChannelFormat::Surround714}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatForChannels(c.channels), c.format) << c.channels << " channels";
  }
}

// Each pair row gives a name and the two channel indexes it joins; 5.1 has four rows, 7.1 five and
// 7.1.4 six.
TEST(AnalysisRecords, PairTablesListThePairsInOrder) {
  EXPECT_EQ(PairCount(ChannelFormat::Stereo), 1u);
  EXPECT_EQ(PairCount(ChannelFormat::Surround51), 4u);
  EXPECT_EQ(PairCount(ChannelFormat::Surround71), 5u);
  EXPECT_EQ(PairCount(ChannelFormat::Surround714), 6u);
  EXPECT_EQ(Pair(ChannelFormat::Surround71, 1).name, "Lss-Rss");
  EXPECT_EQ(Pair(ChannelFormat::Surround71, 1).a, 6u);
  EXPECT_EQ(Pair(ChannelFormat::Surround714, 5).name, "Ltf-Rtf");
  EXPECT_EQ(Pair(ChannelFormat::Surround714, 5).b, 9u);
  EXPECT_EQ(Pair(ChannelFormat::Surround51, 3).name, "R-Rs");
  EXPECT_EQ(Pair(ChannelFormat::Surround51, 3).b, 5u);
  // Past the end of the format's pairs (7.1 has five): the front pair, never another table row.
  EXPECT_EQ(Pair(ChannelFormat::Surround71, 5).name, "L-R");
}

// A 0 leaves a channel unmeasured, as for the LFE at index 3 in 5.1 and 7.1.4. In 7.1, index 8 is
// past the last channel and also gives 0.
TEST(AnalysisRecords, LoudnessChannelsLeaveTheLfeUnmeasured) {
  EXPECT_EQ(LoudnessChannel(ChannelFormat::Stereo, 0), 1);
  EXPECT_EQ(LoudnessChannel(ChannelFormat::Stereo, 5), 2);
  const int s51[] = {1, 2, 3, 0, 4, 5};
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(LoudnessChannel(ChannelFormat::Surround51, i), s51[i]);
  const int s714[] = {1, 2, 3, 0, 13, 14, 11, 12, 17, 18, 25, 26};
  for (std::size_t i = 0; i < 12; ++i)
    EXPECT_EQ(LoudnessChannel(ChannelFormat::Surround714, i), s714[i]);
  EXPECT_EQ(LoudnessChannel(ChannelFormat::Surround71, 7), 12);
  EXPECT_EQ(LoudnessChannel(ChannelFormat::Surround71, 8), 0);
}

}  // namespace
}  // namespace spectrum
