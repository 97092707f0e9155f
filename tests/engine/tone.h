#pragma once

// Generated test signals for the engine tests: interleaved stereo float frames.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace test_tone {

struct Sine {
  double frequency = 1000.0;
  double amplitudeL = 1.0;
  double amplitudeR = 1.0;
  double phaseL = 0.0;  // radians
  double phaseR = 0.0;
};

// count frames of a sine, starting at sample index `start` so that consecutive calls join up.
inline std::vector<float> Frames(const Sine& sine, double rate, std::size_t count,
                                 std::size_t start = 0) {
  std::vector<float> frames(2 * count);
  const double step = 2.0 * std::numbers::pi * sine.frequency / rate;
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = std::fmod(static_cast<double>(start + i) * step, 2.0 * std::numbers::pi);
    frames[2 * i] = static_cast<float>(sine.amplitudeL * std::sin(phase + sine.phaseL));
    frames[2 * i + 1] = static_cast<float>(sine.amplitudeR * std::sin(phase + sine.phaseR));
  }
  return frames;
}

inline double Amplitude(double dbfs) { return std::pow(10.0, dbfs / 20.0); }

// count interleaved frames of `channels` channels, each a sine at `hz` with its own amplitude
// (channels beyond the list, and amplitude 0, stay silent), starting at sample index `start`.
inline std::vector<float> Sines(std::size_t channels, const std::vector<double>& amplitudes,
                                double hz, double rate, std::size_t count,
                                std::size_t start = 0) {
  std::vector<float> frames(count * channels, 0.0f);
  const double step = 2.0 * std::numbers::pi * hz / rate;
  for (std::size_t i = 0; i < count; ++i) {
    const double s =
        std::sin(std::fmod(static_cast<double>(start + i) * step, 2.0 * std::numbers::pi));
    for (std::size_t c = 0; c < channels && c < amplitudes.size(); ++c)
      frames[i * channels + c] = static_cast<float>(amplitudes[c] * s);
  }
  return frames;
}

}  // namespace test_tone
