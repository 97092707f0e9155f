/*
 * Checks that DisplaySettingsOf turns the model's parameters into one module's display settings.
 * Each spectrum-shaped kind reads its own parameters, and all of them share the spectrum tilt. The
 * spectrum's average choice maps to a length in seconds. Each case is compared field by field, and
 * any failure is tagged with the case name.
 */
#include "view/display_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace spectrum_ui {
namespace {

struct Want {
  const char* name;
  ModuleKind kind;
  spectrum::DisplaySettings settings;
};

// Compares every field separately, so a failure names both the field and the module case rather
// than just reporting that two structs differ.
void ExpectSame(const spectrum::DisplaySettings& got, const spectrum::DisplaySettings& want,
                const std::string& where) {
  EXPECT_EQ(got.channel, want.channel) << where;
  EXPECT_EQ(got.tilt, want.tilt) << where;
  EXPECT_EQ(got.speed, want.speed) << where;
  EXPECT_EQ(got.smoothing, want.smoothing) << where;
  EXPECT_EQ(got.peakHold, want.peakHold) << where;
  EXPECT_EQ(got.holdTime, want.holdTime) << where;
  EXPECT_EQ(got.averageSeconds, want.averageSeconds) << where;
  EXPECT_EQ(got.minHz, want.minHz) << where;
  EXPECT_EQ(got.maxHz, want.maxHz) << where;
  EXPECT_EQ(got.knot1Hz, want.knot1Hz) << where;
  EXPECT_EQ(got.knot1Pos, want.knot1Pos) << where;
  EXPECT_EQ(got.knot2Hz, want.knot2Hz) << where;
  EXPECT_EQ(got.knot2Pos, want.knot2Pos) << where;
}

TEST(DisplaySettings, EachSpectrumShapedModuleReadsItsOwnParametersAndSharesTheTilt) {
  Model model;
  model.params[kSpectrumTilt] = 4.5;
  model.params[kSpectrumChannel] = 3;
  model.params[kSpeed] = 1;
  model.params[kSmoothing] = 2;
  model.params[kPeakHold] = 1;
  model.params[kHoldTime] = 7.5;
  model.params[kSpectrumAverage] = 0;  // "OFF" still averages over half a second
  model.params[kSpectrogramChannel] = 1;
  model.params[kStereoSpectrumSpeed] = 0;

  // Only the tilt of 4.5 appears in all three rows. The other values differ per module, so a kind
  // that read another module's parameters would fail its row.
  const Want cases[] = {
      {"spectrum", ModuleKind::Spectrum, {3, 4.5, 1, 2, true, 7.5, 0.5, 20, 20000, 0, 0, 0, 0}},
      {"spectrogram", ModuleKind::Spectrogram, {3, 4.5, 2, 4, false, 2, 6, 20, 20000, 0, 0, 0, 0}},
      {"stereo spectrum",
       ModuleKind::StereoSpectrum,
       {4, 4.5, 3, 4, false, 2, 6, 20, 10000, 100, 0.4, 1000, 0.75}},
  };
  for (const Want& c : cases) ExpectSame(DisplaySettingsOf(model, c.kind), c.settings, c.name);
}

TEST(DisplaySettings, TheSpectrumsAverageFollowsItsChoice) {
  Model model;
  model.params[kSpectrumAverage] = 3;
  // Average choice 3 gives 30 seconds, while choice 0 still gives 0.5 in the first test.
  EXPECT_EQ(DisplaySettingsOf(model, ModuleKind::Spectrum).averageSeconds, 30);
}

}  // namespace
}  // namespace spectrum_ui
