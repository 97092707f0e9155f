#include "platform/window/timer.h"

#include <utility>

namespace window {

void Timer::Start(unsigned intervalMs, std::function<bool()> tick) {
  Stop();
  mTick = std::move(tick);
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
