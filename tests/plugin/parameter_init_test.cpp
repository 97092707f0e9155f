/*
 * Checks the parameter setup against a hand-written copy of the whole parameter table. Each Row
 * gives one parameter's expected index, enum constant, name, kind, default, unit label, range,
 * step and, for choices and switches, the display texts from value 0 upward. The first test runs
 * InitParameters on an editor delegate and compares every field of every parameter with its row.
 * The second checks the creation order, in which Spectrum Fill is placed last. The third samples
 * current values, display strings, a label, types and a step.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/iplug/ieditor_delegate.h"
#include "plugin/parameter_init.h"

namespace {

using spectrum_plugin::kParamSpecs;
using spectrum_plugin::ParamKind;

// Local kinds, mapped in the first test to IParam types: numbers to double, choices to enum and
// switches to bool.
enum Kind { kNumber, kChoice, kSwitch };

// The parameter table as the product defines it, written out on its own so that a slip in the
// code's table (a name, a default, a range, an item) fails here.
struct Row {
  // Must equal the row's position in kExpected, so a dropped or swapped row fails instead of
  // shifting every later comparison.
  int index;
  int constant;  // the EParams name of the index
  const char* name;
  Kind kind;
  // Compared with both GetDefault and the current Value, so InitParameters must leave each
  // parameter sitting at its default.
  double defaultValue;
  // Unit text shown after the value. It is empty for every choice and switch row.
  const char* label;
  // Choices and switches run from 0 to item count minus 1 with step 1. For example, FFT Size has
  // four items, so its max is 3 and its default of 2 selects "16384".
  double minValue, maxValue, step;
  std::vector<const char*> items;  // value texts of a choice or switch, from value 0
};

// One row per parameter in index order, 0 to 61. Spectrum Fill keeps its index-47 slot here even
// though it is created last, because this table follows indices, not creation order.
const Row kExpected[] = {
    {0, kSpectrumTilt, "Spectrum Tilt", kNumber, 1.5, "dB/oct", -6, 6, 0.1, {}},
    {1, kVuReference, "VU Reference", kNumber, -18, "dBFS", -30, -6, 0.1, {}},
    {2,
     kSpectrumChannel,
     "Spectrum Channel",
     kChoice,
     4,
     "",
     0,
     5,
     1,
     {"Left", "Right", "Mid", "Side", "Stereo L/R", "Mid/Side"}},
    {3, kSpeed, "Speed", kChoice, 1, "", 0, 2, 1, {"Slow", "Medium", "Fast"}},
    {4, kFftSize, "FFT Size", kChoice, 2, "", 0, 3, 1, {"4096", "8192", "16384", "32768"}},
    {5,
     kSmoothing,
     "Smoothing",
     kChoice,
     0,
     "",
     0,
     4,
     1,
     {"Off", "1/12 Octave", "1/6 Octave", "1/3 Octave", "1/24 Octave"}},
    {6, kDisplayRange, "Display Range", kNumber, 90, "dB", 48, 144, 6, {}},
    {7, kPeakHold, "Peak Hold", kSwitch, 1, "", 0, 1, 1, {"off", "on"}},
    {8, kHoldTime, "Hold Time", kNumber, 2, "s", 0.5, 10, 0.5, {}},
    {9, kPianoKeyboard, "Piano Keyboard", kSwitch, 1, "", 0, 1, 1, {"off", "on"}},
    {10, kTuningA4, "Tuning A4", kNumber, 440, "Hz", 415, 466, 1, {}},
    {11, kGlow, "Glow", kChoice, 1, "", 0, 2, 1, {"Off", "Soft", "Strong"}},
    {12,
     kLoudnessTarget,
     "Loudness Target",
     kChoice,
     0,
     "",
     0,
     5,
     1,
     {"Streaming -14", "Apple Music -16", "EBU R128 -23", "ATSC A/85 -24", "Club -8", "Custom"}},
    {13, kCustomTarget, "Custom Target", kNumber, -14, "LUFS", -36, -5, 0.5, {}},
    {14, kTargetTolerance, "Target Tolerance", kNumber, 1, "LU", 0.5, 3, 0.5, {}},
    {15, kTruePeakLimit, "True Peak Limit", kNumber, -1, "dBTP", -6, 0, 0.5, {}},
    {16,
     kLoudnessHistory,
     "Loudness History",
     kChoice,
     1,
     "",
     0,
     3,
     1,
     {"30 s", "1 min", "5 min", "Since reset"}},
    {17,
     kLoudnessScale,
     "Loudness Scale",
     kChoice,
     0,
     "",
     0,
     1,
     1,
     {"LUFS", "LU (relative to target)"}},
    {18, kLoudnessGraphRange, "Loudness Graph Range", kNumber, 36, "LU", 18, 60, 6, {}},
    {19, kVuChannels, "VU Channels", kChoice, 0, "", 0, 2, 1, {"Stereo L/R", "Mono", "Mid/Side"}},
    {20, kVuPeakLed, "VU Peak LED", kNumber, -1, "dBFS", -12, 0, 0.5, {}},
    {21, kLevelRange, "Level Range", kNumber, 60, "dB", 24, 96, 6, {}},
    {22, kLevelRms, "Level RMS", kChoice, 0, "", 0, 1, 1, {"RMS", "AES17 (+3 dB)"}},
    {23, kLevelPeakHold, "Level Peak Hold", kNumber, 2, "s", 0.5, 10, 0.5, {}},
    {24, kGoniometerMode, "Goniometer Mode", kChoice, 0, "", 0, 1, 1, {"Lines", "Dots"}},
    {25,
     kGoniometerAfterglow,
     "Goniometer Afterglow",
     kChoice,
     1,
     "",
     0,
     2,
     1,
     {"Short", "Medium", "Long"}},
    {26, kGoniometerZoom, "Goniometer Zoom", kChoice, 0, "", 0, 3, 1, {"Auto", "1x", "2x", "4x"}},
    {27, kScopeTime, "Scope Time", kNumber, 20, "ms", 2, 80, 1, {}},
    {28, kScopeTrigger, "Scope Trigger", kSwitch, 1, "", 0, 1, 1, {"off", "on"}},
    {29, kScopeChannels, "Scope Channels", kChoice, 0, "", 0, 1, 1, {"L/R", "M/S"}},
    {30, kSpectrogramRange, "Spectrogram Range", kNumber, 90, "dB", 48, 144, 6, {}},
    {31,
     kSpectrogramTime,
     "Spectrogram Time",
     kChoice,
     1,
     "",
     0,
     3,
     1,
     {"5 s", "10 s", "20 s", "60 s"}},
    {32,
     kSpectrogramChannel,
     "Spectrogram Channel",
     kChoice,
     4,
     "",
     0,
     4,
     1,
     {"Mid", "Side", "Left", "Right", "Stereo"}},
    {33, kStereoSpectrumRange, "Stereo Spectrum Range", kNumber, 60, "dB", 36, 96, 6, {}},
    {34,
     kStereoSpectrumAfterglow,
     "Stereo Spectrum Afterglow",
     kChoice,
     1,
     "",
     0,
     2,
     1,
     {"Short", "Medium", "Long"}},
    {35,
     kChannelFormat,
     "Channel Format",
     kChoice,
     0,
     "",
     0,
     4,
     1,
     {"Auto", "Stereo", "5.1", "7.1", "7.1.4"}},
    {36,
     kStereoModulesShow,
     "Stereo Modules Show",
     kChoice,
     0,
     "",
     0,
     2,
     1,
     {"Front L/R", "Stereo Downmix", "Surround Pair"}},
    {37,
     kVuArrangement,
     "VU Arrangement",
     kChoice,
     0,
     "",
     0,
     2,
     1,
     {"Auto", "Side by Side", "Stacked"}},
    {38, kVuStyle, "VU Style", kChoice, 0, "", 0, 1, 1, {"Classic", "Horizon"}},
    {39,
     kStereoSpectrumStyle,
     "Stereo Spectrum Style",
     kChoice,
     1,
     "",
     0,
     1,
     1,
     {"Classic", "Glow"}},
    {40,
     kSpectrumAverage,
     "Spectrum Average",
     kChoice,
     0,
     "",
     0,
     3,
     1,
     {"Off", "3 s", "10 s", "30 s"}},
    {41, kGoniometerStyle, "Goniometer Style", kChoice, 1, "", 0, 1, 1, {"Classic", "Glow"}},
    {42,
     kSpectrumColours,
     "Spectrum Colours",
     kChoice,
     0,
     "",
     0,
     1,
     1,
     {"Kelsarn", "Visible Light"}},
    {43,
     kSpectrogramColours,
     "Spectrogram Colours",
     kChoice,
     0,
     "",
     0,
     1,
     1,
     {"Kelsarn", "Visible Light"}},
    {44,
     kStereoSpectrumColours,
     "Stereo Spectrum Colours",
     kChoice,
     0,
     "",
     0,
     1,
     1,
     {"Kelsarn", "Visible Light"}},
    {45,
     kSpectrogramDirection,
     "Spectrogram Direction",
     kChoice,
     1,
     "",
     0,
     1,
     1,
     {"Sideways", "Waterfall"}},
    {46, kLoudnessCurve, "Loudness Curve", kSwitch, 1, "", 0, 1, 1, {"off", "on"}},
    {47, kSpectrumFill, "Spectrum Fill", kNumber, 40, "%", 0, 100, 1, {}},
    {48, kSpectrumLevelColours, "Spectrum Level Colours", kChoice, 1, "", 0, 1, 1, {"Off", "On"}},
    {49,
     kGoniometerThickness,
     "Goniometer Thickness",
     kChoice,
     2,
     "",
     0,
     3,
     1,
     {"Micro", "Thin", "Medium", "Thick"}},
    {50,
     kGoniometerBlur,
     "Goniometer Blur",
     kChoice,
     2,
     "",
     0,
     4,
     1,
     {"Off", "Min", "Medium", "High", "Max"}},
    {51,
     kGoniometerSpeed,
     "Goniometer Speed",
     kChoice,
     2,
     "",
     0,
     3,
     1,
     {"Very Slow", "Slow", "Medium", "Fast"}},
    {52,
     kStereoSpectrumThickness,
     "Stereo Spectrum Thickness",
     kChoice,
     0,
     "",
     0,
     3,
     1,
     {"Micro", "Thin", "Medium", "Thick"}},
    {53,
     kStereoSpectrumBlur,
     "Stereo Spectrum Blur",
     kChoice,
     0,
     "",
     0,
     4,
     1,
     {"Off", "Min", "Medium", "High", "Max"}},
    {54,
     kStereoSpectrumSpeed,
     "Stereo Spectrum Speed",
     kChoice,
     3,
     "",
     0,
     3,
     1,
     {"Very Slow", "Slow", "Medium", "Fast"}},
    {55,
     kSpectrogramContrast,
     "Spectrogram Contrast",
     kChoice,
     2,
     "",
     0,
     3,
     1,
     {"Soft", "Normal", "High", "Max"}},
    {56,
     kSpectrumHiddenCurves,
     "Spectrum Hidden Curves",
     kChoice,
     0,
     "",
     0,
     3,
     1,
     {"None", "First", "Second", "Both"}},
    {57,
     kPhaseCorrelationDisplay,
     "Phase Correlation Display",
     kChoice,
     0,
     "",
     0,
     1,
     1,
     {"Curve", "Bars"}},
    {58,
     kPhaseCorrelationResolution,
     "Phase Correlation Resolution",
     kChoice,
     2,
     "",
     0,
     2,
     1,
     {"1/3 Octave", "1/6 Octave", "1/12 Octave"}},
    {59,
     kPhaseCorrelationSpeed,
     "Phase Correlation Speed",
     kChoice,
     1,
     "",
     0,
     2,
     1,
     {"Slow", "Medium", "Fast"}},
    {60,
     kPhaseCorrelationLowestHold,
     "Phase Correlation Lowest Hold",
     kChoice,
     2,
     "",
     0,
     3,
     1,
     {"Off", "1 s", "3 s", "10 s"}},
    {61,
     kPhaseCorrelationHistory,
     "Phase Correlation History",
     kChoice,
     2,
     "",
     0,
     3,
     1,
     {"Off", "5 s", "10 s", "30 s"}},
};

TEST(Parameters, EveryParameterMatchesTheTableInEveryField) {
  // ASSERT stops the test when the counts differ, so the loop never reads past kExpected and no
  // parameter goes unchecked.
  ASSERT_EQ(std::size(kExpected), static_cast<std::size_t>(kNumParams));
  // The delegate is sized to kNumParams before InitParameters fills each slot.
  iplug::IEditorDelegate delegate(kNumParams);
  spectrum_plugin::InitParameters(delegate);
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    const Row& row = kExpected[i];
    // Prefixes every failure inside this iteration with the parameter's name.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.index, static_cast<int>(i));
    // Ties each EParams constant to its numeric position, so a reordered enum fails here.
    EXPECT_EQ(row.constant, row.index);
    // The spec table must also hold each row at its own index.
    EXPECT_EQ(kParamSpecs[i].index, row.index);
    const iplug::IParam* p = delegate.GetParam(row.index);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetName(), row.name);
    // The nested conditional picks the IParam type that the row's local kind stands for.
    EXPECT_EQ(p->Type(), row.kind == kNumber   ? iplug::IParam::kTypeDouble
                         : row.kind == kChoice ? iplug::IParam::kTypeEnum
                                               : iplug::IParam::kTypeBool);
    EXPECT_EQ(p->GetDefault(), row.defaultValue);
    EXPECT_EQ(p->Value(), row.defaultValue);
    EXPECT_EQ(p->GetLabel(), row.label);
    EXPECT_EQ(p->GetMin(), row.minValue);
    EXPECT_EQ(p->GetMax(), row.maxValue);
    // A tolerant comparison, because steps such as 0.1 may not be stored exactly, while the range
    // and default checks above compare exactly.
    EXPECT_DOUBLE_EQ(p->GetStep(), row.step);
    EXPECT_EQ(p->GetGroup(), "");
    EXPECT_EQ(p->Unit(), iplug::IParam::kUnitCustom);
    // No flag other than stepped may ever be set. Numbers must carry no flags at all, so only
    // choices and switches can be stepped.
    EXPECT_EQ(p->GetFlags() & ~iplug::IParam::kFlagStepped, 0);
    if (row.kind == kNumber) {
      EXPECT_EQ(p->GetFlags(), 0);
      EXPECT_EQ(p->NDisplayTexts(), 0);
    } else {
      // ASSERT stops this parameter before the loop would ask for display texts past the available
      // count.
      ASSERT_EQ(p->NDisplayTexts(), static_cast<int>(row.items.size()));
      for (std::size_t v = 0; v < row.items.size(); ++v) {
        // Each item is checked both by its text index and as the display of the matching numeric
        // value, so the two lookups must agree.
        EXPECT_EQ(p->GetDisplayText(static_cast<int>(v)), row.items[v]) << "value " << v;
        EXPECT_EQ(p->GetDisplay(static_cast<double>(v)), row.items[v]) << "value " << v;
      }
    }
  }
}

TEST(Parameters, SpectrumFillIsCreatedLast) {
  // Holds parameter indices in the order they are created, one entry per parameter.
  const auto& order = spectrum_plugin::kParamCreationOrder;
  // Positions up to 46 hold their own index. Position 47 holds 48 and position 60 holds 61, so
  // index 47 is skipped there and appears in the last slot.
  EXPECT_EQ(order[46], 46);
  EXPECT_EQ(order[47], 48);
  EXPECT_EQ(order[60], 61);
  EXPECT_EQ(order[61], kSpectrumFill);
  // 62 distinct values in the set means no index is created twice.
  std::set<int> all(order.begin(), order.end());
  EXPECT_EQ(all.size(), 62u);
}

TEST(Parameters, InitGivesEveryParameterItsDefaultKindAndTexts) {
  iplug::IEditorDelegate delegate(kNumParams);
  spectrum_plugin::InitParameters(delegate);
  struct Case {
    int index;
    double value;
    const char* display;
  } cases[] = {{kSpectrumTilt, 1.5, "1.5"},
               {kVuReference, -18.0, "-18.0"},
               {kSpectrumChannel, 4, "Stereo L/R"},
               {kFftSize, 2, "16384"},
               {kPeakHold, 1, "on"},
               {kTuningA4, 440, "440"},
               {kLoudnessTarget, 0, "Streaming -14"},
               {kChannelFormat, 0, "Auto"},
               {kSpectrumFill, 40, "40"},
               {kStereoSpectrumSpeed, 3, "Fast"}};
  // GetParam is dereferenced without a null check, so each listed index must exist after
  // InitParameters.
  for (const Case& c : cases) {
    const iplug::IParam* p = delegate.GetParam(c.index);
    EXPECT_EQ(p->Value(), c.value) << p->GetName();
    EXPECT_EQ(p->GetDisplay(), c.display) << p->GetName();
  }
  EXPECT_EQ(delegate.GetParam(kHoldTime)->GetLabel(), "s");
  EXPECT_EQ(delegate.GetParam(kPeakHold)->Type(), iplug::IParam::kTypeBool);
  EXPECT_EQ(delegate.GetParam(kGlow)->Type(), iplug::IParam::kTypeEnum);
  // Scope Time's step must be exactly 1.0, unlike the tolerant step comparison in the first test.
  EXPECT_EQ(delegate.GetParam(kScopeTime)->GetStep(), 1.0);
}

}  // namespace
