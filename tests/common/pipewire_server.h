#pragma once
// A private PipeWire desktop for tests, as Debian 12's GNOME runs it: a session bus of its own,
// the PipeWire daemon, its session manager (WirePlumber) and its PulseAudio service, all in a
// temporary runtime folder and reachable only through its sockets. The process's PULSE_SERVER
// points at the PulseAudio service while it lives. Each process is ended by its pid; what they
// say goes to a log in the folder. Starting takes about a second, so a test suite shares one.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/process_end.h"
#include "tests/common/environment_variable.h"

namespace test_support {

class PipeWireServer {
 public:
  PipeWireServer() {
    for (const char* program : {"/usr/bin/pipewire", "/usr/bin/wireplumber",
                                "/usr/bin/pipewire-pulse", "/usr/bin/dbus-daemon"}) {
      if (!std::filesystem::exists(program)) {
        problem_ = std::string(program) + " is not installed";
        missing_ = true;
        return;
      }
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quelmora-pipewire-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    bus_ = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                  "--address=unix:path=" + folder_ + "/bus"});
    if (bus_ <= 0 || !AwaitFile(folder_ + "/bus")) {
      problem_ = "the session bus did not come up";
      return;
    }
    Start();
  }
  ~PipeWireServer() {
    Stop();
    EndProcess(bus_, std::chrono::seconds(2));
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;

  bool running() const { return pulse_ > 0; }
  // Not installed: the only reason a test may skip rather than fail.
  bool missing() const { return missing_; }
  const std::string& problem() const { return problem_; }
  // The PulseAudio service's command-line tool against it ("load-module ..."); its output, or
  // none when it failed.
  std::optional<std::string> Pactl(const std::string& arguments) const {
    return Run("pactl --server=unix:" + socket_ + " " + arguments);
  }
  // PipeWire's own tools ("pw-cli create-node ...", "pw-link a b") against it.
  std::optional<std::string> Tool(const std::string& command) const {
    return Run("PIPEWIRE_RUNTIME_DIR=" + folder_ + " XDG_RUNTIME_DIR=" + folder_ + " " + command);
  }
  // Stops the PulseAudio service without ending it, as a server that hangs; Resume lets it go on.
  void Pause() {
    if (pulse_ > 0) ::kill(pulse_, SIGSTOP);
  }
  void Resume() {
    if (pulse_ > 0) ::kill(pulse_, SIGCONT);
  }
  // Ends the daemon, its session manager and its PulseAudio service at once, as a crash would;
  // every node and module made since the start goes with them.
  void Kill() {
    for (pid_t* pid : {&pulse_, &manager_, &daemon_}) {
      if (*pid <= 0) continue;
      ::kill(*pid, SIGKILL);
      int status = 0;
      ::waitpid(*pid, &status, 0);
      *pid = -1;
    }
    RemoveSockets();
  }
  // Starts the three again, after Kill.
  bool StartAgain() {
    if (pulse_ <= 0) Start();
    return running();
  }
  const std::string& folder() const { return folder_; }
  // How many cycles of the graph its processes said their nodes missed since they started: a
  // process woken too late for a cycle (the PulseAudio service on a busy machine, which does
  // not run in real time here) leaves its nodes' samples out of it. A player's samples missing
  // from a cycle are silence in what the sink plays, and a record stream's missing cycle is
  // lost: a break in the waveform that the server, not its client, made.
  std::uint64_t MissedCycles() const {
    std::ifstream log(folder_ + "/log");
    std::uint64_t missed = 0;
    const std::string said = "client missed ";
    for (std::string line; std::getline(log, line);) {
      const std::size_t at = line.find(said);
      if (at != std::string::npos)
        missed += std::strtoull(line.c_str() + at + said.size(), nullptr, 10);
    }
    return missed;
  }

 private:
  // Each process of the graph says in the log when one of its nodes missed cycles (see
  // MissedCycles).
  static constexpr const char* kSayMissedCycles = "PIPEWIRE_DEBUG=2,pw.node:3";

  std::optional<std::string> Run(const std::string& command) const {
    if (pulse_ <= 0) return std::nullopt;
    FILE* out = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (out == nullptr) return std::nullopt;
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    if (::pclose(out) != 0) return std::nullopt;
    return text;
  }
  pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env = {}) {
    env.insert(env.end(),
               {"XDG_RUNTIME_DIR=" + folder_, "PIPEWIRE_RUNTIME_DIR=" + folder_, "HOME=" + folder_,
                "XDG_CONFIG_HOME=" + folder_ + "/config", "XDG_STATE_HOME=" + folder_ + "/state",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder_ + "/bus", "PATH=/usr/bin:/bin"});
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string log = folder_ + "/log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
  }
  static bool AwaitFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(path)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  void Start() {
    socket_ = folder_ + "/pulse/native";
    daemon_ = Spawn({"/usr/bin/pipewire"}, {kSayMissedCycles});
    if (daemon_ <= 0 || !AwaitFile(folder_ + "/pipewire-0")) {
      problem_ = "pipewire did not come up";
      return;
    }
    manager_ = Spawn({"/usr/bin/wireplumber"});
    const pid_t pulse = Spawn({"/usr/bin/pipewire-pulse"}, {kSayMissedCycles});
    if (manager_ <= 0 || pulse <= 0 || !AwaitFile(socket_)) {
      problem_ = "pipewire-pulse did not come up";
      return;
    }
    pulse_ = pulse;
    variable_.Set("unix:" + socket_);
    // The session manager has taken over once the service names a default sink.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto info = Pactl("info");
      if (info && info->find("Default Sink: ") != std::string::npos) break;
      if (std::chrono::steady_clock::now() > deadline) {
        problem_ = "the session manager did not take over";
        Stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void Stop() {
    for (pid_t* pid : {&pulse_, &manager_, &daemon_}) EndProcess(*pid, std::chrono::seconds(2));
    RemoveSockets();
  }
  void RemoveSockets() {
    std::error_code ignored;
    for (const char* name : {"/pulse/native", "/pipewire-0", "/pipewire-0.lock", "/pulse/pid"})
      std::filesystem::remove(folder_ + name, ignored);
  }

  EnvironmentVariable variable_{"PULSE_SERVER"};
  std::string folder_, socket_, problem_;
  bool missing_ = false;
  pid_t bus_ = -1, daemon_ = -1, manager_ = -1, pulse_ = -1;
};

}  // namespace test_support
