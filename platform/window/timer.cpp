#include "platform/window/timer.h"

#include <utility>

namespace window {

void Timer::Start(unsigned intervalMs, std::function<bool()> tick) {
  Stop();
  mTick = std::move(tick);
  mIntervalMs = intervalMs;
  mSource = g_timeout_add(intervalMs, OnTick, this);
}

void Timer::TickNow() {
  const guint id = mSource;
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
  if (mSource == 0) return;
  GSource* source = g_main_context_find_source_by_id(nullptr, mSource);
  if (source == nullptr) return;
  // A timeout source fires at its ready time, which its own dispatch sets again afterwards.
  // Each change of it wakes the main loop once more, so it is moved four intervals on, and
  // only once it comes within one.
  const gint64 now = g_get_monotonic_time();
  const gint64 interval = gint64{mIntervalMs} * 1000;
  if (g_source_get_ready_time(source) - now >= interval) return;
  g_source_set_ready_time(source, now + 4 * interval);
}

void Timer::SetInterval(unsigned intervalMs) {
  if (mSource == 0 || intervalMs == mIntervalMs) return;
  // A new source with the same tick: a tick running now sees its source gone and ends it.
  g_source_remove(mSource);
  mIntervalMs = intervalMs;
  mSource = g_timeout_add(intervalMs, OnTick, this);
}

void Timer::StartOnce(unsigned delayMs, std::function<void()> tick) {
  Start(delayMs, [tick = std::move(tick)] {
    tick();
    return false;
  });
}

void Timer::Stop() {
  if (mSource != 0) g_source_remove(mSource);
  mSource = 0;
  mTick = nullptr;
}

gboolean Timer::OnTick(gpointer self) {
  auto* timer = static_cast<Timer*>(self);
  // The tick may stop or restart this timer, or destroy its owner: keep what is needed here.
  const std::shared_ptr<bool> alive = timer->mAlive;
  const guint source = timer->mSource;
  const std::function<bool()> tick = timer->mTick;
  const bool again = tick && tick();
  if (!*alive || timer->mSource != source) return G_SOURCE_REMOVE;
  if (again) return G_SOURCE_CONTINUE;
  timer->mSource = 0;
  timer->mTick = nullptr;
  return G_SOURCE_REMOVE;
}

}  // namespace window
