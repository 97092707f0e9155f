#pragma once
// The offscreen surfaces frames are drawn into, and what the frame loop reports about them. A
// frame takes a free surface before it draws and gives it back once its picture has been shown;
// a presentation that never hands a surface back must not stall the window, so the wait for a
// free one is bounded and the frame then draws anyway.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace iplug::igraphics {

// The longest a frame waits for a free surface before it draws anyway.
inline constexpr std::chrono::milliseconds kSurfaceWait{500};

class SurfaceRing {
 public:
  explicit SurfaceRing(int count);

  struct Taken {
    int slot = 0;
    bool late = false;  // no surface came free within the wait; every one was taken back
  };
  // Main thread, at a frame's begin.
  Taken Take(std::chrono::milliseconds limit = kSurfaceWait);
  // Any thread, once the slot's picture has been shown; a slot not taken is ignored.
  void Give(int slot);
  int FreeCount() const;

 private:
  mutable std::mutex mutex;
  std::condition_variable freed;
  std::vector<bool> busy;
};

// What a drawing target allows right now.
enum class DrawTarget {
  Ready,
  Empty,       // zero-sized: nothing to draw, nothing to report
  Undrawable,  // an unrealised window or a surface in an error state
};

// Told to whoever keeps the graphics log; empty functions are not called.
struct FrameEvents {
  std::function<void()> noFreeSurface;  // a frame drew without a free surface after the wait
  std::function<void()> frameSkipped;   // a frame had no drawable target
};

}  // namespace iplug::igraphics
