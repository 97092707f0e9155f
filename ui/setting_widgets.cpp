#include "ui/setting_widgets.h"

#include <cmath>
#include <initializer_list>
#include <optional>

#include "ui/parameters.h"

namespace spectrum_ui {
namespace {

WidgetDef ChoiceRow(const char* label, EParams param, SettingsTab tab, int column, float width,
                    std::initializer_list<const char*> options,
                    std::initializer_list<int32_t> values = {}) {
  WidgetDef def;
  def.label = label;
  def.kind = Choice;
  def.param = param;
  def.tab = tab;
  def.column = column;
  def.width = width;
  def.options = options;
  if (values.size() == 0) {
    for (size_t i = 0; i < def.options.size(); ++i) def.values.push_back(static_cast<int32_t>(i));
  } else {
    def.values = values;
  }
  return def;
}

WidgetDef StepperRow(const char* label, EParams param, SettingsTab tab, int column, double step,
                     const char* format, std::initializer_list<const char*> options = {}) {
  WidgetDef def;
  def.label = label;
  def.kind = Stepper;
  def.param = param;
  def.tab = tab;
  def.column = column;
  def.width = options.size() > 0 ? 200 : 150;
  def.options = options;
  def.step = step;
  def.format = format;
  return def;
}

WidgetDef ToggleRow(const char* label, EParams param, SettingsTab tab, int column) {
  WidgetDef def;
  def.label = label;
  def.kind = Toggle;
  def.param = param;
  def.tab = tab;
  def.column = column;
  def.width = 52;
  return def;
}

std::vector<WidgetDef> BuildTable() {
  constexpr SettingsTab kAnalyzer = SettingsTab::Analyzer, kLoudness = SettingsTab::Loudness,
                        kVu = SettingsTab::Vu, kLevel = SettingsTab::Level,
                        kScope = SettingsTab::Scope;
  std::vector<WidgetDef> rows;
  rows.reserve(kSettingWidgetRows);
  rows.push_back(ChoiceRow("Channels", kSpectrumChannel, kAnalyzer, 0, 340,
                           {"L/R", "M/S", "L", "R", "MID", "SIDE"}, {4, 5, 0, 1, 2, 3}));
  rows.push_back(StepperRow("Tilt (dB / octave)", kSpectrumTilt, kAnalyzer, 0, 0.5, "%+.1f"));
  rows.push_back(ChoiceRow("Speed", kSpeed, kAnalyzer, 0, 220, {"SLOW", "MED", "FAST"}));
  rows.push_back(ChoiceRow("FFT size", kFftSize, kAnalyzer, 0, 260, {"4K", "8K", "16K", "32K"}));
  rows.push_back(ChoiceRow("Smoothing (oct)", kSmoothing, kAnalyzer, 0, 260,
                           {"OFF", "1/24", "1/12", "1/6", "1/3"}, {0, 4, 1, 2, 3}));
  rows.push_back(StepperRow("Range (dB)", kDisplayRange, kAnalyzer, 0, 6, "%.0f"));
  rows.push_back(ToggleRow("Peak hold", kPeakHold, kAnalyzer, 1));
  rows.push_back(StepperRow("Hold time", kHoldTime, kAnalyzer, 1, 0.5, "%.1f s"));
  rows.push_back(ToggleRow("Piano keyboard", kPianoKeyboard, kAnalyzer, 1));
  rows.push_back(StepperRow("Tuning A4 (Hz)", kTuningA4, kAnalyzer, 1, 1, "%.0f"));
  rows.push_back(ChoiceRow("Glow", kGlow, kAnalyzer, 1, 290, {"OFF", "SOFT", "STRONG"}));
  rows.push_back(
      ChoiceRow("Average", kSpectrumAverage, kAnalyzer, 1, 290, {"OFF", "3 S", "10 S", "30 S"}));
  {
    WidgetDef fill;
    fill.label = "Fill under the curve";
    fill.kind = Slider;
    fill.param = kSpectrumFill;
    fill.tab = kAnalyzer;
    fill.column = 1;
    fill.width = 290;
    fill.step = 5;
    fill.format = "%.0f %%";
    rows.push_back(fill);
  }
  rows.push_back(
      ChoiceRow("Level colours", kSpectrumLevelColours, kAnalyzer, 0, 170, {"OFF", "ON"}));
  rows.push_back(
      StepperRow("Target", kLoudnessTarget, kLoudness, 0, 1, nullptr,
                 {"STREAM -14", "APPLE -16", "EBU -23", "ATSC -24", "CLUB -8", "CUSTOM"}));
  rows.push_back(StepperRow("Custom target (LUFS)", kCustomTarget, kLoudness, 0, 0.5, "%.1f"));
  rows.push_back(StepperRow("Tolerance (\u00b1 LU)", kTargetTolerance, kLoudness, 0, 0.5, "%.1f"));
  rows.push_back(StepperRow("True peak limit (dBTP)", kTruePeakLimit, kLoudness, 0, 0.5, "%.1f"));
  rows.push_back(ChoiceRow("Scale", kLoudnessScale, kLoudness, 1, 170, {"LUFS", "LU"}));
  rows.push_back(
      ChoiceRow("History", kLoudnessHistory, kLoudness, 1, 270, {"30 S", "1 MIN", "5 MIN", "ALL"}));
  rows.push_back(StepperRow("Graph range (LU)", kLoudnessGraphRange, kLoudness, 1, 6, "%.0f"));
  rows.push_back(StepperRow("0 VU = (dBFS)", kVuReference, kVu, 0, 0.5, "%.1f"));
  rows.push_back(ChoiceRow("Style", kVuStyle, kVu, 1, 320, {"CLASSIC", "HORIZON"}));
  rows.push_back(StepperRow("Peak LED from (dBFS)", kVuPeakLed, kVu, 0, 0.5, "%.1f"));
  rows.push_back(ChoiceRow("Channels", kVuChannels, kVu, 1, 240, {"L / R", "MONO", "M / S"}));
  rows.push_back(
      ChoiceRow("Meters", kVuArrangement, kVu, 1, 400, {"AUTO", "SIDE BY SIDE", "STACKED"}));
  rows.push_back(StepperRow("Range (dB)", kLevelRange, kLevel, 0, 6, "%.0f"));
  rows.push_back(ChoiceRow("RMS", kLevelRms, kLevel, 0, 200, {"RMS", "AES17"}));
  rows.push_back(StepperRow("Peak hold", kLevelPeakHold, kLevel, 0, 0.5, "%.1f s"));
  rows.push_back(ChoiceRow("Surround format", kChannelFormat, kLevel, 0, 290,
                           {"AUTO", "2.0", "5.1", "7.1", "7.1.4"}));
  rows.push_back(
      ChoiceRow("Stereo pair", kStereoModulesShow, kLevel, 0, 290, {"FRONT", "DOWNMIX", "SURR"}));
  rows.push_back(ChoiceRow("Goniometer", kGoniometerMode, kLevel, 1, 200, {"LINES", "DOTS"}));
  rows.push_back(ChoiceRow("Goniometer afterglow", kGoniometerAfterglow, kLevel, 1, 240,
                           {"SHORT", "MED", "LONG"}));
  rows.push_back(
      ChoiceRow("Goniometer zoom", kGoniometerZoom, kLevel, 1, 260, {"AUTO", "1X", "2X", "4X"}));
  rows.push_back(
      ChoiceRow("Goniometer style", kGoniometerStyle, kLevel, 1, 200, {"CLASSIC", "GLOW"}));
  rows.push_back(ChoiceRow("Goniometer thickness", kGoniometerThickness, kLevel, 1, 280,
                           {"MICRO", "THIN", "MED", "THICK"}));
  rows.push_back(ChoiceRow("Goniometer blur", kGoniometerBlur, kLevel, 1, 300,
                           {"OFF", "MIN", "MED", "HIGH", "MAX"}));
  rows.push_back(ChoiceRow("Goniometer speed", kGoniometerSpeed, kLevel, 1, 300,
                           {"V.SLOW", "SLOW", "MED", "FAST"}));
  rows.push_back(ChoiceRow("Style", kStereoSpectrumStyle, kLevel, 1, 240, {"CLASSIC", "GLOW"}));
  rows.push_back(StepperRow("Range (dB)", kStereoSpectrumRange, kLevel, 1, 6, "%.0f"));
  rows.push_back(
      ChoiceRow("Afterglow", kStereoSpectrumAfterglow, kLevel, 1, 240, {"SHORT", "MED", "LONG"}));
  rows.push_back(ChoiceRow("Thickness", kStereoSpectrumThickness, kLevel, 1, 280,
                           {"MICRO", "THIN", "MED", "THICK"}));
  rows.push_back(
      ChoiceRow("Blur", kStereoSpectrumBlur, kLevel, 1, 300, {"OFF", "MIN", "MED", "HIGH", "MAX"}));
  rows.push_back(
      ChoiceRow("Speed", kStereoSpectrumSpeed, kLevel, 1, 300, {"V.SLOW", "SLOW", "MED", "FAST"}));
  rows.push_back(ChoiceRow("Display", kPhaseCorrelationDisplay, kLevel, 0, 220, {"CURVE", "BARS"}));
  rows.push_back(ChoiceRow("Curve resolution (oct)", kPhaseCorrelationResolution, kLevel, 0, 240,
                           {"1/3", "1/6", "1/12"}));
  rows.push_back(
      ChoiceRow("Speed", kPhaseCorrelationSpeed, kLevel, 0, 240, {"SLOW", "MED", "FAST"}));
  rows.push_back(ChoiceRow("Lowest value hold", kPhaseCorrelationLowestHold, kLevel, 0, 280,
                           {"OFF", "1 S", "3 S", "10 S"}));
  rows.push_back(ChoiceRow("History", kPhaseCorrelationHistory, kLevel, 0, 280,
                           {"OFF", "5 S", "10 S", "30 S"}));
  rows.push_back(StepperRow("Time (ms)", kScopeTime, kScope, 0, 2, "%.0f"));
  rows.push_back(ToggleRow("Trigger", kScopeTrigger, kScope, 0));
  rows.push_back(ChoiceRow("Channels", kScopeChannels, kScope, 0, 200, {"L / R", "M / S"}));
  rows.push_back(StepperRow("Range (dB)", kSpectrogramRange, kScope, 1, 6, "%.0f"));
  rows.push_back(
      ChoiceRow("Time", kSpectrogramTime, kScope, 1, 260, {"5 S", "10 S", "20 S", "60 S"}));
  rows.push_back(ChoiceRow("Channel", kSpectrogramChannel, kScope, 1, 330,
                           {"STEREO", "MID", "SIDE", "L", "R"}, {4, 0, 1, 2, 3}));
  rows.push_back(
      ChoiceRow("Direction", kSpectrogramDirection, kScope, 1, 290, {"SIDEWAYS", "WATERFALL"}));
  rows.push_back(ChoiceRow("Contrast", kSpectrogramContrast, kScope, 1, 330,
                           {"SOFT", "NORMAL", "HIGH", "MAX"}));
  return rows;
}

}  // namespace

const std::vector<WidgetDef>& SettingWidgets() {
  static const std::vector<WidgetDef> table = BuildTable();
  return table;
}

bool WidgetBelongs(const WidgetDef& def, ModuleKind kind) {
  switch (def.param) {
    case kSpectrumTilt:
      return kind == ModuleKind::Spectrum || kind == ModuleKind::Spectrogram ||
             kind == ModuleKind::StereoSpectrum;
    case kSpectrumChannel:
    case kSpeed:
    case kFftSize:
    case kSmoothing:
    case kDisplayRange:
    case kPeakHold:
    case kHoldTime:
    case kPianoKeyboard:
    case kTuningA4:
    case kGlow:
    case kSpectrumAverage:
    case kSpectrumColours:
    case kSpectrumFill:
    case kSpectrumLevelColours:
      return kind == ModuleKind::Spectrum;
    case kLoudnessTarget:
    case kCustomTarget:
    case kTargetTolerance:
    case kTruePeakLimit:
    case kLoudnessHistory:
    case kLoudnessScale:
    case kLoudnessGraphRange:
      return kind == ModuleKind::Loudness;
    case kVuReference:
    case kVuChannels:
    case kVuPeakLed:
    case kVuArrangement:
    case kVuStyle:
      return kind == ModuleKind::Vu;
    case kLevelRange:
    case kLevelRms:
    case kLevelPeakHold:
      return kind == ModuleKind::Level;
    case kChannelFormat:
    case kStereoModulesShow:
      return kind == ModuleKind::Level || kind == ModuleKind::Surround;
    case kGoniometerMode:
    case kGoniometerAfterglow:
    case kGoniometerZoom:
    case kGoniometerStyle:
    case kGoniometerThickness:
    case kGoniometerBlur:
    case kGoniometerSpeed:
      return kind == ModuleKind::Goniometer;
    case kScopeTime:
    case kScopeTrigger:
    case kScopeChannels:
      return kind == ModuleKind::Scope;
    case kSpectrogramRange:
    case kSpectrogramTime:
    case kSpectrogramChannel:
    case kSpectrogramColours:
    case kSpectrogramDirection:
    case kSpectrogramContrast:
      return kind == ModuleKind::Spectrogram;
    case kStereoSpectrumRange:
    case kStereoSpectrumAfterglow:
    case kStereoSpectrumStyle:
    case kStereoSpectrumColours:
    case kStereoSpectrumThickness:
    case kStereoSpectrumBlur:
    case kStereoSpectrumSpeed:
      return kind == ModuleKind::StereoSpectrum;
    case kPhaseCorrelationDisplay:
    case kPhaseCorrelationResolution:
    case kPhaseCorrelationSpeed:
    case kPhaseCorrelationLowestHold:
    case kPhaseCorrelationHistory:
      return kind == ModuleKind::Phase;
    default:
      return false;
  }
}

int SelectedOption(const WidgetDef& def, double value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e9) return -1;
  const auto wanted = static_cast<int32_t>(std::lround(value));
  for (size_t i = 0; i < def.values.size(); ++i) {
    if (def.values[i] == wanted) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace spectrum_ui
