#pragma once
// What the health log and the crash reports tell about the machine and the process, read the
// Linux way: /etc/os-release, uname, /proc. Thread-neutral unless a function says otherwise.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelsarn_system {

struct OsRelease {
  std::string name = "Linux";  // NAME, e.g. "Debian GNU/Linux"
  std::string version = "?";   // VERSION_ID, e.g. "12"; "?" when unknown
};

// Reads NAME and VERSION_ID from an os-release text. Values may be quoted and escaped; each is
// cleaned of control characters and cut to 63 bytes. Missing keys keep their fallbacks.
OsRelease ParseOsRelease(std::string_view text);

// /etc/os-release, then /usr/lib/os-release; the fallbacks when neither can be read.
OsRelease ReadOsRelease();

// The machine architecture from uname ("x86_64", "aarch64"); "?" when uname fails.
std::string MachineArchitecture();

// Resident memory of this process in MiB from /proc/self/statm; 0 when it cannot be read.
double ResidentMiB();

// The kernel's id of the calling thread.
pid_t CurrentThreadId();

// The ids of every thread of this process, from /proc/self/task (empty when it cannot be read).
std::vector<pid_t> ProcessThreadIds();

// The thread's name from /proc/self/task/<tid>/comm without the line feed; empty when unknown.
std::string ThreadName(pid_t tid);

// True when the thread currently blocks the signal (its SigBlk mask in /proc). False when unknown.
bool ThreadBlocksSignal(pid_t tid, int signal);

}  // namespace kelsarn_system
