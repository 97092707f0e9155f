// The remote display's costs: building one frame (copying the engine's data under its mutexes
// and formatting it), the formatting alone, the server's CPU while eight clients stream, and
// the time from a level change at the input to the first streamed frame that shows it, at a
// client and in the page in headless Chromium.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin/remote/remote_frame.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/common/headless_chromium.h"

namespace {

using Clock = std::chrono::steady_clock;

// The plug-in reads and writes its files under HOME: a private folder for the run.
struct BenchHome {
  BenchHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "remote-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      path = pattern;
      ::setenv("HOME", path.c_str(), 1);
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  ~BenchHome() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

BenchHome& Home() {
  static BenchHome home;
  return home;
}

// Feeds a stereo tone at the pace of a real input until stopped; the level can change on the
// fly.
class LiveTone {
 public:
  explicit LiveTone(SpectrumAnalyzer& analyser, double levelDb) : plug(analyser), level(levelDb) {
    plug.SetSampleRate(48000);
    plug.SetBlockSize(64);
    feeder = std::thread([this] { Run(); });
  }
  ~LiveTone() {
    stopping = true;
    feeder.join();
  }
  void SetLevel(double db) { level = db; }

 private:
  void Run() {
    std::vector<double> left(64), right(64), outL(64), outR(64);
    double* inputs[2] = {left.data(), right.data()};
    double* outputs[2] = {outL.data(), outR.data()};
    const auto start = Clock::now();
    long done = 0;
    while (!stopping) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      for (; done < static_cast<long>(elapsed * 48000.0); done += 64) {
        const double amplitude = std::pow(10.0, level.load() / 20.0);
        for (int i = 0; i < 64; ++i) {
          left[i] =
              amplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(done + i) / 48000.0);
          right[i] = left[i];
        }
        plug.ProcessBlock(inputs, outputs, 64);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  SpectrumAnalyzer& plug;
  std::atomic<double> level;
  std::atomic<bool> stopping{false};
  std::thread feeder;
};

std::unique_ptr<SpectrumAnalyzer> TonedPlug() {
  Home();
  auto plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});
  plug->SetSampleRate(48000);
  plug->SetBlockSize(64);
  std::vector<double> left(64), right(64), outL(64), outR(64);
  double* inputs[2] = {left.data(), right.data()};
  double* outputs[2] = {outL.data(), outR.data()};
  for (long done = 0; done < 48000 * 3; done += 64) {
    for (int i = 0; i < 64; ++i) {
      left[i] = 0.1 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(done + i) / 48000.0);
      right[i] = left[i];
    }
    plug->ProcessBlock(inputs, outputs, 64);
    if ((done / 64) % 256 == 255) plug->worker->waitUntilAnalysed(plug->sampleCounter.load(), 20);
  }
  plug->worker->waitUntilAnalysed(plug->sampleCounter.load(), 20);
  return plug;
}

// One frame as the server builds it: parameters, the two engine copies, the formatting.
void BM_RemoteFrame(benchmark::State& state) {
  auto plug = TonedPlug();
  for (auto _ : state) benchmark::DoNotOptimize(plug->RemoteFrame(8470));
  state.counters["bytes"] = static_cast<double>(plug->RemoteFrame(8470).size());
}
BENCHMARK(BM_RemoteFrame)->Unit(benchmark::kMicrosecond);

void BM_RemoteFrameJsonOnly(benchmark::State& state) {
  auto plug = TonedPlug();
  const spectrum::Snapshot snapshot = plug->worker->copySnapshot();
  spectrum::LoudnessHistoryCopy history;
  plug->worker->copyHistory(60, 120, history);
  const spectrum::RemoteSettings settings;
  std::uint64_t sequence = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        spectrum::RemoteFrameJson(snapshot, history.trace, -20.0f, -20.0f, settings, ++sequence));
}
BENCHMARK(BM_RemoteFrameJsonOnly)->Unit(benchmark::kMicrosecond);

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// CPU seconds of this process's threads whose names start with `prefix` (the server names its
// listener, frame and client threads "remote-..."), or of all threads for an empty prefix.
double ThreadCpuSeconds(const std::string& prefix) {
  double total = 0.0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) != 0) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    double ns = 0.0;
    if (schedstat >> ns) total += ns * 1e-9;
  }
  return total;
}

// Clients run in a child process so that only the server's work is counted here. The child
// uses nothing but system calls on buffers prepared before the fork.
pid_t StreamingClients(int port, int count, double seconds) {
  static const char kRequest[] = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  static char buffer[65536];
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int fds[16];
  for (int i = 0; i < count; ++i) {
    fds[i] = Connect(port);
    if (fds[i] >= 0) ::send(fds[i], kRequest, sizeof kRequest - 1, MSG_NOSIGNAL);
  }
  timespec start{}, now{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    pollfd p[16];
    for (int i = 0; i < count; ++i) p[i] = {fds[i], POLLIN, 0};
    if (::poll(p, static_cast<nfds_t>(count), 100) > 0)
      for (int i = 0; i < count; ++i)
        if (p[i].revents & POLLIN) ::recv(fds[i], buffer, sizeof buffer, 0);
    ::clock_gettime(CLOCK_MONOTONIC, &now);
  } while (static_cast<double>(now.tv_sec - start.tv_sec) < seconds);
  ::_exit(0);
}

