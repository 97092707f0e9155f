#pragma once
// Ends a server a test started, by its pid: asked first, forced when it does not end in time.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace test_support {

// Asks process `pid` to end (SIGTERM, continued first: a paused process could not act on it),
// kills it when it has not ended within `limit`, and collects it; `pid` is -1 afterwards.
// Nothing when `pid` is not a process (0 or less).
inline void EndProcess(pid_t& pid, std::chrono::milliseconds limit) {
  if (pid <= 0) return;
  ::kill(pid, SIGCONT);
  ::kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}

// Ends process `pid` at once, as a crash would, and collects it; `pid` is -1 afterwards. Nothing
// when `pid` is not a process (0 or less).
inline void KillProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = -1;
}

}  // namespace test_support
