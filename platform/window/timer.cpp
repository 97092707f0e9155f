#include "platform/window/timer.h"

#include <utility>

namespace window {

void Timer::Start(unsigned intervalMs, std::function<bool()> tick) {
  Stop();
  tickFunction = std::move(tick);
  periodMs = intervalMs;
  sourceId = g_timeout_add(intervalMs, OnTick, this);
}

void Timer::TickNow() {
  const guint id = sourceId;
  if (id == 0) return;
  if (OnTick(this) == G_SOURCE_CONTINUE) {
    Postpone();
    return;
  }
  // The tick ended the timer: its source goes, unless the tick removed it already (stopped,
  // restarted or destroyed the timer).
  if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(source);
}

void Timer::Postpone() {
  if (sourceId == 0) return;
  GSource* source = g_main_context_find_source_by_id(nullptr, sourceId);
  if (source == nullptr) return;
  // A timeout source fires at its ready time, which its own dispatch sets again afterwards.
  // Each change of it wakes the main loop once more, so it is moved four intervals on, and
  // only once it comes within one.
  const gint64 now = g_get_monotonic_time();
  const gint64 interval = gint64{periodMs} * 1000;
  if (g_source_get_ready_time(source) - now >= interval) return;
  g_source_set_ready_time(source, now + 4 * interval);
}

void Timer::SetInterval(unsigned intervalMs) {
  if (sourceId == 0 || intervalMs == periodMs) return;
  // A new source with the same tick: a tick running now sees its source gone and ends it.
  g_source_remove(sourceId);
  periodMs = intervalMs;
  sourceId = g_timeout_add(intervalMs, OnTick, this);
}

void Timer::StartOnce(unsigned delayMs, std::function<void()> tick) {
  Start(delayMs, [tick = std::move(tick)] {
    tick();
    return false;
  });
}

void Timer::Stop() {
  if (sourceId != 0) g_source_remove(sourceId);
  sourceId = 0;
  tickFunction = nullptr;
}

gboolean Timer::OnTick(gpointer self) {
  auto* timer = static_cast<Timer*>(self);
  // The tick may stop or restart this timer, or destroy its owner: keep what is needed here.
  const std::shared_ptr<bool> alive = timer->alive;
  const guint source = timer->sourceId;
  const std::function<bool()> tick = timer->tickFunction;
  const bool again = tick && tick();
  if (!*alive || timer->sourceId != source) return G_SOURCE_REMOVE;
  if (again) return G_SOURCE_CONTINUE;
  timer->sourceId = 0;
  timer->tickFunction = nullptr;
  return G_SOURCE_REMOVE;
}

}  // namespace window