// The server's threads' CPU in percent of one core while `clients` streams follow a live tone,
// and the whole process's for comparison. Frames at the default 20 per second.
void BM_ServerCpu(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto plug = TonedPlug();
  LiveTone tone(*plug, -20.0);
  spectrum::RemoteServerLimits limits;
  limits.bindAddress = "127.0.0.1";
  spectrum::RemoteServer server(
      0, [&plug](std::int32_t port) { return plug->RemoteFrame(port); }, limits);
  constexpr double kSeconds = 4.0;
  double server_pct = 0.0, process_pct = 0.0;
  for (auto _ : state) {
    const pid_t child = StreamingClients(server.port.load(), count, kSeconds + 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double serverStart = ThreadCpuSeconds("remote-");
    const double processStart = ThreadCpuSeconds("");
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    server_pct = (ThreadCpuSeconds("remote-") - serverStart) / kSeconds * 100.0;
    process_pct = (ThreadCpuSeconds("") - processStart) / kSeconds * 100.0;
    state.counters["clients_seen"] = server.clients.load();
    ::waitpid(child, nullptr, 0);
  }
  state.counters["core_pct_server"] = server_pct;
  state.counters["core_pct_process"] = process_pct;
}
BENCHMARK(BM_ServerCpu)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

// From a level step at the input (-40 to -10 dBFS) to the first streamed frame whose left peak
// shows it, as a client on this computer receives it.
void BM_LevelChangeToStreamedFrame(benchmark::State& state) {
  auto plug = TonedPlug();
  LiveTone tone(*plug, -40.0);
  spectrum::RemoteServerLimits limits;
  limits.bindAddress = "127.0.0.1";
  spectrum::RemoteServer server(
      0, [&plug](std::int32_t port) { return plug->RemoteFrame(port); }, limits);
  const int fd = Connect(server.port.load());
  const std::string request = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string received;
  char buffer[65536];
  // Reads until a frame arrives whose first channel's peak is above `threshold`.
  const auto waitForPeak = [&](bool above) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      received.append(buffer, static_cast<std::size_t>(n));
      std::size_t at;
      while ((at = received.find("\n\n")) != std::string::npos) {
        const std::string event = received.substr(0, at);
        received.erase(0, at + 2);
        const std::size_t pk = event.find("\"pk\":");
        if (pk == std::string::npos) continue;
        const double peak = std::atof(event.c_str() + pk + 5);
        if ((peak > -15.0) == above && event.compare(pk + 5, 4, "null") != 0) return true;
      }
    }
    return false;
  };
  for (auto _ : state) {
    tone.SetLevel(-40.0);
    if (!waitForPeak(false)) state.SkipWithError("the quiet level never arrived");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    tone.SetLevel(-10.0);
    if (!waitForPeak(true)) state.SkipWithError("the loud level never arrived");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  ::close(fd);
}
BENCHMARK(BM_LevelChangeToStreamedFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The same step seen by the page in headless Chromium: until the frame the page has drawn
// shows it (read from the page through Chromium's debugging pipe, every few milliseconds).
void BM_LevelChangeToBrowserPage(benchmark::State& state) {
  if (::access(test_support::kChromium, X_OK) != 0) {
    state.SkipWithError("chromium is not installed");
    for (auto _ : state) {
    }
    return;
  }
  auto plug = TonedPlug();
  LiveTone tone(*plug, -40.0);
  spectrum::RemoteServerLimits limits;
  limits.bindAddress = "127.0.0.1";
  spectrum::RemoteServer server(
      0, [&plug](std::int32_t port) { return plug->RemoteFrame(port); }, limits);
  test_support::Chromium browser(Home().path + "/chromium");
  const std::string session = test_support::OpenPage(
      browser, "http://127.0.0.1:" + std::to_string(server.port.load()) + "/");
  const auto waitForPeak = [&](bool above) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      const auto value = test_support::Evaluate(
          browser, session, "frame && typeof frame.ch[0].pk === 'number' ? frame.ch[0].pk : null");
      if (value && value->is_number() && (value->get<double>() > -15.0) == above) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  if (session.empty()) state.SkipWithError("the page did not open");
  for (auto _ : state) {
    if (session.empty()) break;
    tone.SetLevel(-40.0);
    if (!waitForPeak(false)) state.SkipWithError("the quiet level never arrived");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    tone.SetLevel(-10.0);
    if (!waitForPeak(true)) state.SkipWithError("the loud level never arrived");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_LevelChangeToBrowserPage)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
