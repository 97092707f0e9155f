#pragma once
// Readings for the analysis modules (oscilloscope, surround, spectrogram, stereo spectrum, phase
// correlation) made by the real engine from generated sound, so the modules can be drawn without
// a running view: by the render probe, the drawing tests and the frame benchmark. Header only;
// main thread.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/meter_core.h"
#include "engine/phase_meter.h"
#include "engine/surround_meter.h"
#include "render/phase_history_image.h"
#include "render/probe/meter_demo.h"
#include "render/spectrogram_image.h"
#include "render/stereo_cloud_image.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// The pictures and the phase meter the model points into; they must outlive the model's use.
struct AnalysisDemo {
  SpectrogramImage spectrogram;
  StereoCloudImage cloud;
  spectrum::PhaseMeter phase;
  PhaseHistoryImage history;
};

namespace analysis_demo {

constexpr double kRate = 48000;

// Interleaved frames of `channels` channels: music is pink-ish noise with a tone, the second
// channel partly its own and with a tone of opposite polarity at 3 kHz; full scale is
// independent full-scale noise in every channel.
inline std::vector<float> Sound(MeterFill fill, int channels, double seconds) {
  const auto count = static_cast<size_t>(seconds * kRate);
  std::vector<float> frames(count * static_cast<size_t>(channels), 0.0f);
  if (fill == MeterFill::Silence) return frames;
  meter_demo::Noise noise{777};
  std::vector<double> lowpass(static_cast<size_t>(channels), 0.0);
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double common = noise.Next();
    for (int c = 0; c < channels; ++c) {
      float v;
      if (fill == MeterFill::FullScale) {
        v = noise.Next();
      } else {
        double& lp = lowpass[static_cast<size_t>(c)];
        lp += 0.2 * ((c == 0 ? common : 0.6 * common + 0.4 * noise.Next()) - lp);
        const double tone = 0.25 * std::sin(2 * std::numbers::pi * 220 * t);
        const double anti = 0.05 * std::sin(2 * std::numbers::pi * 3000 * t) * (c % 2 ? -1 : 1);
        const double level = c == 3 && channels > 2 ? 0.15 : 1.0 / (1 + 0.3 * (c / 2));
        v = static_cast<float>(level * (0.12 * lp + tone + anti));
      }
      frames[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = v;
    }
  }
  return frames;
}

// A spectrum column of `n` rows from 20 Hz (value 0) upwards: a falling slope with a moving tone.
inline std::vector<float> Column(MeterFill fill, int n, int index, meter_demo::Noise& noise) {
  std::vector<float> c(static_cast<size_t>(n), -400.0f);
  if (fill == MeterFill::Silence) return c;
  const double tone = 0.3 + 0.25 * std::sin(index * 0.05);
  for (int r = 0; r < n; ++r) {
    const double t = static_cast<double>(r) / std::max(n - 1, 1);
    double db = fill == MeterFill::FullScale ? -3 + 3 * noise.Next()
                                             : -30 - 30 * t + 6 * noise.Next() +
                                                   40 * std::exp(-std::pow((t - tone) * 60, 2));
    if (fill == MeterFill::NotFinite && r % 7 == 0)
      db = r % 14 ? std::numeric_limits<double>::quiet_NaN()
                  : std::numeric_limits<double>::infinity();
    c[static_cast<size_t>(r)] = static_cast<float>(db);
  }
  return c;
}

}  // namespace analysis_demo

