// Analysis throughput through the worker's ring in multiples of real time, and the main thread's
// per-frame cost of the display-side analysis (three spectrum displays and the phase meter).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/analysis_worker.h"
#include "engine/phase_meter.h"
#include "engine/spectrum_display.h"

namespace {

// Pushes `seconds` of a multichannel tone through the worker as fast as the analysis thread
// takes it (the producer never overflows the ring) and reports audio seconds per wall second.
void BM_WorkerThroughput(benchmark::State& state) {
  const auto channels = static_cast<std::size_t>(state.range(0));
  const auto rate = static_cast<float>(state.range(1));
  constexpr double kSeconds = 4.0;
  const auto total = static_cast<std::size_t>(kSeconds * rate);
  std::vector<float> tone(4800 * channels);
  for (std::size_t i = 0; i < 4800; ++i)
    for (std::size_t c = 0; c < channels; ++c)
      tone[i * channels + c] = static_cast<float>(
          0.3 * std::sin(2.0 * std::numbers::pi * (440.0 + 110.0 * c) * i / rate));
  double audio = 0.0, wall = 0.0;
  for (auto _ : state) {
    auto worker = std::make_unique<spectrum::AnalysisWorker>();
    worker->setFftSize(16384);
    std::uint64_t accepted = 0;
    const auto start = std::chrono::steady_clock::now();
    // The producer fills the ring in bursts and then sleeps, like an audio callback, instead of
    // spinning against the analysis thread for the same cores.
    for (std::size_t f = 0; f < total;) {
      if (worker->queued() >= spectrum::kRingFrames - 8192) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      for (const std::size_t end = std::min(total, f + 4096); f < end; ++f)
        accepted += worker->push(worker->frameOf(&tone[(f % 4800) * channels], channels, rate));
    }
    worker->waitUntilAnalysed(accepted, 600.0);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    audio += kSeconds;
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (worker->dropped.load() != 0) state.SkipWithError("frames were dropped");
  }
  state.counters["x_realtime"] = audio / wall;
}
BENCHMARK(BM_WorkerThroughput)
    ->ArgNames({"channels", "rate"})
    ->Args({2, 48000})
    ->Args({6, 48000})
    ->Args({12, 48000})
    ->Args({2, 192000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One drawn frame's worth of display analysis from a 32768-point snapshot: the spectrum module
// (one smoothed curve with peak hold), the spectrogram (one curve), the stereo spectrum (two
// curves on the knotted axis) and the phase meter.
void BM_DisplayFrame(benchmark::State& state) {
  spectrum::Snapshot snapshot;
  snapshot.fftSize = 32768;
  for (int c = 0; c < 4; ++c) {
    snapshot.spectrum[c].resize(16385);
    for (std::size_t k = 0; k < 16385; ++k)
      snapshot.spectrum[c][k] =
          static_cast<float>(-40.0 - 20.0 * std::log10(1.0 + k) + 3.0 * std::sin(k * 0.1 + c));
  }
  for (int i = 0; i < 120; ++i) {
    snapshot.bands.powerL[i] = snapshot.bands.powerR[i] = 1e-3f;
    snapshot.bands.cross[i] = 0.5e-3f * std::sin(i * 0.2f);
  }
  snapshot.bands.valid = true;

  spectrum::DisplaySettings spectrumSettings;
  spectrumSettings.smoothing = 2;
  spectrumSettings.peakHold = true;
  spectrum::DisplaySettings spectrogramSettings;
  spectrogramSettings.channel = 2;
  spectrum::DisplaySettings stereoSettings;
  stereoSettings.channel = 4;
  stereoSettings.smoothing = 3;
  stereoSettings.minHz = 20.0;
  stereoSettings.maxHz = 10000.0;
  stereoSettings.knot1Hz = 100.0;
  stereoSettings.knot1Pos = 0.4;
  stereoSettings.knot2Hz = 1000.0;
  stereoSettings.knot2Pos = 0.75;
  const int columns = static_cast<int>(state.range(0));

  spectrum::SpectrumDisplay spectrumDisplay, spectrogram, stereo;
  spectrum::PhaseMeter phase;
  const spectrum::PhaseSettings phaseSettings;
  for (auto _ : state) {
    spectrumDisplay.update(snapshot, spectrumSettings, columns, 1.0 / 60.0);
    spectrogram.update(snapshot, spectrogramSettings, columns, 1.0 / 60.0);
    stereo.update(snapshot, stereoSettings, columns, 1.0 / 60.0);
    phase.update(snapshot.bands, 1.0 / 60.0, phaseSettings);
    benchmark::DoNotOptimize(stereo.curve[1].data());
  }
}
BENCHMARK(BM_DisplayFrame)->ArgName("columns")->Arg(1100)->Arg(2600)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
