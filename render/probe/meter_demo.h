#pragma once
// Hand-made meter readings for a model, so the meter modules can be drawn without an engine: by
// the render probe, the drawing tests and the frame benchmark. Header only; main thread.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/gonio_glow_image.h"
#include "ui/model.h"
#include "ui/trace_style.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

enum class MeterFill {
  Silence,    // what the engine reports for digital silence
  Music,      // a typical mix around -18 dBFS
  FullScale,  // full-scale independent noise: every bar at the top, the widest goniometer cloud
  NotFinite,  // values that are not numbers or infinite wherever a reading can be one
};

namespace meter_demo {

// Deterministic noise in -1..+1.
struct Noise {
  std::uint32_t state = 12345;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
  }
};

// `count` frames of `pairs` interleaved (L, R) samples: `side` scales the independent part,
// `level` the whole.
inline std::vector<std::vector<float>> GonioFrames(int count, int pairs, float level, float side,
                                                   std::uint32_t seed) {
  Noise noise{seed};
  std::vector<std::vector<float>> frames(static_cast<size_t>(count));
  for (auto& frame : frames) {
    frame.resize(static_cast<size_t>(pairs) * 2);
    for (int i = 0; i < pairs; ++i) {
      const float mid = noise.Next();
      const float l = (1 - side) * mid + side * noise.Next();
      const float r = (1 - side) * mid + side * noise.Next();
      frame[2 * static_cast<size_t>(i)] = std::clamp(level * l, -1.0f, 1.0f);
      frame[2 * static_cast<size_t>(i) + 1] = std::clamp(level * r, -1.0f, 1.0f);
    }
  }
  return frames;
}

inline void History(LoudnessData& d, int points, double seconds, double centre, bool gap) {
  d.historyM.clear();
  d.historyS.clear();
  d.historyAge.clear();
  for (int i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / (points - 1);
    const double m = centre + 5 * std::sin(19 * t) + 2.5 * std::sin(67 * t + 1);
    const double s = centre - 1 + 3 * std::sin(19 * t - 0.4);
    const bool silent = gap && t > 0.42 && t < 0.47;
    d.historyM.push_back(silent ? -200.0f : static_cast<float>(m));
    d.historyS.push_back(silent ? -200.0f : static_cast<float>(s));
    d.historyAge.push_back(static_cast<float>((1 - t) * seconds));
  }
  d.historySeconds = seconds;
}

}  // namespace meter_demo

