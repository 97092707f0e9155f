#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace test_signals {

// A peak amplitude that gives the level in dBFS.
inline double Amplitude(double dbfs) { return std::pow(10.0, dbfs / 20.0); }

// `frames` interleaved frames of `channels` channels, each channel a sine of its own amplitude
// (0 leaves the channel silent) at `hz`, starting at sample `start`.
inline std::vector<float> Sines(std::size_t channels, const std::vector<double>& amplitudes,
                                double hz, double rate, std::size_t frames, std::size_t start = 0) {
  std::vector<float> out(frames * channels, 0.0f);
  for (std::size_t f = 0; f < frames; ++f) {
    const double s = std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(start + f) / rate);
    for (std::size_t c = 0; c < channels && c < amplitudes.size(); ++c)
      out[f * channels + c] = static_cast<float>(amplitudes[c] * s);
  }
  return out;
}

}  // namespace test_signals
