// Feeds a generated tone or raw 32-bit float samples through the stereo meter, or as frames of any
// channel layout through the analysis worker, and prints what a snapshot holds: the quickest way
// to check the engine's readings by ear and by eye.

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/analysis_worker.h"
#include "engine/meter_core.h"

namespace {

constexpr std::size_t kBlockFrames = 256;

// Printed to stdout for --help and after the error text on stderr for any other parse failure.
const char kUsage[] =
    "usage: engine_probe [--tone HZ] [--level DBFS] [--seconds S] [--rate HZ] [--fft N]\n"
    "       engine_probe --raw FILE|- [--mono] [--rate HZ] [--fft N]\n"
    "       engine_probe --worker [--channels N] [--levels L1,L2,...] [--source S] [--no-wait]\n"
    "                    [any tone or raw option]\n"
    "  --tone     sine frequency on every channel (default 1000)\n"
    "  --level    sine peak level in dBFS (default -23)\n"
    "  --seconds  tone duration (default 20)\n"
    "  --raw      read native-endian 32-bit float samples, interleaved, from FILE or stdin\n"
    "  --mono     the raw samples are one channel, measured on both sides\n"
    "  --rate     sample rate in Hz, 8000..384000 (default 48000)\n"
    "  --fft      FFT length: 4096, 8192, 16384 or 32768 (default 16384)\n"
    "  --worker   push frames through the analysis worker's ring and print its published\n"
    "             snapshot with the dropped-frame count (implied by the three options below)\n"
    "  --channels frame width 1..12: 6 is 5.1, 8 is 7.1, 12 is 7.1.4 (default 2)\n"
    "  --levels   per-channel tone levels in dBFS, \"off\" for a silent channel\n"
    "  --source   stereo pair of surround input: 0 front, 1 downmix, 2 surround (default 0)\n"
    "  --no-wait  push as fast as an audio thread would, without waiting for the ring to drain\n";

// The defaults match those the usage text states. Setting any of --worker, --no-wait, --levels,
// --channels or --source turns on worker; otherwise the stereo meter is fed directly.
struct Options {
  double toneHz = 1000.0;
  double levelDb = -23.0;
  double seconds = 20.0;
  double rate = 48000.0;
  std::size_t fftSize = 16384;
  std::string rawPath;
  bool mono = false;
  bool worker = false;
  bool noWait = false;
  std::size_t channels = 2;
  // Channels past the end of this list fall back to levelDb in ToneAmplitude.
  std::vector<double> levels;  // per channel, dBFS; -inf for silence
  int source = 0;
};

// The whole text must be consumed and the value finite. So "12abc" fails because ptr stops at 'a',
// and "inf" or "nan" fail on isfinite.
bool ParseNumber(std::string_view text, double& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// A comma-separated list of levels; "off" stands for a silent channel.
bool ParseLevels(std::string_view text, std::vector<double>& out) {
  // Cleared first, so a second --levels replaces the list instead of extending it.
  out.clear();
  while (!text.empty()) {
    // Example: "-20,off" gives item "-20" with comma at 3, drops four characters and then reads
    // "off" with no comma left, yielding {-20, -inf}. An empty item, as in "-20,,-10", is refused.
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    double level = 0.0;
    if (item == "off") {
      level = -std::numeric_limits<double>::infinity();
    } else if (item.empty() || !ParseNumber(item, level)) {
      return false;
    }
    out.push_back(level);
    // Checked after the push, so one entry more than kMaxChannels fails.
    if (out.size() > spectrum::kMaxChannels) return false;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // An empty argument yields no levels and is refused.
  return !out.empty();
}

// Returns an error text, empty on success.
std::string ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--mono") {
      options.mono = true;
      continue;
    }
    // --no-wait only makes sense through the ring, so it implies --worker.
    if (arg == "--worker" || arg == "--no-wait") {
      options.worker = true;
      if (arg == "--no-wait") options.noWait = true;
      continue;
    }
    // "help" is a marker that main compares against to print the usage and exit 0.
    if (arg == "--help" || arg == "-h") return "help";
    // Tested before ++i, so an option given last without its value is reported instead of reading
    // past argv.
    if (i + 1 >= argc) return "missing value after " + std::string(arg);
    const std::string_view value = argv[++i];
    double number = 0.0;
    if (arg == "--raw") {
      options.rawPath = value;
    } else if (arg == "--levels") {
      if (!ParseLevels(value, options.levels))
        return "--levels wants up to 12 numbers or \"off\", separated by commas";
      options.worker = true;
    } else if (!ParseNumber(value, number)) {
      return "not a number for " + std::string(arg) + ": " + std::string(value);
    } else if (arg == "--tone") {
      if (number <= 0.0) return "--tone must be above 0 Hz";
      options.toneHz = number;
    } else if (arg == "--level") {
      options.levelDb = number;
    } else if (arg == "--seconds") {
      if (number <= 0.0 || number > 86400.0) return "--seconds must lie in (0, 86400]";
      options.seconds = number;
    } else if (arg == "--rate") {
      options.rate = number;
    } else if (arg == "--fft") {
      // The sign is tested before the cast because converting a negative double to size_t is
      // undefined. The floor test rejects values such as 4096.5.
      if (number < 0.0 || number != std::floor(number) ||
          !spectrum::IsSupportedFftSize(static_cast<std::size_t>(number)))
        return "--fft must be 4096, 8192, 16384 or 32768";
      options.fftSize = static_cast<std::size_t>(number);
    } else if (arg == "--channels") {
      if (number < 1.0 || number > 12.0 || number != std::floor(number))
        return "--channels must be a whole number from 1 to 12";
      options.channels = static_cast<std::size_t>(number);
      options.worker = true;
    } else if (arg == "--source") {
      if (number < 0.0 || number > 2.0 || number != std::floor(number))
        return "--source must be 0, 1 or 2";
      options.source = static_cast<int>(number);
      options.worker = true;
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  // Applied after the loop, so --mono forces one channel wherever it stands relative to
  // --channels.
  if (options.mono) options.channels = 1;
  return {};
}

// Peak amplitude of channel c's tone.
double ToneAmplitude(const Options& options, std::size_t c) {
  // Example: -23 dBFS gives 10^(-1.15) ≈ 0.0708 peak. "off" is -inf, which gives amplitude 0.
  const double level = c < options.levels.size() ? options.levels[c] : options.levelDb;
  return std::isfinite(level) ? std::pow(10.0, level / 20.0) : 0.0;
}

// Hands the tone to sink in blocks of up to kBlockFrames frames of options.channels floats.
template <typename Sink>
void ToneBlocks(const Options& options, Sink&& sink) {
  const std::size_t channels = options.channels;
  // Zero-filled, and only the first `channels` entries are set.
  double amplitude[spectrum::kMaxChannels] = {};
  for (std::size_t c = 0; c < channels; ++c) amplitude[c] = ToneAmplitude(options, c);
  // Example: 20 s at 48000 Hz is 960000 frames, exactly 3750 blocks of kBlockFrames.
  const auto total = static_cast<std::uint64_t>(std::llround(options.seconds * options.rate));
  // Radians per sample. For example, 1000 Hz at 48000 Hz is about 0.1309.
  const double step = 2.0 * std::numbers::pi * options.toneHz / options.rate;
  float block[spectrum::kMaxChannels * kBlockFrames];
  for (std::uint64_t done = 0; done < total;) {
    // Only the last block can be short. For example, 1 s at 44100 Hz ends with 68 frames after 172
    // full blocks.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockFrames, total - done));
    for (std::size_t i = 0; i < n; ++i) {
      // The phase is reduced per sample so that long tones keep their precision.
      const double phase = std::fmod(static_cast<double>(done + i) * step, 2.0 * std::numbers::pi);
      const double value = std::sin(phase);
      for (std::size_t c = 0; c < channels; ++c)
        block[i * channels + c] = static_cast<float>(amplitude[c] * value);
    }
    sink(block, n);
    done += n;
  }
}

// Hands the raw samples to sink like ToneBlocks. Returns false with a message when the source
// cannot be read.
template <typename Sink>
bool RawBlocks(const Options& options, Sink&& sink) {
  // "-" reads stdin, which is therefore left open at the end.
  const bool fromStdin = options.rawPath == "-";
  std::FILE* file = fromStdin ? stdin : std::fopen(options.rawPath.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "engine_probe: cannot open %s: %s\n", options.rawPath.c_str(),
                 std::strerror(errno));
    return false;
  }
  const std::size_t channels = options.channels;
  float input[spectrum::kMaxChannels * kBlockFrames];
  // Example: stereo with a read of 511 floats gives 255 frames, and the one remaining float moves
  // to input[0] ahead of the next read.
  std::size_t leftover = 0;  // floats of an incomplete frame carried to the next read
  bool ok = true;
  for (;;) {
    const std::size_t got =
        std::fread(input + leftover, sizeof(float), channels * kBlockFrames - leftover, file);
    const std::size_t have = leftover + got;
    const std::size_t frames = have / channels;
    // May hand over 0 frames, for example on the final empty read. Both sinks loop over count, so
    // this does nothing.
    sink(input, frames);
    leftover = have - frames * channels;
    if (leftover > 0) std::memmove(input, input + frames * channels, leftover * sizeof(float));
    // Short reads do not end the loop. Only a read returning nothing does, whether from end of
    // file or an error, and ferror below tells the two apart.
    if (got == 0) break;
  }
  if (std::ferror(file)) {
    std::fprintf(stderr, "engine_probe: read error on %s\n", options.rawPath.c_str());
    ok = false;
  }
  // The carried floats of an unfinished frame are never measured.
  if (leftover > 0) std::fprintf(stderr, "engine_probe: ignored an incomplete final frame\n");
  if (!fromStdin) std::fclose(file);
  return ok;
}

// --raw takes precedence, so the tone options are ignored when it is given. Only RawBlocks can
// return false.
template <typename Sink>
bool Feed(const Options& options, Sink&& sink) {
  if (!options.rawPath.empty()) return RawBlocks(options, sink);
  ToneBlocks(options, sink);
  return true;
}

// The stereo meter measures the first channel as L and the second (or the only one) as R.
bool FeedMeter(spectrum::MeterCore& meter, const Options& options) {
  const std::size_t channels = options.channels;
  // With one channel, the same sample feeds L and R. Channels past the second are not measured
  // here.
  const std::size_t right = channels > 1 ? 1 : 0;
  float block[2 * kBlockFrames];
  return Feed(options, [&](const float* frames, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      block[2 * i] = frames[i * channels];
      block[2 * i + 1] = frames[i * channels + right];
    }
    meter.process(block, count);
  });
}

