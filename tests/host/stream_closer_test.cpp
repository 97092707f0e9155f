/*
 * Tests StreamGate, which an audio callback enters and leaves and which, once shut, turns away
 * every later entry. Shut waits for a callback that is already inside. NoteCallbackThread ties the
 * calling thread to a gate, so IsClosedStreamsThread becomes true on that thread after the gate is
 * shut. CloseOnItsOwn takes ownership of a stream and closes it separately; AwaitCloses and
 * ClosesRunning follow those closes until none is left.
 */
#include "host/stream_closer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using iplug::StreamGate;

// The spin on `inside` makes Shut begin while the callback sleeps inside the gate, so `left` is
// still false if Shut did not wait.
TEST(StreamGate, ShuttingWaitsForTheCallbackInsideAndNoneEntersAfter) {
  StreamGate gate;
  std::atomic<bool> inside{false}, left{false};
  std::thread callback([&] {
    ASSERT_TRUE(gate.Enter());
    inside.store(true);
    // One buffer's work, long enough that a shut that did not wait would be seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left.store(true);
    gate.Leave();
  });
  while (!inside.load()) std::this_thread::yield();
  gate.Shut();
  EXPECT_TRUE(left.load()) << "the gate was shut while a callback was inside";
  callback.join();
  EXPECT_TRUE(gate.IsShut());
  EXPECT_FALSE(gate.Enter());
  gate.Shut();  // a second shut returns at once
  EXPECT_FALSE(gate.Enter());
}

TEST(StreamGate, TheWordsOfAStreamsCallbackThreadCountOnlyUntilItsGateIsShut) {
  StreamGate gate;
  std::atomic<int> step{0};
  std::atomic<bool> beforeShut{true}, afterShut{false};
  std::thread callback([&] {
    iplug::NoteCallbackThread(gate);
    beforeShut.store(iplug::IsClosedStreamsThread());
    step.store(1);
    while (step.load() != 2) std::this_thread::yield();
    afterShut.store(iplug::IsClosedStreamsThread());
  });
  while (step.load() != 1) std::this_thread::yield();
  gate.Shut();
  step.store(2);
  callback.join();
  EXPECT_FALSE(beforeShut.load());
  EXPECT_TRUE(afterShut.load());
  EXPECT_FALSE(iplug::IsClosedStreamsThread()) << "this thread never called back";
}

TEST(StreamCloser, AStreamHandedOverIsClosedAndCountedUntilItIs) {
  auto stream = std::make_unique<iplug::LibraryStream>(RtAudio::LINUX_ALSA);
  // The gate is shut before the handover, so no callback can enter while the stream closes.
  stream->gate.Shut();
  iplug::CloseOnItsOwn(std::move(stream), false);
  // Waits up to five seconds for the close, after which the count must be back at zero.
  EXPECT_TRUE(iplug::AwaitCloses(std::chrono::seconds(5)));
  EXPECT_EQ(iplug::ClosesRunning(), 0);
}

}  // namespace
