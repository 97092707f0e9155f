/*
 * Tests IPlugQueue, a fixed-capacity first-in-first-out queue. Push answers false when it is full
 * and Pop answers false when it is empty. One thread may push while another pops.
 */
#include "platform/iplug/iplug_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(IPlugQueue, HoldsItsCapacityInOrderAndDropsTheRest) {
  iplug::IPlugQueue<int> queue(32);
  int accepted = 0;
  for (int i = 0; i < 40; ++i) accepted += queue.Push(i) ? 1 : 0;
  EXPECT_EQ(accepted, 32);
  EXPECT_EQ(queue.ElementsAvailable(), 32u);
  int value = -1;
  for (int i = 0; i < 32; ++i) {
    ASSERT_TRUE(queue.Pop(value));
    EXPECT_EQ(value, i);
  }
  EXPECT_FALSE(queue.Pop(value));
}

TEST(IPlugQueue, OneProducerAndOneConsumerSeeEveryItemOnce) {
  // A capacity of 4 against 20000 items makes the producer meet a full queue often; it yields and
  // retries. The consumer checks strict order, so a lost or repeated item fails.
  iplug::IPlugQueue<int> queue(4);
  constexpr int kCount = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kCount;)
      if (queue.Push(i)) ++i;
      else std::this_thread::yield();
  });
  int expected = 0, value = 0;
  while (expected < kCount) {
    if (queue.Pop(value)) {
      ASSERT_EQ(value, expected);
      ++expected;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
}

}  // namespace
