#pragma once
// Keeps the host's account of its stream honest. A stream can die under the program (the sound
// server restarted, a device pulled) while the audio library goes on calling back with its last
// buffer in a tight loop, or stops calling back without a word. The device thread notes here
// what it sees, without waiting or allocating; the main thread looks at it on the host's own
// clock, judges the silence here, closes the stream and says why.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace iplug {

// Why a stream that should run is treated as gone; kNone while it is believed.
enum class StreamLoss : int {
  kNone = 0,
  kEnded,      // the device layer reported the connection or the device gone
  kTooFast,    // samples arrived far faster than the stream's rate (a repeated buffer)
  kSilent,     // no buffer for the silence limit in force while the stream claims to run
  kStopped,    // the device layer stopped or closed the stream by itself
  kInputGone,  // the sound server no longer lists the chosen input
};

// The text the health log and the audio page give for a loss; a silence names the limit that
// was in force (`silenceLimitNs`), in whole seconds.
std::string LossReason(StreamLoss loss, std::int64_t silenceLimitNs);

// No buffer for this long while the stream runs: the stream is gone.
inline constexpr std::int64_t kSilentLimitNs = 2'000'000'000;
// How long a stream may deliver nothing before it is gone, given the longest wait between its
// deliveries so far (-1 before the first). A source with a long latency delivers seconds at a
// time: its own rhythm is added, so that a wait it always has is never taken for a lost stream.
// Before the first delivery the server may first fill the source's latency.
std::int64_t SilenceLimitNs(std::int64_t longestWaitNs);
// A stream that is down for a cause not the user's is opened again at most this often.
inline constexpr std::int64_t kReopenEveryNs = 2'000'000'000;
// A source may hand over what it recorded in bursts of up to about two seconds; more than this
// ahead of the clock is not a burst but a buffer delivered again and again.
inline constexpr double kBurstSeconds = 2.5;
// How much faster than its rate a stream may deliver over time. Clocks of devices and of the
// computer differ by far less; a device that runs at another rate than the stream's (44.1 kHz
// against 48 kHz) is the rate follower's to mend, not a lost stream. A buffer delivered again
// and again arrives tens of times faster.
inline constexpr double kClockTolerance = 1.5;

// Whether an error the device layer reports means the stream is gone: the library's own fatal
// kinds (it aborts the stream for them), or the texts of a lost connection or device.
bool IsStreamLost(int type, const std::string& text);

// Device thread: how many frames a stream may deliver for the time that passed. The main thread
// resets it (Restart) before the stream opens.
struct RateGuard {
  double rate = 0;          // the stream's rate, Hz
  double credit = 0;        // frames the stream may still deliver ahead of the clock
  std::int64_t lastNs = 0;  // steady clock at the last buffer (or at the reset)

  void Restart(double streamRate, std::int64_t nowNs);
  // Counts a buffer of `frames`; false when the stream runs far ahead of its rate.
  bool Admit(unsigned frames, std::int64_t nowNs);
};

// An error text handed from the device thread to the main thread without a lock. One text
// waits at a time; texts that arrive while one waits are left out (the first one tells why).
class ErrorSlot {
 public:
  // Any thread. Never waits or allocates.
  void Put(const std::string& text);
  // Main thread. The waiting text, if any; the slot is free again.
  std::optional<std::string> Take();

 private:
  enum : int { kEmpty, kWriting, kFull };
  std::atomic<int> state{kEmpty};
  char errorText[512] = {};
};

// What the device thread tells the main thread about the open stream, and the main thread's
// account of its deliveries.
struct StreamWatch {
  std::atomic<int> lost{0};  // a StreamLoss; set once, by either thread, until the next stream
  std::atomic<std::uint64_t> buffers{0};  // buffers the device layer delivered
  // Steady clock (ns) at the last buffer that held a sample other than zero; the stream's start
  // until the first one.
  std::atomic<std::int64_t> lastSampleNs{0};
  ErrorSlot errors;

  // Main thread, before a stream starts.
  void Restart(double streamRate, std::int64_t nowNs);
  // Device thread: counts a buffer against the stream's rate; false when it runs far ahead.
  bool Admit(unsigned frames, std::int64_t nowNs);
  // Any thread: the first loss noted stands.
  void MarkLost(StreamLoss loss);
  StreamLoss Lost() const { return static_cast<StreamLoss>(lost.load(std::memory_order_acquire)); }

  // Main thread, once the stream started: no delivery seen yet, the silence counts from `nowNs`.
  void Started(std::int64_t nowNs);
  // Main thread, at every look: takes in the buffers delivered since the last look.
  void TakeDeliveries(std::int64_t nowNs);
  // Main thread: the silence counts from `nowNs` (a server that answered for the stream at last).
  void CountSilenceFrom(std::int64_t nowNs) { lastProgressNs = nowNs; }
  // Main thread: how long the stream may deliver nothing now, and whether it has.
  std::int64_t SilenceLimit() const { return SilenceLimitNs(longestWaitNs); }
  bool Silent(std::int64_t nowNs) const { return nowNs - lastProgressNs >= SilenceLimit(); }
  // Main thread: whether a buffer arrived at the last look or one within `windowNs` before it.
  bool DeliveredWithin(std::int64_t windowNs, std::int64_t nowNs) const {
    return nowNs - lastProgressNs < windowNs;
  }

 private:
  // The guard is the device thread's alone; a new stream's rate and start reach it here, so
  // that no thread writes it while an earlier stream's device thread may still read it.
  RateGuard guard;
  std::atomic<bool> restart{false};
  std::atomic<double> restartRate{0};
  std::atomic<std::int64_t> restartNs{0};
  // The main thread's alone: the buffer count as last seen and when it last moved, and the
  // longest wait between deliveries seen on this stream (-1 before its first delivery).
  std::uint64_t lastBuffers = 0;
  std::int64_t lastProgressNs = 0;
  std::int64_t longestWaitNs = -1;
};

// The steady clock in ns. Read through the vDSO: no kernel entry, so the device thread may.
std::int64_t SteadyNs();

}  // namespace iplug
