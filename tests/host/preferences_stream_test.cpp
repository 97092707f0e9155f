// The preferences dialog against a real stream: a choice the input cannot take is said.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/iplug_app_host.h"
#include "host/preferences_dialog.h"
#include "tests/host/host_stream_fixture.h"

namespace {

using namespace host_test;

// The stream runs at the input's own rate whatever rate is chosen: a rate chosen that it cannot
// run at gets a box, and the dialog then shows the rate that runs.
TEST_F(HostAlsa, ARateTheInputCannotRunAtIsSaidWhenApplied) {
  IPlugAPPHost* host =
      RecordingHost(home.dataFolder(), test_support::AlsaOverPulse::kDevice, iplug::kDriverAlsa);
  ASSERT_TRUE(host);
  const std::string runs = std::to_string(host->settings.sampleRate);
  iplug::PreferencesController preferences(host->settings, host->activeSettings,
                                           iplug::PreferencesHostOf(*host));
  preferences.Open();
  ASSERT_EQ(preferences.View().sampleRate.SelectedText(), runs);
  const std::vector<std::string>& rates = preferences.View().sampleRate.items;
  const auto other = std::find_if(rates.begin(), rates.end(),
                                  [&](const std::string& rate) { return rate != runs; });
  ASSERT_NE(other, rates.end());
  const std::string chosen = *other;
  BoxRecorder recorder;

  preferences.OnSampleRateChosen(static_cast<int>(other - rates.begin()));
  preferences.Apply();
  EXPECT_EQ(recorder.boxes,
            std::vector<std::string>{"Audio Settings: The input runs at " + runs +
                                     " Hz: " + chosen + " Hz cannot be used with it."});
  EXPECT_TRUE(host->IsAudioRunning());
  EXPECT_EQ(std::to_string(host->settings.sampleRate), runs);
  EXPECT_EQ(preferences.View().sampleRate.SelectedText(), runs);
}

}  // namespace
