#pragma once
// The analyser with a stand-in host stream, for the device-control tests: the host's state is
// plain data the test sets, reopening is counted, and the health log is read back.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin/spectrum_analyzer.h"
#include "support/kelsarn_health.h"
#include "tests/common/temp_home.h"
#include "tests/support/health_test_util.h"

namespace plugin_test {

class StandInHost : public spectrum_plugin::HostLink {
 public:
  spectrum_plugin::HostAudioState state;
  std::vector<std::string> names;
  std::uint32_t channels = 2;
  int reopens = 0;
  int inputChoices = 0;
  bool reopenSucceeds = true;
  // The rate the stream opens at when reopened; none keeps the old one.
  std::function<double()> reopenRate;

  std::optional<spectrum_plugin::HostAudioState> State() override { return state; }
  std::vector<std::string> InputNames() override { return names; }
  std::uint32_t InputChannels(const std::string&) override { return channels; }
  bool SelectAudioInput(const std::string& device, std::uint32_t first) override {
    ++inputChoices;
    state.input = device;
    state.firstChannel = first;
    return TryToChangeAudio();
  }
  bool TryToChangeAudio() override {
    ++reopens;
    if (reopenRate) state.streamRate = reopenRate();
    return reopenSucceeds;
  }
};

// The texts of the health log's lines that contain `part`.
inline std::vector<std::string> LogLinesWith(const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : test_support::ReadLines(kelsarn_health::LogPath())) {
    const std::string text = test_support::LineText(line);
    if (text.find(part) != std::string::npos) found.push_back(text);
  }
  return found;
}

// Waits (bounded) until the poller has stored a result for `device` newer than the one seen
// now, asking it to query at once; false when none came.
inline bool AwaitNewPoll(SpectrumAnalyzer& plug, const std::string& device) {
  const std::int64_t seen = plug.ReadDeviceInfo().generation;
  plug.poller->PollNow();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const SpectrumAnalyzer::DeviceInfo info = plug.ReadDeviceInfo();
    if (info.generation > seen && info.device == device) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Waits (bounded) until a poller thread has finished; false when it is still running.
inline bool AwaitFinished(const std::shared_ptr<SpectrumAnalyzer::DevicePoller>& poller) {
  std::unique_lock<std::mutex> lock(poller->mutex);
  return poller->wake.wait_for(lock, std::chrono::seconds(20), [&] { return poller->finished; });
}

}  // namespace plugin_test
