#pragma once
// The one plain record from which the window is laid out, hit-tested and drawn. The view owns
// it, refreshes it before every frame and every mouse event, and hands it by const reference to
// the geometry, the hit testing, the drop computation and the drawers. UI thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/colour_scheme.h"
#include "ui/hit_test.h"
#include "ui/module_layout.h"
#include "ui/parameters.h"
#include "ui/presets.h"
#include "ui/remote_status.h"
#include "ui/saved_colours.h"
#include "ui/version.h"

namespace spectrum {
struct SpectrumDisplay;
struct PhaseMeter;
}  // namespace spectrum

namespace spectrum_ui {

struct SpectrogramImage;
struct StereoCloudImage;
struct GonioGlowImage;
struct PhaseHistoryImage;

inline constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
inline constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

struct LoudnessData {
  double momentary = kMinusInfinity;
  double shortTerm = kMinusInfinity;
  double integrated = kMinusInfinity;
  double range = kNotANumber;
  double maxTruePeak = kMinusInfinity;
  double historyMaxM = kMinusInfinity;
  double historyMaxS = kMinusInfinity;
  std::vector<float> historyM;
  std::vector<float> historyS;
  std::vector<float> historyAge;
  double historySeconds = 0;
};

// Index 0 is L and 1 is R in the two-element arrays.
struct MeterData {
  std::array<double, 2> peak{kMinusInfinity, kMinusInfinity};
  std::array<double, 2> rms{kMinusInfinity, kMinusInfinity};
  std::array<double, 2> peakMax{kMinusInfinity, kMinusInfinity};
  std::array<double, 2> truePeak{kMinusInfinity, kMinusInfinity};
  std::array<double, 2> hold{kMinusInfinity, kMinusInfinity};
  std::array<double, 2> crest{kNotANumber, kNotANumber};
  double correlation = 0;
  bool correlationValid = false;
  std::vector<float> scopeL;
  std::vector<float> scopeR;
  std::vector<std::vector<float>> gonioFrames;
  float gonioGain = 1;
  double balance = 0;
  double balanceDb = 0;
  bool balanceValid = false;
  float scopeGain = 1;
  int32_t format = 0;
  uint64_t channels = 0;
  std::array<double, 12> chPeak{};
  std::array<double, 12> chRms{};
  std::array<double, 12> chTruePeak{};
  std::array<double, 6> pairCorrelation{};
  std::array<bool, 6> pairValid{};
};

struct Model {
  struct Remote {
    bool on = false;  // serving, or trying to (the server's text says why not)
    RemoteStatus server;
    std::vector<bool> qr;  // qrSize x qrSize modules of the server's address, true = dark
    int32_t qrSize = 0;
  };

  struct AudioIn {
    bool host = false;
    bool running = false;
    std::vector<std::string> inputs;
    std::string input;
    int32_t channels = 0;
    int32_t firstChannel = 1;
    double streamRate = 0;
    std::vector<std::string> clockNames;
    int32_t currentClock = -1;
    std::vector<std::string> channelNames;
    std::vector<double> rates;
    double measuredRate = 0;
    bool noSignal = false;
    std::string error;

    bool operator==(const AudioIn&) const = default;

    // The selected clock source when it is an outside one; null for none or an internal clock.
    const char* OutsideClock() const;
  };

  float width = 1100;
  float height = 640;
  bool settingsOpen = false;
  std::optional<ModuleKind> settingsModule;  // none: the global page with its tabs
  std::array<double, kNumParams> params{};
  double sampleRate = 48000;
  uint64_t dropped = 0;
  bool valid = true;
  const spectrum::SpectrumDisplay* spectrum = nullptr;
  bool plotHover = false;
  float mouseX = 0;
  float mouseY = 0;
  Hit hover;
  const char* versionLabel = kVersionLabel;
  std::string version = kVersionText;
  std::string buildDate;
  std::string format;
  std::string platform = "Linux";
  bool aboutOpen = false;
  SettingsTab settingsTab = SettingsTab::Analyzer;
  int32_t colourGroup = 0;
  ColourScheme colours;
  int32_t colourSlot = 0;
  float pickerHue = 0;
  float pickerSat = 0;
  float pickerValue = 0;
  LoudnessData loudness;
  std::array<double, 2> vuLevel{kMinusInfinity, kMinusInfinity};
  std::array<double, 2> vuPeak{kMinusInfinity, kMinusInfinity};
  std::array<float, 2> vuNeedle{};
  MeterData meters;
  const SpectrogramImage* spectrogramImage = nullptr;
  const StereoCloudImage* stereoCloudImage = nullptr;
  const GonioGlowImage* gonioGlowImage = nullptr;
  const spectrum::PhaseMeter* phase = nullptr;
  const PhaseHistoryImage* phaseHistoryImage = nullptr;
  ModuleLayout layout = ModuleLayout::Default();
  std::optional<ModuleKind> hoverModule;  // none while the overlay is open
  bool hoverHandle = false;
  std::optional<ModuleKind> movingModule;  // once its drag has gone 8 points
  float dragX = 0;
  float dragY = 0;
  bool addMenuOpen = false;
  bool presetMenuOpen = false;
  std::vector<Preset> presets;
  std::string presetName;
  bool colourPage = false;
  std::vector<SavedColours> savedColours;
  Remote remote;
  AudioIn audio;

  // Whether row `row` of SettingWidgets() is shown on the open page.
  bool WidgetShown(size_t row) const;
};

// Parameter n read as a whole number, as switches and choices are: the nearest integer, with
// halves away from zero; a non-finite or out-of-range index or value reads as 0, and huge values
// are limited so that no conversion can overflow.
int ParamInt(const Model& model, int n);

// Choice parameter P as its named value: ParamInt's number, so a value outside the items is none
// of the names.
template <EParams P>
ChoiceOf<P> ParamChoice(const Model& model) {
  return static_cast<ChoiceOf<P>>(ParamInt(model, P));
}

// Whether switch parameter n is on: any value that reads other than 0.
inline bool SwitchOn(const Model& model, int n) { return ParamInt(model, n) != 0; }

// The palette row of `colours.module` the open page edits: the open module's, row 0 on the
// global page.
std::size_t OpenColourRow(const Model& model);

// The goniometer's gain: the view's smoothed automatic gain for zoom "Auto", else 1, 2 or 4.
float GonioGain(const Model& model);

}  // namespace spectrum_ui
