// Builds the analyser as the host does, feeds it generated audio through the 64-frame wrapper,
// and prints its parameters and the published snapshot. Uses the real session file of $HOME,
// so two runs with one HOME show the session surviving.
//
//   plugin_probe [--set INDEX=VALUE]... [--tone HZ] [--level DBFS] [--frames N] [--rate HZ]
//                [--idle N] [--save] [--serve SECONDS [--port N]]
//
// --serve feeds the tone in real time for that many seconds while the remote display serves it
// on the port (8470 by default; 0 picks a free one), so a browser can follow it without the
// window. It prints "serving on port N" once the server listens. remote.cfg is neither read
// nor written: the user's own remote display stays the program's.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "plugin/spectrum_analyzer.h"
#include "support/option_text.h"

namespace {

const char kUsage[] =
    "usage: plugin_probe [--set INDEX=VALUE]... [--tone HZ] [--level DBFS] [--frames N]\n"
    "                    [--rate HZ] [--idle N] [--save] [--serve SECONDS [--port N]]\n"
    "  --set INDEX=VALUE  sets parameter INDEX (0..61) to VALUE before the audio starts\n"
    "  --tone HZ          sine frequency fed to both channels (default 1000)\n"
    "  --level DBFS       its level (default -6)\n"
    "  --frames N         frames fed in 64-frame blocks (default 48000, at most 28800000); the\n"
    "                     feed waits for the analysis whenever its ring is nearly full\n"
    "  --rate HZ          stream rate, 8000..384000 (default 48000)\n"
    "  --idle N           timer ticks of the interface after the audio (default 0)\n"
    "  --save             closes the interface at the end, which saves the session file\n"
    "  --serve SECONDS    feeds the tone in real time while the remote display serves it\n"
    "  --port N           the remote display's port for --serve (default 8470, 0 any free)\n";

enum class Parsed { kRun, kHelp, kError };

struct Options {
  std::vector<std::pair<int, double>> sets;
  double toneHz = 1000.0;
  double levelDb = -6.0;
  long frames = 48000;
  double rate = 48000.0;
  int idleTicks = 0;
  bool save = false;
  double serveSeconds = 0.0;
  int port = 8470;
};

using kelsarn_options::ReadNumber;

Parsed ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const std::string_view value = hasValue ? argv[i + 1] : "";
    bool ok = true;
    if (arg == "--help" || arg == "-h") return Parsed::kHelp;
    if (arg == "--save") {
      options.save = true;
      continue;
    } else if (arg != "--set" && arg != "--tone" && arg != "--level" && arg != "--frames" &&
               arg != "--rate" && arg != "--idle" && arg != "--serve" && arg != "--port") {
      std::fprintf(stderr, "plugin_probe: unknown option %s\n%s", argv[i], kUsage);
      return Parsed::kError;
    } else if (!hasValue) {
      ok = false;
    } else if (arg == "--set") {
      int index = 0;
      double v = 0;
      ok = kelsarn_options::ReadSetting(value, kNumParams, index, v);
      if (ok) options.sets.emplace_back(index, v);
    } else if (arg == "--tone") {
      ok = ReadNumber(value, options.toneHz) && options.toneHz >= 0.0;
    } else if (arg == "--level") {
      ok = ReadNumber(value, options.levelDb) && std::isfinite(options.levelDb);
    } else if (arg == "--frames") {
      ok = ReadNumber(value, options.frames) && options.frames >= 0 &&
           options.frames <= 48000L * 600;
    } else if (arg == "--rate") {
      ok = ReadNumber(value, options.rate) && options.rate >= 8000.0 && options.rate <= 384000.0;
    } else if (arg == "--serve") {
      ok = ReadNumber(value, options.serveSeconds) && options.serveSeconds > 0.0 &&
           options.serveSeconds <= 86400.0;
    } else if (arg == "--port") {
      ok = ReadNumber(value, options.port) && options.port >= 0 && options.port <= 65535;
    } else if (arg == "--idle") {
      ok = ReadNumber(value, options.idleTicks) && options.idleTicks >= 0 &&
           options.idleTicks <= 100000;
    }
    if (!ok) {
      std::fprintf(stderr, "plugin_probe: bad or missing value for %s\n%s", argv[i], kUsage);
      return Parsed::kError;
    }
    ++i;
  }
  return Parsed::kRun;
}

void PrintSnapshot(const spectrum::Snapshot& s) {
  std::printf("snapshot valid=%d fftSize=%zu sampleRate=%.0f seconds=%.3f dropped=%llu\n",
              s.valid ? 1 : 0, s.fftSize, s.sampleRate, s.seconds,
              static_cast<unsigned long long>(s.dropped));
  std::printf("  peakMax L=%.2f R=%.2f dBFS  rms L=%.2f R=%.2f dBFS  truePeak L=%.2f R=%.2f\n",
              s.peakMax[0], s.peakMax[1], s.rms[0], s.rms[1], s.truePeak[0], s.truePeak[1]);
  std::printf("  correlation=%.3f (valid=%d)  momentary=%.2f LUFS\n", s.correlation,
              s.correlationValid ? 1 : 0, s.momentary);
}

