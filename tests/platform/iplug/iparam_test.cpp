/*
 * Tests IParam's value rules. A value given to Set is snapped to the nearest step counted from the
 * minimum and clamped into range. A NaN or infinite value resets the parameter to its default.
 * Defaults, enums, booleans and normalised values pass through the same rules. The display text
 * comes from the enum items, from "off"/"on" or from the number.
 */
#include "platform/iplug/iparam.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(IParam, SteppedValuesAreRoundedToTheStepThenClamped) {
  iplug::IParam p;
  p.InitDouble("Tilt", 1.5, -6.0, 6.0, 0.1, "dB/oct");
  struct Case {
    double in, out;
  } cases[] = {{1.04, 1.0}, {1.05001, 1.1}, {-6.3, -6.0}, {7.0, 6.0}, {2.26, 2.3},
               {0.5, 0.5},  {-0.04, 0.0},   {kInf, 1.5},  {kNaN, 1.5}};
  // The cases run in order on one parameter. -0.04 snaps to 0.0 on the grid -6 + k·0.1. Infinity
  // and NaN give the default 1.5, not the 0.0 set just before.
  for (const Case& c : cases) {
    p.Set(c.in);
    EXPECT_DOUBLE_EQ(p.Value(), c.out) << "set to " << c.in;
  }
}

TEST(IParam, DecimalStepsGiveExactDecimals) {
  iplug::IParam p;
  p.InitDouble("Tilt", 1.5, -6.0, 6.0, 0.1);
  EXPECT_EQ(p.Value(), 1.5);
  // EXPECT_EQ, not EXPECT_DOUBLE_EQ: the snapped value must be exactly the double nearest 0.3.
  p.Set(0.3);
  EXPECT_EQ(p.Value(), 0.3);
}

TEST(IParam, DefaultIsConstrainedToo) {
  iplug::IParam p;
  p.InitDouble("Range", 50.0, 48.0, 144.0, 6.0, "dB");
  // 50 lies between the grid points 48 and 54 and is nearer 48, so the stored default itself
  // becomes 48.
  EXPECT_EQ(p.GetDefault(), 48.0);
  p.Set(100.0);
  p.SetToDefault();
  EXPECT_EQ(p.Value(), 48.0);
}

TEST(IParam, EnumRangeFollowsItsItems) {
  iplug::IParam p;
  p.InitEnum("FFT Size", 2, {"4096", "8192", "16384", "32768"});
  EXPECT_EQ(p.Int(), 2);
  EXPECT_EQ(p.GetMax(), 3.0);
  // The range is 0 to the item count minus one, here 3. 2.6 rounds to 3, 9 clamps to 3 and -1
  // clamps to 0.
  p.Set(2.6);
  EXPECT_EQ(p.Int(), 3);
  p.Set(9.0);
  EXPECT_EQ(p.Int(), 3);
  p.Set(-1.0);
  EXPECT_EQ(p.Int(), 0);
  EXPECT_EQ(p.GetDisplay(), "4096");
  EXPECT_EQ(p.NDisplayTexts(), 4);
}

TEST(IParam, BoolHasOffAndOnTexts) {
  iplug::IParam p;
  p.InitBool("Peak Hold", true);
  EXPECT_TRUE(p.Bool());
  EXPECT_EQ(p.GetDisplay(), "on");
  // 0.2 snaps to 0, so the value reads as off.
  p.Set(0.2);
  EXPECT_FALSE(p.Bool());
  EXPECT_EQ(p.GetDisplay(), "off");
}

TEST(IParam, NormalisedValuesMapLinearlyAndConstrain) {
  iplug::IParam p;
  p.InitDouble("Range", 90.0, 48.0, 144.0, 6.0, "dB");
  EXPECT_DOUBLE_EQ(p.GetNormalized(), (90.0 - 48.0) / 96.0);
  // The range 48 to 144 spans 96, so 0.51 maps to 48 + 0.51·96 = 96.96, which the 6-dB grid snaps
  // to 96.
  p.SetNormalized(0.51);  // 96.96 -> 96
  EXPECT_EQ(p.Value(), 96.0);
  p.SetNormalized(1.7);
  EXPECT_EQ(p.Value(), 144.0);
  // NaN resets to the default 90, as with Set.
  p.SetNormalized(kNaN);
  EXPECT_EQ(p.Value(), 90.0);
}

TEST(IParam, NumbersDisplayInTheCLocale) {
  iplug::IParam p;
  p.InitDouble("Tilt", 1.5, -6.0, 6.0, 0.1);
  // The text has a dot and trailing zeros trimmed, whatever the process locale.
  EXPECT_EQ(p.GetDisplay(), "1.5");
}

}  // namespace
