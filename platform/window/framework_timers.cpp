#include "platform/window/framework_timers.h"

#include <memory>
#include <utility>

#include "platform/iplug/itimer.h"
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

 private:
  window::Timer mTimer;
};

}  // namespace

void InstallFrameworkTimers() {
  iplug::Timer::SetFactory([](iplug::Timer::Callback callback, int intervalMs) {
    return std::unique_ptr<iplug::Timer>(
        std::make_unique<MainLoopTimer>(std::move(callback), intervalMs));
  });
}

void RemoveFrameworkTimers() { iplug::Timer::SetFactory(nullptr); }

}  // namespace window
