// Feeds a generated tone or raw 32-bit float samples through the stereo meter and prints what a
// snapshot holds: the quickest way to check the engine's readings by ear and by eye.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/meter_core.h"

namespace {

constexpr std::size_t kBlockFrames = 256;

const char kUsage[] =
    "usage: engine_probe [--tone HZ] [--level DBFS] [--seconds S] [--rate HZ] [--fft N]\n"
    "       engine_probe --raw FILE|- [--mono] [--rate HZ] [--fft N]\n"
    "  --tone     sine frequency on both channels (default 1000)\n"
    "  --level    sine peak level in dBFS (default -23)\n"
    "  --seconds  tone duration (default 20)\n"
    "  --raw      read native-endian 32-bit float samples, interleaved L/R, from FILE or stdin\n"
    "  --mono     the raw samples are one channel, measured on both sides\n"
    "  --rate     sample rate in Hz, 8000..384000 (default 48000)\n"
    "  --fft      FFT length: 4096, 8192, 16384 or 32768 (default 16384)\n";

struct Options {
  double toneHz = 1000.0;
  double levelDb = -23.0;
  double seconds = 20.0;
  double rate = 48000.0;
  std::size_t fftSize = 16384;
  std::string rawPath;
  bool mono = false;
};

bool ParseNumber(std::string_view text, double& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// Returns an error text, empty on success.
std::string ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--mono") {
      options.mono = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") return "help";
    if (i + 1 >= argc) return "missing value after " + std::string(arg);
    const std::string_view value = argv[++i];
    double number = 0.0;
    if (arg == "--raw") {
      options.rawPath = value;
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
      if (number < 0.0 || number != std::floor(number) ||
          !spectrum::IsSupportedFftSize(static_cast<std::size_t>(number)))
        return "--fft must be 4096, 8192, 16384 or 32768";
      options.fftSize = static_cast<std::size_t>(number);
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  return {};
}

void FeedTone(spectrum::MeterCore& meter, const Options& options) {
  const double amplitude = std::pow(10.0, options.levelDb / 20.0);
  const auto total = static_cast<std::uint64_t>(std::llround(options.seconds * options.rate));
  const double step = 2.0 * std::numbers::pi * options.toneHz / options.rate;
  float block[2 * kBlockFrames];
  for (std::uint64_t done = 0; done < total;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockFrames, total - done));
    for (std::size_t i = 0; i < n; ++i) {
      // The phase is reduced per sample so that long tones keep their precision.
      const double phase = std::fmod(static_cast<double>(done + i) * step, 2.0 * std::numbers::pi);
      block[2 * i] = block[2 * i + 1] = static_cast<float>(amplitude * std::sin(phase));
    }
    meter.process(block, n);
    done += n;
  }
}

// Returns false with a message when the source cannot be read.
bool FeedRaw(spectrum::MeterCore& meter, const Options& options) {
  const bool fromStdin = options.rawPath == "-";
  std::FILE* file = fromStdin ? stdin : std::fopen(options.rawPath.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "engine_probe: cannot open %s: %s\n", options.rawPath.c_str(),
                 std::strerror(errno));
    return false;
  }
  const std::size_t channels = options.mono ? 1 : 2;
  float input[2 * kBlockFrames];
  float block[2 * kBlockFrames];
  std::size_t leftover = 0;  // floats of an incomplete frame carried to the next read
  bool ok = true;
  for (;;) {
    const std::size_t got =
        std::fread(input + leftover, sizeof(float), channels * kBlockFrames - leftover, file);
    const std::size_t have = leftover + got;
    const std::size_t frames = have / channels;
    for (std::size_t i = 0; i < frames; ++i) {
      block[2 * i] = input[i * channels];
      block[2 * i + 1] = input[i * channels + channels - 1];
    }
    meter.process(block, frames);
    leftover = have - frames * channels;
    if (leftover > 0) std::memmove(input, input + frames * channels, leftover * sizeof(float));
    if (got == 0) break;
  }
  if (std::ferror(file)) {
    std::fprintf(stderr, "engine_probe: read error on %s\n", options.rawPath.c_str());
    ok = false;
  }
  if (leftover > 0) std::fprintf(stderr, "engine_probe: ignored an incomplete final frame\n");
  if (!fromStdin) std::fclose(file);
  return ok;
}

// Readings are rounded half away from zero before printing: the integrated loudness comes from
// libebur128's 0.1 LU histogram as a bin centre such as -22.95, which must print as -23.0 and not
// fall to -22.9 on the binary representation.
double Rounded(double value, double scale) {
  return std::isfinite(value) ? std::round(value * scale) / scale : value;
}
double D1(double value) { return Rounded(value, 10.0); }
double D2(double value) { return Rounded(value, 100.0); }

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
  std::printf("falling peak  L %.2f  R %.2f  M %.2f  S %.2f dBFS\n", D2(s.peak[0]),
              D2(s.peak[1]), D2(s.peak[2]), D2(s.peak[3]));
  if (s.correlationValid) {
    std::printf("correlation   %+.2f\n", D2(s.correlation));
  } else {
    std::printf("correlation   undefined\n");
  }
  const auto& left = s.spectrum[0];
  std::size_t loudest = 0;
  for (std::size_t k = 1; k < left.size(); ++k)
    if (left[k] > left[loudest]) loudest = k;
  std::printf("spectrum      %zu-point FFT, L strongest at %.1f Hz, %.2f dB\n", s.fftSize,
              static_cast<double>(loudest) * s.sampleRate / static_cast<double>(s.fftSize),
              D2(left.empty() ? -240.0 : left[loudest]));
}

}  // namespace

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
    spectrum::MeterCore meter(options.rate);
    meter.setFftSize(options.fftSize);
    if (options.rawPath.empty()) {
      FeedTone(meter, options);
    } else if (!FeedRaw(meter, options)) {
      return 1;
    }
    PrintSnapshot(meter.snapshot());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine_probe: %s\n", e.what());
    return 1;
  }
  return 0;
}
