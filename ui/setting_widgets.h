#pragma once
// The settings overlay's parameter controls: one constant row per edited parameter, saying what
// control edits it, where it sits and how its values read. Thread-neutral.

#include <cstdint>
#include <vector>

#include "ui/module_kind.h"

namespace spectrum_ui {

enum WidgetKind : int32_t { Choice = 0, Stepper = 1, Toggle = 2, Slider = 3 };

struct WidgetDef {
  const char* label = "";
  int32_t kind = Choice;                    // WidgetKind
  int32_t param = 0;                        // EParams index
  SettingsTab tab = SettingsTab::Analyzer;  // one of the five tabs that hold parameters
  KindSet modules;                          // the module kinds whose own pages show the row
  int32_t column = 0;                       // 0 left, 1 right
  float width = 0;  // preferred control width; the layout narrows it to the column
  std::vector<const char*> options;
  std::vector<int32_t> values;  // a choice's parameter value per option, in option order
  double step = 0;
  const char* format = nullptr;  // a stepper without a format cannot be typed into
};

inline constexpr int kSettingWidgetRows = 57;

// Built on first use (a function-local static) and kept until the program ends.
const std::vector<WidgetDef>& SettingWidgets();

// Whether the row appears on module kind `kind`'s own settings page.
bool WidgetBelongs(const WidgetDef& def, ModuleKind kind);

// The option a choice shows as selected for a parameter value, or -1 when no option stands for
// it. Non-finite values select nothing.
int SelectedOption(const WidgetDef& def, double value);

}  // namespace spectrum_ui
