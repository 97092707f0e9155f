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
    folder = pattern;
    socketPath = folder + "/native";
    Start(sineRate, sineFrequency);
  }
  ~PulseServer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool running() const { return serverPid > 0; }
  // The server is not installed: the only reason a test may skip rather than fail.
  bool missing() const { return notInstalled; }
  // Why the server is not running, for the skip message.
  const std::string& problem() const { return problemText; }
  // Stops the server's process without ending it, as a server that hangs; Resume lets it go on.
  void Pause() {
    if (serverPid > 0) ::kill(serverPid, SIGSTOP);
  }
  void Resume() {
    if (serverPid > 0) ::kill(serverPid, SIGCONT);
  }
  // Runs the server's own command-line tool against it ("load-module ..."); its output, or none
  // when it failed.
  std::optional<std::string> Pactl(const std::string& arguments) const {
    if (serverPid <= 0) return std::nullopt;
    const std::string command =
        "pactl --server=unix:" + socketPath + " " + arguments + " 2>/dev/null";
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
    KillProcess(serverPid);
    std::error_code ignored;
    std::filesystem::remove(socketPath, ignored);
  }
  // Starts the server again as it was, after Kill.
  bool StartAgain() {
    if (serverPid <= 0) Start(sourceRate, sourceFrequency);
    return running();
  }

 private:
  void Start(int sineRate, int sineFrequency) {
    sourceRate = sineRate;
    sourceFrequency = sineFrequency;
    if (!std::filesystem::exists("/usr/bin/pulseaudio")) {
      problemText = "pulseaudio is not installed";
      notInstalled = true;
      return;
    }
    const std::string runtime = "XDG_RUNTIME_DIR=" + folder;
    const std::string home = "HOME=" + folder;
    std::vector<std::string> args = {
        "/usr/bin/pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--disable-shm=yes",
        "--log-target=stderr",
        "--log-level=0",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath,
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
      problemText = "pulseaudio could not be started";
      return;
    }
    serverPid = pid;
    serverVariable.Set("unix:" + socketPath);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(socketPath)) {
      int status = 0;
      if (::waitpid(serverPid, &status, WNOHANG) == serverPid ||
          std::chrono::steady_clock::now() > deadline) {
        problemText = "pulseaudio did not come up";
        serverPid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // modules finish loading
  }
  void Stop() {
    if (serverPid <= 0) return;
    EndProcess(serverPid, std::chrono::seconds(2));
    std::error_code ignored;
    std::filesystem::remove(socketPath, ignored);
  }

  EnvironmentVariable serverVariable{"PULSE_SERVER"};
  std::string folder, socketPath, problemText;
  bool notInstalled = false;
  pid_t serverPid = -1;
  int sourceRate = 48000, sourceFrequency = 1000;
};

// Points the process's PULSE_SERVER at a socket that does not exist, so every sound-server
// client finds none, and restores the previous value at the end.
class NoSoundServer {
 public:
  NoSoundServer() { serverVariable.Set("unix:/nonexistent/quelmora/no-server"); }

 private:
  EnvironmentVariable serverVariable{"PULSE_SERVER"};
};

}  // namespace test_support
