// The JACK client the program records goes away and comes back: a lost input, said so, and
// recorded again by itself once the client's ports are there again.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "host/iplug_app_host.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/host/host_stream_fixture.h"

namespace {

using namespace host_test;

// The ports the server lists as connected to `port`, as its own tool says; empty when none.
std::string ConnectionsOf(const std::string& port) {
  FILE* out = ::popen(("jack_lsp -c '" + port + "' 2>/dev/null").c_str(), "r");
  if (out == nullptr) return {};
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  ::pclose(out);
  // The first line names the port itself; each connection follows on a line of its own.
  const auto end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(end + 1);
}

TEST_F(HostJack, AClientThatGoesIsALostInputAndIsRecordedAgainWhenItReturns) {
  const std::string input = "tone";
  test_support::JackClient tone(JACK_TONE_PATH, {input, "1000", "-20"});
  ASSERT_TRUE(tone.Start());
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input, iplug::kDriverJack);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return RunningLines(input) == 1; }, std::chrono::seconds(5)));
  ASSERT_FALSE(ConnectionsOf(input + ":out_1").empty());

  const auto killed = std::chrono::steady_clock::now();
  tone.Kill();
  const bool noticed = IdleUntil(
      plug, [&] { return !host->IsAudioRunning() && NotRunningLines(input) == 1; },
      std::chrono::seconds(3));
  const double noticeSeconds = SecondsSince(killed);
  ASSERT_TRUE(noticed) << host->lastAudioError;
  EXPECT_EQ(LogLinesWith("audio not running: " + input + ", ").at(0),
            "audio not running: tone, the input is no longer listed");
  EXPECT_TRUE(host->IsRecovering());
  // While the client is away nothing reaches the analysis, and the reason stands.
  const std::uint64_t frames = plug.sampleCounter.load();
  IdleUntil(
      plug, [] { return false; }, std::chrono::milliseconds(1500));
  EXPECT_EQ(plug.sampleCounter.load(), frames);
  EXPECT_EQ(NotRunningLines(input), 1u);
  EXPECT_EQ(host->lastAudioError, "the input is no longer listed");

  ASSERT_TRUE(tone.Start());
  const auto returned = std::chrono::steady_clock::now();
  // About a second on a quiet machine (the printed figure); the bound leaves room for a busy
  // one, where each of the audio library's looks at a JACK listing opens a client of its own.
  const bool back = IdleUntil(
      plug, [&] { return host->IsAudioRunning() && RunningLines(input) == 2; },
      std::chrono::seconds(6));
  const double backSeconds = SecondsSince(returned);
  ASSERT_TRUE(back) << host->lastAudioError;
  EXPECT_LT(backSeconds, 6.0);
  // Running means the stream's ports are connected to the client's again.
  EXPECT_FALSE(ConnectionsOf(input + ":out_1").empty());
  EXPECT_FALSE(ConnectionsOf(input + ":out_2").empty());
  EXPECT_TRUE(AwaitRecording(plug, *host));
  EXPECT_EQ(host->settings.driverType, iplug::kDriverJack);
  EXPECT_EQ(host->settings.inputDevice, input);
  const std::string ini = ReadFile(home.dataFolder() + "/settings.ini");
  EXPECT_NE(ini.find("driver=2\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("indev=" + input + "\n"), std::string::npos) << ini;
  std::printf("[ measured ] client killed -> not running %.3f s, back -> running %.3f s\n",
              noticeSeconds, backSeconds);
}

}  // namespace
