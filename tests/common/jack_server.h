#pragma once
// A private JACK server for tests: the dummy driver (no sound card) under a server name of its
// own, so that it never meets another JACK server on the machine. The process's
// JACK_DEFAULT_SERVER names it while it lives; it is ended by its pid.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/environment_variable.h"
#include "tests/common/process_end.h"

extern char** environ;

namespace test_support {

// JACK keeps its servers in a registry of eight entries in shared memory, and the entry of a
// server that was killed stays until a server of the same name starts. Test servers are named by
// their process, so the entries of killed ones (a test's timeout, a server that would not end)
// would fill the registry and no test server could start after eight of them. Entries whose
// process is gone are cleared first, under the registry's own lock, as the server itself clears
// an entry of its own name. An unknown layout is left alone.
inline void ClearEntriesOfEndedJackServers() {
  constexpr std::uint32_t kMagic = 0x4a41434b;  // "JACK"
  constexpr std::size_t kFirst = 24, kEntry = 264, kEntries = 8;
  constexpr std::size_t kHeader = kFirst + kEntry * kEntries;
  const int fd = ::shm_open("/jack-shm-registry", O_RDWR, 0);
  if (fd < 0) return;
  struct stat st {};
  void* map = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= kHeader)
    map = ::mmap(nullptr, kHeader, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return;
  auto* bytes = static_cast<unsigned char*>(map);
  std::uint32_t magic = 0;
  std::int32_t headerLength = 0;
  std::memcpy(&magic, bytes, sizeof magic);
  std::memcpy(&headerLength, bytes + 16, sizeof headerLength);
  const int lock = ::semget(0x282929, 1, 0);
  sembuf take{0, -1, SEM_UNDO}, give{0, 1, SEM_UNDO};
  if (magic == kMagic && headerLength == static_cast<std::int32_t>(kHeader) && lock >= 0 &&
      ::semop(lock, &take, 1) == 0) {
    for (std::size_t i = 0; i < kEntries; ++i) {
      unsigned char* entry = bytes + kFirst + i * kEntry;
      pid_t pid = 0;
      std::memcpy(&pid, entry, sizeof pid);
      if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) std::memset(entry, 0, kEntry);
    }
    ::semop(lock, &give, 1);
  }
  ::munmap(map, kHeader);
}

