/*
 * Writes a crash report from inside a fatal-signal handler. Install does ahead of time the work
 * that allocates: it fixes the report folder and header into static buffers, loads the unwinder,
 * sets an alternate signal stack, and installs one handler for the five fatal signals. In the
 * handler, a fault escape registered through SetFaultEscape runs first. Then one thread claims the
 * report and writes header, signal, fault address and call stack to a timestamped file using fixed
 * buffers, hand-made number formatting and raw writes. Every crashing thread finally ends the
 * process through the signal's default action.
 */
#include "support/kelsarn_crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/app_files.h"
#include "support/kelsarn_health.h"
#include "support/system_info.h"

namespace kelsarn_crash {
namespace {

constexpr std::size_t kFolderBytes = 1024;
constexpr std::size_t kHeaderBytes = 512;
constexpr int kMaxFrames = 96;
constexpr std::size_t kAltStackBytes = 65536;

char gFolder[kFolderBytes];
char gHeader[kHeaderBytes];
alignas(16) char gAltStack[kAltStackBytes];

// The thread writing the report; a second crashing thread waits for the first to end the process
// instead of writing a second report over the first.
std::atomic<pid_t> gReporter{0};
std::atomic<FaultEscape> gEscape{nullptr};
// The handler reads and swaps gReporter, so it must be lock-free. A lock-based atomic could
// deadlock against the very thread the signal interrupted.
static_assert(std::atomic<pid_t>::is_always_lock_free);

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Chosen by constant: signal numbers differ between systems.
const char* SignalText(int signal) {
  switch (signal) {
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGABRT:
      return "SIGABRT (abort)";
    case SIGFPE:
      return "SIGFPE (arithmetic error)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGSEGV:
      return "SIGSEGV (invalid memory access)";
    default:
      return "signal";
  }
}

// Hand-written, like Append and FormatUnsigned, so the handler's path calls no library string or
// formatting function.
std::size_t TextLength(const char* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // A write cut short by a signal is retried. Zero or any other error gives up, leaving the
    // report short rather than looping.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, TextLength(text)); }

// Appends text to buffer at pos, never past capacity - 1; returns the new position.
std::size_t Append(char* buffer, std::size_t capacity, std::size_t pos, const char* text) {
  while (*text && pos + 1 < capacity) buffer[pos++] = *text++;
  // With capacity 8, pos 5 and text "abcd", the loop copies "ab", writes the terminator at index 7
  // and returns 7.
  buffer[pos] = '\0';
  return pos;
}

// Digits of value in the base into out (no leading zeros, "0" for zero); returns out.
char* FormatUnsigned(unsigned long long value, unsigned base, char (&out)[32]) {
  char reversed[32];
  int n = 0;
  do {
    const unsigned digit = static_cast<unsigned>(value % base);
    reversed[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value /= base;
  } while (value != 0 && n < 31);
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  out[n] = '\0';
  return out;
}

// The handled signal stays blocked while the handler runs (no SA_NODEFER). The raised signal is
// therefore delivered with the default action once the handler returns, so the process ends by the
// original signal.
void EndByDefaultAction(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

void WriteReport(int signal, const siginfo_t* info) {
  char path[kFolderBytes + 64];
  char digits[32];
  // The path is "<folder>/…-crash-<seconds since the epoch>.txt". Two crashes in the same second
  // share a name, and O_TRUNC lets the later one overwrite the earlier.
  std::size_t pos = Append(path, sizeof path, 0, gFolder);
  pos = Append(path, sizeof path, pos, "/Quelmora-crash-");
  pos = Append(path, sizeof path, pos,
               FormatUnsigned(static_cast<unsigned long long>(::time(nullptr)), 10, digits));
  Append(path, sizeof path, pos, ".txt");

  // O_NOFOLLOW refuses a symbolic link in the report's place, and mode 0600 keeps the report
  // private. If the open fails, nothing is written but the process still ends.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  WriteText(fd, gHeader);
  WriteText(fd, SignalText(signal));
  WriteText(fd, "\naddress: 0x");
  // A signal sent by a process or by raise (si_code <= 0) carries no fault address.
  const unsigned long long address =
      (info && info->si_code > 0) ? reinterpret_cast<unsigned long long>(info->si_addr) : 0;
  WriteText(fd, FormatUnsigned(address, 16, digits));
  WriteText(fd, "\n\ncall stack:\n");
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  // backtrace_symbols_fd writes straight to the file, without the heap buffer that
  // backtrace_symbols returns.
  if (count > 0) ::backtrace_symbols_fd(frames, count, fd);
  ::close(fd);
}

void OnSignal(int signal, siginfo_t* info, void* /*context*/) {
  // An escape that does not return, such as one that long-jumps out of a faulting stack walk,
  // skips the report entirely. An escape that returns lets the report go on.
  if (const FaultEscape escape = gEscape.load()) escape(signal);
  const int savedErrno = errno;
  const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
  pid_t expected = 0;
  // The first thread to swap its id in writes the report. If that same thread faults again inside
  // its own report (expected == self), it neither writes nor waits, and ends the process at once.
  if (gReporter.compare_exchange_strong(expected, self)) {
    WriteReport(signal, info);
  } else if (expected != self) {
    // Another thread is writing the report and will end the process; give it time, but never
    // wait forever in case it was stopped.
    for (int i = 0; i < 100; ++i) {
      // At most 100 pauses of 0.1 s each, about 10 s in all, before this thread ends the process
      // itself.
      const timespec pause{0, 100 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
  errno = savedErrno;
  EndByDefaultAction(signal);
}

}  // namespace

void SetFaultEscape(FaultEscape escape) { gEscape.store(escape); }

std::string Folder() {
  const std::string data = kelsarn_files::AppDataFolder();
  if (data.empty()) return {};
  return data + "/Crash Reports";
}

std::string FormatHeader(const char* version, const char* build) {
  const kelsarn_system::OsRelease os = kelsarn_system::ReadOsRelease();
  const std::string arch = kelsarn_system::MachineArchitecture();
  char header[kHeaderBytes];
  std::snprintf(header, sizeof header,
                "KN Quelmora %s (%s), standalone app, %s %s\nPlease send this file to %.*s.\n\n",
                version ? version : "?", build ? build : "?", os.name.c_str(), arch.c_str(),
                static_cast<int>(kSupportAddress.size()), kSupportAddress.data());
  return header;
}

void Install(const char* version, const char* build) {
  const std::string folder = Folder();
  // With no data folder, or a folder too long for gFolder, no handler is installed and crashes go
  // unreported.
  if (folder.empty() || folder.size() >= kFolderBytes) return;
  kelsarn_files::MakeFolders(folder);

  std::memcpy(gFolder, folder.c_str(), folder.size() + 1);
  const std::string header = FormatHeader(version, build);
  // A header longer than 511 bytes is cut. The last byte is forced to NUL either way.
  std::memcpy(gHeader, header.c_str(), std::min(header.size() + 1, kHeaderBytes));
  gHeader[kHeaderBytes - 1] = '\0';

  // The first backtrace loads the unwinder; done here so the handler never allocates for it.
  void* warmUp[4];
  ::backtrace(warmUp, 4);

  // SA_ONSTACK runs the handler on this static stack, so a crash from stack overflow can still
  // write its report. sigaltstack applies only to the calling thread, and its failure is ignored.
  stack_t altStack{};
  altStack.ss_sp = gAltStack;
  altStack.ss_size = sizeof gAltStack;
  altStack.ss_flags = 0;
  ::sigaltstack(&altStack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace kelsarn_crash

void AppShowLogFolder(const std::function<void(const std::string&)>& openFolder) {
  // Creates the crash-report folder first so that the folder opener finds it. Nothing happens when
  // there is no data folder, and an empty openFolder only logs.
  const std::string folder = kelsarn_crash::Folder();
  if (folder.empty()) return;
  kelsarn_files::MakeFolders(folder);
  kelsarn_health::Log("log folder opened from the menu");
  if (openFolder) openFolder(folder);
}
