#pragma once
// The host's audio stream in tests as the program drives it: settings written before the host
// starts, the host's stream watch and the plug-in's idle work done as their timers do them, and
// the health log read back. A sound server confirms a new stream within milliseconds, which a
// busy machine can stretch beyond the few the host waits for at once: the host's watch takes the
// confirmation in.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/iplug_app_host.h"
#include "plugin/spectrum_analyzer.h"
#include "support/kelsarn_health.h"
#include "tests/support/health_test_util.h"

namespace test_support {

inline void WriteSettings(const std::string& folder, const std::string& text) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/settings.ini", std::ios::binary) << text;
}

// Main thread. Whether the stream runs within `limit`.
inline bool AwaitRunning(iplug::IPlugAPPHost& host,
                         std::chrono::milliseconds limit = std::chrono::seconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    host.WatchStream();
    if (host.IsAudioRunning()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Does the host's stream watch and the plug-in's idle work, as their timers do on the program's
// main loop, every 20 ms until `done` holds or `limit` passes; whether it held.
template <class Done>
bool IdleUntil(SpectrumAnalyzer& plug, Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (iplug::IPlugAPPHost* host = plug.GetAppHost()) host->WatchStream();
    plug.OnIdle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The texts of the health log's lines that contain `part`.
inline std::vector<std::string> LogLinesWith(const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : ReadLines(kelsarn_health::LogPath())) {
    const std::string text = LineText(line);
    if (text.find(part) != std::string::npos) found.push_back(text);
  }
  return found;
}

// The lines a lost and a regained stream of `input` leave in the health log.
inline std::size_t RunningLines(const std::string& input) {
  return LogLinesWith("audio running: " + input + ", ").size();
}
inline std::size_t NotRunningLines(const std::string& input) {
  return LogLinesWith("audio not running: " + input + ", ").size();
}

// Waits (bounded, doing the idle work) until the stream runs and samples arrive.
inline bool AwaitRecording(SpectrumAnalyzer& plug, iplug::IPlugAPPHost& host) {
  const std::uint64_t before = plug.sampleCounter.load();
  return IdleUntil(
      plug, [&] { return host.IsAudioRunning() && plug.sampleCounter.load() > before; },
      std::chrono::seconds(10));
}

// A new host recording from `input` through `driver`, once samples arrive; null, with the
// reason as a test failure, when it does not record.
inline iplug::IPlugAPPHost* RecordingHost(const std::string& dataFolder, const std::string& input,
                                          int driver = 0) {
  WriteSettings(dataFolder, "[audio]\ndriver=" + std::to_string(driver) + "\nindev=" + input +
                                "\n[midi]\nindev=off\noutdev=off\n");
  iplug::IPlugAPPHost* host = iplug::IPlugAPPHost::Create();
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

}  // namespace test_support
