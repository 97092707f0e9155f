/*
 * Checks the frame throttle by feeding FrameDue timestamps in microseconds. One simulated second
 * of display-clock ticks must give about 60 frames, and after a long gap the next tick must give a
 * single frame rather than a catch-up burst.
 */
#include "platform/igraphics/frame_throttle.h"

#include <gtest/gtest.h>

namespace iplug::igraphics {
namespace {

int FramesInOneSecond(int clockHz, int fps) {
  FrameThrottle throttle = MakeFrameThrottle(fps);
  int frames = 0;
  for (int tick = 0; tick < clockHz; ++tick) {
    // Ticks start at 5 s and are spread evenly over the second, so at 144 Hz tick 1 falls at
    // 5006944.
    const std::int64_t now = 5000000 + static_cast<std::int64_t>(tick) * 1000000 / clockHz;
    if (FrameDue(throttle, now)) ++frames;
  }
  return frames;
}

TEST(FrameThrottle, KeepsSixtyFramesPerSecondOnFastAndNormalClocks) {
  struct Case {
    int clockHz;
    int minFrames;
    int maxFrames;
  };
  const Case cases[] = {{60, 60, 60}, {75, 55, 61}, {120, 60, 61}, {144, 55, 61}, {240, 59, 61}};
  for (const Case& c : cases) {
    const int frames = FramesInOneSecond(c.clockHz, 60);
    EXPECT_GE(frames, c.minFrames) << c.clockHz << " Hz";
    EXPECT_LE(frames, c.maxFrames) << c.clockHz << " Hz";
  }
}

TEST(FrameThrottle, AfterAStallTheNextTickDrawsOnceNotABurst) {
  FrameThrottle throttle = MakeFrameThrottle(60);
  EXPECT_TRUE(FrameDue(throttle, 0));
  EXPECT_TRUE(FrameDue(throttle, 1000000));
  // One sixtieth of a second is 16667, counted from the frame at 1000000, so ticks are refused
  // until 1016667.
  EXPECT_FALSE(FrameDue(throttle, 1000001));
  EXPECT_FALSE(FrameDue(throttle, 1008000));
  EXPECT_TRUE(FrameDue(throttle, 1016667));
}

}  // namespace
}  // namespace iplug::igraphics
