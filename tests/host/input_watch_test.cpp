/*
 * Exercises InputWatch, which runs a caller's look at an input without blocking the caller and
 * hands each answer out once through Take. The tests pass Look explicit nanosecond times, so the
 * spacing kInputLookEveryNs between looks is checked without a real clock. Answers arrive
 * asynchronously, so the tests poll Take with short, bounded sleeps. They also check two things:
 * the id one answer lists is given to the next look as its hint, and Forget makes an answer from
 * an earlier look be passed over.
 */
#include "host/input_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using iplug::InputLook;
using iplug::InputWatch;

// Takes answers until one comes (bounded); none when none came.
std::optional<InputLook> AwaitAnswer(InputWatch& watch) {
  // 500 tries 2 ms apart give the look about a second to answer before the helper gives up.
  for (int i = 0; i < 500; ++i) {
    if (auto answer = watch.Take()) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

TEST(InputWatch, ALookAnswersOnceAndTheNextStartsOnlyAfterTheInterval) {
  InputWatch watch;
  std::atomic<int> looks{0};
  std::string asked;
  const auto looker = [&](const std::string& input, std::uint32_t) {
    ++looks;
    asked = input;
    return InputLook{true, true, 3};
  };
  // The first look starts at 1'000'000'000 ns; the later looks are timed from it.
  watch.Look("tone", looker, 1'000'000'000);
  const std::optional<InputLook> answer = AwaitAnswer(watch);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->answered && answer->listed);
  EXPECT_EQ(asked, "tone");
  EXPECT_FALSE(watch.Take()) << "an answer is taken once";
  // One nanosecond short of the interval, so no second look may start; the sleep and the count of
  // 1 below confirm it.
  watch.Look("tone", looker, 1'000'000'000 + iplug::kInputLookEveryNs - 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(looks.load(), 1);
  // Exactly one interval after the first start, so this look runs and answers.
  watch.Look("tone", looker, 1'000'000'000 + iplug::kInputLookEveryNs);
  EXPECT_TRUE(AwaitAnswer(watch));
  EXPECT_EQ(looks.load(), 2);
}

TEST(InputWatch, TheListedIdIsTheNextLooksHint) {
  InputWatch watch;
  std::uint32_t hint = 99;
  // This first answer lists id 4, which the next look must receive as its hint.
  watch.Look(
      "tone",
      [](const std::string&, std::uint32_t) {
        return InputLook{true, true, 4};
      },
      0);
  ASSERT_TRUE(AwaitAnswer(watch));
  watch.Look(
      "tone",
      [&](const std::string&, std::uint32_t given) {
        hint = given;
        return InputLook{true, false, 0};
      },
      iplug::kInputLookEveryNs);
  ASSERT_TRUE(AwaitAnswer(watch));
  EXPECT_EQ(hint, 4u);
}

// A look that hangs (a server that hangs) keeps further looks from stacking up, and an answer
// from before Forget (the stream opened again) is passed over.
TEST(InputWatch, AHangingLookBlocksNoOneAndAnAnswerFromBeforeForgetIsPassedOver) {
  InputWatch watch;
  std::atomic<bool> release{false};
  std::atomic<int> looks{0};
  const auto slow = [&](const std::string&, std::uint32_t) {
    ++looks;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return InputLook{true, false, 0};
  };
  watch.Look("tone", slow, 0);
  // Waits up to about 5 s for the slow look to begin, so Forget below surely comes after its
  // start.
  for (int i = 0; i < 2500 && looks.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(looks.load(), 1);
  watch.Forget();
  // Asked for while the first look still hangs; the final count of 1 shows it never starts a
  // second run of the slow looker.
  watch.Look("tone", slow, iplug::kInputLookEveryNs);
  EXPECT_FALSE(watch.Take());
  release = true;
  // Once the hanging look has ended a new one starts; only the new one's answer is handed out.
  std::optional<InputLook> answer;
  // Look is asked again each round, since a new look can begin only once the hanging one has
  // returned.
  for (int i = 0; i < 2500 && !answer; ++i) {
    watch.Look(
        "tone",
        [](const std::string&, std::uint32_t) {
          return InputLook{true, true, 7};
        },
        2 * iplug::kInputLookEveryNs);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    answer = watch.Take();
  }
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->listed);
  EXPECT_EQ(answer->id, 7u);
  // Only the id 7 answer came out, so the slow look's answer from before Forget was passed over.
  EXPECT_EQ(looks.load(), 1);
}

}  // namespace