// One 64-frame block of the tone, both channels alike, and room for what the plug-in writes.
struct ToneBlock {
  std::vector<double> left = std::vector<double>(64), right = std::vector<double>(64);
  std::vector<double> outLeft = std::vector<double>(64), outRight = std::vector<double>(64);
};

// Hands the plug-in the tone's block that starts at frame `done`.
void ProcessTone(SpectrumAnalyzer& plug, const Options& options, long done, ToneBlock& block) {
  const double amplitude = std::pow(10.0, options.levelDb / 20.0);
  for (int i = 0; i < 64; ++i) {
    const double t = static_cast<double>(done + i) / options.rate;
    block.left[i] = amplitude * std::sin(2.0 * M_PI * options.toneHz * t);
    block.right[i] = block.left[i];
  }
  double* inputs[2] = {block.left.data(), block.right.data()};
  double* outputs[2] = {block.outLeft.data(), block.outRight.data()};
  plug.AppProcess(inputs, outputs, 64);
}

// Feeds the tone's whole blocks as fast as the analysis takes them and waits until they are
// analysed; the frames fed.
long FeedTone(SpectrumAnalyzer& plug, const Options& options) {
  ToneBlock block;
  long done = 0;
  for (; done + 64 <= options.frames; done += 64) {
    // Faster than real time the feed would outrun the analysis and its ring would drop frames:
    // wait for it whenever the ring is nearly full, as long as it runs.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (plug.worker->queued() + 64 >= spectrum::kRingFrames - 1 - spectrum::kBlockFrames &&
           !plug.worker->hasFinished() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ProcessTone(plug, options, done, block);
  }
  plug.worker->waitUntilAnalysed(static_cast<std::uint64_t>(done), 10.0);
  return done;
}

void PrintState(SpectrumAnalyzer& plug, long done) {
  std::printf("frames fed: %ld, samples counted: %llu\n", done,
              static_cast<unsigned long long>(plug.sampleCounter.load()));
  std::printf("layout: %s\n", plug.ReadLayout().Serialize().c_str());
  for (int i = 0; i < plug.NParams(); ++i) {
    const iplug::IParam* p = plug.GetParam(i);
    std::printf("param %2d %-30s %s%s%s\n", i, p->GetName().c_str(), p->GetDisplay().c_str(),
                p->GetLabel().empty() ? "" : " ", p->GetLabel().c_str());
  }
}

}  // namespace

// Feeds the tone at the pace of a real input while the remote display serves it.
int Serve(SpectrumAnalyzer& plug, const Options& options) {
  spectrum::RemoteServer server(options.port,
                                [&plug](std::int32_t port) { return plug.RemoteFrame(port); });
  if (server.port.load() == 0) {
    std::fprintf(stderr, "plugin_probe: %s\n", server.StatusText().c_str());
    return 1;
  }
  std::printf("serving on port %d\n", server.port.load());
  std::fflush(stdout);
  ToneBlock block;
  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  while (true) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed >= options.serveSeconds) break;
    for (; done < static_cast<long>(elapsed * options.rate); done += 64)
      ProcessTone(plug, options, done, block);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server.Stop();
  std::printf("momentary %.2f LUFS\n", plug.worker->copySnapshot().momentary);
  return 0;
}

int main(int argc, char** argv) {
  Options options;
  switch (ParseOptions(argc, argv, options)) {
    case Parsed::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case Parsed::kError:
      return 2;
    case Parsed::kRun:
      break;
  }

  const std::string session = SessionFile();
  std::printf("session file: %s\n", session.empty() ? "(none: no HOME)" : session.c_str());

  auto plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{},
                                                 SpectrumAnalyzer::RemoteConfigUse::kIgnore);
  for (const auto& [index, value] : options.sets)
    plug->SendParameterValueFromUI(index, plug->GetParam(index)->ToNormalized(value));

  // As the host does when it opens a stream: 64-frame blocks at the stream rate.
  plug->SetSampleRate(options.rate);
  plug->SetBlockSize(64);
  plug->OnParamReset(iplug::kReset);
  plug->OnReset();

  if (options.serveSeconds > 0.0) return Serve(*plug, options);

  const long done = FeedTone(*plug, options);
  for (int i = 0; i < options.idleTicks; ++i) plug->OnTimer();
  if (options.save) plug->OnUIClose();
  PrintState(*plug, done);
  const spectrum::Snapshot snapshot = plug->worker->copySnapshot();
  PrintSnapshot(snapshot);
  if (snapshot.dropped > 0) {
    std::printf("warning: %llu frames were dropped: the analysis did not keep up\n",
                static_cast<unsigned long long>(snapshot.dropped));
  }
  if (options.save) std::printf("session saved\n");
  return 0;
}
