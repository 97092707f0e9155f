#pragma once
// A spectrum module's data as the running program has it: generated sound (pink noise and a
// tone) measured by the real engine, turned into display curves by a real SpectrumDisplay for
// the model's plot. Shared by the drawing tests, the spectrum probe and the frame benchmark.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/meter_core.h"
#include "engine/spectrum_display.h"
#include "ui/model.h"
#include "ui/parameters.h"
#include "ui/window_layout.h"

namespace live_spectrum {

struct Sound {
  double pinkDb = -30;   // level of the pink noise (about its RMS), -inf for none
  double toneHz = 1000;  // 0 for none
  double toneDb = -12;
  double seconds = 1.0;
  bool stereo = true;  // right differs from left (a little delay), so two curves part
};

// Interleaved L/R frames; deterministic.
inline std::vector<float> Frames(const Sound& s, double rate) {
  const auto count = static_cast<size_t>(s.seconds * rate);
  std::vector<float> frames(2 * count);
  uint32_t seed = 22222u;
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  const double pink = std::isfinite(s.pinkDb) ? std::pow(10.0, s.pinkDb / 20.0) : 0.0;
  const double tone = s.toneHz > 0 ? std::pow(10.0, s.toneDb / 20.0) : 0.0;
  float lastPink = 0;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = (static_cast<double>(seed >> 8) / 8388608.0) - 1.0;
    // A common pink filter: seven first-order sections summed.
    b0 = 0.99886 * b0 + white * 0.0555179;
    b1 = 0.99332 * b1 + white * 0.0750759;
    b2 = 0.96900 * b2 + white * 0.1538520;
    b3 = 0.86650 * b3 + white * 0.3104856;
    b4 = 0.55000 * b4 + white * 0.5329522;
    b5 = -0.7616 * b5 - white * 0.0168980;
    const double p = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362) * 0.11;
    b6 = white * 0.115926;
    const double t =
        tone * std::sin(2 * std::numbers::pi * s.toneHz * static_cast<double>(i) / rate);
    const auto left = static_cast<float>(pink * p * 3.0 + t);
    frames[2 * i] = left;
    frames[2 * i + 1] = s.stereo ? static_cast<float>(0.7 * left + 0.3 * lastPink) : left;
    lastPink = static_cast<float>(pink * p * 3.0);
  }
  return frames;
}

// A snapshot of the engine after the sound, with the model's FFT Size.
inline spectrum::Snapshot Measure(const spectrum_ui::Model& m, const Sound& s) {
  spectrum::MeterCore core(48000.0);
  const int fft = std::clamp(spectrum_ui::ParamInt(m, kFftSize), 0, 3);
  core.setFftSize(static_cast<size_t>(4096) << fft);
  const std::vector<float> frames = Frames(s, 48000.0);
  const size_t block = 1024;
  for (size_t at = 0; at < frames.size() / 2; at += block) {
    const size_t n = std::min(block, frames.size() / 2 - at);
    core.process(frames.data() + 2 * at, n);
  }
  return core.snapshot();
}

// Feeds `display` `frames` frames of 1/60 s of the snapshot, with the settings the view derives
// from the parameters and one column per two points of the plot.
inline void Feed(spectrum::SpectrumDisplay& display, const spectrum_ui::Model& m,
                 const spectrum::Snapshot& snap, int frames = 30) {
  using spectrum_ui::ParamInt;
  spectrum::DisplaySettings s;
  s.channel = std::clamp(ParamInt(m, kSpectrumChannel), 0, 5);
  s.tilt = m.params[kSpectrumTilt];
  s.speed = std::clamp(ParamInt(m, kSpeed), 0, 3);
  s.smoothing = std::clamp(ParamInt(m, kSmoothing), 0, 4);
  s.peakHold = ParamInt(m, kPeakHold) != 0;
  s.holdTime = m.params[kHoldTime];
  s.averageSeconds = 10;
  const spectrum_ui::Layout L = spectrum_ui::ComputeLayout(m);
  const int columns = std::max(2, static_cast<int>(L.spectrumPlot.w * 0.5f));
  for (int i = 0; i < frames; ++i) display.update(snap, s, columns, i == 0 ? 0.0 : 1.0 / 60.0);
}

// A model of the default window and layout at the given size with the default parameters, its
// spectrum pointer on `display` fed with the default sound.
inline spectrum_ui::Model LiveModel(spectrum::SpectrumDisplay& display, float w, float h,
                                    const Sound& sound = {}) {
  spectrum_ui::Model m;
  m.width = w;
  m.height = h;
  m.params = spectrum_plugin::DefaultParamValues();
  Feed(display, m, Measure(m, sound));
  m.spectrum = &display;
  return m;
}

}  // namespace live_spectrum
