#pragma once
// Runs the plug-in framework's timers (iplug::Timer) on the program's main loop, so the
// plug-in's idle call has exactly one source: its own 20 ms timer. Main thread.

namespace window {

// Installs the main-loop timer factory; call before the plug-in is built.
void InstallFrameworkTimers();
// Removes it again (timers already running keep running until their owners stop them).
void RemoveFrameworkTimers();

}  // namespace window
