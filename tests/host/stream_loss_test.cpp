// A stream lost on the ALSA and JACK back ends: the health log gives the reason that happened
// on each (a server that ended, one that hangs), the rate it logs is the rate the stream runs at,
// and the stream comes back by itself with the server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/iplug_app_host.h"
#include "plugin/remote/remote_server.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/host/host_stream_fixture.h"
#include "tests/plugin/remote_fixture.h"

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

// The rates of the recording streams the test's PulseAudio serves, as its own tool lists them:
// one stream a line, its sample format ending with the rate ("float32le 2ch 48000Hz").
std::vector<double> ServerStreamRates(test_support::PulseServer& server) {
  std::vector<double> rates;
  const std::optional<std::string> list = server.Pactl("list short source-outputs");
  if (!list) return rates;
  for (std::size_t at = 0; at < list->size();) {
    const auto lineEnd = std::min(list->find('\n', at), list->size());
    const auto hz = list->rfind("Hz", lineEnd);
    const auto blank = hz == std::string::npos || hz < at ? std::string::npos : list->rfind(' ', hz);
    if (blank != std::string::npos && blank >= at)
      rates.push_back(std::atof(list->substr(blank + 1, hz - blank - 1).c_str()));
    at = lineEnd + 1;
  }
  return rates;
}

// The remote display of `plug` on a port of its own, on the loopback address.
std::unique_ptr<spectrum::RemoteServer> RemoteDisplayOf(SpectrumAnalyzer& plug) {
  spectrum::RemoteServerLimits limits;
  limits.bindAddress = "127.0.0.1";
  return std::make_unique<spectrum::RemoteServer>(
      0, [&plug](std::int32_t port) { return plug.RemoteFrame(port); }, limits);
}

// Frames as a browser gets them, from frame.json and from the event stream, until one shows
// the stream running or not as asked (a frame is built once per tick, so the newest may be a
// tick old); the last one got.
nlohmann::json FrameJson(const spectrum::RemoteServer& display, bool running) {
  nlohmann::json frame;
  for (int i = 0; i < 20; ++i) {
    frame = nlohmann::json::parse(
        remote_test::BodyOf(remote_test::Fetch(display.port.load(), "/frame.json")), nullptr,
        false);
    if (frame.is_object() && frame["running"] == running) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return frame;
}
nlohmann::json EventFrame(const spectrum::RemoteServer& display, bool running) {
  remote_test::Socket stream(display.port.load());
  if (!stream.connected() || !stream.Send(remote_test::Get("/events"))) return {};
  nlohmann::json frame;
  for (std::size_t count = 1; count <= 20; ++count) {
    stream.ReadEvents(count, std::chrono::seconds(5));
    const auto events = remote_test::EventsIn(stream.received);
    if (events.size() < count) break;
    frame = nlohmann::json::parse(events.back(), nullptr, false);
    if (frame.is_object() && frame["running"] == running) break;
  }
  return frame;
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
  const auto display = RemoteDisplayOf(plug);
  ASSERT_GT(display->port.load(), 0) << display->StatusText();
  nlohmann::json frame = FrameJson(*display, true);
  EXPECT_TRUE(frame["running"].get<bool>()) << frame.dump();
  EXPECT_TRUE(frame["valid"].get<bool>());

  server.Kill();
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return !host->IsAudioRunning() && NotRunningLines(input) == 1; },
      std::chrono::seconds(3)))
      << host->lastAudioError;
  const std::string line = LogLinesWith("audio not running: " + input + ", ").at(0);
  EXPECT_EQ(line.rfind("audio not running: default, the stream was lost", 0), 0u) << line;
  // During the outage the remote display says so, and marks the frozen values not valid.
  for (const nlohmann::json& outage : {FrameJson(*display, false), EventFrame(*display, false)}) {
    ASSERT_TRUE(outage.is_object());
    EXPECT_FALSE(outage["running"].get<bool>()) << outage.dump();
    EXPECT_FALSE(outage["valid"].get<bool>());
    EXPECT_EQ(outage["reason"], host->lastAudioError);
  }

  ASSERT_TRUE(server.StartAgain()) << server.problem();
  PlayIntoTheNullSink(server);
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return host->IsAudioRunning() && RunningLines(input) == 2; },
      std::chrono::seconds(10)))
      << host->lastAudioError;
  EXPECT_TRUE(AwaitRecording(plug, *host));
  EXPECT_EQ(ServerStreamRates(server), std::vector<double>{LoggedRate(input)});
  EXPECT_EQ(host->settings.inputDevice, input);
  frame = FrameJson(*display, true);
  EXPECT_TRUE(frame["running"].get<bool>()) << frame.dump();
  EXPECT_TRUE(frame["valid"].get<bool>());
  EXPECT_FALSE(frame.contains("reason"));
}

TEST_F(HostAlsa, AServerThatHangsIsNoticedAndTheStreamReturnsWhenItGoesOn) {
  const std::string input = test_support::AlsaOverPulse::kDevice;
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input, iplug::kDriverAlsa);
  ASSERT_TRUE(host);
  ExpectAHangNoticedAndOutlived(server, *host, input);
}

TEST_F(HostJack, AServerThatHangsIsNoticedAndTheStreamReturnsWhenItGoesOn) {
  const std::string input = "system";
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input, iplug::kDriverJack);
  ASSERT_TRUE(host);
  ASSERT_TRUE(IdleUntil(
      AnalyzerOf(*host->plug), [&] { return RunningLines(input) == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(LoggedRate(input), test_support::JackServer::kRate);
  ExpectAHangNoticedAndOutlived(server, *host, input);
}

}  // namespace
