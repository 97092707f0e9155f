#pragma once
// A private PulseAudio server for tests: a null sink and a 1 kHz sine source, in a temporary
// runtime folder, reachable only through its own socket. The process's PULSE_SERVER points at
// it while it lives; it is ended by its pid.

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/process_end.h"
#include "tests/common/environment_variable.h"

extern char** environ;

namespace test_support {

class PulseServer {
 public:
  explicit PulseServer(int sineRate = 48000, int sineFrequency = 1000) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quelmora-pulse-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    socket_ = folder_ + "/native";
    Start(sineRate, sineFrequency);
  }
  ~PulseServer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool running() const { return pid_ > 0; }
  // The server is not installed: the only reason a test may skip rather than fail.
  bool missing() const { return missing_; }
  // Why the server is not running, for the skip message.
  const std::string& problem() const { return problem_; }
  // Stops the server's process without ending it, as a server that hangs; Resume lets it go on.
  void Pause() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  void Resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }
  // Runs the server's own command-line tool against it ("load-module ..."); its output, or none
  // when it failed.
  std::optional<std::string> Pactl(const std::string& arguments) const {
    if (pid_ <= 0) return std::nullopt;
    const std::string command = "pactl --server=unix:" + socket_ + " " + arguments + " 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return std::nullopt;
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    if (::pclose(out) != 0) return std::nullopt;
    return text;
  }
  // Restarts the server with a sine source at another rate (a device whose rate changed).
  bool Restart(int sineRate, int sineFrequency = 1000) {
    Stop();
    Start(sineRate, sineFrequency);
    return running();
  }
  // Ends the server at once, as a crash would (its clients learn it from the closed socket).
  void Kill() {
    KillProcess(pid_);
    std::error_code ignored;
    std::filesystem::remove(socket_, ignored);
  }
  // Starts the server again as it was, after Kill.
  bool StartAgain() {
    if (pid_ <= 0) Start(sineRate_, sineFrequency_);
    return running();
  }

 private:
  void Start(int sineRate, int sineFrequency) {
    sineRate_ = sineRate;
    sineFrequency_ = sineFrequency;
    if (!std::filesystem::exists("/usr/bin/pulseaudio")) {
      problem_ = "pulseaudio is not installed";
      missing_ = true;
      return;
    }
    const std::string runtime = "XDG_RUNTIME_DIR=" + folder_;
    const std::string home = "HOME=" + folder_;
    std::vector<std::string> args = {
        "/usr/bin/pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--disable-shm=yes",
        "--log-target=stderr",
        "--log-level=0",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
        "--load=module-null-sink sink_name=quiet",
        "--load=module-sine-source source_name=sine rate=" + std::to_string(sineRate) +
            " frequency=" + std::to_string(sineFrequency),
        "--load=module-always-sink"};
    std::vector<std::string> env = {runtime, home, "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
      problem_ = "pulseaudio could not be started";
      return;
    }
    pid_ = pid;
    variable_.Set("unix:" + socket_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(socket_)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_ ||
          std::chrono::steady_clock::now() > deadline) {
        problem_ = "pulseaudio did not come up";
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // modules finish loading
  }
  void Stop() {
    if (pid_ <= 0) return;
    EndProcess(pid_, std::chrono::seconds(2));
    std::error_code ignored;
    std::filesystem::remove(socket_, ignored);
  }

  EnvironmentVariable variable_{"PULSE_SERVER"};
  std::string folder_, socket_, problem_;
  bool missing_ = false;
  pid_t pid_ = -1;
  int sineRate_ = 48000, sineFrequency_ = 1000;
};

// Points the process's PULSE_SERVER at a socket that does not exist, so every sound-server
// client finds none, and restores the previous value at the end.
class NoSoundServer {
 public:
  NoSoundServer() { variable_.Set("unix:/nonexistent/quelmora/no-server"); }

 private:
  EnvironmentVariable variable_{"PULSE_SERVER"};
};

}  // namespace test_support
