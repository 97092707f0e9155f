/*
 * Builds the constant table of settings rows, one WidgetDef per edited parameter, and answers
 * which module pages show a row and which choice option a value selects. Each Owner constant pairs
 * a tab with the module kinds that list its rows. ChoiceRow, StepperRow and ToggleRow fill a
 * WidgetDef from these and their own extras, and BuildTable pushes every row in one fixed order.
 * SettingWidgets keeps that table for the life of the program, and SelectedOption searches a row's
 * values list.
 */
#include "ui/setting_widgets.h"

#include <cmath>
#include <initializer_list>
#include <optional>

#include "ui/parameters.h"

namespace spectrum_ui {
namespace {

// The tab a row stands on and the module kinds whose own pages show it.
struct Owner {
  SettingsTab tab;
  KindSet modules;
};

// Each Owner pairs the tab a row is drawn on with the module kinds whose pages list it. Several
// owners share the Level and Scope tabs while naming different kinds.
constexpr Owner kSpectrumRows{SettingsTab::Analyzer, {ModuleKind::Spectrum}};
// The tilt shapes every spectrum-shaped display.
constexpr Owner kTiltRows{
    SettingsTab::Analyzer,
    {ModuleKind::Spectrum, ModuleKind::Spectrogram, ModuleKind::StereoSpectrum}};
constexpr Owner kLoudnessRows{SettingsTab::Loudness, {ModuleKind::Loudness}};
constexpr Owner kVuRows{SettingsTab::Vu, {ModuleKind::Vu}};
constexpr Owner kLevelRows{SettingsTab::Level, {ModuleKind::Level}};
// Rows with this owner appear on both the Level and the Surround module pages.
constexpr Owner kSurroundRows{SettingsTab::Level, {ModuleKind::Level, ModuleKind::Surround}};
constexpr Owner kGoniometerRows{SettingsTab::Level, {ModuleKind::Goniometer}};
constexpr Owner kStereoSpectrumRows{SettingsTab::Level, {ModuleKind::StereoSpectrum}};
constexpr Owner kPhaseRows{SettingsTab::Level, {ModuleKind::Phase}};
constexpr Owner kScopeRows{SettingsTab::Scope, {ModuleKind::Scope}};
constexpr Owner kSpectrogramRows{SettingsTab::Scope, {ModuleKind::Spectrogram}};

// Builds a Choice row. The options are the labels shown, and values, when given, must list one
// parameter value per option in the same order.
WidgetDef ChoiceRow(const char* label, EParams param, Owner owner, int column, float width,
                    std::initializer_list<const char*> options,
                    std::initializer_list<int32_t> values = {}) {
  WidgetDef def;
  def.label = label;
  def.kind = Choice;
  def.param = param;
  def.tab = owner.tab;
  def.modules = owner.modules;
  def.column = column;
  def.width = width;
  def.options = options;
  // Without explicit values, option i stands for value i, so "SLOW", "MED" and "FAST" store 0, 1
  // and 2.
  if (values.size() == 0) {
    for (size_t i = 0; i < def.options.size(); ++i) def.values.push_back(static_cast<int32_t>(i));
  } else {
    def.values = values;
  }
  return def;
}

// A stepper is 200 wide when it cycles through named options and 150 when it shows a formatted
// number.
WidgetDef StepperRow(const char* label, EParams param, Owner owner, int column, double step,
                     const char* format, std::initializer_list<const char*> options = {}) {
  WidgetDef def;
  def.label = label;
  def.kind = Stepper;
  def.param = param;
  def.tab = owner.tab;
  def.modules = owner.modules;
  def.column = column;
  def.width = options.size() > 0 ? 200 : 150;
  def.options = options;
  def.step = step;
  def.format = format;
  return def;
}

// Toggles carry no options or values, so SelectedOption returns -1 for them.
WidgetDef ToggleRow(const char* label, EParams param, Owner owner, int column) {
  WidgetDef def;
  def.label = label;
  def.kind = Toggle;
  def.param = param;
  def.tab = owner.tab;
  def.modules = owner.modules;
  def.column = column;
  def.width = 52;
  return def;
}

std::vector<WidgetDef> BuildTable() {
  std::vector<WidgetDef> rows;
  // The table below pushes exactly kSettingWidgetRows (57) rows, so the reserve is the final size.
  rows.reserve(kSettingWidgetRows);
  // Option order and stored value differ here: "L/R" stores 4, "M/S" stores 5 and "L" stores 0,
  // and SelectedOption maps a value back through this list.
  rows.push_back(ChoiceRow("Channels", kSpectrumChannel, kSpectrumRows, 0, 340,
                           {"L/R", "M/S", "L", "R", "MID", "SIDE"}, {4, 5, 0, 1, 2, 3}));
  // The tilt row is owned by kTiltRows, so it appears on the Spectrum, Spectrogram and
  // StereoSpectrum pages while staying on the Analyzer tab.
  rows.push_back(StepperRow("Tilt (dB / octave)", kSpectrumTilt, kTiltRows, 0, 0.5, "%+.1f"));
  rows.push_back(ChoiceRow("Speed", kSpeed, kSpectrumRows, 0, 220, {"SLOW", "MED", "FAST"}));
  rows.push_back(
      ChoiceRow("FFT size", kFftSize, kSpectrumRows, 0, 260, {"4K", "8K", "16K", "32K"}));
  // "1/24" is listed second but stores 4, so a stored 4 selects option 1 and a stored 1 selects
  // option 2, "1/12".
  rows.push_back(ChoiceRow("Smoothing (oct)", kSmoothing, kSpectrumRows, 0, 260,
                           {"OFF", "1/24", "1/12", "1/6", "1/3"}, {0, 4, 1, 2, 3}));
  rows.push_back(StepperRow("Range (dB)", kDisplayRange, kSpectrumRows, 0, 6, "%.0f"));
  rows.push_back(ToggleRow("Peak hold", kPeakHold, kSpectrumRows, 1));
  rows.push_back(StepperRow("Hold time", kHoldTime, kSpectrumRows, 1, 0.5, "%.1f s"));
  rows.push_back(ToggleRow("Piano keyboard", kPianoKeyboard, kSpectrumRows, 1));
  rows.push_back(StepperRow("Tuning A4 (Hz)", kTuningA4, kSpectrumRows, 1, 1, "%.0f"));
  rows.push_back(ChoiceRow("Glow", kGlow, kSpectrumRows, 1, 290, {"OFF", "SOFT", "STRONG"}));
  rows.push_back(ChoiceRow("Average", kSpectrumAverage, kSpectrumRows, 1, 290,
                           {"OFF", "3 S", "10 S", "30 S"}));
  {
    // The Slider row is filled in by hand because no helper builds that kind; it moves in steps of
    // 5.
    WidgetDef fill;
    fill.label = "Fill under the curve";
    fill.kind = Slider;
    fill.param = kSpectrumFill;
    fill.tab = kSpectrumRows.tab;
    fill.modules = kSpectrumRows.modules;
    fill.column = 1;
    fill.width = 290;
    fill.step = 5;
    // Read as a printf format, "%%" prints a literal percent sign, so 40 shows as "40 %".
    fill.format = "%.0f %%";
    rows.push_back(fill);
  }
  rows.push_back(
      ChoiceRow("Level colours", kSpectrumLevelColours, kSpectrumRows, 0, 170, {"OFF", "ON"}));
  // A stepper over named options with no format: it steps through the labels and, lacking a
  // format, cannot be typed into.
  rows.push_back(
      StepperRow("Target", kLoudnessTarget, kLoudnessRows, 0, 1, nullptr,
                 {"STREAM -14", "APPLE -16", "EBU -23", "ATSC -24", "CLUB -8", "CUSTOM"}));
  rows.push_back(StepperRow("Custom target (LUFS)", kCustomTarget, kLoudnessRows, 0, 0.5, "%.1f"));
  rows.push_back(
      StepperRow("Tolerance (\u00b1 LU)", kTargetTolerance, kLoudnessRows, 0, 0.5, "%.1f"));
  rows.push_back(
      StepperRow("True peak limit (dBTP)", kTruePeakLimit, kLoudnessRows, 0, 0.5, "%.1f"));
  rows.push_back(ChoiceRow("Scale", kLoudnessScale, kLoudnessRows, 1, 170, {"LUFS", "LU"}));
  rows.push_back(ChoiceRow("History", kLoudnessHistory, kLoudnessRows, 1, 270,
                           {"30 S", "1 MIN", "5 MIN", "ALL"}));
  rows.push_back(StepperRow("Graph range (LU)", kLoudnessGraphRange, kLoudnessRows, 1, 6, "%.0f"));
  rows.push_back(StepperRow("0 VU = (dBFS)", kVuReference, kVuRows, 0, 0.5, "%.1f"));
  rows.push_back(ChoiceRow("Style", kVuStyle, kVuRows, 1, 320, {"CLASSIC", "HORIZON"}));
  rows.push_back(StepperRow("Peak LED from (dBFS)", kVuPeakLed, kVuRows, 0, 0.5, "%.1f"));
  rows.push_back(ChoiceRow("Channels", kVuChannels, kVuRows, 1, 240, {"L / R", "MONO", "M / S"}));
  rows.push_back(
      ChoiceRow("Meters", kVuArrangement, kVuRows, 1, 400, {"AUTO", "SIDE BY SIDE", "STACKED"}));
  rows.push_back(StepperRow("Range (dB)", kLevelRange, kLevelRows, 0, 6, "%.0f"));
  rows.push_back(ChoiceRow("RMS", kLevelRms, kLevelRows, 0, 200, {"RMS", "AES17"}));
  rows.push_back(StepperRow("Peak hold", kLevelPeakHold, kLevelRows, 0, 0.5, "%.1f s"));
  rows.push_back(ChoiceRow("Surround format", kChannelFormat, kSurroundRows, 0, 290,
                           {"AUTO", "2.0", "5.1", "7.1", "7.1.4"}));
  rows.push_back(ChoiceRow("Stereo pair", kStereoModulesShow, kSurroundRows, 0, 290,
                           {"FRONT", "DOWNMIX", "SURR"}));
  rows.push_back(
      ChoiceRow("Goniometer", kGoniometerMode, kGoniometerRows, 1, 200, {"LINES", "DOTS"}));
  rows.push_back(ChoiceRow("Goniometer afterglow", kGoniometerAfterglow, kGoniometerRows, 1, 240,
                           {"SHORT", "MED", "LONG"}));
  rows.push_back(ChoiceRow("Goniometer zoom", kGoniometerZoom, kGoniometerRows, 1, 260,
                           {"AUTO", "1X", "2X", "4X"}));
  rows.push_back(ChoiceRow("Goniometer style", kGoniometerStyle, kGoniometerRows, 1, 200,
                           {"CLASSIC", "GLOW"}));
  rows.push_back(ChoiceRow("Goniometer thickness", kGoniometerThickness, kGoniometerRows, 1, 280,
                           {"MICRO", "THIN", "MED", "THICK"}));
  rows.push_back(ChoiceRow("Goniometer blur", kGoniometerBlur, kGoniometerRows, 1, 300,
                           {"OFF", "MIN", "MED", "HIGH", "MAX"}));
  rows.push_back(ChoiceRow("Goniometer speed", kGoniometerSpeed, kGoniometerRows, 1, 300,
                           {"V.SLOW", "SLOW", "MED", "FAST"}));
  rows.push_back(
      ChoiceRow("Style", kStereoSpectrumStyle, kStereoSpectrumRows, 1, 240, {"CLASSIC", "GLOW"}));
  rows.push_back(StepperRow("Range (dB)", kStereoSpectrumRange, kStereoSpectrumRows, 1, 6, "%.0f"));
  rows.push_back(ChoiceRow("Afterglow", kStereoSpectrumAfterglow, kStereoSpectrumRows, 1, 240,
                           {"SHORT", "MED", "LONG"}));
  rows.push_back(ChoiceRow("Thickness", kStereoSpectrumThickness, kStereoSpectrumRows, 1, 280,
                           {"MICRO", "THIN", "MED", "THICK"}));
  rows.push_back(ChoiceRow("Blur", kStereoSpectrumBlur, kStereoSpectrumRows, 1, 300,
                           {"OFF", "MIN", "MED", "HIGH", "MAX"}));
  rows.push_back(ChoiceRow("Speed", kStereoSpectrumSpeed, kStereoSpectrumRows, 1, 300,
                           {"V.SLOW", "SLOW", "MED", "FAST"}));
  rows.push_back(
      ChoiceRow("Display", kPhaseCorrelationDisplay, kPhaseRows, 0, 220, {"CURVE", "BARS"}));
  rows.push_back(ChoiceRow("Curve resolution (oct)", kPhaseCorrelationResolution, kPhaseRows, 0,
                           240, {"1/3", "1/6", "1/12"}));
  rows.push_back(
      ChoiceRow("Speed", kPhaseCorrelationSpeed, kPhaseRows, 0, 240, {"SLOW", "MED", "FAST"}));
  rows.push_back(ChoiceRow("Lowest value hold", kPhaseCorrelationLowestHold, kPhaseRows, 0, 280,
                           {"OFF", "1 S", "3 S", "10 S"}));
  rows.push_back(ChoiceRow("History", kPhaseCorrelationHistory, kPhaseRows, 0, 280,
                           {"OFF", "5 S", "10 S", "30 S"}));
  rows.push_back(StepperRow("Time (ms)", kScopeTime, kScopeRows, 0, 2, "%.0f"));
  rows.push_back(ToggleRow("Trigger", kScopeTrigger, kScopeRows, 0));
  rows.push_back(ChoiceRow("Channels", kScopeChannels, kScopeRows, 0, 200, {"L / R", "M / S"}));
  rows.push_back(StepperRow("Range (dB)", kSpectrogramRange, kSpectrogramRows, 1, 6, "%.0f"));
  rows.push_back(ChoiceRow("Time", kSpectrogramTime, kSpectrogramRows, 1, 260,
                           {"5 S", "10 S", "20 S", "60 S"}));
  // Again, display order differs from stored value: "STEREO" stores 4 and "MID" stores 0.
  rows.push_back(ChoiceRow("Channel", kSpectrogramChannel, kSpectrogramRows, 1, 330,
                           {"STEREO", "MID", "SIDE", "L", "R"}, {4, 0, 1, 2, 3}));
  rows.push_back(ChoiceRow("Direction", kSpectrogramDirection, kSpectrogramRows, 1, 290,
                           {"SIDEWAYS", "WATERFALL"}));
  rows.push_back(ChoiceRow("Contrast", kSpectrogramContrast, kSpectrogramRows, 1, 330,
                           {"SOFT", "NORMAL", "HIGH", "MAX"}));
  return rows;
}

}  // namespace

const std::vector<WidgetDef>& SettingWidgets() {
  // Built once, on the first call, and returned by reference, so every caller sees the same rows
  // in the order BuildTable pushed them.
  static const std::vector<WidgetDef> table = BuildTable();
  return table;
}

// True when kind is among the module kinds of the row's owner; the tab plays no part.
bool WidgetBelongs(const WidgetDef& def, ModuleKind kind) { return def.modules.Has(kind); }

int SelectedOption(const WidgetDef& def, double value) {
  // Non-finite and very large values are refused first, so the cast of lround's result stays
  // inside int32_t.
  if (!std::isfinite(value) || std::fabs(value) > 1e9) return -1;
  // The value is rounded to the nearest integer, so 3.6 looks for 4; on the Smoothing row that
  // finds option 1.
  const auto wanted = static_cast<int32_t>(std::lround(value));
  for (size_t i = 0; i < def.values.size(); ++i) {
    if (def.values[i] == wanted) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace spectrum_ui