// Every JACK client listens on a socket in /dev/shm named by the client's name and the user
// alone, not by its server: two clients of one name on two servers at once (the audio library's
// "RtApiJackCount", ours) take each other's socket, and a server then fails to open its client
// or talks to the other process's. Test servers therefore run one at a time among the user's
// processes: this lock is held while one lives, and released with the process however it ends.
class JackClientNamesLock {
 public:
  JackClientNamesLock() {
    fd = ::open("/dev/shm/quelmora-jack-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;  // without the lock, as before: a collision is unlikely, not certain
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~JackClientNamesLock() {
    if (fd >= 0) ::close(fd);
  }
  JackClientNamesLock(const JackClientNamesLock&) = delete;
  JackClientNamesLock& operator=(const JackClientNamesLock&) = delete;

 private:
  int fd = -1;
};

class JackServer {
 public:
  // A synchronous server waits for every client in each cycle, so on a busy machine a client
  // late for a cycle leaves no gap in what the others read from it; but a client that dies then
  // holds up every cycle until the server has given up on it, which takes some ten times
  // `clientTimeoutMs`. The long default leaves room for a busy machine.
  explicit JackServer(bool synchronous = false, int clientTimeoutMs = 5000)
      : synchronousCycles(synchronous), clientWaitMs(clientTimeoutMs) {
    serverName = "quelmora-" + std::to_string(::getpid());
    serverVariable.Set(serverName);
    // No asking the desktop's session bus for the sound card: the dummy driver needs none.
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    Start();
  }
  ~JackServer() { Stop(); }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // The server's rate.
  static constexpr double kRate = 48000;

  bool running() const { return serverPid > 0; }
  // Stops the server's process without ending it, as a server that hangs; Resume lets it go on.
  void Pause() {
    if (serverPid > 0) ::kill(serverPid, SIGSTOP);
  }
  void Resume() {
    if (serverPid > 0) ::kill(serverPid, SIGCONT);
  }
  bool missing() const { return notInstalled; }
  const std::string& problem() const { return problemText; }

  // Starts the server (again); true when it answers. JACK registers at most a few servers on a
  // machine at once, and a server started while other tests' servers hold every place ends at
  // once ("Too many servers already active"): it is started again once a place may be free.
  bool Start() {
    if (serverPid > 0) return true;
    if (!std::filesystem::exists(kJackd)) {
      problemText = "jackd is not installed";
      notInstalled = true;
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const Attempt attempt = StartOnce();
      if (attempt == Attempt::kUp) return true;
      if (attempt == Attempt::kFailed || std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  // Ends the server; its clients learn it from the closed connection. A synchronous server that
  // a client died on may not end when asked, and is killed.
  void Stop() { EndProcess(serverPid, std::chrono::seconds(5)); }
  // Ends the server at once, as a crash would: its socket and its registry entry stay behind.
  void Kill() { KillProcess(serverPid); }

 private:
  enum class Attempt { kUp, kEnded, kFailed };
  // One start of the server: up, ended before it answered, or failed for good.
  Attempt StartOnce() {
    // A long client timeout: on a busy machine a client's requests may wait for the server.
    std::vector<std::string> args = {kJackd,          "-n", serverName,
                                     "--no-realtime", "-t", std::to_string(clientWaitMs)};
    if (synchronousCycles) args.push_back("-S");
    for (const char* a : {"-d", "dummy", "-r", "48000", "-p", "512", "-C", "2", "-P", "2"})
      args.push_back(a);
    static_assert(kRate == 48000);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ClearEntriesOfEndedJackServers();
    // A server of this name that was killed (one that did not end when asked) left its socket:
    // taken for the new server's, it would say the server answers a second before it does. The
    // name is this process's own, and its last server has ended.
    std::error_code ignored;
    std::filesystem::remove(Socket(), ignored);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      problemText = "jackd could not be started";
      return Attempt::kFailed;
    }
    // The server answers once its clients' socket is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(Socket())) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        problemText = "jackd did not come up";
        return Attempt::kEnded;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        problemText = "jackd did not come up";
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return Attempt::kFailed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    serverPid = pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the driver starts
    return Attempt::kUp;
  }
  static constexpr const char* kJackd = "/usr/bin/jackd";
  std::string Socket() const {
    return "/dev/shm/jack_" + serverName + "_" + std::to_string(::getuid()) + "_0";
  }

  // First: taken before the server starts, given back once it has ended.
  JackClientNamesLock clientNamesLock;
  EnvironmentVariable serverVariable{"JACK_DEFAULT_SERVER"};
  std::string serverName, problemText;
  bool synchronousCycles = false;
  int clientWaitMs = 5000;
  bool notInstalled = false;
  pid_t serverPid = -1;
};

// A JACK client of the test's own, a program that plays on its output ports (tests/host's
// jack_tone), started and ended by its pid, so a test can take the client away and bring it back.
class JackClient {
 public:
  JackClient(std::string program, std::vector<std::string> arguments)
      : programPath(std::move(program)), programArguments(std::move(arguments)) {}
  ~JackClient() { Kill(); }
  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;

  // Starts the client; true once it says it is ready (its ports are there).
  bool Start() {
    if (serverPid > 0) return true;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args = {programPath};
    args.insert(args.end(), programArguments.begin(), programArguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
      ::close(out[0]);
      return false;
    }
    serverPid = pid;
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (said.find("ready\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[64];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (said.find("ready\n") != std::string::npos) return true;
    Kill();
    return false;
  }
  // Ends the client at once, as a crash would.
  void Kill() { KillProcess(serverPid); }

 private:
  std::string programPath;
  std::vector<std::string> programArguments;
  pid_t serverPid = -1;
};

}  // namespace test_support
