#pragma once
// The host against a sound server of the test's own: the fixtures, and the boxes the host asks
// for; the stream's common helpers come from tests/common/host_audio.h.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "host/iplug_app_host.h"
#include "host/message_box.h"
#include "host/stream_closer.h"
#include "plugin/spectrum_analyzer.h"
#include "support/kelsarn_health.h"
#include "tests/common/alsa_over_pulse.h"
#include "tests/common/host_audio.h"
#include "tests/common/jack_server.h"
#include "tests/common/pulse_server.h"
#include "tests/common/temp_home.h"
#include "tests/support/health_test_util.h"

namespace host_test {

using iplug::IPlugAPPHost;
using test_support::AwaitRecording;
using test_support::IdleUntil;
using test_support::LogLinesWith;
using test_support::NotRunningLines;
using test_support::RecordingHost;
using test_support::RunningLines;
using test_support::SecondsSince;
using test_support::WriteSettings;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Collects the boxes the host asks for while it lives, each closed at once.
class BoxRecorder {
 public:
  BoxRecorder() {
    iplug::SetMessageBoxPoster([this](const std::string& text, const std::string& title,
                                      iplug::BoxButtons, std::function<void(bool)> closed) {
      boxes.push_back(title + ": " + text);
      closed(false);
    });
  }
  ~BoxRecorder() { iplug::SetMessageBoxPoster({}); }
  std::vector<std::string> boxes;
};

// The host with a sound server of the test's own; `Beside` lives around the server.
template <class Server, class Beside = std::monostate>
class HostOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server.missing()) GTEST_SKIP() << server.problem();
    ASSERT_TRUE(server.running()) << server.problem();
  }
  void TearDown() override {
    // A device library that hangs while the host closes its stream (libjack waiting for a server
    // that waits for a client that died) would hold the run for minutes: the host closes on a
    // thread of its own and is waited for this long; past it the test fails, and the server's
    // end below lets the library return.
    constexpr auto kCloseLimit = std::chrono::seconds(20);
    closing = std::async(std::launch::async, [] { IPlugAPPHost::sInstance.reset(); });
    if (closing.wait_for(kCloseLimit) == std::future_status::timeout)
      ADD_FAILURE() << "the host took over " << kCloseLimit.count() << " s to close its stream";
  }
  // Streams the host handed to closers that still wait for the server are waited for once the
  // server has ended (which lets the library return), so that none is left to the next test.
  struct ClosesAwaited {
    ~ClosesAwaited() {
      if (!iplug::AwaitCloses(std::chrono::seconds(10)))
        ADD_FAILURE() << "a stream was still closing 10 s after its server ended";
    }
  } closesAwaited;
  // First after it, so that it is waited for only once the server has ended.
  std::future<void> closing;
  test_support::TempHome home;
  Beside beside;
  Server server;
};

using HostStream = HostOnServer<test_support::PulseServer>;
// A private JACK server (the dummy driver: silence on two capture ports); the device functions
// find no other sound server.
using HostJack = HostOnServer<test_support::JackServer, test_support::NoSoundServer>;
// The same with a synchronous server: what a client plays reaches the stream whole however busy
// the machine is.
struct SynchronousJackServer : test_support::JackServer {
  SynchronousJackServer() : JackServer(true) {}
};
using HostSynchronousJack = HostOnServer<SynchronousJackServer, test_support::NoSoundServer>;
// A synchronous server that gives up on a client that died within seconds rather than a minute.
struct QuickSynchronousJackServer : test_support::JackServer {
  QuickSynchronousJackServer() : JackServer(true, 1000) {}
};
using HostQuickSynchronousJack =
    HostOnServer<QuickSynchronousJackServer, test_support::NoSoundServer>;
// The ALSA back end, its default device recording the monitor of the private PulseAudio's null
// sink.
struct QuietMonitorOverAlsa : test_support::AlsaOverPulse {
  QuietMonitorOverAlsa() : AlsaOverPulse("quiet.monitor") {}
};
using HostAlsa = HostOnServer<test_support::PulseServer, QuietMonitorOverAlsa>;

// Pauses `server` as a server that hangs, while `host` records `input` from it: the stream is
// noticed lost for want of samples, and the window never waits for the server; once the server
// goes on, the stream returns by itself and records again.
template <class Server>
void ExpectAHangNoticedAndOutlived(Server& server, IPlugAPPHost& host, const std::string& input) {
  SpectrumAnalyzer& plug = AnalyzerOf(*host.plug);
  server.Pause();
  const bool noticed = IdleUntil(
      plug, [&] { return !host.IsAudioRunning() && NotRunningLines(input) == 1; },
      std::chrono::seconds(6));
  const std::string reason = host.lastAudioError;
  server.Resume();
  ASSERT_TRUE(noticed);
  EXPECT_EQ(reason, "no samples for 2 s");
  EXPECT_TRUE(IdleUntil(
      plug, [&] { return host.IsAudioRunning() && RunningLines(input) == 2; },
      std::chrono::seconds(10)))
      << host.lastAudioError;
  EXPECT_TRUE(AwaitRecording(plug, host));
}

}  // namespace host_test
