// A stream lost on the ALSA and JACK back ends: the health log gives the reason that happened
// on each (a server that ended, one that hangs), the rate it logs is the rate the stream runs at,
// and the stream comes back by itself with the server.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/iplug_app_host.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/host/host_stream_fixture.h"

namespace {

using namespace host_test;

// The rate the last "audio running" line of `input` gives; 0 without one.
double LoggedRate(const std::string& input) {
  const auto lines = LogLinesWith("audio running: " + input + ", ");
  if (lines.empty()) return 0;
  const std::string& line = lines.back();
  const auto hz = line.rfind(" Hz");
  const auto comma = line.rfind(", ", hz);
  if (hz == std::string::npos || comma == std::string::npos) return 0;
  return std::atof(line.substr(comma + 2, hz - comma - 2).c_str());
}

// The rates of the recording streams the test's PulseAudio serves, as its own tool lists them.
std::vector<double> ServerStreamRates(test_support::PulseServer& server) {
  std::vector<double> rates;
  const std::optional<std::string> list = server.Pactl("list source-outputs");
  if (!list) return rates;
  const std::string key = "Sample Specification: ";
  for (auto at = list->find(key); at != std::string::npos; at = list->find(key, at + 1)) {
    const auto end = list->find("Hz", at);
    const auto blank = list->rfind(' ', end);
    if (end == std::string::npos || blank == std::string::npos) continue;
    rates.push_back(std::atof(list->substr(blank + 1, end - blank - 1).c_str()));
  }
  return rates;
}

// A player of a sine into the null sink whose monitor ALSA's default device records: an idle
// null sink hands its monitor's samples over seconds at a time, a played one steadily.
void PlayIntoTheNullSink(test_support::PulseServer& server) {
  ASSERT_TRUE(server.Pactl("load-module module-sine sink=quiet frequency=1000"));
}

TEST_F(HostAlsa, AKilledServerIsAStreamThatEndedAndItReturnsWithTheServer) {
  const std::string input = test_support::AlsaOverPulse::kDevice;
  PlayIntoTheNullSink(server);
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input, iplug::kDriverAlsa);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return RunningLines(input) == 1; }, std::chrono::seconds(5)));
  // The rate logged is the rate of the stream the server records for us.
  EXPECT_EQ(ServerStreamRates(server), std::vector<double>{LoggedRate(input)});

  server.Kill();
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return !host->IsAudioRunning() && NotRunningLines(input) == 1; },
      std::chrono::seconds(3)))
      << host->lastAudioError;
  const std::string line = LogLinesWith("audio not running: " + input + ", ").at(0);
  EXPECT_EQ(line.rfind("audio not running: default, the stream was lost", 0), 0u) << line;

  ASSERT_TRUE(server.StartAgain()) << server.problem();
  PlayIntoTheNullSink(server);
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return host->IsAudioRunning() && RunningLines(input) == 2; },
      std::chrono::seconds(10)))
      << host->lastAudioError;
  EXPECT_TRUE(AwaitRecording(plug, *host));
  EXPECT_EQ(ServerStreamRates(server), std::vector<double>{LoggedRate(input)});
  EXPECT_EQ(host->settings.inputDevice, input);
}

TEST_F(HostAlsa, AServerThatHangsIsNoticedAndTheStreamReturnsWhenItGoesOn) {
  const std::string input = test_support::AlsaOverPulse::kDevice;
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input, iplug::kDriverAlsa);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);

  server.Pause();
  const bool noticed = IdleUntil(
      plug, [&] { return !host->IsAudioRunning() && NotRunningLines(input) == 1; },
      std::chrono::seconds(6));
  const std::string reason = host->lastAudioError;
  server.Resume();
  ASSERT_TRUE(noticed);
  EXPECT_EQ(reason, "no samples for 2 s");
  EXPECT_TRUE(IdleUntil(
      plug, [&] { return host->IsAudioRunning() && RunningLines(input) == 2; },
      std::chrono::seconds(10)))
      << host->lastAudioError;
}

TEST_F(HostJack, AServerThatHangsIsNoticedAndTheStreamReturnsWhenItGoesOn) {
  const std::string input = "system";
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input, iplug::kDriverJack);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return RunningLines(input) == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(LoggedRate(input), test_support::JackServer::kRate);

  server.Pause();
  const bool noticed = IdleUntil(
      plug, [&] { return !host->IsAudioRunning() && NotRunningLines(input) == 1; },
      std::chrono::seconds(6));
  const std::string reason = host->lastAudioError;
  server.Resume();
  ASSERT_TRUE(noticed);
  EXPECT_EQ(reason, "no samples for 2 s");
  EXPECT_TRUE(IdleUntil(
      plug, [&] { return host->IsAudioRunning() && RunningLines(input) == 2; },
      std::chrono::seconds(10)))
      << host->lastAudioError;
  EXPECT_TRUE(AwaitRecording(plug, *host));
}

}  // namespace
