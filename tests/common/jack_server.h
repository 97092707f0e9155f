#pragma once
// A private JACK server for tests: the dummy driver (no sound card) under a server name of its
// own, so that it never meets another JACK server on the machine. The process's
// JACK_DEFAULT_SERVER names it while it lives; it is ended by its pid.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

class JackServer {
 public:
  JackServer() {
    name_ = "quelmora-" + std::to_string(::getpid());
    if (const char* s = ::getenv("JACK_DEFAULT_SERVER")) {
      old_ = s;
      had_ = true;
    }
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    // No asking the desktop's session bus for the sound card: the dummy driver needs none.
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    Start();
  }
  ~JackServer() {
    Stop();
    if (had_)
      ::setenv("JACK_DEFAULT_SERVER", old_.c_str(), 1);
    else
      ::unsetenv("JACK_DEFAULT_SERVER");
  }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool running() const { return pid_ > 0; }
  bool missing() const { return missing_; }
  const std::string& problem() const { return problem_; }

  // Starts the server (again); true when it answers.
  bool Start() {
    if (pid_ > 0) return true;
    if (!std::filesystem::exists(kJackd)) {
      problem_ = "jackd is not installed";
      missing_ = true;
      return false;
    }
    std::vector<std::string> args = {kJackd, "-n", name_, "--no-realtime", "-d", "dummy",
                                      "-r",   "48000", "-p", "512", "-C", "2", "-P", "2"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      problem_ = "jackd could not be started";
      return false;
    }
    pid_ = pid;
    // The server answers once its clients' socket is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(Socket())) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_ ||
          std::chrono::steady_clock::now() > deadline) {
        problem_ = "jackd did not come up";
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the driver starts
    return true;
  }
  // Ends the server; its clients learn it from the closed connection.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  static constexpr const char* kJackd = "/usr/bin/jackd";
  std::string Socket() const {
    return "/dev/shm/jack_" + name_ + "_" + std::to_string(::getuid()) + "_0";
  }

  std::string name_, old_, problem_;
  bool had_ = false, missing_ = false;
  pid_t pid_ = -1;
};

}  // namespace test_support
