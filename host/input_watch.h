#pragma once
// Whether the chosen input is still listed, asked off the main thread. A JACK stream goes on
// running when the client it records goes away (its ports are gone, ours read silence), and
// nothing tells the program; so the host looks at the device list now and then. A look opens a
// connection to the server (one per device it reads) and may hang on a server that hangs, so it
// runs on a thread of its own and the main thread only takes its answer.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace iplug {

// What one look found.
struct InputLook {
  bool answered = false;  // the device layer listed devices at all (its server answers)
  bool listed = false;    // the input is among its input devices
  std::uint32_t id = 0;   // the input's device id, when listed
};

// A look at the device list for one input: given the input and the device id it had at the last
// look (a hint that spares reading every device), what is listed now. Runs on the watch's thread.
using InputLooker = std::function<InputLook(const std::string& input, std::uint32_t hint)>;

// A stream's input is looked at this often.
inline constexpr std::int64_t kInputLookEveryNs = 250'000'000;
// A running stream's input is looked at only once it has recorded nothing but zeros this long,
// while its buffers still arrive (the last one less than kDeliveringNs ago).
inline constexpr std::int64_t kZerosBeforeLookNs = 200'000'000;
inline constexpr std::int64_t kDeliveringNs = 100'000'000;

// At most this long does the end of a watch wait for a look that still runs.
inline constexpr std::int64_t kInputLookStopLimitNs = 2'000'000'000;

// Any thread: how many looks of any watch still run (inside the device library, maybe).
int LooksRunning();

class InputWatch {
 public:
  InputWatch() = default;
  // Main thread. Waits (at most kInputLookStopLimitNs) for a look that still runs: one left
  // running at the program's end would still be inside the device library while the process
  // takes that library down. A look that hangs longer is left to itself.
  ~InputWatch();
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

  // Main thread: starts a look for `input`, unless a look still runs or the last one began less
  // than kInputLookEveryNs ago.
  void Look(const std::string& input, InputLooker looker, std::int64_t nowNs);
  // Main thread: the answer of the look that ended last, once; none until another one ends.
  // Looks begun before the last Forget give none.
  std::optional<InputLook> Take();
  // Main thread: answers of looks begun before now are passed over (the stream was opened
  // again, or another input chosen).
  void Forget();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared;
  std::optional<std::int64_t> lastLookNs;  // none: a look may start at once
  std::uint32_t hint = 0;
  std::uint64_t generation = 0;
};

}  // namespace iplug