// Pushes every frame into the worker's ring as the audio thread does. Unless told not to wait,
// it lets the analysis thread catch up whenever the ring is nearly full, so nothing is dropped.
bool FeedWorker(spectrum::AnalysisWorker& worker, const Options& options, std::uint64_t& accepted) {
  const std::size_t channels = options.channels;
  const float rate = static_cast<float>(options.rate);
  return Feed(options, [&](const float* frames, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const float* x = frames + i * channels;
      // A single channel goes in as two equal samples, so the stereo modules see it on both sides.
      const float mono[2] = {x[0], x[0]};
      const auto frame =
          channels == 1 ? worker.frameOf(mono, 2, rate) : worker.frameOf(x, channels, rate);
      // The ring holds at most kRingFrames - 1 frames, so waiting above that minus one block
      // leaves room for the next block. The hasFinished test keeps the wait from lasting forever
      // once the analysis thread has stopped. With --no-wait, push can fail and frames are
      // dropped.
      while (!options.noWait && worker.queued() >= spectrum::kRingFrames - 1 - kBlockFrames &&
             !worker.hasFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Only frames the ring took are counted, and that count is what main waits to see analysed.
      if (worker.push(frame)) ++accepted;
    }
  });
}

// Readings are rounded half away from zero before printing: the integrated loudness comes from
// libebur128's 0.1 LU histogram as a bin centre such as -22.95, which must print as -23.0 and not
// fall to -22.9 on the binary representation.
double Rounded(double value, double scale) {
  // Non-finite readings such as -inf for silence pass through unchanged. Example with scale 100:
  // 0.125 becomes 12.5, rounds to 13 and prints as 0.13.
  return std::isfinite(value) ? std::round(value * scale) / scale : value;
}
double D1(double value) { return Rounded(value, 10.0); }
double D2(double value) { return Rounded(value, 100.0); }

