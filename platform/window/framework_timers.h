#pragma once
// Runs the plug-in framework's timers (iplug::Timer) on the program's main loop, so the
// plug-in's idle call has exactly one source: its own 20 ms timer. Main thread.

#include <memory>

#include "platform/iplug/itimer.h"

namespace window {

// A framework timer on the main loop: callback runs every intervalMs until stopped or destroyed.
std::unique_ptr<iplug::Timer> MakeMainLoopTimer(iplug::Timer::Callback callback, int intervalMs);

// Installs the main-loop timer factory; call before the plug-in is built.
void InstallFrameworkTimers();
// Removes it again (timers already running keep running until their owners stop them).
void RemoveFrameworkTimers();

}  // namespace window
