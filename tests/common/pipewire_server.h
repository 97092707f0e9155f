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
        problemText = std::string(program) + " is not installed";
        notInstalled = true;
        return;
      }
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quelmora-pipewire-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    runtimeFolder = pattern;
    busPid = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                    "--address=unix:path=" + runtimeFolder + "/bus"});
    if (busPid <= 0 || !AwaitFile(runtimeFolder + "/bus")) {
      problemText = "the session bus did not come up";
      return;
    }
    Start();
  }
  ~PipeWireServer() {
    Stop();
    EndProcess(busPid, std::chrono::seconds(2));
    std::error_code ignored;
    std::filesystem::remove_all(runtimeFolder, ignored);
  }
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;

  bool running() const { return pulsePid > 0; }
  // Not installed: the only reason a test may skip rather than fail.
  bool missing() const { return notInstalled; }
  const std::string& problem() const { return problemText; }
  // The PulseAudio service's command-line tool against it ("load-module ..."); its output, or
  // none when it failed.
  std::optional<std::string> Pactl(const std::string& arguments) const {
    return Run("pactl --server=unix:" + socketPath + " " + arguments);
  }
  // PipeWire's own tools ("pw-cli create-node ...", "pw-link a b") against it.
  std::optional<std::string> Tool(const std::string& command) const {
    return Run("PIPEWIRE_RUNTIME_DIR=" + runtimeFolder + " XDG_RUNTIME_DIR=" + runtimeFolder + " " +
               command);
  }
  // Stops the PulseAudio service without ending it, as a server that hangs; Resume lets it go on.
  void Pause() {
    if (pulsePid > 0) ::kill(pulsePid, SIGSTOP);
  }
  void Resume() {
    if (pulsePid > 0) ::kill(pulsePid, SIGCONT);
  }
  // Ends the daemon, its session manager and its PulseAudio service at once, as a crash would;
  // every node and module made since the start goes with them.
  void Kill() {
    for (pid_t* pid : {&pulsePid, &managerPid, &daemonPid}) {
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
    if (pulsePid <= 0) Start();
    return running();
  }
  const std::string& folder() const { return runtimeFolder; }
  // How many cycles of the graph its processes said their nodes missed since they started: a
  // process woken too late for a cycle (the PulseAudio service on a busy machine, which does
  // not run in real time here) leaves its nodes' samples out of it. A player's samples missing
  // from a cycle are silence in what the sink plays, and a record stream's missing cycle is
  // lost: a break in the waveform that the server, not its client, made.
  std::uint64_t MissedCycles() const {
    std::ifstream log(runtimeFolder + "/log");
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
    if (pulsePid <= 0) return std::nullopt;
    FILE* out = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (out == nullptr) return std::nullopt;
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    if (::pclose(out) != 0) return std::nullopt;
    return text;
  }
  pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env = {}) {
    env.insert(
        env.end(),
        {"XDG_RUNTIME_DIR=" + runtimeFolder, "PIPEWIRE_RUNTIME_DIR=" + runtimeFolder,
         "HOME=" + runtimeFolder, "XDG_CONFIG_HOME=" + runtimeFolder + "/config",
         "XDG_STATE_HOME=" + runtimeFolder + "/state",
         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtimeFolder + "/bus", "PATH=/usr/bin:/bin"});
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string log = runtimeFolder + "/log";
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
    socketPath = runtimeFolder + "/pulse/native";
    daemonPid = Spawn({"/usr/bin/pipewire"}, {kSayMissedCycles});
    if (daemonPid <= 0 || !AwaitFile(runtimeFolder + "/pipewire-0")) {
      problemText = "pipewire did not come up";
      return;
    }
    managerPid = Spawn({"/usr/bin/wireplumber"});
    const pid_t pulse = Spawn({"/usr/bin/pipewire-pulse"}, {kSayMissedCycles});
    if (managerPid <= 0 || pulse <= 0 || !AwaitFile(socketPath)) {
      problemText = "pipewire-pulse did not come up";
      return;
    }
    pulsePid = pulse;
    serverVariable.Set("unix:" + socketPath);
    // The session manager has taken over once the service names a default sink.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto info = Pactl("info");
      if (info && info->find("Default Sink: ") != std::string::npos) break;
      if (std::chrono::steady_clock::now() > deadline) {
        problemText = "the session manager did not take over";
        Stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void Stop() {
    for (pid_t* pid : {&pulsePid, &managerPid, &daemonPid})
      EndProcess(*pid, std::chrono::seconds(2));
    RemoveSockets();
  }
  void RemoveSockets() {
    std::error_code ignored;
    for (const char* name : {"/pulse/native", "/pipewire-0", "/pipewire-0.lock", "/pulse/pid"})
      std::filesystem::remove(runtimeFolder + name, ignored);
  }

  EnvironmentVariable serverVariable{"PULSE_SERVER"};
  std::string runtimeFolder, socketPath, problemText;
  bool notInstalled = false;
  pid_t busPid = -1, daemonPid = -1, managerPid = -1, pulsePid = -1;
};

}  // namespace test_support
