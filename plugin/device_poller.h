#pragma once
// The device poller: a detached thread that queries the current input device once a second (or
// at once when asked for another device) and keeps the latest result. Device queries can block
// for as long as a driver likes, so they run here, outside every lock, marked busy for the
// watchdog; the main thread only ever copies the last result.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>


namespace spectrum_plugin {

// The result of one device query.
struct DeviceInfo {
  std::string device;                     // device name queried
  double nominalRate = 0;                 // Hz; 0 when the query failed
  std::vector<std::string> clockNames;    // clock-source names
  std::vector<std::string> channelNames;  // input channels 1..count, "" where unnamed
  std::vector<std::uint32_t> clockIds;    // parallel to clockNames
  std::int32_t currentClock = -1;         // index of the clock in use; -1 when not reported
  std::vector<double> rates;              // nominal rates the device offers
  std::int64_t generation = 0;            // number of the query, counting from 1
};

// Queries one device; an empty name gives a record with nothing but the name. Any thread but
// the main and the audio thread: it may block.
DeviceInfo QueryDevice(const std::string& device, int channelCount);

// The plug-in's destructor waits this long for the poller thread.
inline constexpr std::chrono::milliseconds kPollerStopLimit{2000};

// Shared by the plug-in and the poller thread; the thread keeps it alive through its own
// reference, so the plug-in may go while a blocked query still runs.
struct DevicePoller {
  static constexpr std::chrono::milliseconds kPollInterval{1000};

  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  bool requested = false;
  bool finished = false;
  std::string deviceName;  // device to query
  std::int32_t channelCount = 0;
  DeviceInfo result;  // latest result; generation 0 before the first query

  // The poller thread's body.
  static void Run(std::shared_ptr<DevicePoller> poller);
  // Starts the thread, detached; false (and finished) when no thread could be made. Main thread.
  static bool Start(const std::shared_ptr<DevicePoller>& poller);

  // Main thread. Asks for another device; nothing happens (false) when it is the one queried.
  bool Request(const std::string& device, int channels);
  // Main thread. Asks for a query of the same device now, without waiting for the second.
  void PollNow();
  // Any thread. A copy of the latest result.
  DeviceInfo Read();
  // Main thread. Sets stop, wakes the thread and waits at most `limit` for it to finish; true
  // when it did.
  bool Finish(std::chrono::milliseconds limit);
};

}  // namespace spectrum_plugin
