#include "platform/window/framework_timers.h"

#include <utility>

#include "platform/window/timer.h"

namespace window {
namespace {

class MainLoopTimer final : public iplug::Timer {
 public:
  MainLoopTimer(Callback callback, int intervalMs) {
    mTimer.Start(static_cast<unsigned>(intervalMs), [callback = std::move(callback)] {
      callback();
      return true;
    });
  }
  void Stop() override { mTimer.Stop(); }
  void Postpone() override { mTimer.Postpone(); }
  void TickNow() override { mTimer.TickNow(); }
  void SetInterval(int intervalMs) override {
    if (intervalMs > 0) mTimer.SetInterval(static_cast<unsigned>(intervalMs));
  }

 private:
  window::Timer mTimer;
};

}  // namespace

std::unique_ptr<iplug::Timer> MakeMainLoopTimer(iplug::Timer::Callback callback, int intervalMs) {
  if (!callback || intervalMs <= 0) return nullptr;
  return std::make_unique<MainLoopTimer>(std::move(callback), intervalMs);
}

void InstallFrameworkTimers() { iplug::Timer::SetFactory(MakeMainLoopTimer); }

void RemoveFrameworkTimers() { iplug::Timer::SetFactory(nullptr); }

}  // namespace window
