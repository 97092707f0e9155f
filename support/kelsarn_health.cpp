/*
 * Keeps a one-line-per-entry health log in the crash-report folder and runs a watchdog thread that
 * watches a main-thread heartbeat, a marker for blocking device calls, both clocks and memory use.
 * Start sets the folder, log path, report header and main-thread id, stores a first heartbeat and
 * launches Run; Stop sets gStop under gRunMutex, wakes the thread and joins it. On each tick Run
 * gathers a WatchdogInput and lets WatchdogTick, which depends only on its state, input and
 * options, decide the lines to log, a heartbeat restart and whether to write a hang report. Beat,
 * BusyBegin and BusyEnd only store atomics. Every line passes through WriteLine, which cleans it,
 * rotates the file and appends under gLogMutex.
 */
#include "support/kelsarn_health.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>

#include "support/app_files.h"
#include "support/hang_report.h"
#include "support/kelsarn_crash.h"
#include "support/own_files.h"
#include "support/system_info.h"
#include "support/utf8_text.h"

namespace kelsarn_health {
namespace {

// The watchdog may still run when the process exits without stopping it (a plug-in that is
// never destroyed, exit() from anywhere): what it touches is never destroyed, so exit neither
// pulls state from under it nor ends in std::terminate over a joinable thread.
std::string& gFolder = *new std::string;
// Empty until Start, and also when there is no data folder; while it is empty, WriteLine drops
// every line.
std::string& gLogPath = *new std::string;  // under gLogMutex
std::string& gHeader = *new std::string;
// Set by Start on its calling thread before the watchdog thread is created; hang reports look at
// this thread's stack.
pid_t gMainThread = 0;
std::mutex& gLogMutex = *new std::mutex;
std::mutex& gRunMutex = *new std::mutex;
std::condition_variable& gRunCv = *new std::condition_variable;
bool gStop = false;  // under gRunMutex
// Joinable only while a watchdog started by Start has not yet been joined by Stop; both check this
// under gLifeMutex.
std::thread& gThread = *new std::thread;
std::mutex& gLifeMutex = *new std::mutex;  // Start against Stop
// Steady-clock nanoseconds of the last heartbeat, written by Beat and Start and moved forward by
// Run after a sleep.
std::atomic<std::int64_t> gBeat{0};
// 0 when no call is marked. BusyBegin stores gBusyWhat first and then this value with release, and
// Run loads it with acquire, so the label seen belongs to the call whose start was read.
std::atomic<std::int64_t> gBusySince{0};
std::atomic<const char*> gBusyWhat{nullptr};

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// forFileName leaves out colons and spaces. If localtime_r fails, the zeroed buffer yields an
// empty string.
std::string Stamp(bool forFileName) {
  const time_t now = ::time(nullptr);
  struct tm local {};
  char text[32] = {};
  if (::localtime_r(&now, &local))
    std::strftime(text, sizeof text, forFileName ? "%Y-%m-%d_%H-%M-%S" : "%Y-%m-%d %H:%M:%S",
                  &local);
  return text;
}

// One line stays one line: control characters (C0, DEL, C1) and the Unicode line and paragraph
// separators of outside text become '?', so no text can start a forged line.
std::string CleanLineText(std::string_view text) {
  // Cut first to kMaxLineText bytes on a character boundary; the scan below only keeps or shrinks
  // the length.
  const std::string valid = kelsarn_text::CutUtf8(text, kMaxLineText);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    if (c < 0x20 || c == 0x7f) {
      out += '?';
    } else if (c == 0xc2 && i + 1 < valid.size() &&
               static_cast<unsigned char>(valid[i + 1]) < 0xa0) {
      out += '?';
      ++i;
    } else if (c == 0xe2 && i + 2 < valid.size() && valid[i + 1] == '\x80' &&
               (valid[i + 2] == '\xa8' || valid[i + 2] == '\xa9')) {
      out += '?';
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Loops over partial writes and retries after EINTR; a zero or failed write, including EAGAIN on
// this non-blocking descriptor, gives up on the rest.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void WriteLine(std::string_view text) {
  const std::string cleaned = CleanLineText(text);
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gLogPath.empty()) return;
  struct stat info {};
  // A log larger than kLogRotateBytes, e.g. 1,048,577 bytes, is renamed over any older ".1" file
  // and the open below starts a new one; a log of exactly 1,048,576 bytes is kept.
  if (::stat(gLogPath.c_str(), &info) == 0 && info.st_size > kLogRotateBytes)
    ::rename(gLogPath.c_str(), (gLogPath + ".1").c_str());
  // Non-blocking: a FIFO by the log's name would otherwise hold every thread that logs until
  // someone reads it. Only a regular file is written to.
  const int fd =
      ::open(gLogPath.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // The check uses the opened descriptor, so the file that is written is the file that was
  // checked; O_NOFOLLOW already refuses a symbolic link as the last path component.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  // One write per line, so even another process appending cannot split it.
  WriteAll(fd, Stamp(false) + "  " + cleaned + "\n");
  ::close(fd);
}

std::string MemoryText(double mib) {
  char text[64];
  // Rounds to whole MiB, so 512.6 is written as "memory 513 MB".
  std::snprintf(text, sizeof text, "memory %.0f MB", mib);
  return text;
}

// A free name for the report: a second report within the same second gets "-2", "-3", ...
std::string HangReportPath() {
  // A second report within the same second gets the "-2.txt" name, a third "-3.txt".
  const std::string stem = gFolder + "/Quelmora-hang-" + Stamp(true);
  std::string path = stem + ".txt";
  for (int n = 2; n < 100 && ::access(path.c_str(), F_OK) == 0; ++n)
    path = stem + "-" + std::to_string(n) + ".txt";
  return path;
}

void WriteHangReport(double ageSeconds, const WatchdogOptions& options) {
  // Static: a report is large, and only the watchdog writes one.
  static HangLook looks[kHangLooks];
  for (int l = 0; l < kHangLooks; ++l) {
    if (l > 0) std::this_thread::sleep_for(options.lookInterval);
    TakeLook(looks[l], gMainThread, options.waitPerThread);
  }
  // Goes through SaveOwnFile like the program's other files, so a save failure is logged once per
  // cause.
  kelsarn_files::SaveOwnFile(HangReportPath(),
                             FormatHangReport(gHeader, ageSeconds, looks, kHangLooks));
}

// Takes the options by value because the thread outlives the caller's reference.
void Run(WatchdogOptions options) {
  ::pthread_setname_np(::pthread_self(), "watchdog");
  WatchdogState state = NewWatchdogState(SteadyNs(), WallMs());
  std::unique_lock<std::mutex> lock(gRunMutex);
  while (!gStop) {
    const auto deadline = std::chrono::steady_clock::now() + options.tick;
    // The predicate returns true only once gStop is set, so Stop ends the wait at once. The mutex
    // is released during the tick's work, and a gStop set meanwhile is caught by the predicate
    // before the next wait.
    if (gRunCv.wait_until(lock, deadline, [] { return gStop; })) break;
    lock.unlock();

    WatchdogInput input;
    input.steadyNs = SteadyNs();
    input.wallMs = WallMs();
    input.beatNs = gBeat.load(std::memory_order_relaxed);
    input.busySinceNs = gBusySince.load(std::memory_order_acquire);
    input.busyWhat = gBusyWhat.load(std::memory_order_relaxed);
    input.residentMiB = kelsarn_system::ResidentMiB();
    const WatchdogOutcome outcome = WatchdogTick(state, input, options);
    if (outcome.restartBeat) {
      std::int64_t beat = gBeat.load(std::memory_order_relaxed);
      // Moves gBeat forward to this tick's time but never backward, so a newer Beat from the main
      // thread is kept; the loop retries after a spurious failure or a concurrent store.
      while (beat < input.steadyNs && !gBeat.compare_exchange_weak(beat, input.steadyNs)) {
      }
    }
    for (const std::string& line : outcome.lines) WriteLine(line);
    if (outcome.writeHangReport && !gFolder.empty())
      WriteHangReport(outcome.hangAgeSeconds, options);

    lock.lock();
  }
}

}  // namespace

std::string FormatSeconds(double seconds) {
  char text[64];
  // to_chars ignores the locale, so the decimal point is always '.': 15.5 becomes "15.500000". A
  // value too long for 64 characters gives "?".
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
  if (ec != std::errc()) return "?";
  return std::string(text, end);
}

WatchdogState NewWatchdogState(std::int64_t steadyNs, std::int64_t wallMs) {
  WatchdogState state;
  // Every baseline starts at the creation time, so the first status line comes statusSeconds after
  // start.
  state.previousSteadyNs = steadyNs;
  state.previousWallMs = wallMs;
  state.startNs = steadyNs;
  state.lastStatusNs = steadyNs;
  return state;
}

WatchdogOutcome WatchdogTick(WatchdogState& state, const WatchdogInput& input,
                             const WatchdogOptions& options) {
  WatchdogOutcome out;
  const std::int64_t now = input.steadyNs;

  // The larger gap wins, so a pause that shows on only one clock still counts. Example: a 1 s tick
  // followed by 30 s of sleep gives a gap of 30 > 5, and the heartbeat age is then measured from
  // now, so no false hang follows.
  const double gap = std::max(static_cast<double>(input.wallMs - state.previousWallMs) / 1000.0,
                              static_cast<double>(now - state.previousSteadyNs) / 1e9);
  std::int64_t beat = input.beatNs;
  if (gap > options.sleepGapSeconds) {
    out.lines.push_back("app was stopped for " + FormatSeconds(gap) + " s (computer asleep?)");
    out.restartBeat = true;
    beat = now;
  }

  const double age = static_cast<double>(now - beat) / 1e9;
  // Each hang is logged once. With the defaults, a heartbeat 16 s old starts a hang with a report,
  // as long as fewer than 5 reports were written. Recovery needs an age under 2 s, so ages between
  // 2 and 15 s keep the hang going.
  if (age > options.hangSeconds && !state.hanging) {
    const bool report = state.hangReports < options.maxHangReports;
    out.lines.push_back("main thread not answering for " + FormatSeconds(age) + " s" +
                        (report ? ", writing a hang report" : ""));
    if (report) {
      ++state.hangReports;
      out.writeHangReport = true;
      out.hangAgeSeconds = age;
    }
    state.hanging = true;
  } else if (state.hanging && age < options.answeringSeconds) {
    out.lines.push_back("main thread answering again");
    state.hanging = false;
  }

  if (static_cast<double>(now - state.lastStatusNs) >= options.statusSeconds * 1e9) {
    // Truncates to whole minutes: 630 s running gives "10 min".
    const auto minutes = static_cast<long long>(static_cast<double>(now - state.startNs) / 60e9);
    out.lines.push_back("running for " + std::to_string(minutes) + " min, " +
                        MemoryText(input.residentMiB));
    state.lastStatusNs = now;
  }

  // A reported call that ended while a new one began between two ticks still gets its line.
  if (state.busyReportedSince != 0 && input.busySinceNs != state.busyReportedSince) {
    out.lines.push_back("device call returned");
    state.busyReportedSince = 0;
  }
  // Each call is reported at most once, when it has been busy longer than busySeconds, e.g. "...
  // has not returned for 10.500000 s"; a null label reads "device call".
  if (input.busySinceNs != 0 && state.busyReportedSince == 0) {
    const double busy = static_cast<double>(now - input.busySinceNs) / 1e9;
    if (busy > options.busySeconds) {
      out.lines.push_back(std::string(input.busyWhat ? input.busyWhat : "device call") +
                          " has not returned for " + FormatSeconds(busy) + " s");
      state.busyReportedSince = input.busySinceNs;
    }
  }

  state.previousSteadyNs = now;
  state.previousWallMs = input.wallMs;
  return out;
}

void Start(const char* version, const char* build) { Start(version, build, WatchdogOptions{}); }

void Start(const char* version, const char* build, const WatchdogOptions& options) {
  std::lock_guard<std::mutex> life(gLifeMutex);
  // A second Start while the watchdog runs does nothing; a null version or build is written as
  // "?".
  if (gThread.joinable()) return;
  version = version ? version : "?";
  build = build ? build : "?";

  const std::string folder = kelsarn_crash::Folder();
  // The folder is made before the log path is set, so the start line below can create the file.
  if (!folder.empty()) kelsarn_files::MakeFolders(folder);
  {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gFolder = folder;
    gLogPath = folder.empty() ? std::string() : folder + "/Quelmora.log";
  }

  const kelsarn_system::OsRelease os = kelsarn_system::ReadOsRelease();
  const std::string arch = kelsarn_system::MachineArchitecture();
  gMainThread = kelsarn_system::CurrentThreadId();

  char header[512];
  const std::string_view support = kelsarn_crash::kSupportAddress;
  // snprintf cuts the header at 511 bytes; the address is a string_view with no terminating NUL,
  // hence "%.*s" with its size.
  std::snprintf(header, sizeof header,
                "KN Quelmora %s (%s), standalone app, %s %s %s\n"
                "Please send this file to %.*s.\n\n",
                version, build, os.name.c_str(), os.version.c_str(), arch.c_str(),
                static_cast<int>(support.size()), support.data());
  gHeader = header;

  InstallStackSampler();

  WriteLine(std::string("---- Quelmora ") + version + " started, " + os.name + " " + os.version +
            " " + arch + ", " + MemoryText(kelsarn_system::ResidentMiB()));

  // Without this store gBeat could be 0, and the first tick would see an age equal to the whole
  // steady-clock time and report a false hang.
  gBeat.store(SteadyNs());
  {
    std::lock_guard<std::mutex> lock(gRunMutex);
    // Cleared so that a Start after an earlier Stop runs again.
    gStop = false;
  }
  gThread = std::thread(Run, options);
}

void Stop() {
  std::lock_guard<std::mutex> life(gLifeMutex);
  if (!gThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(gRunMutex);
    gStop = true;
  }
  gRunCv.notify_all();
  gThread.join();
  // Written after the join, so no watchdog line can follow it.
  WriteLine("---- Quelmora quit");
}

void Log(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  char small[kMaxLineText + 1];
  // vsnprintf returns the full length needed, so a result that does not fit in the 1024-byte stack
  // buffer is formatted again whole from the copied va_list (args is spent by then). A
  // 1500-character result fills a 1501-byte string, which is then shrunk to 1500; WriteLine does
  // the cut.
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(needed));
  } else if (needed >= 0) {
    // Formatted whole first, so the cut lands on a character boundary.
    text.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(needed));
  }
  va_end(again);
  // A formatting error writes nothing.
  if (needed < 0) return;
  WriteLine(text);
}

void Beat() { gBeat.store(SteadyNs(), std::memory_order_relaxed); }

void BusyBegin(const char* what) {
  gBusyWhat.store(what, std::memory_order_relaxed);
  gBusySince.store(SteadyNs(), std::memory_order_release);
}

// Only the start time is cleared; WatchdogTick reads the label only while a start time is set.
void BusyEnd() { gBusySince.store(0, std::memory_order_release); }

std::string LogPath() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return gLogPath;
}

// Read without a lock; only Start writes it.
std::string Header() { return gHeader; }

}  // namespace kelsarn_health
