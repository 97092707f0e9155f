#include "host/stream_closer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace iplug {
namespace {

using Clock = std::chrono::steady_clock;

struct Closes {
  std::mutex mutex;
  std::condition_variable ended;
  // When each close that runs began, by its number.
  std::vector<std::pair<std::uint64_t, Clock::time_point>> running;
  std::uint64_t next = 0;
};

thread_local bool tIsCloser = false;
thread_local const StreamGate* tCallbackGate = nullptr;

// Never destroyed: a close still inside the library at the process's end must find it there.
Closes& TheCloses() {
  static Closes* closes = new Closes;
  return *closes;
}

// A stop that took longer than this waited for a server that did not answer, which may have
// ended or shut the client down meanwhile.
constexpr auto kSlowStop = std::chrono::milliseconds(100);

void StopAndClose(RtAudio& audio, bool closesItself) {
  const Clock::time_point start = Clock::now();
  try {
    if (audio.isStreamOpen() && audio.isStreamRunning()) audio.abortStream();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio: %s\n", e.what());
  }
  if (closesItself) {
    // The shutdown notice may arrive while the stream still counts as running, also while it
    // is being stopped; the library's own close is given time to finish, more of it after a
    // stop that waited for the server. Once it has, its thread only leaves the library.
    const auto bound = Clock::now() - start > kSlowStop ? std::chrono::milliseconds(2000)
                                                        : std::chrono::milliseconds(200);
    const Clock::time_point deadline = Clock::now() + bound;
    while (audio.isStreamOpen() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!audio.isStreamOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  try {
    if (audio.isStreamOpen()) audio.closeStream();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio: %s\n", e.what());
  }
}

void CloseAndCount(std::unique_ptr<LibraryStream> stream, bool closesItself, std::uint64_t id) {
  tIsCloser = true;
  StopAndClose(stream->audio, closesItself);
  stream.reset();
  Closes& closes = TheCloses();
  {
    std::lock_guard<std::mutex> lock(closes.mutex);
    std::erase_if(closes.running, [id](const auto& close) { return close.first == id; });
  }
  closes.ended.notify_all();
}

}  // namespace

bool StreamGate::Enter() {
  int expected = kOpen;
  return state.compare_exchange_strong(expected, kInside, std::memory_order_acq_rel);
}

void StreamGate::Leave() {
  int expected = kInside;
  state.compare_exchange_strong(expected, kOpen, std::memory_order_acq_rel);
}

void StreamGate::Shut() {
  for (;;) {
    int expected = kOpen;
    if (state.compare_exchange_weak(expected, kShut, std::memory_order_acq_rel) ||
        expected == kShut)
      return;
    std::this_thread::yield();
  }
}

void NoteCallbackThread(const StreamGate& gate) { tCallbackGate = &gate; }

bool IsClosedStreamsThread() { return tIsCloser || (tCallbackGate && tCallbackGate->IsShut()); }

void CloseOnItsOwn(std::unique_ptr<LibraryStream> stream, bool closesItself) {
  if (!stream) return;
  Closes& closes = TheCloses();
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(closes.mutex);
    id = ++closes.next;
    closes.running.emplace_back(id, Clock::now());
  }
  LibraryStream* handed = stream.release();
  try {
    std::thread([handed, closesItself, id] {
      CloseAndCount(std::unique_ptr<LibraryStream>(handed), closesItself, id);
    }).detach();
  } catch (const std::exception&) {
    // No thread to be had: closed here, as it was before closes had threads of their own.
    CloseAndCount(std::unique_ptr<LibraryStream>(handed), closesItself, id);
  }
}

int ClosesRunning(std::chrono::milliseconds atLeast) {
  Closes& closes = TheCloses();
  const Clock::time_point began = Clock::now() - atLeast;
  std::lock_guard<std::mutex> lock(closes.mutex);
  return static_cast<int>(std::count_if(closes.running.begin(), closes.running.end(),
                                        [&](const auto& close) { return close.second <= began; }));
}

bool AwaitCloses(std::chrono::milliseconds limit) {
  Closes& closes = TheCloses();
  std::unique_lock<std::mutex> lock(closes.mutex);
  return closes.ended.wait_for(lock, limit, [&] { return closes.running.empty(); });
}

}  // namespace iplug
