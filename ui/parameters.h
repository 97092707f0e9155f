#pragma once
// The plug-in's 62 parameters: their indices (which name them everywhere: interface, state chunk,
// presets) and the one table that defines each of them. Plain data, below the interface model that
// reads it and the plug-in that creates its parameters from it (plugin/parameter_init.h).

#include <array>
#include <cstddef>

enum EParams {
  kSpectrumTilt = 0,
  kVuReference = 1,
  kSpectrumChannel = 2,
  kSpeed = 3,
  kFftSize = 4,
  kSmoothing = 5,
  kDisplayRange = 6,
  kPeakHold = 7,
  kHoldTime = 8,
  kPianoKeyboard = 9,
  kTuningA4 = 10,
  kGlow = 11,
  kLoudnessTarget = 12,
  kCustomTarget = 13,
  kTargetTolerance = 14,
  kTruePeakLimit = 15,
  kLoudnessHistory = 16,
  kLoudnessScale = 17,
  kLoudnessGraphRange = 18,
  kVuChannels = 19,
  kVuPeakLed = 20,
  kLevelRange = 21,
  kLevelRms = 22,
  kLevelPeakHold = 23,
  kGoniometerMode = 24,
  kGoniometerAfterglow = 25,
  kGoniometerZoom = 26,
  kScopeTime = 27,
  kScopeTrigger = 28,
  kScopeChannels = 29,
  kSpectrogramRange = 30,
  kSpectrogramTime = 31,
  kSpectrogramChannel = 32,
  kStereoSpectrumRange = 33,
  kStereoSpectrumAfterglow = 34,
  kChannelFormat = 35,
  kStereoModulesShow = 36,
  kVuArrangement = 37,
  kVuStyle = 38,
  kStereoSpectrumStyle = 39,
  kSpectrumAverage = 40,
  kGoniometerStyle = 41,
  kSpectrumColours = 42,
  kSpectrogramColours = 43,
  kStereoSpectrumColours = 44,
  kSpectrogramDirection = 45,
  kLoudnessCurve = 46,
  kSpectrumFill = 47,
  kSpectrumLevelColours = 48,
  kGoniometerThickness = 49,
  kGoniometerBlur = 50,
  kGoniometerSpeed = 51,
  kStereoSpectrumThickness = 52,
  kStereoSpectrumBlur = 53,
  kStereoSpectrumSpeed = 54,
  kSpectrogramContrast = 55,
  kSpectrumHiddenCurves = 56,
  kPhaseCorrelationDisplay = 57,
  kPhaseCorrelationResolution = 58,
  kPhaseCorrelationSpeed = 59,
  kPhaseCorrelationLowestHold = 60,
  kPhaseCorrelationHistory = 61,
  kNumParams = 62
};

namespace spectrum_plugin {

enum class ParamKind { Number, Choice, Switch };

// One row of the parameter table. Choices list their items in value order from 0; switches
// show "off" and "on".
struct ParamSpec {
  EParams index;
  const char* name;
  ParamKind kind;
  double defaultValue;
  const char* label = "";
  double minValue = 0.0;
  double maxValue = 0.0;
  double step = 0.0;
  std::array<const char*, 6> items = {};

  int ItemCount() const {
    int n = 0;
    while (n < static_cast<int>(items.size()) && items[static_cast<std::size_t>(n)]) ++n;
    return n;
  }
};

// The table, indexed by EParams.
extern const std::array<ParamSpec, kNumParams> kParamSpecs;

// Every parameter at its default, as a fresh plug-in has them, indexed by EParams.
std::array<double, kNumParams> DefaultParamValues();

}  // namespace spectrum_plugin

namespace spectrum_ui {

// The values of the choice parameters that the interface and the plug-in tell apart, named in
// the order of their items; each parameter's value is its item's position. A stored value outside
// the items converts to none of the names.
enum class SpectrumChannel { Left, Right, Mid, Side, StereoLeftRight, MidSide };
enum class LoudnessTarget { Streaming, AppleMusic, EbuR128, AtscA85, Club, Custom };
enum class LoudnessUnits { Lufs, RelativeToTarget };
enum class VuChannels { StereoLeftRight, Mono, MidSide };
enum class LevelRms { Rms, Aes17 };
enum class GoniometerMode { Lines, Dots };
enum class GoniometerZoom { Auto, Times1, Times2, Times4 };
enum class ScopeChannels { LeftRight, MidSide };
enum class SpectrogramChannel { Mid, Side, Left, Right, Stereo };
enum class ChannelFormat { Auto, Stereo, Surround51, Surround71, Surround714 };
enum class StereoModulesShow { FrontPair, StereoDownmix, SurroundPair };
enum class VuArrangement { Auto, SideBySide, Stacked };
enum class VuStyle { Classic, Horizon };
enum class TraceStyle { Classic, Glow };
enum class SpectrumAverage { Off, Seconds3, Seconds10, Seconds30 };
enum class ColourMode { Kelsarn, VisibleLight };
enum class SpectrogramDirection { Sideways, Waterfall };
enum class SpectrumLevelColours { Off, On };
enum class PhaseCorrelationDisplay { Curve, Bars };
enum class PhaseCorrelationLowestHold { Off, Second1, Seconds3, Seconds10 };
enum class PhaseCorrelationHistory { Off, Seconds5, Seconds10, Seconds30 };

// The enumeration that names each choice parameter's values: one declaration a parameter, asked
// only for its return type (never defined or called).
template <EParams P>
struct ParamTag {};
SpectrumChannel ChoiceType(ParamTag<kSpectrumChannel>);
LoudnessTarget ChoiceType(ParamTag<kLoudnessTarget>);
LoudnessUnits ChoiceType(ParamTag<kLoudnessScale>);
VuChannels ChoiceType(ParamTag<kVuChannels>);
LevelRms ChoiceType(ParamTag<kLevelRms>);
GoniometerMode ChoiceType(ParamTag<kGoniometerMode>);
GoniometerZoom ChoiceType(ParamTag<kGoniometerZoom>);
ScopeChannels ChoiceType(ParamTag<kScopeChannels>);
SpectrogramChannel ChoiceType(ParamTag<kSpectrogramChannel>);
ChannelFormat ChoiceType(ParamTag<kChannelFormat>);
StereoModulesShow ChoiceType(ParamTag<kStereoModulesShow>);
VuArrangement ChoiceType(ParamTag<kVuArrangement>);
VuStyle ChoiceType(ParamTag<kVuStyle>);
TraceStyle ChoiceType(ParamTag<kGoniometerStyle>);
TraceStyle ChoiceType(ParamTag<kStereoSpectrumStyle>);
SpectrumAverage ChoiceType(ParamTag<kSpectrumAverage>);
ColourMode ChoiceType(ParamTag<kSpectrumColours>);
ColourMode ChoiceType(ParamTag<kSpectrogramColours>);
ColourMode ChoiceType(ParamTag<kStereoSpectrumColours>);
SpectrogramDirection ChoiceType(ParamTag<kSpectrogramDirection>);
SpectrumLevelColours ChoiceType(ParamTag<kSpectrumLevelColours>);
PhaseCorrelationDisplay ChoiceType(ParamTag<kPhaseCorrelationDisplay>);
PhaseCorrelationLowestHold ChoiceType(ParamTag<kPhaseCorrelationLowestHold>);
PhaseCorrelationHistory ChoiceType(ParamTag<kPhaseCorrelationHistory>);

template <EParams P>
using ChoiceOf = decltype(ChoiceType(ParamTag<P>{}));

}  // namespace spectrum_ui
