#pragma once
// The health log (one plain-text file per user, beside the crash reports) and the watchdog thread
// that notices sleeps, a main thread that stops answering, device calls that do not return, and
// writes a status line now and then.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kelsarn_health {

// A log larger than this is moved to its name + ".1" before the next line is written.
inline constexpr std::int64_t kLogRotateBytes = 1048576;
// Longest text of one line; longer text is cut on a character boundary.
inline constexpr std::size_t kMaxLineText = 1023;

// When the watchdog speaks. The defaults are the product's; tests shorten them.
struct WatchdogOptions {
  std::chrono::milliseconds tick{1000};
  double sleepGapSeconds = 5;   // a longer gap between ticks means the computer slept
  double hangSeconds = 15;      // main thread silent this long: hang
  double answeringSeconds = 2;  // heartbeat younger than this after a hang: answering again
  double busySeconds = 10;      // device call running this long: reported
  double statusSeconds = 600;   // a status line this often
  int maxHangReports = 5;       // per run of the watchdog
  std::chrono::milliseconds lookInterval{500};   // between the looks of a hang report
  std::chrono::milliseconds waitPerThread{100};  // for one thread's stack
};

// Sets up the log, writes the start line and starts the watchdog; does nothing while the
// watchdog runs. Main thread (its id becomes the main thread of hang reports).
void Start(const char* version, const char* build);
void Start(const char* version, const char* build, const WatchdogOptions& options);

// Stops and joins the watchdog, then writes the quit line; nothing when it does not run.
// Main thread.
void Stop();

// printf-like; the result is cut to kMaxLineText and written as one line. Outside text must go
// through "%s" (the format attribute lets the compiler insist). Any thread but the audio thread.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The heartbeat. Main thread, from the idle handler.
void Beat();

// Marks a device call that may block: what must be a static text (or null). Lock-free.
void BusyBegin(const char* what);
void BusyEnd();
// BusyBegin for the lifetime of the object; `what` must be a static text.
class BusyMark {
 public:
  explicit BusyMark(const char* what) { BusyBegin(what); }
  ~BusyMark() { BusyEnd(); }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;
};

// The log file's path, empty before Start or without a data folder.
std::string LogPath();

// The report header prepared by Start.
std::string Header();

// The watchdog's decisions for one tick, apart from its clocks and its thread.
struct WatchdogState {
  std::int64_t previousSteadyNs = 0;
  std::int64_t previousWallMs = 0;
  std::int64_t startNs = 0;
  std::int64_t lastStatusNs = 0;
  bool hanging = false;
  int hangReports = 0;
  std::int64_t busyReportedSince = 0;  // start time of the call reported stuck; 0 = none
};

struct WatchdogInput {
  std::int64_t steadyNs = 0;
  std::int64_t wallMs = 0;
  std::int64_t beatNs = 0;
  std::int64_t busySinceNs = 0;
  const char* busyWhat = nullptr;
  double residentMiB = 0;
};

struct WatchdogOutcome {
  std::vector<std::string> lines;
  bool restartBeat = false;  // the heartbeat's age restarts after a sleep
  bool writeHangReport = false;
  double hangAgeSeconds = 0;
};

WatchdogState NewWatchdogState(std::int64_t steadyNs, std::int64_t wallMs);
WatchdogOutcome WatchdogTick(WatchdogState& state, const WatchdogInput& input,
                             const WatchdogOptions& options);

// Seconds as the watchdog writes them: fixed, six decimals, independent of the locale.
std::string FormatSeconds(double seconds);

}  // namespace kelsarn_health