// Index 0 is L and 1 is R; the four-entry arrays add M and S.
void PrintSnapshot(const spectrum::Snapshot& s) {
  std::printf("seconds       %.3f s at %.0f Hz\n", s.seconds, s.sampleRate);
  std::printf("momentary     %.1f LUFS\n", D1(s.momentary));
  std::printf("short-term    %.1f LUFS\n", D1(s.shortTerm));
  std::printf("integrated    %.1f LUFS\n", D1(s.integrated));
  std::printf("range         %.1f LU\n", D1(s.range));
  std::printf("peak          L %.2f  R %.2f dBFS\n", D2(s.peakMax[0]), D2(s.peakMax[1]));
  std::printf("true peak     L %.2f  R %.2f dBTP\n", D2(s.truePeak[0]), D2(s.truePeak[1]));
  std::printf("RMS           L %.1f  R %.1f dBFS\n", D1(s.rms[0]), D1(s.rms[1]));
  std::printf("VU            L %.1f  R %.1f  M %.1f  S %.1f dB\n", D1(s.vu[0]), D1(s.vu[1]),
              D1(s.vu[2]), D1(s.vu[3]));
  std::printf("falling peak  L %.2f  R %.2f  M %.2f  S %.2f dBFS\n", D2(s.peak[0]), D2(s.peak[1]),
              D2(s.peak[2]), D2(s.peak[3]));
  if (s.correlationValid) {
    std::printf("correlation   %+.2f\n", D2(s.correlation));
  } else {
    std::printf("correlation   undefined\n");
  }
  // Ties keep the lowest bin. An empty spectrum leaves loudest at 0 and prints -240 dB at 0 Hz.
  const auto& left = s.spectrum[0];
  std::size_t loudest = 0;
  for (std::size_t k = 1; k < left.size(); ++k)
    if (left[k] > left[loudest]) loudest = k;
  // Bin k lies at k*rate/fftSize. For example, bin 341 of 16384 at 48000 Hz is about 999.0 Hz, the
  // bin nearest a 1000 Hz tone.
  std::printf("spectrum      %zu-point FFT, L strongest at %.1f Hz, %.2f dB\n", s.fftSize,
              static_cast<double>(loudest) * s.sampleRate / static_cast<double>(s.fftSize),
              D2(left.empty() ? -240.0 : left[loudest]));
}

