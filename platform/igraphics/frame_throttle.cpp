/*
 * Turns a frame rate into an interval in microseconds and decides, per clock tick, whether a frame
 * is due.
 */
#include "platform/igraphics/frame_throttle.h"

namespace iplug::igraphics {

FrameThrottle MakeFrameThrottle(int fps) {
  FrameThrottle throttle;
  // Integer division: 60 fps gives 16666 µs. Zero or negative fps falls back to 60.
  throttle.intervalUs = 1000000 / (fps > 0 ? fps : 60);
  return throttle;
}

bool FrameDue(FrameThrottle& throttle, std::int64_t nowUs) {
  const std::int64_t slack = throttle.intervalUs / 4;
  if (!throttle.started) {
    throttle.started = true;
    throttle.nextDueUs = nowUs + throttle.intervalUs;
    return true;
  }
  // With 16666 µs the slack is 4166, so a tick 3000 µs before nextDueUs still draws.
  if (nowUs < throttle.nextDueUs - slack) return false;
  throttle.nextDueUs += throttle.intervalUs;
  // After a stall longer than an interval, the next frame is due one interval after now rather
  // than at the missed times.
  if (throttle.nextDueUs <= nowUs) throttle.nextDueUs = nowUs + throttle.intervalUs;
  return true;
}

}  // namespace iplug::igraphics
