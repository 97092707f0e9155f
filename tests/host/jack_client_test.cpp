// The JACK client the program records goes away and comes back: a lost input, said so, and
// recorded again by itself once the client's ports are there again.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "host/iplug_app_host.h"
#include "host/stream_closer.h"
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

// Tests of one process start their servers under one name, one after another; a server that
// was killed (a synchronous one a client died on does not end when asked) must not make the next
// one seem up before it takes clients.
TEST(JackServerStart, AServerStartedAfterOneWasKilledTakesClientsOnceItIsUp) {
  test_support::JackServer server;
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();
  server.Kill();
  ASSERT_TRUE(server.Start()) << server.problem();
  test_support::JackClient tone(JACK_TONE_PATH, {"tone", "1000", "-20"});
  EXPECT_TRUE(tone.Start()) << "the server was said to be up before it took a client";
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

// Whether the server still lists a port of `client`, as its own tool says.
bool Lists(const std::string& client) {
  FILE* out = ::popen("jack_lsp 2>/dev/null", "r");
  if (out == nullptr) return false;
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  ::pclose(out);
  return text.find("\n" + client + ":") != std::string::npos || text.rfind(client + ":", 0) == 0;
}

// The audio library opens a JACK client by its position in a listing it reads again while
// opening: a client listed before the chosen one that goes at that moment would make the stream
// open the next client under the chosen name. The stream measures the chosen client, or none.
TEST_F(HostJack, AClientThatGoesJustBeforeTheOpenNeverPutsAnotherInTheChosensPlace) {
  test_support::JackClient decoy(JACK_TONE_PATH, {"decoy", "250", "-40"});
  test_support::JackClient tone(JACK_TONE_PATH, {"tone", "1000", "-6.0206"});
  test_support::JackClient other(JACK_TONE_PATH, {"other", "1000", "-30"});
  // Listed in the order they started: the decoy before the chosen client, another after it.
  ASSERT_TRUE(decoy.Start());
  ASSERT_TRUE(tone.Start());
  ASSERT_TRUE(other.Start());
  WriteSettings(home.dataFolder(),
                "[audio]\ndriver=2\nindev=tone\n[midi]\nindev=off\noutdev=off\n");
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  bool removed = false;
  host->beforeLibraryOpen = [&] {
    if (removed) return;
    removed = true;
    decoy.Kill();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Lists("decoy") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  const bool opened = host->TryToChangeAudio(IPlugAPPHost::kNoteOnly);
  ASSERT_TRUE(removed);
  ASSERT_FALSE(Lists("decoy"));
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  if (!opened) {
    // No stream is as good as the chosen one, and says why; another client never is.
    EXPECT_FALSE(host->lastAudioError.empty());
    EXPECT_TRUE(ConnectionsOf("other:out_1").empty());
    return;
  }
  ASSERT_TRUE(AwaitRecording(plug, *host));
  spectrum::Snapshot snapshot;
  IdleUntil(
      plug,
      [&] {
        snapshot = plug.worker->copySnapshot();
        return snapshot.seconds >= 0.25;
      },
      std::chrono::seconds(5));
  // The chosen client's sine has its crest at -6.02 dBFS; the other's at -30.
  EXPECT_NEAR(std::max(snapshot.peakMax[0], snapshot.peakMax[1]), -6.02, 0.1);
  EXPECT_FALSE(ConnectionsOf("tone:out_1").empty());
  EXPECT_TRUE(ConnectionsOf("other:out_1").empty()) << ConnectionsOf("other:out_1");
  EXPECT_EQ(host->settings.inputDevice, "tone");
}

// The program's main loop on a thread of its own: the host's stream watch and the plug-in's idle
// work every 20 ms, as their timers do them, until `done` (read on that thread) holds or `limit`
// passes. A loop held inside a call for longer than kHeld is a frozen window: it is said at once
// rather than waited for, and `release` (ending the server) lets the call return.
struct LoopRun {
  bool done = false;
  bool held = false;
  double longestTickSeconds = 0;
};
constexpr auto kHeld = std::chrono::seconds(2);

LoopRun RunLoopUntil(SpectrumAnalyzer& plug, const std::function<bool()>& done,
                     std::chrono::milliseconds limit, const std::function<void()>& release) {
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::rep> lastTick{Clock::now().time_since_epoch().count()};
  std::atomic<double> longest{0};
  auto loop = std::async(std::launch::async, [&] {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto start = Clock::now();
      if (IPlugAPPHost* host = plug.GetAppHost()) host->WatchStream();
      plug.OnIdle();
      const auto end = Clock::now();
      longest.store(std::max(longest.load(), std::chrono::duration<double>(end - start).count()));
      lastTick.store(end.time_since_epoch().count());
      if (done()) return true;
      if (end > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  LoopRun run;
  while (loop.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout) {
    if (Clock::now() - Clock::time_point(Clock::duration(lastTick.load())) > kHeld) {
      run.held = true;
      release();
      break;
    }
  }
  run.done = loop.get();
  run.longestTickSeconds = longest.load();
  return run;
}

// A client the program records is killed while recorded: the loss is said while the window goes
// on at its pace, whatever the server's library does meanwhile with the stream that is closed,
// and the client is recorded again once it returns.
template <class Server>
void ExpectAKilledClientLostWithoutHoldingTheWindow(Server& server, const std::string& dataFolder) {
  const std::string input = "tone";
  test_support::JackClient tone(JACK_TONE_PATH, {input, "1000", "-20"});
  ASSERT_TRUE(tone.Start());
  IPlugAPPHost* host = RecordingHost(dataFolder, input, iplug::kDriverJack);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  const auto release = [&] { server.Stop(); };

  tone.Kill();
  const LoopRun lost = RunLoopUntil(
      plug, [&] { return !host->IsAudioRunning() && NotRunningLines(input) == 1; },
      std::chrono::seconds(8), release);
  ASSERT_FALSE(lost.held) << "the window was held over " << kHeld.count()
                          << " s once the client was killed";
  ASSERT_TRUE(lost.done) << host->lastAudioError;

  // A synchronous server takes the client back only once it has given up on the dead one, which
  // the stream closed meanwhile waits for too; the window goes on all the while.
  std::atomic<bool> started{false};
  auto starting = std::async(std::launch::async, [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!tone.Start() && std::chrono::steady_clock::now() < deadline) {
    }
    started.store(true);
  });
  const std::uint64_t before = plug.sampleCounter.load();
  const LoopRun back = RunLoopUntil(
      plug,
      [&] {
        return started.load() && host->IsAudioRunning() && RunningLines(input) == 2 &&
               plug.sampleCounter.load() > before;
      },
      std::chrono::seconds(40), release);
  starting.wait();
  ASSERT_FALSE(back.held) << "the window was held over " << kHeld.count()
                          << " s while the client was away or returned";
  EXPECT_TRUE(back.done) << host->lastAudioError;
  std::printf("[ measured ] longest tick: %.3f s until the loss was said, %.3f s until recorded\n",
              lost.longestTickSeconds, back.longestTickSeconds);
  // Closed before the client goes for good, which would hold a synchronous server once more.
  host->CloseAudio();
  EXPECT_TRUE(iplug::AwaitCloses(std::chrono::seconds(10)));
}

// The program ends while the client it records has just died on a synchronous server, which
// holds every request of its clients until it gives up on the dead one: the end waits a bounded
// time for the stream's close, and the close, left to itself, ends once the server goes on.
TEST_F(HostQuickSynchronousJack, TheProgramsEndWaitsBoundedForAStreamHeldByTheServer) {
  test_support::JackClient tone(JACK_TONE_PATH, {"tone", "1000", "-20"});
  ASSERT_TRUE(tone.Start());
  ASSERT_TRUE(RecordingHost(home.dataFolder(), "tone", iplug::kDriverJack));
  tone.Kill();
  const auto killed = std::chrono::steady_clock::now();
  auto ending = std::async(std::launch::async, [] { IPlugAPPHost::sInstance.reset(); });
  // The end waits at most 2 s for the close and 2 s for a look at the listing that still runs;
  // the server holds the close for about 10 s.
  const bool ended = ending.wait_for(std::chrono::seconds(7)) == std::future_status::ready;
  const double endSeconds = SecondsSince(killed);
  const int closing = iplug::ClosesRunning();
  ending.wait();
  EXPECT_TRUE(ended) << "the program's end was held over 7 s by the stream's close";
  EXPECT_TRUE(iplug::AwaitCloses(std::chrono::seconds(30)));
  std::printf(
      "[ measured ] client killed -> program ended %.3f s (closes still running: %d), "
      "stream closed %.3f s\n",
      endSeconds, closing, SecondsSince(killed));
}

TEST_F(HostQuickSynchronousJack, AKilledClientIsLostWithoutHoldingTheWindowAndRecordedAgain) {
  ExpectAKilledClientLostWithoutHoldingTheWindow(server, home.dataFolder());
}

TEST_F(HostJack, AKilledClientIsLostWithoutHoldingTheWindowAndRecordedAgain) {
  ExpectAKilledClientLostWithoutHoldingTheWindow(server, home.dataFolder());
}

}  // namespace
