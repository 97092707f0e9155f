#include "ui/setting_widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace spectrum_ui {
namespace {

std::vector<int> RowsOfKind(int kind) {
  std::vector<int> rows;
  const auto& table = SettingWidgets();
  for (size_t r = 0; r < table.size(); ++r) {
    if (table[r].kind == kind) rows.push_back(static_cast<int>(r));
  }
  return rows;
}

std::vector<int> RowsOfModule(int module) {
  std::vector<int> rows;
  const auto& table = SettingWidgets();
  for (size_t r = 0; r < table.size(); ++r) {
    if (WidgetBelongs(table[r], module)) rows.push_back(static_cast<int>(r));
  }
  return rows;
}

TEST(SettingWidgets, TableHas57RowsWithOneSliderAndThreeToggles) {
  EXPECT_EQ(SettingWidgets().size(), 57u);
  EXPECT_EQ(RowsOfKind(Slider), std::vector<int>{12});
  EXPECT_EQ(RowsOfKind(Toggle), (std::vector<int>{6, 8, 50}));
}

TEST(SettingWidgets, EveryRowIsConsistent) {
  const auto& table = SettingWidgets();
  for (size_t r = 0; r < table.size(); ++r) {
    const WidgetDef& def = table[r];
    SCOPED_TRACE("row " + std::to_string(r) + " " + def.label);
    EXPECT_GE(def.param, 0);
    EXPECT_LT(def.param, 62);
    EXPECT_GE(def.tab, 0);
    EXPECT_LE(def.tab, 4);
    EXPECT_TRUE(def.column == 0 || def.column == 1);
    EXPECT_GT(def.width, 0);
    if (def.kind == Choice) {
      EXPECT_FALSE(def.options.empty());
      EXPECT_EQ(def.options.size(), def.values.size());
      EXPECT_EQ(def.step, 0);
    } else {
      EXPECT_TRUE(def.values.empty());
    }
    if (def.kind == Stepper || def.kind == Slider) {
      EXPECT_GT(def.step, 0);
    }
    // Parameters set elsewhere (colours page, loudness curve button, spectrum legend).
    for (int unlisted : {42, 43, 44, 46, 56}) EXPECT_NE(def.param, unlisted);
  }
}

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
  EXPECT_EQ(std::string(table[0].options[2]), "L");
}

TEST(SettingWidgets, NonFiniteValueSelectsNoOption) {
  const WidgetDef& row = SettingWidgets()[2];
  EXPECT_EQ(SelectedOption(row, std::nan("")), -1);
  EXPECT_EQ(SelectedOption(row, 1e300), -1);
}

TEST(SettingWidgets, LoudnessTargetStepperHasLabelsButNoValuesOrFormat) {
  const WidgetDef& target = SettingWidgets()[14];
  EXPECT_EQ(target.kind, Stepper);
  EXPECT_EQ(target.options.size(), 6u);
  EXPECT_TRUE(target.values.empty());
  EXPECT_EQ(target.format, nullptr);
  EXPECT_EQ(std::string(target.options[2]), "EBU -23");
}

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
