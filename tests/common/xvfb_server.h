#pragma once
// A private Xvfb display for tests of real windows: started on a free display number (Xvfb
// reports it through -displayfd), reachable only locally, stopped by its pid. Only a missing
// Xvfb lets a test skip; any other failure fails it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace test_support {

class XvfbServer {
 public:
  XvfbServer() {
    const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    std::string program;
    for (const char* c : candidates)
      if (std::filesystem::exists(c)) program = c;
    if (program.empty()) {
      notInstalled = true;
      problemText = "Xvfb is not installed";
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
      problemText = "no pipe for Xvfb";
      return;
    }
    serverPid = ::fork();
    if (serverPid == 0) {
      ::close(fds[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      ::execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24",
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[32];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.empty() || number[0] < '0' || number[0] > '9') {
      problemText = "Xvfb did not report a display";
      return;
    }
    displayName = ":" + std::to_string(std::atoi(number.c_str()));
  }
  ~XvfbServer() {
    if (serverPid <= 0) return;
    ::kill(serverPid, SIGTERM);
    int status = 0;
    ::waitpid(serverPid, &status, 0);
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool running() const { return !displayName.empty(); }
  bool missing() const { return notInstalled; }
  const std::string& problem() const { return problemText; }
  // ":N"
  const std::string& display() const { return displayName; }

  // Points this process at the display (X11 only).
  void UseInThisProcess() const {
    ::setenv("DISPLAY", displayName.c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }

 private:
  pid_t serverPid = -1;
  bool notInstalled = false;
  std::string problemText;
  std::string displayName;
};

}  // namespace test_support
