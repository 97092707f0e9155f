/*
 * Checks FormatValue, which turns a widget row's numeric value into display text. It uses the
 * row's printf-style format, or the row's option label when it has labels. Formatting cases read
 * their formats from the real settings table through RowWithFormat, so a format that is renamed or
 * dropped there fails here. Decimal formatting is checked under a comma-decimal locale, and
 * over-long output is cut to a fixed byte count.
 */
#include "render/widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "tests/common/comma_locale.h"
#include "ui/setting_widgets.h"

namespace {

using spectrum_ui::FormatValue;
using spectrum_ui::WidgetDef;

// The first row of the table with this format (and no option labels), so each case reads the
// format the settings page really uses.
const WidgetDef& RowWithFormat(const char* format) {
  for (const WidgetDef& row : spectrum_ui::SettingWidgets()) {
    if (row.options.empty() && row.format != nullptr && std::strcmp(row.format, format) == 0) {
      return row;
    }
  }
  // A static fallback lets the function return a reference even when no row matches. ADD_FAILURE
  // marks the test failed but lets the remaining cases run.
  static const WidgetDef none;
  ADD_FAILURE() << "no row with format " << format;
  return none;
}

struct FormatCase {
  const char* format;  // nullptr: a row without a format
  double value;
  const char* text;
};

// The comma locale is active for the whole test, so any formatting that followed the locale would
// print "1,5" instead of "1.5".
TEST(FormatValue, PrintsEveryFormatOfTheTableWithADecimalPointInAnyLocale) {
  const test_support::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.active()) << "de_DE.UTF-8 must be installed";
  WidgetDef bare;
  bare.kind = spectrum_ui::Stepper;
  // A row with no format shows one decimal: 1.25 becomes "1.2" and -0.25 becomes "-0.2". "%%" in a
  // format gives a literal percent sign.
  const FormatCase cases[] = {
      {"%+.1f", 1.5, "+1.5"},  {"%+.1f", -3, "-3.0"},  {"%.0f", 90, "90"},
      {"%.0f", 440.4, "440"},  {"%.1f s", 2, "2.0 s"}, {"%.1f", -23, "-23.0"},
      {"%.0f %%", 40, "40 %"}, {nullptr, 1.25, "1.2"}, {nullptr, -0.25, "-0.2"},
  };
  for (const FormatCase& c : cases) {
    const WidgetDef& row = c.format ? RowWithFormat(c.format) : bare;
    EXPECT_EQ(FormatValue(row, c.value), c.text) << (c.format ? c.format : "no format");
  }
}

// The value is rounded to the nearest index and clamped to the label list: 1.4 picks index 1 and
// 1.5 picks index 2. 7 clamps to the last label and -4 to the first. NaN and infinity both fall
// back to the first label rather than the last.
TEST(FormatValue, RowsWithLabelsShowTheLabelOfTheRoundedValueLimitedToTheList) {
  WidgetDef row;
  row.kind = spectrum_ui::Stepper;
  row.format = "%.1f";
  row.options = {"A", "B", "C"};
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "A"},
               {1.4, "B"},
               {1.5, "C"},
               {7, "C"},
               {-4, "A"},
               {std::numeric_limits<double>::quiet_NaN(), "A"},
               {std::numeric_limits<double>::infinity(), "A"}};
  for (const auto& c : cases) EXPECT_EQ(FormatValue(row, c.value), c.text) << c.value;
}

TEST(FormatValue, LongOutputIsCutTo31Bytes) {
  WidgetDef row;
  row.format = "%.3f";
  const std::string text = FormatValue(row, 1e40);
  // 1e40 under "%.3f" runs to more than 40 characters. It is cut to 31 bytes from the front, so
  // the leading digits survive.
  EXPECT_EQ(text.size(), 31u);
  EXPECT_EQ(text.substr(0, 5), "10000");
}

}  // namespace