// Fills every reading the loudness, VU, level and goniometer modules draw. With a glow picture
// it is sized for the model's goniometer and fed the frames, and the model points at it.
inline void FillMeters(Model& model, MeterFill fill, GonioGlowImage* glow = nullptr) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  LoudnessData& l = model.loudness;
  MeterData& m = model.meters;
  switch (fill) {
    case MeterFill::Silence:
      l = LoudnessData{};
      meter_demo::History(l, 200, 30, -200, false);
      m.peak = m.rms = m.peakMax = m.truePeak = m.hold = {-240, -240};
      m.crest = {nan, nan};
      m.correlation = 0;
      m.correlationValid = false;
      m.balance = m.balanceDb = 0;
      m.balanceValid = false;
      m.gonioFrames = meter_demo::GonioFrames(8, 1024, 0, 0, 1);
      m.gonioGain = 16;
      model.vuLevel = {-inf, -inf};
      model.vuPeak = {-240, -240};
      model.vuNeedle = {0, 0};
      break;
    case MeterFill::Music:
      l.momentary = -16.2;
      l.shortTerm = -17.5;
      l.integrated = -18.3;
      l.range = 6.4;
      l.maxTruePeak = -0.6;
      l.historyMaxM = -11.9;
      l.historyMaxS = -14.8;
      meter_demo::History(l, 300, 60, -18, true);
      m.peak = {-6.1, -7.4};
      m.rms = {-18.2, -19.6};
      m.peakMax = {-1.2, 0.0};
      m.truePeak = {-0.8, -1.3};
      m.hold = {-3.5, -0.5};
      m.crest = {12.1, 8.5};
      m.correlation = 0.62;
      m.correlationValid = true;
      m.balanceDb = -1.4;
      m.balance = -0.08;
      m.balanceValid = true;
      m.gonioFrames = meter_demo::GonioFrames(10, 1200, 0.35f, 0.3f, 7);
      m.gonioGain = 2.3f;
      model.vuLevel = {-20.0 + model.params[kVuReference] + 18,
                       -17.0 + model.params[kVuReference] + 18};
      model.vuPeak = {-8, -2.5};
      model.vuNeedle = {0.30f, 0.62f};
      break;
    case MeterFill::FullScale:
      l.momentary = -2.8;
      l.shortTerm = -3.1;
      l.integrated = -3.4;
      l.range = 0.8;
      l.maxTruePeak = 0.7;
      l.historyMaxM = -2.5;
      l.historyMaxS = -2.9;
      meter_demo::History(l, 600, 300, -4, false);
      m.peak = m.peakMax = m.hold = {0, 0};
      m.rms = {-4.77, -4.77};
      m.truePeak = {0.7, 0.6};
      m.crest = {4.77, 4.77};
      m.correlation = 0.0;
      m.correlationValid = true;
      m.balance = m.balanceDb = 0;
      m.balanceValid = true;
      // The worst case of the traces: the most frames kept, each of the most pairs.
      m.gonioFrames = meter_demo::GonioFrames(22, 2399, 1, 1, 3);
      m.gonioGain = 1;
      model.vuLevel = {model.params[kVuReference] + 8, model.params[kVuReference] + 8};
      model.vuPeak = {0, 0};
      model.vuNeedle = {1.05f, 0.9f};
      break;
    case MeterFill::NotFinite:
      l.momentary = nan;
      l.shortTerm = inf;
      l.integrated = nan;
      l.range = inf;
      l.maxTruePeak = nan;
      l.historyMaxM = inf;
      l.historyMaxS = nan;
      meter_demo::History(l, 100, 30, -20, false);
      for (size_t i = 0; i < l.historyM.size(); i += 3) {
        l.historyM[i] = std::numeric_limits<float>::quiet_NaN();
        l.historyS[i + 1 < l.historyS.size() ? i + 1 : i] = std::numeric_limits<float>::infinity();
        l.historyAge[i] = std::numeric_limits<float>::quiet_NaN();
      }
      l.historySeconds = inf;
      m.peak = {nan, inf};
      m.rms = {inf, nan};
      m.peakMax = {nan, inf};
      m.truePeak = {inf, nan};
      m.hold = {nan, inf};
      m.crest = {inf, nan};
      m.correlation = nan;
      m.correlationValid = true;
      m.balance = inf;
      m.balanceDb = nan;
      m.balanceValid = true;
      m.gonioFrames = meter_demo::GonioFrames(4, 300, 1, 0.5f, 9);
      for (auto& frame : m.gonioFrames) {
        for (size_t i = 0; i < frame.size(); i += 7) {
          frame[i] = i % 2 ? std::numeric_limits<float>::infinity()
                           : std::numeric_limits<float>::quiet_NaN();
        }
      }
      m.gonioGain = std::numeric_limits<float>::quiet_NaN();
      model.vuLevel = {nan, inf};
      model.vuPeak = {nan, inf};
      model.vuNeedle = {std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()};
      break;
  }
  if (glow == nullptr) return;
  const Layout layout = ComputeLayout(model);
  const Rect& g = layout.moduleRect[ModuleKind::Goniometer];
  const float side = std::max(40.0f, std::min(g.w - 68, g.h - 86));
  const auto t = static_cast<size_t>(std::clamp(ParamInt(model, kGoniometerThickness), 0, 3));
  glow->Resize(std::clamp(static_cast<int>(side / (kThicknessScale[t] * 1.5f)), 32, 768));
  glow->blurLevel = std::clamp(ParamInt(model, kGoniometerBlur), 0, 4);
  glow->colourA = model.colours.module[Index(ModuleKind::Goniometer)][0];
  glow->colourB = model.colours.module[Index(ModuleKind::Goniometer)][2];
  for (const auto& frame : m.gonioFrames) {
    const float gain = std::isfinite(m.gonioGain) ? m.gonioGain : 1.0f;
    glow->Update(frame, gain, 1.0 / 60, 0.35);
  }
  model.gonioGlowImage = glow;
}

}  // namespace spectrum_ui
