/*
 * One process-wide flag holds the single slot for a bounded device call: a compare-and-swap claims
 * it, and a plain store frees it.
 */
#include "support/bounded_device_call.h"

#include <atomic>

namespace kelsarn_audiodev {
namespace {
std::atomic<bool> callRunning{false};
}

bool ClaimDeviceCallSlot() {
  bool expected = false;
  return callRunning.compare_exchange_strong(expected, true);
}

void ReleaseDeviceCallSlot() { callRunning.store(false); }

bool IsDeviceCallSlotFree() { return !callRunning.load(); }

}  // namespace kelsarn_audiodev
