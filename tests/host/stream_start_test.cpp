// The first samples of a stream on every back end: a 1 kHz sine of half full
// scale, measured from many starts of a stream, reads its own true peak from every one.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/iplug_app_host.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/common/pipewire_server.h"
#include "tests/common/tone_player.h"
#include "tests/host/host_stream_fixture.h"

namespace {

using namespace host_test;

constexpr int kStarts = 20;
// An amplitude of one half: the servers' sine sources play at it, and so does the JACK client.
constexpr double kSineDb = -6.0206;

// Whether a sample of the sine at its full level was measured: its sample peak, which a step
// at the start cannot raise above the sine's own, is held from then on.
bool SineArrived(const spectrum::Snapshot& snapshot) {
  return std::max(snapshot.peakMax[0], snapshot.peakMax[1]) > kSineDb - 0.1;
}

// A new host recording from `input` through `driver`, once samples arrive; null, with the
// reason as a test failure, when it does not record. A server still busy with the client of the
// host ended just before can leave the first open unanswered on a loaded machine (no client
// made in time, or a listing that moved under the open); the host then opens the input again by
// itself, as it does for the user, and the stream it opens then is the start measured.
IPlugAPPHost* StartedHost(const std::string& dataFolder, const std::string& input, int driver,
                          std::string& firstOpenFailure) {
  test_support::WriteSettings(dataFolder, "[audio]\ndriver=" + std::to_string(driver) +
                                              "\nindev=" + input +
                                              "\n[midi]\nindev=off\noutdev=off\n");
  IPlugAPPHost* host = IPlugAPPHost::Create();
  if (!host->Init()) {
    ADD_FAILURE() << "no host for " << input << ": " << host->lastAudioError;
    return nullptr;
  }
  if (!host->TryToChangeAudio(IPlugAPPHost::kNoteOnly)) firstOpenFailure = host->lastAudioError;
  if (!AwaitRecording(AnalyzerOf(*host->plug), *host)) {
    ADD_FAILURE() << "no samples from " << input << ": " << host->lastAudioError
                  << (firstOpenFailure.empty() ? "" : " (first open: " + firstOpenFailure + ")");
    return nullptr;
  }
  return host;
}

// A new host measuring `input` through `driver`: the largest true peak it holds once a quarter
// of a second of its stream was measured and the sine has reached its full level (a loaded
// machine can hand over the first samples late), and the host ended; NaN when it did not
// measure. `firstOpenFailure` tells why the host's first open failed, when it did.
double TruePeakOfAStart(const std::string& dataFolder, const std::string& input, int driver,
                        std::string& firstOpenFailure) {
  IPlugAPPHost* host = StartedHost(dataFolder, input, driver, firstOpenFailure);
  if (!host) return std::numeric_limits<double>::quiet_NaN();
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  spectrum::Snapshot snapshot;
  IdleUntil(
      plug,
      [&] {
        snapshot = plug.worker->copySnapshot();
        return snapshot.seconds >= 0.25 && SineArrived(snapshot);
      },
      std::chrono::seconds(10));
  // Ended here, while what it records still plays: a JACK client ended under a stream of a
  // synchronous server holds up every cycle, and the stream's close with them.
  IPlugAPPHost::sInstance.reset();
  if (snapshot.seconds < 0.25 || !SineArrived(snapshot)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return std::max(snapshot.truePeak[0], snapshot.truePeak[1]);
}

// Counts, on servers that tell, the cycles the server itself missed so far; zero elsewhere.
using MissedCycles = std::function<std::uint64_t()>;

// Starts measuring `input` until kStarts starts were measured whole; each must read the sine's
// own true peak (shown as -6.0 dBTP), never the overshoot of a signal that begins with a step.
// A start during which the server missed cycles of its own (`missed`) measured the server's
// break in the waveform, not ours: it is shown and not held against the start, and another
// start takes its place, up to kStarts more.
void ExpectTheSinesTruePeakFromEveryStart(const std::string& dataFolder, const std::string& input,
                                          int driver, const MissedCycles& missed = {}) {
  std::string readings;
  std::string reopened;
  int whole = 0;
  for (int start = 0; whole < kStarts && start < 2 * kStarts; ++start) {
    const std::uint64_t missedBefore = missed ? missed() : 0;
    std::string firstOpenFailure;
    const double truePeak = TruePeakOfAStart(dataFolder, input, driver, firstOpenFailure);
    const std::uint64_t missedNow = missed ? missed() - missedBefore : 0;
    char text[64];
    std::snprintf(text, sizeof text, missedNow ? " (%.2f: the server missed %llu cycles)" : " %.2f",
                  truePeak, static_cast<unsigned long long>(missedNow));
    readings += text;
    // A start opened again by the host is marked, and why its first open failed is listed.
    if (!firstOpenFailure.empty()) {
      readings += '*';
      reopened += "\n  start " + std::to_string(start) + ": " + firstOpenFailure;
    }
    if (missedNow) continue;
    ++whole;
    EXPECT_GT(truePeak, kSineDb - 0.05) << "start " << start;
    EXPECT_LT(truePeak, kSineDb + 0.05) << "start " << start;
  }
  std::printf("[ measured ] true peak of each start (dBTP):%s\n", readings.c_str());
  if (!reopened.empty())
    std::printf("[ measured ] starts (*) the host opened again itself:%s\n", reopened.c_str());
  EXPECT_EQ(whole, kStarts) << "the server missed cycles in too many starts to tell";
}

TEST_F(HostAlsa, ASineReadsItsOwnTruePeakFromTheFirstSampleOfEveryStart) {
  // A player of the sine into the null sink whose monitor ALSA's default device records: a
  // steady source (the sine source hands over two seconds at a time, and waiting for its next
  // delivery would make each stop take as long).
  ASSERT_TRUE(server.Pactl("load-module module-sine sink=quiet frequency=1000"));
  ExpectTheSinesTruePeakFromEveryStart(home.dataFolder(), test_support::AlsaOverPulse::kDevice,
                                       iplug::kDriverAlsa);
}

TEST_F(HostSynchronousJack, ASineReadsItsOwnTruePeakFromTheFirstSampleOfEveryStart) {
  // Just below 1 kHz: at 1 kHz every 512-frame buffer of the server's would begin at one of three
  // phases of the sine, and a stream would always begin at one of them; here each start meets
  // the sine at another phase, near its crest too.
  test_support::JackClient tone(JACK_TONE_PATH, {"tone", "997", std::to_string(kSineDb)});
  ASSERT_TRUE(tone.Start());
  ExpectTheSinesTruePeakFromEveryStart(home.dataFolder(), "tone", iplug::kDriverJack);
}

// The sound server's inputs (PulseAudio, and PipeWire through its PulseAudio service): the
// monitor of a null sink a player of the sine plays into, steadily (the sine source hands over
// two seconds at a time, and each start would wait for its next delivery).
template <class Server>
void ExpectTheSinesTruePeakOnTheServer(Server& server, const std::string& dataFolder) {
  ASSERT_TRUE(
      server.Pactl("load-module module-null-sink sink_name=crest rate=48000 channels=2 "
                   "sink_properties=device.description=Crest"));
  // A sine's RMS is 3.01 dB below its crest.
  test_support::TonePlayer tone("crest", 997, kSineDb - 3.0103);
  ASSERT_TRUE(tone.playing()) << tone.problem();
  MissedCycles missed;
  if constexpr (requires { server.MissedCycles(); }) missed = [&] { return server.MissedCycles(); };
  ExpectTheSinesTruePeakFromEveryStart(dataFolder, "Monitor of Crest", iplug::kDriverPulseAudio,
                                       missed);
}

TEST_F(HostStream, ASineReadsItsOwnTruePeakFromTheFirstSampleOfEveryStart) {
  ExpectTheSinesTruePeakOnTheServer(server, home.dataFolder());
}

using HostPipeWire = HostOnServer<test_support::PipeWireServer>;

TEST_F(HostPipeWire, ASineReadsItsOwnTruePeakFromTheFirstSampleOfEveryStart) {
  ExpectTheSinesTruePeakOnTheServer(server, home.dataFolder());
}

}  // namespace
