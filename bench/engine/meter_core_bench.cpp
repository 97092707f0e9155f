// Our radix-2 transform against FFTW, and the stereo meter's throughput in multiples of real time.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "engine/fft.h"
#include "engine/meter_core.h"

namespace {

std::vector<std::complex<double>> TestSignal(std::size_t n) {
  std::vector<std::complex<double>> data(n);
  for (std::size_t i = 0; i < n; ++i)
    data[i] = {std::sin(0.01 * static_cast<double>(i)), std::cos(0.003 * static_cast<double>(i))};
  return data;
}

std::vector<std::complex<double>> Twiddles(std::size_t n) {
  std::vector<std::complex<double>> w(n / 2);
  for (std::size_t j = 0; j < n / 2; ++j)
    w[j] =
        std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
  return w;
}

// Both transforms in the same loop, so that the ratio is measured under the same machine load.
void BM_FftAgainstFftw(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto input = TestSignal(n);
  const auto twiddles = Twiddles(n);
  std::vector<std::complex<double>> ours = input;

  fftw_complex* theirs = fftw_alloc_complex(n);
  fftw_plan plan =
      fftw_plan_dft_1d(static_cast<int>(n), theirs, theirs, FFTW_FORWARD, FFTW_MEASURE);
  for (std::size_t i = 0; i < n; ++i) {
    theirs[i][0] = input[i].real();
    theirs[i][1] = input[i].imag();
  }

  using Clock = std::chrono::steady_clock;
  Clock::duration oursTime{}, theirsTime{};
  for (auto _ : state) {
    auto start = Clock::now();
    spectrum::fft(ours, twiddles);
    benchmark::DoNotOptimize(ours.data());
    auto middle = Clock::now();
    fftw_execute(plan);
    benchmark::DoNotOptimize(theirs);
    auto end = Clock::now();
    oursTime += middle - start;
    theirsTime += end - middle;
    // Keep the values bounded: transforming over and over grows them by n each time.
    ours = input;
    for (std::size_t i = 0; i < n; ++i) {
      theirs[i][0] = input[i].real();
      theirs[i][1] = input[i].imag();
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  const double oursUs = std::chrono::duration<double, std::micro>(oursTime).count() / iterations;
  const double theirsUs =
      std::chrono::duration<double, std::micro>(theirsTime).count() / iterations;
  state.counters["ours_us"] = oursUs;
  state.counters["fftw_us"] = theirsUs;
  state.counters["ratio"] = oursUs / theirsUs;
  fftw_destroy_plan(plan);
  fftw_free(theirs);
}
BENCHMARK(BM_FftAgainstFftw)->Arg(4096)->Arg(8192)->Arg(16384)->Arg(32768);

// The analysis thread's pattern: 256-frame blocks, a full snapshot after every 1024 frames.
void BM_MeterCoreRealTime(benchmark::State& state) {
  const double rate = 48000.0;
  const bool snapshots = state.range(0) != 0;
  spectrum::MeterCore meter(rate);
  meter.setFftSize(16384);
  const std::size_t frames = 48000;  // one second
  std::vector<float> audio(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    audio[2 * i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 997.0 * t));
    audio[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 3001.0 * t));
  }
  // Like the worker, the snapshots go into one record that keeps its storage.
  spectrum::Snapshot record;
  for (auto _ : state) {
    for (std::size_t done = 0; done < frames; done += 256) {
      meter.process(audio.data() + 2 * done, std::min<std::size_t>(256, frames - done));
      if (snapshots && (done + 256) % 1024 == 0) {
        meter.snapshot(record);
        benchmark::DoNotOptimize(record.spectrum[0].data());
      }
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeterCoreRealTime)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