// The default also covers stereo and any other format value.
const char* FormatName(spectrum::ChannelFormat format) {
  switch (format) {
    case spectrum::ChannelFormat::Surround51:
      return "5.1";
    case spectrum::ChannelFormat::Surround71:
      return "7.1";
    case spectrum::ChannelFormat::Surround714:
      return "7.1.4";
    default:
      return "stereo";
  }
}

void PrintWorkerSnapshot(const spectrum::Snapshot& s) {
  std::printf("analysis      %s\n", s.valid ? "running" : "stopped on an error");
  std::printf("dropped       %llu frames\n", static_cast<unsigned long long>(s.dropped));
  PrintSnapshot(s);
  const auto& u = s.surround;
  // No surround channels means a stereo input, so the per-channel section is skipped.
  if (u.channels == 0) return;
  std::printf("surround      %s, %zu channels\n", FormatName(u.format), u.channels);
  for (std::size_t i = 0; i < u.channels; ++i) {
    const std::string name(spectrum::ChannelName(u.format, i));
    std::printf("  %-4s        peak %.2f  true peak %.2f  RMS %.1f  falling %.2f\n", name.c_str(),
                D2(u.peakMax[i]), D2(u.truePeak[i]), D1(u.rms[i]), D2(u.peak[i]));
  }
  for (std::size_t p = 0; p < spectrum::PairCount(u.format); ++p) {
    const std::string name(spectrum::Pair(u.format, p).name);
    // A pair whose correlation is not valid prints "undefined" rather than a number.
    if (u.pairValid[p]) {
      std::printf("  %-8s    correlation %+.2f\n", name.c_str(), D2(u.pairCorrelation[p]));
    } else {
      std::printf("  %-8s    correlation undefined\n", name.c_str());
    }
  }
}

}  // namespace

// Exit status is 0 on success or --help, 2 for bad options, and 1 for a read error, an invalid
// worker snapshot or an exception.
int main(int argc, char** argv) {
  Options options;
  const std::string error = ParseOptions(argc, argv, options);
  if (error == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "engine_probe: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  try {
    if (options.worker) {
      // Construction starts the analysis thread, and leaving this block stops and joins it. The
      // settings go in before any frame is pushed, so every frame is measured with them.
      auto worker = std::make_unique<spectrum::AnalysisWorker>();
      worker->setFftSize(options.fftSize);
      worker->setStereoSource(options.source);
      std::uint64_t accepted = 0;
      if (!FeedWorker(*worker, options, accepted)) return 1;
      // The result is not checked. After the 600 s limit, or once the thread has stopped, whatever
      // snapshot is published gets printed.
      worker->waitUntilAnalysed(accepted, 600.0);
      const spectrum::Snapshot s = worker->copySnapshot();
      PrintWorkerSnapshot(s);
      // Fails when the analysis stopped with an invalid snapshot.
      return s.valid ? 0 : 1;
    }
    // Without the worker, MeterCore is fed on this thread with no ring. Its snapshot is read after
    // the last block.
    spectrum::MeterCore meter(options.rate);
    meter.setFftSize(options.fftSize);
    if (!FeedMeter(meter, options)) return 1;
    PrintSnapshot(meter.snapshot());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine_probe: %s\n", e.what());
    return 1;
  }
  return 0;
}
