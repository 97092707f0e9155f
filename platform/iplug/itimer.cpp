/*
 * Keeps one process-wide timer factory behind a mutex. Create copies the factory under the lock
 * and calls it after releasing the lock, so the factory runs without the mutex held.
 */
#include "platform/iplug/itimer.h"

#include <mutex>

namespace iplug {

namespace {
std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}
Timer::Factory& CurrentFactory() {
  static Timer::Factory factory;
  return factory;
}
}  // namespace

std::unique_ptr<Timer> Timer::Create(Callback callback, int intervalMs) {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    factory = CurrentFactory();
  }
  // No factory, an empty callback or an interval of zero or less gives null.
  if (!factory || !callback || intervalMs <= 0) return nullptr;
  return factory(std::move(callback), intervalMs);
}

void Timer::SetFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  CurrentFactory() = std::move(factory);
}

}  // namespace iplug
