#pragma once
// A player for tests: a sine of known frequency and level played steadily into one sink of the
// sound server that PULSE_SERVER names, from a thread of its own, until it is destroyed. What it
// plays is known to the sample, so a level read from the sink's monitor can be held against it.
// Links libpulse-simple.

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class TonePlayer {
 public:
  // A sine of `frequency` Hz whose RMS is `rmsDb` dBFS, in every channel alike.
  TonePlayer(std::string sink, double frequency, double rmsDb, int rate = 48000, int channels = 2)
      : sinkName(std::move(sink)),
        toneFrequency(frequency),
        amplitude(std::sqrt(2.0) * std::pow(10.0, rmsDb / 20.0)),
        sampleRate(rate),
        channelCount(channels) {
    player = std::thread([this] { Play(); });
    while (!started.load()) std::this_thread::yield();
  }
  ~TonePlayer() {
    stopping.store(true);
    player.join();
  }
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  // Whether the server took the stream; else why not.
  bool playing() const { return problemText.empty(); }
  const std::string& problem() const { return problemText; }

 private:
  void Play() {
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<std::uint32_t>(sampleRate);
    spec.channels = static_cast<std::uint8_t>(channelCount);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // Deep enough that a busy machine never leaves the server short of samples: a gap would
    // be silence in what the test measures.
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(500'000, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "test tone", PA_STREAM_PLAYBACK, sinkName.c_str(),
                                      "tone", &spec, nullptr, &attr, &error);
    if (!stream) problemText = pa_strerror(error);
    started.store(true);
    if (!stream) return;
    const int frames = sampleRate / 100;
    std::vector<float> piece(static_cast<std::size_t>(frames * channelCount));
    std::uint64_t n = 0;
    const double step = 2 * M_PI * toneFrequency / sampleRate;
    while (!stopping.load()) {
      for (int k = 0; k < frames; ++k, ++n) {
        const float x = static_cast<float>(amplitude * std::sin(step * static_cast<double>(n)));
        for (int c = 0; c < channelCount; ++c)
          piece[static_cast<std::size_t>(k * channelCount + c)] = x;
      }
      if (pa_simple_write(stream, piece.data(), piece.size() * sizeof(float), &error) < 0) break;
    }
    pa_simple_free(stream);
  }

  std::string sinkName;
  double toneFrequency, amplitude;
  int sampleRate, channelCount;
  std::string problemText;
  std::atomic<bool> started{false}, stopping{false};
  std::thread player;
};

}  // namespace test_support
