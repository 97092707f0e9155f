/*
 * Checks the settings-widget table returned by SettingWidgets against an independent copy of every
 * row, then checks how SelectedOption maps a stored parameter value to a choice option and which
 * rows WidgetBelongs gives each module page. The two helpers scan the whole table and return row
 * indices in ascending order, so every expected list is ascending. Rows are compared by position,
 * so kExpected must keep the table's order. Adding or removing a row means updating the count of
 * 57, the kind lists, the per-module lists and the hard-coded row numbers in the later tests.
 */
#include "ui/setting_widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "tests/ui/module_kinds.h"

namespace spectrum_ui {
namespace {

// Collects the index of every table row whose kind equals the given value; an unmatched kind gives
// an empty vector.
std::vector<int> RowsOfKind(int kind) {
  std::vector<int> rows;
  const auto& table = SettingWidgets();
  for (size_t r = 0; r < table.size(); ++r) {
    if (table[r].kind == kind) rows.push_back(static_cast<int>(r));
  }
  return rows;
}

// Collects the index of every row that WidgetBelongs accepts for MK(module). A row can belong to
// several modules: row 1 appears for modules 0, 6 and 7.
std::vector<int> RowsOfModule(int module) {
  std::vector<int> rows;
  const auto& table = SettingWidgets();
  for (size_t r = 0; r < table.size(); ++r) {
    if (WidgetBelongs(table[r], MK(module))) rows.push_back(static_cast<int>(r));
  }
  return rows;
}

// Pins exactly one slider, at row 12, and toggles at rows 6, 8 and 50; every other row in
// kExpected is a Choice or a Stepper.
TEST(SettingWidgets, TableHas57RowsWithOneSliderAndThreeToggles) {
  EXPECT_EQ(SettingWidgets().size(), 57u);
  EXPECT_EQ(RowsOfKind(Slider), std::vector<int>{12});
  EXPECT_EQ(RowsOfKind(Toggle), (std::vector<int>{6, 8, 50}));
}

// The settings rows as the product defines them, written out on its own so that a slip in the
// code's table (a label, a parameter, a width, an option, a value, a format) fails here.
struct Row {
  // Checked against the loop index, so a dropped or doubled entry shows up as a mismatch on every
  // later row.
  int row;
  const char* label;
  WidgetKind kind;
  // tab is compared with TabNumber(def.tab), so it holds the tab's number; column is 0 or 1 in
  // every expected row.
  int param, tab, column;
  // Compared with exact equality, so the table's width must match bit for bit.
  float width;
  // Labels in display order. Steppers, sliders and toggles have none, except the loudness target
  // stepper in row 14, which carries six.
  std::vector<std::string> options;
  // Stored value of each option, paired by position with options. Where this is not 0, 1, 2… the
  // display order differs from the value order: in row 0, "L/R" is shown first but stands for 4.
  std::vector<int32_t> values;
  // Increment for steppers and the slider; zero for choices and toggles.
  double step;
  // printf-style format for the shown number, or nullptr; the "%%" in row 12 prints a literal
  // percent sign.
  const char* format;
};

// Kept in the table's exact order, one entry per row, even for rows that several module pages
// show.
const Row kExpected[] = {
    {0,
     "Channels",
     Choice,
     2,
     0,
     0,
     340,
     {"L/R", "M/S", "L", "R", "MID", "SIDE"},
     {4, 5, 0, 1, 2, 3},
     0,
     nullptr},
    {1, "Tilt (dB / octave)", Stepper, 0, 0, 0, 150, {}, {}, 0.5, "%+.1f"},
    {2, "Speed", Choice, 3, 0, 0, 220, {"SLOW", "MED", "FAST"}, {0, 1, 2}, 0, nullptr},
    {3, "FFT size", Choice, 4, 0, 0, 260, {"4K", "8K", "16K", "32K"}, {0, 1, 2, 3}, 0, nullptr},
    {4,
     "Smoothing (oct)",
     Choice,
     5,
     0,
     0,
     260,
     {"OFF", "1/24", "1/12", "1/6", "1/3"},
     {0, 4, 1, 2, 3},
     0,
     nullptr},
    {5, "Range (dB)", Stepper, 6, 0, 0, 150, {}, {}, 6, "%.0f"},
    {6, "Peak hold", Toggle, 7, 0, 1, 52, {}, {}, 0, nullptr},
    {7, "Hold time", Stepper, 8, 0, 1, 150, {}, {}, 0.5, "%.1f s"},
    {8, "Piano keyboard", Toggle, 9, 0, 1, 52, {}, {}, 0, nullptr},
    {9, "Tuning A4 (Hz)", Stepper, 10, 0, 1, 150, {}, {}, 1, "%.0f"},
    {10, "Glow", Choice, 11, 0, 1, 290, {"OFF", "SOFT", "STRONG"}, {0, 1, 2}, 0, nullptr},
    {11,
     "Average",
     Choice,
     40,
     0,
     1,
     290,
     {"OFF", "3 S", "10 S", "30 S"},
     {0, 1, 2, 3},
     0,
     nullptr},
    {12, "Fill under the curve", Slider, 47, 0, 1, 290, {}, {}, 5, "%.0f %%"},
    {13, "Level colours", Choice, 48, 0, 0, 170, {"OFF", "ON"}, {0, 1}, 0, nullptr},
    {14,
     "Target",
     Stepper,
     12,
     1,
     0,
     200,
     {"STREAM -14", "APPLE -16", "EBU -23", "ATSC -24", "CLUB -8", "CUSTOM"},
     {},
     1,
     nullptr},
    {15, "Custom target (LUFS)", Stepper, 13, 1, 0, 150, {}, {}, 0.5, "%.1f"},
    {16, "Tolerance (± LU)", Stepper, 14, 1, 0, 150, {}, {}, 0.5, "%.1f"},
    {17, "True peak limit (dBTP)", Stepper, 15, 1, 0, 150, {}, {}, 0.5, "%.1f"},
    {18, "Scale", Choice, 17, 1, 1, 170, {"LUFS", "LU"}, {0, 1}, 0, nullptr},
    {19,
     "History",
     Choice,
     16,
     1,
     1,
     270,
     {"30 S", "1 MIN", "5 MIN", "ALL"},
     {0, 1, 2, 3},
     0,
     nullptr},
    {20, "Graph range (LU)", Stepper, 18, 1, 1, 150, {}, {}, 6, "%.0f"},
    {21, "0 VU = (dBFS)", Stepper, 1, 2, 0, 150, {}, {}, 0.5, "%.1f"},
    {22, "Style", Choice, 38, 2, 1, 320, {"CLASSIC", "HORIZON"}, {0, 1}, 0, nullptr},
    {23, "Peak LED from (dBFS)", Stepper, 20, 2, 0, 150, {}, {}, 0.5, "%.1f"},
    {24, "Channels", Choice, 19, 2, 1, 240, {"L / R", "MONO", "M / S"}, {0, 1, 2}, 0, nullptr},
    {25,
     "Meters",
     Choice,
     37,
     2,
     1,
     400,
     {"AUTO", "SIDE BY SIDE", "STACKED"},
     {0, 1, 2},
     0,
     nullptr},
    {26, "Range (dB)", Stepper, 21, 3, 0, 150, {}, {}, 6, "%.0f"},
    {27, "RMS", Choice, 22, 3, 0, 200, {"RMS", "AES17"}, {0, 1}, 0, nullptr},
    {28, "Peak hold", Stepper, 23, 3, 0, 150, {}, {}, 0.5, "%.1f s"},
    {29,
     "Surround format",
     Choice,
     35,
     3,
     0,
     290,
     {"AUTO", "2.0", "5.1", "7.1", "7.1.4"},
     {0, 1, 2, 3, 4},
     0,
     nullptr},
    {30, "Stereo pair", Choice, 36, 3, 0, 290, {"FRONT", "DOWNMIX", "SURR"}, {0, 1, 2}, 0, nullptr},
    {31, "Goniometer", Choice, 24, 3, 1, 200, {"LINES", "DOTS"}, {0, 1}, 0, nullptr},
    {32,
     "Goniometer afterglow",
     Choice,
     25,
     3,
     1,
     240,
     {"SHORT", "MED", "LONG"},
     {0, 1, 2},
     0,
     nullptr},
    {33,
     "Goniometer zoom",
     Choice,
     26,
     3,
     1,
     260,
     {"AUTO", "1X", "2X", "4X"},
     {0, 1, 2, 3},
     0,
     nullptr},
    {34, "Goniometer style", Choice, 41, 3, 1, 200, {"CLASSIC", "GLOW"}, {0, 1}, 0, nullptr},
    {35,
     "Goniometer thickness",
     Choice,
     49,
     3,
     1,
     280,
     {"MICRO", "THIN", "MED", "THICK"},
     {0, 1, 2, 3},
     0,
     nullptr},
    {36,
     "Goniometer blur",
     Choice,
     50,
     3,
     1,
     300,
     {"OFF", "MIN", "MED", "HIGH", "MAX"},
     {0, 1, 2, 3, 4},
     0,
     nullptr},
    {37,
     "Goniometer speed",
     Choice,
     51,
     3,
     1,
     300,
     {"V.SLOW", "SLOW", "MED", "FAST"},
     {0, 1, 2, 3},
     0,
     nullptr},
    {38, "Style", Choice, 39, 3, 1, 240, {"CLASSIC", "GLOW"}, {0, 1}, 0, nullptr},
    {39, "Range (dB)", Stepper, 33, 3, 1, 150, {}, {}, 6, "%.0f"},
    {40, "Afterglow", Choice, 34, 3, 1, 240, {"SHORT", "MED", "LONG"}, {0, 1, 2}, 0, nullptr},
    {41,
     "Thickness",
     Choice,
     52,
     3,
     1,
     280,
     {"MICRO", "THIN", "MED", "THICK"},
     {0, 1, 2, 3},
     0,
     nullptr},
    {42,
     "Blur",
     Choice,
     53,
     3,
     1,
     300,
     {"OFF", "MIN", "MED", "HIGH", "MAX"},
     {0, 1, 2, 3, 4},
     0,
     nullptr},
    {43,
     "Speed",
     Choice,
     54,
     3,
     1,
     300,
     {"V.SLOW", "SLOW", "MED", "FAST"},
     {0, 1, 2, 3},
     0,
     nullptr},
    {44, "Display", Choice, 57, 3, 0, 220, {"CURVE", "BARS"}, {0, 1}, 0, nullptr},
    {45,
     "Curve resolution (oct)",
     Choice,
     58,
     3,
     0,
     240,
     {"1/3", "1/6", "1/12"},
     {0, 1, 2},
     0,
     nullptr},
    {46, "Speed", Choice, 59, 3, 0, 240, {"SLOW", "MED", "FAST"}, {0, 1, 2}, 0, nullptr},
    {47,
     "Lowest value hold",
     Choice,
     60,
     3,
     0,
     280,
     {"OFF", "1 S", "3 S", "10 S"},
     {0, 1, 2, 3},
     0,
     nullptr},
    {48,
     "History",
     Choice,
     61,
     3,
     0,
     280,
     {"OFF", "5 S", "10 S", "30 S"},
     {0, 1, 2, 3},
     0,
     nullptr},
    {49, "Time (ms)", Stepper, 27, 4, 0, 150, {}, {}, 2, "%.0f"},
    {50, "Trigger", Toggle, 28, 4, 0, 52, {}, {}, 0, nullptr},
    {51, "Channels", Choice, 29, 4, 0, 200, {"L / R", "M / S"}, {0, 1}, 0, nullptr},
    {52, "Range (dB)", Stepper, 30, 4, 1, 150, {}, {}, 6, "%.0f"},
    {53, "Time", Choice, 31, 4, 1, 260, {"5 S", "10 S", "20 S", "60 S"}, {0, 1, 2, 3}, 0, nullptr},
    {54,
     "Channel",
     Choice,
     32,
     4,
     1,
     330,
     {"STEREO", "MID", "SIDE", "L", "R"},
     {4, 0, 1, 2, 3},
     0,
     nullptr},
    {55, "Direction", Choice, 45, 4, 1, 290, {"SIDEWAYS", "WATERFALL"}, {0, 1}, 0, nullptr},
    {56,
     "Contrast",
     Choice,
     55,
     4,
     1,
     330,
     {"SOFT", "NORMAL", "HIGH", "MAX"},
     {0, 1, 2, 3},
     0,
     nullptr},
};

// The size is asserted first so the loop never indexes kExpected out of range. SCOPED_TRACE tags
// every failure with the row index and the expected label.
TEST(SettingWidgets, EveryRowMatchesTheTableInEveryField) {
  const auto& table = SettingWidgets();
  ASSERT_EQ(table.size(), std::size(kExpected));
  for (std::size_t r = 0; r < table.size(); ++r) {
    const Row& want = kExpected[r];
    const WidgetDef& def = table[r];
    SCOPED_TRACE("row " + std::to_string(r) + " " + want.label);
    EXPECT_EQ(want.row, static_cast<int>(r));
    EXPECT_STREQ(def.label, want.label);
    EXPECT_EQ(def.kind, want.kind);
    EXPECT_EQ(def.param, want.param);
    EXPECT_EQ(TabNumber(def.tab), want.tab);
    EXPECT_EQ(def.column, want.column);
    EXPECT_EQ(def.width, want.width);
    // The table's options are copied into strings so that they compare by text with the expected
    // labels.
    EXPECT_EQ(std::vector<std::string>(def.options.begin(), def.options.end()), want.options);
    EXPECT_EQ(def.values, want.values);
    EXPECT_EQ(def.step, want.step);
    // A null format must stay null. When a format is expected, ASSERT_NE ends the test before
    // EXPECT_STREQ could read through a null pointer.
    if (want.format == nullptr) {
      EXPECT_EQ(def.format, nullptr);
    } else {
      ASSERT_NE(def.format, nullptr);
      EXPECT_STREQ(def.format, want.format);
    }
  }
}

// Each case gives a row, a stored value and the option index SelectedOption must return. In row 4
// (values 0, 4, 1, 2, 3), value 4 is at index 1 and value 3 at index 4. In row 2, 1.4 selects 1
// and 1.6 selects 2, which fits rounding to the nearest value before the search. Value 7 matches
// nothing and gives -1.
TEST(SettingWidgets, ChoicesWithValuesOutOfOptionOrderSelectByValue) {
  struct Case {
    int row;
    double value;
    int option;
  };
  const Case cases[] = {
      {0, 0, 2},                            // spectrum channels: "L/R" first though it stands for 4
      {0, 4, 0},   {0, 5, 1},   {4, 4, 1},  // smoothing "1/24"
      {4, 3, 4},   {54, 4, 0},  {54, 0, 1},  // scope channel "STEREO" is value 4
      {2, 1.4, 1}, {2, 1.6, 2}, {2, 7, -1},
  };
  const auto& table = SettingWidgets();
  for (const Case& c : cases) {
    EXPECT_EQ(SelectedOption(table[static_cast<size_t>(c.row)], c.value), c.option)
        << "row " << c.row << " value " << c.value;
  }
  // Confirms that option 2 of row 0, the one value 0 selects above, is the "L" label.
  EXPECT_EQ(std::string(table[0].options[2]), "L");
}

// NaN, and 1e300 far outside the int32 range of the stored values, must both report no selection.
TEST(SettingWidgets, NonFiniteValueSelectsNoOption) {
  const WidgetDef& row = SettingWidgets()[2];
  EXPECT_EQ(SelectedOption(row, std::nan("")), -1);
  EXPECT_EQ(SelectedOption(row, 1e300), -1);
}

// Row 14 is the only stepper in kExpected with option labels; this pins that it has no values and
// no format.
TEST(SettingWidgets, LoudnessTargetStepperHasLabelsButNoValuesOrFormat) {
  const WidgetDef& target = SettingWidgets()[14];
  EXPECT_EQ(target.kind, Stepper);
  EXPECT_EQ(target.options.size(), 6u);
  EXPECT_TRUE(target.values.empty());
  EXPECT_EQ(target.format, nullptr);
  EXPECT_EQ(std::string(target.options[2]), "EBU -23");
}

// Expected rows per module number. Rows 29 and 30 belong to both modules 3 and 8; row 1 belongs to
// 0, 6 and 7; rows 44–48 go to module 9, not 3. Module numbers 10 and -1 must get no rows.
TEST(SettingWidgets, ModulePagesShowTheirOwnRows) {
  struct Case {
    int module;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {1, {14, 15, 16, 17, 18, 19, 20}},
      {2, {21, 22, 23, 24, 25}},
      {3, {26, 27, 28, 29, 30}},
      {4, {31, 32, 33, 34, 35, 36, 37}},
      {5, {49, 50, 51}},
      {6, {1, 52, 53, 54, 55, 56}},
      {7, {1, 38, 39, 40, 41, 42, 43}},
      {8, {29, 30}},
      {9, {44, 45, 46, 47, 48}},
      {10, {}},
      {-1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RowsOfModule(c.module), c.rows) << "kind " << c.module;
}

}  // namespace
}  // namespace spectrum_ui
