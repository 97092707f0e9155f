#pragma once
// Streams of the audio library closed on threads of their own. Closing a stream may wait inside
// the library for as long as its server likes (libjack waits for a synchronous JACK server, which
// waits, a minute or more, for a client that died), so the main thread hands the stream over and
// goes on at once. Each stream has an instance of the library of its own, so a new one may open
// while an old one still closes, and no library call runs on two threads on one instance.

#include <rtaudio/RtAudio.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace iplug {

class IPlugAPPHost;

// Between one stream's callbacks and the host they feed. Once shut it stays shut: no callback of
// the stream reaches the host again, whatever the library still does with the stream.
class StreamGate {
 public:
  // Audio thread: whether the callback may feed the host; every true is followed by Leave.
  // Never waits.
  bool Enter();
  void Leave();
  // Any thread: whether the gate was shut.
  bool IsShut() const { return state.load(std::memory_order_acquire) == kShut; }
  // Main thread: shuts the gate. Waits only for a callback that is inside it now, which does one
  // buffer's work and waits for nothing.
  void Shut();

 private:
  enum : int { kOpen, kInside, kShut };
  std::atomic<int> state{kOpen};
};

// The library's error callback carries no pointer of ours, so a stream's errors are told apart
// by the thread that reports them. Audio thread: notes that this thread calls back for the
// stream of `gate`. Allocates nothing and takes no lock.
void NoteCallbackThread(const StreamGate& gate);
// Any thread: whether this thread is a closer, or the audio thread of a stream handed to one:
// what the library reports here belongs to no open stream.
bool IsClosedStreamsThread();

// Who closes a stream of a library that may close it itself (JACK, on the server's shutdown
// notice, from a thread of its own and without any lock): whichever comes first; the other
// leaves the stream alone, so that no stream is ever closed twice at once.
enum class StreamCloser : int { kNone, kHost, kLibrary };

// One stream of the audio library: the instance it is opened on, and what its callback needs.
struct LibraryStream {
  // May throw the library's error (a back end that cannot be made).
  explicit LibraryStream(RtAudio::Api api) : audio(api) {}
  RtAudio audio;
  StreamGate gate;
  std::atomic<StreamCloser> closer{StreamCloser::kNone};
  // The library's own handler of the server's shutdown notice, which the notice reaches only
  // through the host (see RoutedNotices), and whether it found the stream running, which makes
  // it close the stream.
  void (*libraryNotice)(void*) = nullptr;
  void* libraryNoticeArg = nullptr;
  std::atomic<bool> libraryCloses{false};
  IPlugAPPHost* host = nullptr;
  int outputChannels = 0;  // channels of the output buffer, silenced once the gate is shut
  // Whether its callbacks may feed the host once the gate lets them: not while the host still
  // asks what the stream was connected to.
  std::atomic<bool> admitted{true};
};

// Main thread, around the opening of `stream`: the server's shutdown notices of the clients the
// library makes meanwhile reach its handler through the host, which lets it close the stream
// only while the host's closer has not begun to.
class RoutedNotices {
 public:
  explicit RoutedNotices(LibraryStream& stream);
  ~RoutedNotices();
  RoutedNotices(const RoutedNotices&) = delete;
  RoutedNotices& operator=(const RoutedNotices&) = delete;
};
// Any thread: whether the server's shutdown notice of `stream` is routed through the host.
inline bool NoticeRouted(const LibraryStream& stream) { return stream.libraryNotice != nullptr; }

// Main thread: stops and closes `stream`, whose gate is shut, on a thread of its own, and then
// deletes it. `closesItself`: the library may close the stream itself from a thread of its own
// (JACK, on the server's shutdown notice); two closes of one client at once deadlock inside the
// server's library, so that close is given time to finish first.
void CloseOnItsOwn(std::unique_ptr<LibraryStream> stream, bool closesItself);
// Any thread: how many closes still run that began at least `atLeast` ago.
int ClosesRunning(std::chrono::milliseconds atLeast = std::chrono::milliseconds(0));
// Any thread: how many streams the library closes itself, on their server's notice, without
// that close seen to end yet. Opening a client of the library meanwhile (JACK's, to list its
// devices or open a stream) has crashed the library inside that close, or hung it for good.
int LibraryClosesRunning();
// Main thread: waits at most `limit` for the closes that still run; whether none runs. A close
// that runs longer is left to the process's end, its instance never destroyed under it.
bool AwaitCloses(std::chrono::milliseconds limit);

}  // namespace iplug
