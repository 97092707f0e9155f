#pragma once
// Device calls the main thread makes (a forced rate check, a clock or rate change). A driver
// that does not answer must not freeze the window: the call runs on a thread of its own, marked
// busy for the watchdog for as long as it really runs, and the main thread waits a bounded time.
// A call that has not returned by then is abandoned (the caller takes the neutral result); until
// it returns, further calls are refused at once rather than stacking up behind it.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "support/kelsarn_health.h"

namespace kelsarn_audiodev {

inline constexpr std::chrono::milliseconds kDeviceCallLimit{2000};

// Claims the one slot for a main-thread device call; false while an abandoned call still runs.
bool ClaimDeviceCallSlot();
void ReleaseDeviceCallSlot();
// Whether a device call would be made now (no abandoned call still runs). Any thread.
bool IsDeviceCallSlotFree();

// Main thread. The call's result, or none when it did not return within `limit` or could not be
// started. `call` must own everything it uses: it may outlive the caller. `what` is static text.
template <class Call>
auto CallDeviceBounded(const char* what, Call call,
                       std::chrono::milliseconds limit = kDeviceCallLimit)
    -> std::optional<decltype(call())> {
  using Result = decltype(call());
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;
    bool finished = false;
  };
  if (!ClaimDeviceCallSlot()) return std::nullopt;
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, what, call = std::move(call)]() mutable {
      std::optional<Result> result;
      kelsarn_health::BusyBegin(what);
      try {
        result = call();
      } catch (...) {
        result.reset();
      }
      kelsarn_health::BusyEnd();
      // Free before the waiter wakes, so that its next call finds the slot free.
      ReleaseDeviceCallSlot();
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = std::move(result);
        shared->finished = true;
      }
      shared->done.notify_all();
    }).detach();
  } catch (...) {
    ReleaseDeviceCallSlot();
    return std::nullopt;
  }
  std::unique_lock<std::mutex> lock(shared->mutex);
  if (!shared->done.wait_for(lock, limit, [&] { return shared->finished; })) return std::nullopt;
  return std::move(shared->result);
}

}  // namespace kelsarn_audiodev
