/*
 * Keeps a busy flag per offscreen surface behind a mutex. Take blocks the main thread until a flag
 * clears or the limit passes, and Give clears a flag from any thread and wakes the waiter.
 */
#include "platform/igraphics/frame_surfaces.h"

#include <algorithm>

namespace iplug::igraphics {

// A count below 1 still makes one slot, so Take always finds a free slot once it has cleared the
// flags.
SurfaceRing::SurfaceRing(int count) : busy(static_cast<std::size_t>(std::max(1, count)), false) {}

SurfaceRing::Taken SurfaceRing::Take(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex);
  const auto isFree = [this] { return std::find(busy.begin(), busy.end(), false) != busy.end(); };
  Taken taken;
  // Returns false only when no slot is free after the whole limit; then every flag is cleared and
  // slot 0 is handed out.
  if (!freed.wait_for(lock, limit, isFree)) {
    // The surfaces' pictures were never shown: take them all back rather than wait forever.
    taken.late = true;
    std::fill(busy.begin(), busy.end(), false);
  }
  const auto slot = std::find(busy.begin(), busy.end(), false);
  *slot = true;
  taken.slot = static_cast<int>(slot - busy.begin());
  return taken;
}

void SurfaceRing::Give(int slot) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // A slot index outside the ring changes nothing; the notify happens after unlocking so the
    // woken Take does not block on the mutex.
    if (slot < 0 || static_cast<std::size_t>(slot) >= busy.size()) return;
    busy[static_cast<std::size_t>(slot)] = false;
  }
  freed.notify_all();
}

int SurfaceRing::FreeCount() const {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<int>(std::count(busy.begin(), busy.end(), false));
}

}  // namespace iplug::igraphics
