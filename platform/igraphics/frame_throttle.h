#pragma once
// Paces frames to the interface's frame rate whatever rate the display's frame clock ticks at
// (60, 75, 144 Hz...). Platform-free; main thread.

#include <cstdint>

namespace iplug::igraphics {

struct FrameThrottle {
  std::int64_t intervalUs = 16667;  // 1 s / frames per second
  std::int64_t nextDueUs = 0;
  bool started = false;
};

FrameThrottle MakeFrameThrottle(int fps);

// True when a frame is due at nowUs (microseconds, monotonic); then the next one is scheduled.
// A tick slightly early (a quarter of an interval) still counts, so a 60 Hz clock is never halved
// by jitter; after a stall the cadence restarts from now instead of bursting to catch up.
bool FrameDue(FrameThrottle& throttle, std::int64_t nowUs);

}  // namespace iplug::igraphics
