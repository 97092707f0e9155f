#include "platform/window/framework_timers.h"

#include <glib.h>

#include <utility>

#include "platform/window/timer.h"

namespace window {
namespace {

class MainLoopTimer final : public iplug::Timer {
 public:
  MainLoopTimer(Callback callback, int intervalMs) {
    timer->Start(static_cast<unsigned>(intervalMs), [callback = std::move(callback)] {
      callback();
      return true;
    });
  }
  void Stop() override { timer->Stop(); }
  void Postpone() override { timer->Postpone(); }
  void TickNow() override { timer->TickNow(); }
  void SetInterval(int intervalMs) override {
    if (intervalMs > 0) timer->SetInterval(static_cast<unsigned>(intervalMs));
  }
  std::function<void()> Waker() override {
    // The call from another thread adds a one-off source to the main loop (GLib's adding is
    // thread-safe), which finds the timer, if it still exists, on the main thread.
    return [target = std::weak_ptr<window::Timer>(timer)] {
      g_idle_add_full(
          G_PRIORITY_DEFAULT, &Wake, new std::weak_ptr<window::Timer>(target),
          [](gpointer data) { delete static_cast<std::weak_ptr<window::Timer>*>(data); });
    };
  }

 private:
  static gboolean Wake(gpointer data) {
    if (const std::shared_ptr<window::Timer> timer =
            static_cast<std::weak_ptr<window::Timer>*>(data)->lock())
      timer->TickNow();
    return G_SOURCE_REMOVE;
  }

  // Shared only with the wakers' sources, which hold it weakly.
  std::shared_ptr<window::Timer> timer = std::make_shared<window::Timer>();
};

}  // namespace

std::unique_ptr<iplug::Timer> MakeMainLoopTimer(iplug::Timer::Callback callback, int intervalMs) {
  if (!callback || intervalMs <= 0) return nullptr;
  return std::make_unique<MainLoopTimer>(std::move(callback), intervalMs);
}

void InstallFrameworkTimers() { iplug::Timer::SetFactory(MakeMainLoopTimer); }

void RemoveFrameworkTimers() { iplug::Timer::SetFactory(nullptr); }

}  // namespace window
