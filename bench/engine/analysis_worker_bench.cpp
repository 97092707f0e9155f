// Analysis throughput through the worker's ring in multiples of real time, and the main thread's
// per-frame cost of the display-side analysis (three spectrum displays and the phase meter).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/analysis_worker.h"
#include "engine/phase_meter.h"
#include "engine/spectrum_display.h"

namespace {

// Audio seconds analysed per wall second in steady state: the worker is built and given a 3 s
// pre-roll outside the timed loop (so short-term loudness and loudness range already run, as they
// do after the first seconds of a real session), then each measurement feeds 16 s of a
// multichannel tone as fast as the analysis thread takes it, the producer never overflowing the
// ring.
void BM_WorkerThroughput(benchmark::State& state) {
  const auto channels = static_cast<std::size_t>(state.range(0));
  const auto rate = static_cast<float>(state.range(1));
  constexpr double kPreRollSeconds = 3.0;
  constexpr double kSeconds = 16.0;
  std::vector<float> tone(4800 * channels);
  for (std::size_t i = 0; i < 4800; ++i)
    for (std::size_t c = 0; c < channels; ++c)
      tone[i * channels + c] = static_cast<float>(
          0.3 * std::sin(2.0 * std::numbers::pi * (440.0 + 110.0 * c) * i / rate));
  auto worker = std::make_unique<spectrum::AnalysisWorker>();
  worker->setFftSize(16384);
  std::uint64_t accepted = 0;
  std::size_t position = 0;
  // The producer fills the ring in bursts and then sleeps, like an audio callback, instead of
  // spinning against the analysis thread for the same cores.
  const auto feed = [&](double seconds) {
    const auto total = static_cast<std::size_t>(seconds * rate);
    for (std::size_t f = 0; f < total;) {
      if (worker->queued() >= spectrum::kRingFrames - 8192) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      for (const std::size_t end = std::min(total, f + 4096); f < end; ++f, ++position)
        accepted +=
            worker->push(worker->frameOf(&tone[(position % 4800) * channels], channels, rate));
    }
    worker->waitUntilAnalysed(accepted, 600.0);
  };
  feed(kPreRollSeconds);
  double audio = 0.0, wall = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    feed(kSeconds);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    wall += elapsed;
    audio += kSeconds;
    state.SetIterationTime(elapsed);
  }
  if (worker->droppedFrames() != 0) state.SkipWithError("frames were dropped");
  state.counters["x_realtime"] = audio / wall;
}
BENCHMARK(BM_WorkerThroughput)
    ->ArgNames({"channels", "rate"})
    ->Args({2, 48000})
    ->Args({6, 48000})
    ->Args({8, 48000})
    ->Args({12, 48000})
    ->Args({2, 192000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The analysis thread's cost while no audio arrives (no stream, or a paused one): process CPU
// time over 2 s of wall time, in percent of one core, after the first 0.5 s of idling.
void BM_WorkerIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    auto worker = std::make_unique<spectrum::AnalysisWorker>();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::clock_t cpuStart = std::clock();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    state.counters["cpu_percent"] = 100.0 * cpu / 2.0;
  }
}
BENCHMARK(BM_WorkerIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// A live input of digital silence, as the sound server hands it over: 512 frames at 48 kHz every
// 10.7 ms. Process CPU time (the analysis thread and this feeder) over 4 s of wall time, in
// percent of one core, after a 4 s pre-roll that settles the meters and empties the loudness
// windows; with the publications that held news (changed readings) per second.
void BM_WorkerSilentInputCpu(benchmark::State& state) {
  constexpr std::size_t kDelivery = 512;
  constexpr float kRate = 48000.0f;
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(kDelivery / static_cast<double>(kRate)));
  const float zeros[2] = {0.0f, 0.0f};
  for (auto _ : state) {
    auto worker = std::make_unique<spectrum::AnalysisWorker>();
    auto due = std::chrono::steady_clock::now();
    const auto feed = [&](double seconds) {
      const auto end = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
      while (due < end) {
        for (std::size_t i = 0; i < kDelivery; ++i) worker->push(worker->frameOf(zeros, 2, kRate));
        due += period;
        std::this_thread::sleep_until(due);
      }
    };
    feed(4.0);
    const std::uint64_t news = worker->snapshotsPublished();
    const std::clock_t cpuStart = std::clock();
    feed(4.0);
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    state.counters["cpu_percent"] = 100.0 * cpu / 4.0;
    state.counters["news_per_s"] = static_cast<double>(worker->snapshotsPublished() - news) / 4.0;
    if (worker->droppedFrames() != 0) state.SkipWithError("frames were dropped");
  }
}
BENCHMARK(BM_WorkerSilentInputCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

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
