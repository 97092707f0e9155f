#pragma once
// A main-loop timer that belongs to its owner: it stops when the owner goes away, so a tick
// can never reach a destroyed object. Main thread.

#include <glib.h>

#include <functional>
#include <memory>

namespace window {

class Timer {
 public:
  Timer() = default;
  ~Timer() {
    *alive = false;
    Stop();
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // (Re)starts the timer: tick runs every intervalMs until it returns false or Stop is called.
  void Start(unsigned intervalMs, std::function<bool()> tick);
  // A single tick after delayMs.
  void StartOnce(unsigned delayMs, std::function<void()> tick);
  void Stop();
  bool IsRunning() const { return sourceId != 0; }
  // A running repeating timer's next tick comes at least a whole interval from now (up to four).
  void Postpone();
  // A running timer ticks now, as it would from the main loop; a repeating one then as Postpone.
  void TickNow();
  // A running timer ticks every intervalMs from now on (also when called from its own tick).
  void SetInterval(unsigned intervalMs);

 private:
  static gboolean OnTick(gpointer self);

  guint sourceId = 0;
  unsigned periodMs = 0;
  std::function<bool()> tickFunction;
  // Lets a tick learn that it destroyed its own timer.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace window
