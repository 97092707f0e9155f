/*
 * Checks LoudnessHistory, a ring that stores momentary and short-term loudness at ten values per
 * second for two hours, stores any non-finite value as a floor of -200, and tracks the largest
 * value of each. window condenses a span of seconds into a number of column buckets. Each bucket
 * reports its largest momentary value, its mean short-term value and its age. Buckets start at
 * absolute value indices, so their contents do not shift as new values arrive. Fill only tops the
 * history up to a total count, so one history can grow step by step.
 */
#include "engine/loudness_history.h"

#include <gtest/gtest.h>

#include <limits>

namespace spectrum {
namespace {

// Adds values 0, 1, 2, ... (momentary k - 100, short-term k - 300) up to count values in all.
void Fill(LoudnessHistory& history, std::size_t count) {
  // Starting at the current count makes a later call add only the difference: Fill(history, 1001)
  // after 1000 values adds one value.
  for (std::size_t k = history.count; k < count; ++k)
    history.add(static_cast<double>(k) * 1e-3 - 100.0, static_cast<double>(k) * 1e-3 - 150.0);
}

TEST(LoudnessHistory, StartsEmptyWithMaximaAtTheDisplayFloor) {
  const LoudnessHistory history;
  EXPECT_EQ(history.count, 0u);
  // An empty history reports the -200 floor as both maxima, and a window of it has no values and
  // spans 0 seconds.
  EXPECT_EQ(history.maxMomentary, -200.0f);
  EXPECT_EQ(history.maxShortTerm, -200.0f);
  const auto trace = history.window(30, 120);
  EXPECT_TRUE(trace.momentary.empty());
  EXPECT_EQ(trace.seconds, 0.0);
}

TEST(LoudnessHistory, MissingValuesAreStoredAsTheFloorAndNeverRaiseTheMaxima) {
  LoudnessHistory history;
  // Infinities and NaN are stored as the floor, and -250 is no higher than it, so neither maximum
  // moves from -200 until real values come.
  history.add(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN());
  history.add(-250.0, std::numeric_limits<double>::infinity());
  EXPECT_EQ(history.momentary[0], -200.0f);
  EXPECT_EQ(history.shortTerm[1], -200.0f);
  EXPECT_EQ(history.maxMomentary, -200.0f);
  EXPECT_EQ(history.maxShortTerm, -200.0f);
  history.add(-23.0, -24.0);
  history.add(-30.0, -20.0);
  EXPECT_EQ(history.maxMomentary, -23.0f);
  EXPECT_EQ(history.maxShortTerm, -20.0f);
}

TEST(LoudnessHistory, RingWrapsAfterTwoHoursOfValues) {
  LoudnessHistory history;
  Fill(history, 72000 + 1);
  EXPECT_EQ(history.count, 72001u);
  EXPECT_EQ(history.momentary.size(), 72000u);
  EXPECT_EQ(history.shortTerm.size(), 72000u);
  // After 72001 values the ring of 72000 has overwritten slot 0 once, so head points at slot 1,
  // which now holds the oldest value.
  EXPECT_EQ(history.head, 1u);
  // The oldest value returned is now the second one added.
  const auto trace = history.window(0, 72000);
  ASSERT_FALSE(trace.momentary.empty());
  EXPECT_FLOAT_EQ(trace.momentary.front(), 1e-3f - 100.0f);
  EXPECT_FLOAT_EQ(trace.momentary.back(), 72000e-3f - 100.0f);
  EXPECT_EQ(trace.momentary.size(), 72000u);
}

TEST(LoudnessHistory, WindowBucketSizesAndAlignmentFollowTheColumns) {
  struct Case {
    const char* name;
    std::size_t stored;
    double seconds;
    std::size_t columns;
    std::size_t bucket;
    double span;
  } cases[] = {
      {"30 s of 1000 values in 120 columns", 1000, 30, 120, 3, 30.0},
      {"everything of a full history in 120 columns", 72000, 0, 120, 710, 7200.0},
      {"more columns than values", 50, 0, 120, 1, 5.0},
      {"one column", 100, 0, 1, 100, 10.0},
      {"seconds beyond the stored span", 200, 100, 50, 4, 20.0},
  };
  for (const Case& c : cases) {
    LoudnessHistory history;
    Fill(history, c.stored);
    const auto trace = history.window(c.seconds, c.columns);
    // At ten values per second a span of 30 s covers the newest 300 values.
    const std::size_t used = static_cast<std::size_t>(c.span * 10);
    const std::size_t g = c.bucket;
    // h is the bucket that holds the oldest covered value, with buckets starting at multiples of
    // g: in the first case 700 / 3 = 233.
    const std::size_t h = (c.stored - used) / g;
    // n counts the buckets from h to the newest value: 999 / 3 - 233 + 1 = 101 in the first case,
    // and 71999 / 710 + 1 = 102 for the full history.
    const std::size_t n = (c.stored - 1) / g - h + 1;
    EXPECT_EQ(trace.seconds, c.span) << c.name;
    ASSERT_EQ(trace.momentary.size(), n) << c.name;
    EXPECT_EQ(trace.shortTerm.size(), n) << c.name;
    EXPECT_EQ(trace.age.size(), n) << c.name;
    // A partial bucket at each end can add one bucket beyond the column count.
    EXPECT_LE(n, c.columns + 1) << c.name;
    // The last bucket ends at the newest value; its largest momentary value is the newest one.
    EXPECT_FLOAT_EQ(trace.momentary.back(), static_cast<float>((c.stored - 1) * 1e-3 - 100.0))
        << c.name;
  }
}

TEST(LoudnessHistory, ThirtySecondsOfAThousandValuesUseBucketsOfThreeAlignedToAbsoluteIndex) {
  LoudnessHistory history;
  Fill(history, 1000);
  const auto trace = history.window(30, 120);
  // Newest 300 values: absolute 700..999; buckets of 3 aligned at multiples of 3 give a partial
  // first bucket [700, 702) and a partial last one [999, 1000).
  ASSERT_EQ(trace.momentary.size(), 101u);
  // The first bucket holds values 700 and 701: its momentary value is the larger, 701, and its
  // short-term value the mean, 700.5.
  EXPECT_FLOAT_EQ(trace.momentary[0], static_cast<float>(701e-3 - 100.0));
  EXPECT_FLOAT_EQ(trace.shortTerm[0], static_cast<float>(700.5e-3 - 150.0));
  // Age runs from the count back to the bucket's midpoint at ten values per second: (1000 - 701) /
  // 10 = 29.9 s.
  EXPECT_FLOAT_EQ(trace.age[0], static_cast<float>((1000.0 - (700.0 + 702.0) / 2.0) / 10.0));
  EXPECT_FLOAT_EQ(trace.age[1], static_cast<float>((1000.0 - (702.0 + 705.0) / 2.0) / 10.0));
  EXPECT_FLOAT_EQ(trace.age.back(), static_cast<float>((1000.0 - (999.0 + 1000.0) / 2.0) / 10.0));
  // One more value moves no border: the old buckets keep their contents.
  Fill(history, 1001);
  // With 1001 values the span starts at 701, so the first bucket shrinks to [701, 702) and the
  // last grows to [999, 1001); there are still 101 buckets.
  const auto later = history.window(30, 120);
  ASSERT_EQ(later.momentary.size(), 101u);
  EXPECT_EQ(later.momentary[1], trace.momentary[1]);
  EXPECT_EQ(later.momentary[99], trace.momentary[99]);
}

TEST(LoudnessHistory, BucketsOfMissingShortTermValuesReportTheFloor) {
  LoudnessHistory history;
  history.add(-20.0, -std::numeric_limits<double>::infinity());
  history.add(-21.0, -std::numeric_limits<double>::infinity());
  history.add(-22.0, -30.0);
  history.add(-23.0, -34.0);
  // Seconds of 0 takes every stored value: four values in two columns give buckets of two.
  const auto trace = history.window(0, 2);
  ASSERT_EQ(trace.shortTerm.size(), 2u);
  // Both short-term values in the first bucket are missing, so it reports the floor; the second
  // bucket averages -30 and -34 to -32.
  EXPECT_EQ(trace.shortTerm[0], -200.0f);
  EXPECT_EQ(trace.momentary[0], -20.0f);
  EXPECT_EQ(trace.shortTerm[1], -32.0f);
}

TEST(LoudnessHistory, ClearEmptiesEverything) {
  LoudnessHistory history;
  Fill(history, 72005);
  // Clearing also resets head and the maxima, and the next value on its own makes a one-value
  // window.
  history.clear();
  EXPECT_EQ(history.count, 0u);
  EXPECT_EQ(history.head, 0u);
  EXPECT_TRUE(history.momentary.empty());
  EXPECT_EQ(history.maxMomentary, -200.0f);
  history.add(-23.0, -23.0);
  EXPECT_EQ(history.window(0, 10).momentary.size(), 1u);
}

TEST(LoudnessHistory, ZeroColumnsGiveAnEmptyTrace) {
  LoudnessHistory history;
  Fill(history, 10);
  // Zero columns give no buckets and a span of 0 seconds even when values are stored.
  EXPECT_TRUE(history.window(0, 0).momentary.empty());
  EXPECT_EQ(history.window(0, 0).seconds, 0.0);
}

}  // namespace
}  // namespace spectrum
