#include "platform/igraphics/frame_surfaces.h"

#include <algorithm>

namespace iplug::igraphics {

SurfaceRing::SurfaceRing(int count) : mBusy(static_cast<std::size_t>(std::max(1, count)), false) {}

SurfaceRing::Taken SurfaceRing::Take(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mMutex);
  const auto isFree = [this] {
    return std::find(mBusy.begin(), mBusy.end(), false) != mBusy.end();
  };
  Taken taken;
  if (!mFreed.wait_for(lock, limit, isFree)) {
    // The surfaces' pictures were never shown: take them all back rather than wait forever.
    taken.late = true;
    std::fill(mBusy.begin(), mBusy.end(), false);
  }
  const auto slot = std::find(mBusy.begin(), mBusy.end(), false);
  *slot = true;
  taken.slot = static_cast<int>(slot - mBusy.begin());
  return taken;
}

void SurfaceRing::Give(int slot) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (slot < 0 || static_cast<std::size_t>(slot) >= mBusy.size()) return;
    mBusy[static_cast<std::size_t>(slot)] = false;
  }
  mFreed.notify_all();
}

int SurfaceRing::FreeCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return static_cast<int>(std::count(mBusy.begin(), mBusy.end(), false));
}

}  // namespace iplug::igraphics
