#pragma once
// The sound server (PulseAudio, or PipeWire's PulseAudio service) through one libpulse connection
// that runs on a thread of its own: the sources and sinks the server lists, kept current by the
// server's change events, and one record stream connected to a source by the server's own name.
// The stream is pinned to that source: the server may not move it elsewhere, and a source that
// goes away ends it at once, so nothing else is ever recorded under its name. A connection that
// ends is made again by itself every half second.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audiodev {

// A source (recorded from) or a sink (played to) as the server lists it.
struct ServerDevice {
  std::uint32_t index = 0;  // the server's number for it, while it exists
  std::string name;         // the server's own name, which a stream is connected to
  std::string description;  // what the user reads
  int channels = 0;
  double rate = 0;             // the device's own rate, Hz
  std::vector<int> positions;  // the channel map, in libpulse's channel positions
  std::vector<std::string> channelNames;
  bool isDefault = false;
};

// What the connection knows now.
struct ServerListing {
  bool ready = false;                 // connected, and the lists below read
  std::string problem;                // why not ready, in libpulse's words ("Connection refused")
  std::vector<ServerDevice> sources;  // in the server's order
  std::vector<ServerDevice> sinks;
  std::uint64_t changes = 0;  // counts every new look at the server
};

// Why a record stream ended.
enum class RecordEnd : int {
  kSourceGone,      // the server no longer lists the source
  kConnectionLost,  // the connection to the server ended
  kFailed,          // the server ended the stream for another reason
};

// Where a record stream stands.
enum class RecordState : int {
  kClosed,
  kAsked,    // asked for; the server has not answered anything since
  kOpening,  // the server answers and sets the stream up (PipeWire links it first)
  kRunning,  // the server confirmed it: the source's samples are delivered
  kEnded,    // gone: delivers nothing more
};

struct RecordRequest {
  std::string source;      // the server's name of the source
  int sourceChannels = 0;  // the source's own channel count, rate and channel map
  double rate = 0;
  std::vector<int> positions;
  int channels = 0;  // the source's first channels handed on
  std::uint32_t latencyFrames = 512;
  // Connection thread (the audio thread of this stream): samples of the source, non-interleaved
  // (channel after channel, `frames` each). Only samples the source delivered, never a gap.
  void (*deliver)(void* user, double* samples, unsigned frames) = nullptr;
  // Connection thread: the stream ended and delivers nothing more; `text` holds the library's
  // words for it, or is empty.
  void (*ended)(void* user, RecordEnd why, const char* text) = nullptr;
  void* user = nullptr;
};

// The frames a record stream asks the server to hand over at once, for a request of
// `latencyFrames` at `rate`: the asked latency, but never less than 10 ms of the source. The
// window draws 60 pictures a second; audio that arrives more often gives it no more pictures
// with new audio, and only wakes the connection's thread more often (a 32-frame buffer at 48 kHz
// would wake it 1500 times a second).
std::uint32_t FragmentFrames(std::uint32_t latencyFrames, double rate);

class SoundServer {
 public:
  // Starts the connection's thread and connects. Main thread.
  explicit SoundServer(const char* clientName);
  // Closes the stream and the connection. Main thread.
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Any thread but the connection's. Never waits for the server.
  ServerListing Listing() const;
  // Any thread, without waiting: the listing's count of changes (ServerListing::changes).
  std::uint64_t Changes() const;
  // Main thread: waits until the first connection has either listed the devices or failed, for
  // at most `limit`; whether it did.
  bool AwaitFirstAnswer(std::chrono::milliseconds limit) const;

  // Main thread: without a connection, connects at once rather than at the next half second,
  // and waits at most `limit` for the server's answer; whether the devices are listed.
  bool ConnectNow(std::chrono::milliseconds limit);

  // Main thread. Replaces the record stream by one for `request`; only asks the server, never
  // waits for it. False, with the reason, when it could not be asked.
  bool OpenRecord(const RecordRequest& request, std::string& problem);
  // Main thread: waits at most `limit` for the server's first answer about the stream just
  // asked for; its state.
  RecordState AwaitRecord(std::chrono::milliseconds limit) const;
  // Any thread.
  RecordState Record() const;
  // Main thread. Ends the stream at once, without waiting for the server; no delivery runs
  // once it returns.
  void CloseRecord();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace audiodev
