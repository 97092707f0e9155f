#pragma once
// The host against a sound server of the test's own: the fixture, settings written by hand, the
// idle work the plug-in's timer does, and what the health log says about the stream.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "host/iplug_app_host.h"
#include "host/message_box.h"
#include "plugin/spectrum_analyzer.h"
#include "support/kelsarn_health.h"
#include "tests/common/alsa_over_pulse.h"
#include "tests/common/jack_server.h"
#include "tests/common/pulse_server.h"
#include "tests/common/temp_home.h"
#include "tests/support/health_test_util.h"

namespace host_test {

using iplug::IPlugAPPHost;

inline void WriteSettings(const std::string& folder, const std::string& text) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/settings.ini", std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The texts of the health log's lines that contain `part`.
inline std::vector<std::string> LogLinesWith(const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : test_support::ReadLines(kelsarn_health::LogPath())) {
    const std::string text = test_support::LineText(line);
    if (text.find(part) != std::string::npos) found.push_back(text);
  }
  return found;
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
  void TearDown() override { IPlugAPPHost::sInstance.reset(); }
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
// The ALSA back end, its default device recording the monitor of the private PulseAudio's null
// sink.
struct QuietMonitorOverAlsa : test_support::AlsaOverPulse {
  QuietMonitorOverAlsa() : AlsaOverPulse("quiet.monitor") {}
};
using HostAlsa = HostOnServer<test_support::PulseServer, QuietMonitorOverAlsa>;

// Does the plug-in's idle work, as its timer does every 20 ms, until `done` holds or `limit`
// passes; whether it held.
template <class Done>
bool IdleUntil(SpectrumAnalyzer& plug, Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    plug.OnIdle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The lines a lost and a regained stream of `input` leave in the health log.
inline std::size_t RunningLines(const std::string& input) {
  return LogLinesWith("audio running: " + input + ", ").size();
}
inline std::size_t NotRunningLines(const std::string& input) {
  return LogLinesWith("audio not running: " + input + ", ").size();
}

// Waits (bounded, doing the idle work) until the stream runs and samples arrive.
inline bool AwaitRecording(SpectrumAnalyzer& plug, IPlugAPPHost& host) {
  const std::uint64_t before = plug.sampleCounter.load();
  return IdleUntil(
      plug, [&] { return host.IsAudioRunning() && plug.sampleCounter.load() > before; },
      std::chrono::seconds(10));
}

// A new host recording from `input` through `driver`, once samples arrive; null, with the
// reason as a test failure, when it does not record.
inline IPlugAPPHost* RecordingHost(const std::string& dataFolder, const std::string& input,
                                   int driver = 0) {
  WriteSettings(dataFolder, "[audio]\ndriver=" + std::to_string(driver) + "\nindev=" + input +
                                "\n[midi]\nindev=off\noutdev=off\n");
  IPlugAPPHost* host = IPlugAPPHost::Create();
  if (!host->Init() || !host->TryToChangeAudio()) {
    ADD_FAILURE() << "no stream from " << input << ": " << host->lastAudioError;
    return nullptr;
  }
  if (!AwaitRecording(AnalyzerOf(*host->plug), *host)) {
    ADD_FAILURE() << "no samples from " << input;
    return nullptr;
  }
  return host;
}

}  // namespace host_test
