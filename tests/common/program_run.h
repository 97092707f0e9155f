#pragma once
// Runs the program on a test's private display with its output collected, and ends it by its
// pid the orderly way (SIGTERM, which saves the session), forced only when it hangs.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

// Starts `program` with `args` on `display`; `output` receives the read end of its standard output
// and error.
inline pid_t StartProgram(const char* program, const std::string& display, int& output,
                          const std::vector<std::string>& args = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  output = fds[0];
  return pid;
}

// Collects what the program writes until it ends, killing it after `limit`; its wait status.
inline int AwaitProgram(pid_t pid, int output, std::string& text,
                        std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = -1;
  bool ended = false;
  while (!ended) {
    pollfd p{output, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(output, buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
    }
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended && std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ended = true;
      text += "\n(killed after the time limit)";
    }
  }
  ::close(output);
  return status;
}

// Ends the program by its pid (asked first, then forced) and collects what it wrote.
inline std::string StopProgram(pid_t pid, int output) {
  ::kill(pid, SIGTERM);
  std::string text;
  AwaitProgram(pid, output, text);
  return text;
}

}  // namespace test_support