// Fills the model's scope samples, phase meter, surround record (channels 0 for stereo, else 6,
// 8 or 12 channels measured by the surround meter) and both pictures for the model's layout.
inline void FillAnalysis(Model& model, MeterFill fill, AnalysisDemo& demo, int channels = 0) {
  using analysis_demo::kRate;
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  model.sampleRate = kRate;
  MeterData& m = model.meters;

  spectrum::MeterCore core(kRate);
  core.setFftSize(4096);
  const std::vector<float> stereo = analysis_demo::Sound(fill, 2, 0.5);
  core.process(stereo.data(), stereo.size() / 2);
  const spectrum::Snapshot snap = core.snapshot();
  m.scopeL = snap.scopeL;
  m.scopeR = snap.scopeR;
  m.scopeGain = fill == MeterFill::Silence ? 8.0f : fill == MeterFill::Music ? 1.8f : 1.0f;
  demo.phase.reset();
  spectrum::PhaseSettings settings;
  for (int i = 0; i < 120; ++i) demo.phase.update(snap.bands, 1.0 / 60, settings);

  m.channels = 0;
  if (channels == 6 || channels == 8 || channels == 12) {
    const auto format = channels == 6   ? spectrum::ChannelFormat::Surround51
                        : channels == 8 ? spectrum::ChannelFormat::Surround71
                                        : spectrum::ChannelFormat::Surround714;
    spectrum::SurroundMeter meter;
    meter.reset(format, kRate);
    const std::vector<float> frames = analysis_demo::Sound(fill, channels, 0.5);
    meter.process(frames.data(), frames.size() / static_cast<size_t>(channels));
    const spectrum::SurroundSnapshot s = meter.snapshot();
    m.format = static_cast<int32_t>(s.format);
    m.channels = s.channels;
    for (size_t k = 0; k < 12; ++k) {
      m.chPeak[k] = s.peak[k];
      m.chRms[k] = s.rms[k];
      m.chTruePeak[k] = s.truePeak[k];
    }
    for (size_t p = 0; p < 6; ++p) {
      m.pairCorrelation[p] = s.pairCorrelation[p];
      m.pairValid[p] = s.pairValid[p];
    }
  }

  const Layout layout = ComputeLayout(model);
  meter_demo::Noise noise{99};
  if (const Rect& P = layout.spectrogramPlot; P.w > 0 && P.h > 0) {
    SpectrogramImage& g = demo.spectrogram;
    g.Resize(static_cast<int>(P.w), static_cast<int>(P.h));
    g.SetMapping(SpectrogramPalette(PaletteOf(model.colours, ModuleKind::Spectrogram)),
                 -std::clamp(model.params[kSpectrogramRange], 40.0, 120.0), 1.0f);
    for (int i = 0; i < g.width * 3 / 4; ++i) {
      const std::vector<float> column = analysis_demo::Column(fill, g.height, i, noise);
      g.WriteColumn(column, 0);
    }
    // Either direction may be drawn from the demo, as the view keeps the copy for the waterfall.
    g.KeepTurned();
    model.spectrogramImage = &g;
  }
  if (const Rect& P = layout.stereoSpectrumPlot; P.w > 0 && P.h > 0) {
    StereoCloudImage& c = demo.cloud;
    c.Resize(std::clamp(static_cast<int>(P.w / 3), 24, 160), static_cast<int>(P.h / 2));
    c.palette = SpectrogramPalette(PaletteOf(model.colours, ModuleKind::StereoSpectrum));
    c.Recolour();
    for (int i = 0; i < 30; ++i) {
      std::vector<float> left = analysis_demo::Column(fill, c.height, i, noise);
      std::vector<float> right = left;
      for (size_t r = 0; r < right.size(); ++r) {
        const double t = static_cast<double>(r) / right.size();
        right[r] += static_cast<float>(12 * std::sin(t * 9) + 2 * noise.Next());
      }
      c.Update(left, right, 60, 1.0 / 60, 0.7);
    }
    model.stereoCloudImage = &c;
  }

  if (fill == MeterFill::NotFinite) {
    for (size_t i = 0; i < m.scopeL.size(); i += 5) m.scopeL[i] = i % 2 ? nan : inf;
    m.scopeGain = nan;
    for (size_t i = 0; i < 120; i += 3) {
      demo.phase.correlation[i] = nan;
      demo.phase.level[i] = inf;
      demo.phase.lowest[i] = nan;
      demo.phase.powerL[i] = std::numeric_limits<double>::quiet_NaN();
      demo.phase.cross[i] = std::numeric_limits<double>::infinity();
    }
    demo.phase.maxLevel = nan;
    m.channels = 12;
    m.format = 3;
    for (size_t k = 0; k < 12; ++k) {
      m.chPeak[k] = k % 2 ? std::numeric_limits<double>::quiet_NaN() : inf;
      m.chRms[k] = -static_cast<double>(inf);
      m.chTruePeak[k] = std::numeric_limits<double>::quiet_NaN();
    }
    for (size_t p = 0; p < 6; ++p) {
      m.pairCorrelation[p] = std::numeric_limits<double>::quiet_NaN();
      m.pairValid[p] = true;
    }
  }
  model.phase = &demo.phase;
  FillPhaseHistory(demo.history, demo.phase, model.colours);
  model.phaseHistoryImage = &demo.history;
}

}  // namespace spectrum_ui
