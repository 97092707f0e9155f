/*
 * Checks CallDeviceBounded, which runs a named device call with a time limit and returns an
 * optional result. A call that answers in time gives its value. One that throws or runs past its
 * limit gives nullopt. A single slot is held while a call runs. A call abandoned at its time limit
 * keeps the slot until it really returns, and any call made meanwhile is refused without running.
 */
#include "support/bounded_device_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using kelsarn_audiodev::CallDeviceBounded;

// Waits (bounded) until an abandoned call has returned; false when it did not.
bool AwaitFreeSlot() {
  // The slot is polled every 2 ms for up to 10 s, and its final state is returned.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!kelsarn_audiodev::IsDeviceCallSlotFree() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  return kelsarn_audiodev::IsDeviceCallSlotFree();
}

TEST(BoundedDeviceCall, AnswerInTimeIsTheCallsResult) {
  EXPECT_EQ(CallDeviceBounded("answer", [] { return 48000.0; }), 48000.0);
  EXPECT_TRUE(kelsarn_audiodev::IsDeviceCallSlotFree());
}

// The slot may be released after nullopt is returned, so the test polls for it instead of checking
// once.
TEST(BoundedDeviceCall, ThrowingCallGivesNoneAndFreesTheSlot) {
  EXPECT_EQ(CallDeviceBounded("throws", []() -> int { throw std::runtime_error("driver"); }),
            std::nullopt);
  EXPECT_TRUE(AwaitFreeSlot());
}

TEST(BoundedDeviceCall, HangingCallIsAbandonedAndRefusesOthersUntilItReturns) {
  // The flag is held through a shared pointer captured by value. It stays alive for the abandoned
  // call even after the caller has moved on.
  auto release = std::make_shared<std::atomic<bool>>(false);
  const auto hanging = CallDeviceBounded(
      "hangs",
      [release] {
        while (!release->load()) std::this_thread::sleep_for(1ms);
        return 1;
      },
      20ms);
  EXPECT_EQ(hanging, std::nullopt);
  // Refused at once, without running: the abandoned call still holds the slot.
  bool ran = false;
  EXPECT_FALSE(kelsarn_audiodev::IsDeviceCallSlotFree());
  // The second call is refused while the abandoned one holds the slot; ran stays false, proving
  // its body never started.
  EXPECT_EQ(CallDeviceBounded("refused", [&ran] { return ran = true; }), std::nullopt);
  EXPECT_FALSE(ran);
  release->store(true);
  ASSERT_TRUE(AwaitFreeSlot());
  EXPECT_EQ(CallDeviceBounded("after", [] { return 2; }), 2);
}

}  // namespace
