#pragma once
// The framework's repeating timer. The framework itself has no event loop: the window layer
// installs a factory that runs timers on the main loop. Without one (headless tests, probes)
// no timer runs and the owner ticks the idle call itself.

#include <functional>
#include <memory>

namespace iplug {

class Timer {
 public:
  using Callback = std::function<void()>;
  using Factory = std::function<std::unique_ptr<Timer>(Callback callback, int intervalMs)>;

  virtual ~Timer() = default;
  virtual void Stop() = 0;
  // Moves the next tick at least a whole interval from now; by default the ticks keep their pace.
  virtual void Postpone() {}
  // Ticks now, then as Postpone; by default nothing (the ticks keep their pace).
  virtual void TickNow() {}
  // The ticks come every intervalMs from now on; by default they keep their pace.
  virtual void SetInterval(int intervalMs) { (void)intervalMs; }
  // Main thread. A call any thread may make, which never blocks: the timer then ticks at once on
  // its own thread, as TickNow; once the timer is gone it does nothing. Empty by default (the
  // owner ticks the timer itself).
  virtual std::function<void()> Waker() { return {}; }

  // Main thread. A running timer, or null when no factory is installed.
  static std::unique_ptr<Timer> Create(Callback callback, int intervalMs);
  // Main thread, before any plug-in is built. An empty factory removes the current one.
  static void SetFactory(Factory factory);
};

}  // namespace iplug
