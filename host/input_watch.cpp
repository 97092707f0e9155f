#include "host/input_watch.h"

#include <atomic>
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

namespace {
// Looks of every watch that still run; never destroyed, as a look may outlive the program's end.
std::atomic<int> looksRunning{0};
}  // namespace

int LooksRunning() { return looksRunning.load(); }

InputWatch::~InputWatch() {
  if (!shared) return;
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->ended.wait_for(lock, std::chrono::nanoseconds(kInputLookStopLimitNs),
                         [this] { return !shared->running; });
}

void InputWatch::Look(const std::string& input, InputLooker looker, std::int64_t nowNs) {
  if (!shared) shared = std::make_shared<Shared>();
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->running || (lastLookNs && nowNs - *lastLookNs < kInputLookEveryNs)) return;
    shared->running = true;
  }
  lastLookNs = nowNs;
  looksRunning.fetch_add(1);
  try {
    std::thread([shared = shared, input, looker = std::move(looker), hint = hint,
                 generation = generation] {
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
      looksRunning.fetch_sub(1);
    }).detach();
  } catch (...) {
    looksRunning.fetch_sub(1);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->running = false;
  }
}

std::optional<InputLook> InputWatch::Take() {
  if (!shared) return std::nullopt;
  std::optional<InputLook> answer;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->generation == generation) answer = shared->answer;
    shared->answer.reset();
  }
  if (answer && answer->listed) hint = answer->id;
  return answer;
}

void InputWatch::Forget() {
  ++generation;
  lastLookNs.reset();
}

}  // namespace iplug
