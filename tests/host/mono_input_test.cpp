// A one-channel input against a real sound server: the sine source that hands over two
// seconds at a time, and a steadily fed one-channel sink's monitor.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/analysis_worker.h"
#include "host/iplug_app_host.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/common/pulse_server.h"
#include "tests/common/temp_home.h"

namespace {

using iplug::IPlugAPPHost;

constexpr const char* kSine = "Sine source at 1000 Hz";

// The momentary loudness of a two-channel input carrying a 1 kHz sine of RMS `rmsDb` (dBFS) in
// both channels, measured by an analysis of its own.
double TwoChannelMomentary(double rmsDb, double rate) {
  spectrum::AnalysisWorker worker;
  const double amplitude = std::sqrt(2.0) * std::pow(10.0, rmsDb / 20.0);
  const std::uint64_t frames = static_cast<std::uint64_t>(rate);  // a second
  for (std::uint64_t i = 0; i < frames; ++i) {
    const float x = static_cast<float>(amplitude * std::sin(2 * M_PI * 1000.0 * i / rate));
    const float pair[2] = {x, x};
    while (!worker.push(worker.frameOf(pair, 2, static_cast<float>(rate))))
      worker.waitUntilAnalysed(worker.analysedCount() + 1, 1.0);
  }
  worker.waitUntilAnalysed(frames, 20.0);
  return worker.copySnapshot().momentary;
}

// What the analysis showed while a stream was watched.
struct Watched {
  std::uint64_t mostDropped = 0;  // the highest drop count seen at any look
  std::uint64_t samples = 0;      // samples that reached the plug-in meanwhile
  spectrum::Snapshot last;
};

// Looks at the analysis every 50 ms for `seconds` of real time, as the window's status line does.
Watched Watch(SpectrumAnalyzer& plug, double seconds) {
  Watched watched;
  const std::uint64_t before = plug.sampleCounter.load();
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    watched.mostDropped = std::max(watched.mostDropped, plug.worker->droppedFrames());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  watched.samples = plug.sampleCounter.load() - before;
  watched.last = plug.worker->copySnapshot();
  watched.mostDropped = std::max(watched.mostDropped, watched.last.dropped);
  return watched;
}

// A one-channel input measured as mono: L = R, the loudness of two channels, and an unbroken
// measurement long enough for short-term loudness.
void ExpectMono(const spectrum::Snapshot& snapshot, double rate, const std::string& what) {
  EXPECT_EQ(snapshot.sampleRate, rate) << what;
  EXPECT_GT(snapshot.rms[0], -40.0) << what;
  EXPECT_NEAR(snapshot.rms[1], snapshot.rms[0], 0.01) << what;
  EXPECT_NEAR(snapshot.momentary, TwoChannelMomentary(snapshot.rms[0], rate), 0.1) << what;
  EXPECT_TRUE(std::isfinite(snapshot.shortTerm)) << what;
  EXPECT_GE(snapshot.seconds, 3.0) << what;
}

class BurstySource : public ::testing::TestWithParam<int> {};

// The sine source hands its samples over two seconds at a time, within a few milliseconds.
TEST_P(BurstySource, LosesNoSampleAndIsMeasuredAsMono) {
  const int rate = GetParam();
  test_support::TempHome home;
  test_support::PulseServer server{rate};
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();
  std::filesystem::create_directories(home.dataFolder());
  std::ofstream(home.dataFolder() + "/settings.ini", std::ios::binary)
      << "[audio]\ndriver=0\nindev=" << kSine << "\nbuffer=512\n[midi]\nindev=off\noutdev=off\n";
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->TryToChangeAudio()) << host->lastAudioError;
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  EXPECT_EQ(plug.StreamInputs(), 1);

  const Watched sine = Watch(plug, 10.0);
  EXPECT_EQ(sine.mostDropped, 0u);
  EXPECT_GE(sine.samples, 8u * static_cast<unsigned>(rate));  // four bursts at the least
  ExpectMono(sine.last, rate, "sine source");

  if (rate != 44100) {
    IPlugAPPHost::sInstance.reset();
    return;
  }
  // A one-channel sink's monitor, fed steadily; choosing it restarts the measurement, no gap.
  ASSERT_TRUE(
      server.Pactl("load-module module-null-sink sink_name=mono channels=1 rate=44100 "
                   "sink_properties=device.description=Mono"));
  ASSERT_TRUE(server.Pactl("load-module module-sine sink=mono frequency=1000"));
  ASSERT_TRUE(host->SelectAudioInput("Monitor of Mono", 1)) << host->lastAudioError;
  EXPECT_EQ(plug.StreamInputs(), 1);
  const Watched monitor = Watch(plug, 10.0);
  EXPECT_EQ(monitor.mostDropped, 0u);
  EXPECT_GE(monitor.samples, 8u * 44100u);
  ExpectMono(monitor.last, 44100, "monitor");
  IPlugAPPHost::sInstance.reset();
}

INSTANTIATE_TEST_SUITE_P(Rates, BurstySource, ::testing::Values(44100, 48000));

}  // namespace
