#pragma once
// Crash reports: a handler for the fatal signals writes a short report into the report folder,
// using only calls that are safe inside a signal handler, then lets the signal end the process.
// The same folder holds the health log and the hang reports.

#include <functional>
#include <string>
#include <string_view>

namespace kelsarn_crash {

// Where users are asked to send a report; the one place that names it.
inline constexpr std::string_view kSupportAddress = "support@kelsarn-audio.com";

// The data folder's "Crash Reports" folder; empty when there is no data folder (no HOME).
std::string Folder();

// Creates the folder and installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on
// an alternate signal stack. Without a folder (or with one of 1024 bytes or longer) nothing is
// installed. Main thread, once, before kelsarn_health::Start.
void Install(const char* version, const char* build);

// A hook the handler calls first, on the faulting thread. It may leave the handler with
// siglongjmp when the fault belongs to a guarded piece of work (the hang report's stack walk);
// when it returns, the crash is reported as usual. Async-signal-safe code only.
using FaultEscape = void (*)(int signal);
void SetFaultEscape(FaultEscape escape);

// The report's first lines, as Install prepares them.
std::string FormatHeader(const char* version, const char* build);

}  // namespace kelsarn_crash

// The "Show Log and Crash Reports" command: creates the folder, logs the request and, when the
// editor is open (openFolder is set), asks the graphics layer to show the folder. Main thread.
void AppShowLogFolder(const std::function<void(const std::string&)>& openFolder);
