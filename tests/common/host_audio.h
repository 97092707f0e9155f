#pragma once
// Waiting for the host's stream as the program does: a sound server confirms a new stream within
// milliseconds, which a busy machine can stretch beyond the few the host waits for at once; the
// host's watch (the idle timer's work) takes the confirmation in.

#include <chrono>
#include <thread>

#include "host/iplug_app_host.h"

namespace test_support {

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

}  // namespace test_support
