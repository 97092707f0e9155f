#include "host/input_watch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace iplug {

// What the look's thread hands the main thread. The thread keeps it alive through its own
// reference, so a look that hangs never touches the host after it is gone.
struct InputWatch::Shared {
  std::mutex mutex;
  std::condition_variable ended;
  bool running = false;
  std::optional<InputLook> answer;
  std::uint64_t generation = 0;  // of the look the answer belongs to
};

InputWatch::~InputWatch() {
  if (!shared_) return;
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->ended.wait_for(lock, std::chrono::nanoseconds(kInputLookStopLimitNs),
                          [this] { return !shared_->running; });
}

void InputWatch::Look(const std::string& input, InputLooker looker, std::int64_t nowNs) {
  if (!shared_) shared_ = std::make_shared<Shared>();
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->running || (lastLookNs_ && nowNs - *lastLookNs_ < kInputLookEveryNs)) return;
    shared_->running = true;
  }
  lastLookNs_ = nowNs;
  try {
    std::thread([shared = shared_, input, looker = std::move(looker), hint = hint_,
                 generation = generation_] {
      // Not marked busy for the watchdog: nothing waits for a look, however long it takes.
      std::optional<InputLook> answer;
      try {
        answer = looker(input, hint);
      } catch (...) {
        answer.reset();
      }
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->running = false;
        shared->answer = answer;
        shared->generation = generation;
      }
      shared->ended.notify_all();
    }).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->running = false;
  }
}

std::optional<InputLook> InputWatch::Take() {
  if (!shared_) return std::nullopt;
  std::optional<InputLook> answer;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->generation == generation_) answer = shared_->answer;
    shared_->answer.reset();
  }
  if (answer && answer->listed) hint_ = answer->id;
  return answer;
}

void InputWatch::Forget() {
  ++generation_;
  lastLookNs_.reset();
}

}  // namespace iplug
