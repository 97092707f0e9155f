#include "host/stream_closer.h"

#include <dlfcn.h>
#include <jack/jack.h>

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

// Streams whose library closes them itself, on their server's notice, and whose close has not
// been seen to end.
std::atomic<int> gLibraryCloses{0};

thread_local bool tIsCloser = false;
thread_local LibraryStream* tOpening = nullptr;
thread_local const StreamGate* tCallbackGate = nullptr;

// Never destroyed: a close still inside the library at the process's end must find it there.
Closes& TheCloses() {
  static Closes* closes = new Closes;
  return *closes;
}

// A stop that took longer than this waited for a server that did not answer, which may have
// ended or shut the client down meanwhile.
constexpr auto kSlowStop = std::chrono::milliseconds(100);

// The server's shutdown notice of a stream's client: the library's handler closes the stream
// from a thread of its own when it finds it running, unless the host's closer has begun first.
void OnShutdownNotice(void* arg) {
  auto* stream = static_cast<LibraryStream*>(arg);
  // Told before the stream is claimed: a closer that finds it claimed reads it.
  stream->libraryCloses.store(stream->audio.isStreamRunning());
  StreamCloser none = StreamCloser::kNone;
  if (!stream->closer.compare_exchange_strong(none, StreamCloser::kLibrary)) return;
  // Counted before the library's close can begin; its closer counts it off once it has ended.
  if (stream->libraryCloses.load()) gLibraryCloses.fetch_add(1);
  stream->libraryNotice(stream->libraryNoticeArg);
}

// Waits for the library's own close of `audio` to end; once the stream counts as closed, its
// thread only leaves the library.
void AwaitLibrarysClose(RtAudio& audio) {
  while (audio.isStreamOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void StopAndClose(LibraryStream& stream, bool closesItself) {
  RtAudio& audio = stream.audio;
  StreamCloser none = StreamCloser::kNone;
  if (!stream.closer.compare_exchange_strong(none, StreamCloser::kHost)) {
    // The server's notice came first: the library closes the stream itself, however long that
    // takes, and nothing of ours may touch it meanwhile.
    if (stream.libraryCloses.load()) {
      AwaitLibrarysClose(audio);
      gLibraryCloses.fetch_sub(1);
      return;
    }
  }
  const Clock::time_point start = Clock::now();
  try {
    if (audio.isStreamOpen() && audio.isStreamRunning()) audio.abortStream();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio: %s\n", e.what());
  }
  if (closesItself && !NoticeRouted(stream)) {
    // A notice that did not reach us may arrive while the stream still counts as running, also
    // while it is being stopped; the library's own close is given time to finish, more of it
    // after a stop that waited for the server.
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
  StopAndClose(*stream, closesItself);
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

RoutedNotices::RoutedNotices(LibraryStream& stream) { tOpening = &stream; }
RoutedNotices::~RoutedNotices() { tOpening = nullptr; }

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

int LibraryClosesRunning() { return gLibraryCloses.load(); }

bool AwaitCloses(std::chrono::milliseconds limit) {
  Closes& closes = TheCloses();
  std::unique_lock<std::mutex> lock(closes.mutex);
  return closes.ended.wait_for(lock, limit, [&] { return closes.running.empty(); });
}

}  // namespace iplug

// The JACK library's registration of a shutdown handler, as the audio library calls it while it
// opens a stream: the handler of a stream the host opens is routed through OnShutdownNotice.
// Every other registration goes through as it came.
extern "C" void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg) {
  using Register = void (*)(jack_client_t*, JackShutdownCallback, void*);
  static const auto next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "jack_on_shutdown"));
  if (!next) return;
  iplug::LibraryStream* stream = iplug::tOpening;
  if (!stream || !callback) {
    next(client, callback, arg);
    return;
  }
  stream->libraryNotice = callback;
  stream->libraryNoticeArg = arg;
  next(client, &iplug::OnShutdownNotice, stream);
}
