#pragma once
// What the plug-in's device control hands the interface's audio page, and the bookkeeping behind
// the audio-state lines of the health log.

#include <cstdint>
#include <string>
#include <vector>

namespace spectrum_plugin {

struct AudioInputStatus {
  bool host = false;                    // a stand-alone host exists
  bool running = false;                 // the host's stream runs
  std::vector<std::string> inputs;      // input-capable devices, only when asked to list
  std::string input;                    // current input device of the host's settings
  std::int32_t channels = 0;            // channel count of the input device
  std::int32_t firstChannel = 1;        // first input channel, 1-based
  double streamRate = 0;                // rate of the host's stream
  std::vector<std::string> clockNames;  // from the poller, when its result is for this input
  std::int32_t currentClock = -1;
  std::vector<std::string> channelNames;
  std::vector<double> rates;
  double measuredRate = 0;           // rate samples arrive at, while a mismatch is reported
  std::string error;                 // the host's last audio error text
};

// The last audio state written to the health log.
struct AudioLogState {
  bool running = false;
  double rate = 0;
  std::uint32_t firstChannel = 0;
  int inputs = 0;
  std::string input;
  std::string error;
  bool fresh = true;  // until the first line is written
};

// The device's rate is followed at most this often without being asked.
inline constexpr std::int64_t kReopenIntervalNs = 10'000'000'000;
// Rates closer than this are the same rate.
inline constexpr double kRateTolerance = 0.5;
// A clock-source choice whose device calls do not get through is tried this often in all.
inline constexpr int kClockAttempts = 3;
// The length of one window of the arrival-rate measurement.
inline constexpr std::int64_t kMeasureWindowNs = 4'000'000'000;

// The steady clock in ns, as the device control reads it by default.
std::int64_t SteadyNowNs();

}  // namespace spectrum_plugin
