/*
 * Tests the analysis worker, which takes interleaved frames through a ring from a producer,
 * analyses them on its own thread, and publishes snapshots and a loudness history that readers
 * copy. Feeder pushes frames in bursts that fit the ring and then waits in waitUntilAnalysed for
 * its running count of accepted frames, so each check reads the worker only after those frames are
 * analysed. Some tests reach into the worker through WorkerInternals. They hold the snapshot mutex
 * to stall the analysis thread, or they write the ring and writeIndex directly so a whole chunk
 * appears at once. The bit-for-bit test compares every published Snapshot field with a MeterCore
 * fed the same frames.
 */
#include "engine/analysis_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/meter_core.h"
#include "tests/engine/tone.h"
#include "tests/engine/worker_internals.h"

namespace {

using spectrum::AnalysisWorker;
using spectrum::ChannelFormat;
using spectrum::Snapshot;
using test_tone::Amplitude;
using test_tone::Sines;

// This is the ring's usable capacity. It sets the Feeder's burst size and the number of frames
// that fill the stalled ring in the drop tests.
constexpr std::size_t kRingHolds = spectrum::kRingFrames - 1;  // one slot always stays empty

// Pushes interleaved frames without ever overflowing the ring: bursts of at most a ring's worth
// of frames, each drained by the analysis thread before the next.
struct Feeder {
  // The Feeder only borrows the worker, and each test declares the worker before the Feeder so it
  // outlives it.
  AnalysisWorker& worker;
  // This counts every frame that push accepted, and drain waits until the analysis has consumed
  // this many. Tests that push frames around the Feeder must set it by hand before they drain.
  std::uint64_t accepted = 0;

  // Any trailing samples that do not make a whole frame are ignored. Each burst is at most
  // kRingHolds frames and is drained before the next one, so the ring is never full here unless
  // the analysis has stopped. A rejected frame is not counted, so drain does not wait for it.
  void push(const std::vector<float>& frames, std::size_t channels, float rate) {
    const std::size_t count = frames.size() / channels;
    for (std::size_t done = 0; done < count;) {
      const std::size_t burst = std::min<std::size_t>(count - done, kRingHolds);
      for (std::size_t f = done; f < done + burst; ++f) {
        // push returns false when the frame is dropped, and then it does not count toward
        // accepted.
        if (worker.push(worker.frameOf(&frames[f * channels], channels, rate))) ++accepted;
      }
      done += burst;
      drain();
    }
  }
  // Sine frames of `seconds` at `hz` with per-channel amplitudes.
  void sine(std::size_t channels, const std::vector<double>& amplitudes, double seconds,
            float rate = 48000.0f, double hz = 1000.0) {
    // The frame count is rounded, not truncated: 0.05 s at 48000 Hz gives 2400 frames.
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    // pushedAt is the starting sample index, so successive calls continue one phase-continuous
    // tone instead of restarting it.
    push(Sines(channels, amplitudes, hz, rate, frames, pushedAt), channels, rate);
    pushedAt += frames;
  }
  // Every frame the same: constant channel values.
  void constant(const std::vector<float>& frame, std::size_t count, float rate = 48000.0f) {
    std::vector<float> frames;
    // The one frame is repeated count times, giving count * frame.size() interleaved samples.
    for (std::size_t i = 0; i < count; ++i) frames.insert(frames.end(), frame.begin(), frame.end());
    push(frames, frame.size(), rate);
  }
  // This waits at most 30 s and ignores the result; any later expectation reports a timeout.
  void drain() { worker.waitUntilAnalysed(accepted, 30.0); }

  // Only sine() advances this, so constant frames in between do not shift the phase of the next
  // sine.
  std::size_t pushedAt = 0;
};

// The count is read under historyMutex so it does not race with the analysis thread appending to
// the history.
std::size_t HistoryCount(AnalysisWorker& worker) {
  std::lock_guard<std::mutex> lock(spectrum::WorkerInternals(worker).historyMutex);
  return spectrum::WorkerInternals(worker).history.count;
}

TEST(AnalysisWorker, StartsWithDefaultsAndTheFirstGeneration) {
  auto worker = std::make_unique<AnalysisWorker>();
  // The worker sits on a 64-byte boundary, and the producer's writeIndex and the reader's
  // readIndex lie in different 64-byte lines, so the two threads do not share a line.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(worker.get()) % 64, 0u);
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(&spectrum::WorkerInternals(*worker).writeIndex) / 64,
            reinterpret_cast<std::uintptr_t>(&spectrum::WorkerInternals(*worker).readIndex) / 64);
  const float samples[2] = {0.5f, -0.5f};
  const auto frame = worker->frameOf(samples, 2, 48000.0f);
  // A new worker stamps its frames with generation 1.
  EXPECT_EQ(frame.resetGeneration, 1);
  EXPECT_EQ(frame.channels, 2);
  // A 2-channel frame leaves the sample slots after its channels at zero.
  EXPECT_EQ(frame.samples[2], 0.0f);
  // Before any frame arrives, the snapshot is already valid, with a 4096-point FFT and no measured
  // time.
  const Snapshot s = worker->copySnapshot();
  EXPECT_TRUE(s.valid);
  EXPECT_EQ(s.fftSize, 4096u);
  EXPECT_EQ(s.seconds, 0.0);
}

TEST(AnalysisWorker, FullSnapshotFollowsEvery1024Frames) {
  AnalysisWorker worker;
  Feeder feed{worker};
  // 1023 frames is one short of the full publish, yet levels are published: 20·log10(0.25) ≈
  // -12.04 dB.
  feed.constant({0.25f, 0.25f}, 1023);
  Snapshot s = worker.copySnapshot();
  EXPECT_EQ(s.seconds, 0.0);                // no full publish yet
  EXPECT_NEAR(s.peakMax[0], -12.04, 0.01);  // but the levels are there
  feed.constant({0.25f, 0.25f}, 1);
  s = worker.copySnapshot();
  // The 1024th frame triggers the full publish, and seconds covers all 1024 frames, about 0.02133
  // s.
  EXPECT_DOUBLE_EQ(s.seconds, 1024.0 / 48000.0);  // measured from the first frame on
  EXPECT_EQ(s.surround.channels, 0u);
}

TEST(AnalysisWorker, TrickledFramesStillUpdateTheLevels) {
  AnalysisWorker worker;
  Feeder feed{worker};
  feed.constant({0.5f, 0.5f}, 100);
  // -240 dB is the level before anything is published.
  EXPECT_EQ(worker.copySnapshot().peakMax[0], -240.0);  // fewer than 256 frames: no publish
  feed.constant({0.5f, 0.5f}, 100);
  feed.constant({0.5f, 0.5f}, 100);
  // After 300 frames, past 256, the level appears: 20·log10(0.5) ≈ -6.02 dB.
  EXPECT_NEAR(worker.copySnapshot().peakMax[0], -6.02, 0.01);
}

TEST(AnalysisWorker, FullRingDropsAndAResetClearsDropsAndHistory) {
  AnalysisWorker worker;
  Feeder feed{worker};
  const float samples[2] = {0.1f, 0.1f};
  {
    // Holding the snapshot mutex stalls the analysis thread at its first publish, after it has
    // read 256 frames; the ring then fills up.
    std::unique_lock<std::mutex> stall(spectrum::WorkerInternals(worker).snapshotMutex);
    // The analysis reads these 256 frames and then blocks on the held mutex when it tries to
    // publish.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(worker.push(worker.frameOf(samples, 2, 48000.0f)));
    while (spectrum::WorkerInternals(worker).readIndex.load() != 256) std::this_thread::yield();
    for (std::size_t i = 0; i < kRingHolds; ++i)
      ASSERT_TRUE(worker.push(worker.frameOf(samples, 2, 48000.0f))) << i;
    EXPECT_EQ(worker.queued(), kRingHolds);
    const auto generation = spectrum::WorkerInternals(worker).resetGeneration.load();
    // One frame past capacity is dropped, counted, and raises resetGeneration by one.
    EXPECT_FALSE(worker.push(worker.frameOf(samples, 2, 48000.0f)));
    EXPECT_EQ(worker.droppedFrames(), 1u);
    EXPECT_EQ(spectrum::WorkerInternals(worker).resetGeneration.load(), generation + 1);
  }
  // These frames bypassed the Feeder, so its count is set to all of them before draining once the
  // stall is released.
  feed.accepted = 256 + kRingHolds;
  feed.drain();
  EXPECT_EQ(worker.copySnapshot().dropped, 1u);
  EXPECT_EQ(HistoryCount(worker), 54u);  // 5.47 s of audio at ten values a second

  // A reset clears the drop count at once, while the history and the time restart with the next
  // analysed frames.
  worker.requestReset();
  EXPECT_EQ(worker.droppedFrames(), 0u);
  feed.constant({0.1f, 0.1f}, 1024);
  EXPECT_EQ(HistoryCount(worker), 0u);
  const Snapshot s = worker.copySnapshot();
  EXPECT_EQ(s.dropped, 0u);
  // The time counts only the 1024 frames fed after the reset.
  EXPECT_DOUBLE_EQ(s.seconds, 1024.0 / 48000.0);
}

TEST(AnalysisWorker, AResetPassesOverTheFramesStillWaitingInTheRing) {
  AnalysisWorker worker;
  const float samples[2] = {0.1f, 0.1f};
  std::uint64_t publishes = 0;
  {
    // Stalled at its first publish, the analysis leaves a full ring of the ended measurement.
    std::unique_lock<std::mutex> stall(spectrum::WorkerInternals(worker).snapshotMutex);
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(worker.push(worker.frameOf(samples, 2, 48000.0f)));
    while (spectrum::WorkerInternals(worker).readIndex.load() != 256) std::this_thread::yield();
    for (std::size_t i = 0; i < kRingHolds; ++i)
      ASSERT_TRUE(worker.push(worker.frameOf(samples, 2, 48000.0f)));
    // The reset arrives while the analysis is blocked, so every frame still in the ring belongs to
    // the ended measurement.
    worker.requestReset();
    publishes = worker.snapshotsPublished();
  }
  Feeder feed{worker};
  feed.accepted = 256 + kRingHolds;
  feed.drain();
  // The stalled publish ends; none follows for the thousand blocks passed over.
  EXPECT_LE(worker.snapshotsPublished(), publishes + 1);
  feed.constant({0.1f, 0.1f}, 1024);
  const Snapshot s = worker.copySnapshot();
  EXPECT_EQ(s.dropped, 0u);
  // After the skipped frames, the new measurement counts only its own 1024 frames and no drops.
  EXPECT_DOUBLE_EQ(s.seconds, 1024.0 / 48000.0);
}

// A live input of digital silence: once the meters have settled, the analysis goes on measuring
// (its time moves) but publishes no news, and wakes no reader waiting for some; sound is news at
// once.
TEST(AnalysisWorker, UnchangedSilenceIsNoNews) {
  AnalysisWorker worker;
  // This counts calls of the news listener, which run on the analysis thread and so need an
  // atomic.
  std::atomic<int> calls{0};
  // Without a listener, a wish to be woken is refused.
  EXPECT_FALSE(worker.wakeOnNews()) << "nobody to wake";
  worker.setNewsListener([&calls] { ++calls; });
  Feeder feed{worker};
  // Past the first range and short-term reads at 3 s.
  feed.constant({0.0f, 0.0f}, 4 * 48000);
  const std::uint64_t settled = worker.snapshotsPublished();
  const double seconds = worker.copySnapshot().seconds;
  // This registers one wish, which the next published news answers with one call.
  ASSERT_TRUE(worker.wakeOnNews());
  feed.constant({0.0f, 0.0f}, 3 * 48000);
  // The time keeps advancing while no snapshot is published.
  EXPECT_EQ(worker.snapshotsPublished(), settled) << "unchanged silence";
  EXPECT_GT(worker.copySnapshot().seconds, seconds + 2.9) << "the analysis measured on";
  EXPECT_EQ(calls.load(), 0);
  feed.sine(2, {0.5, 0.5}, 0.05);
  EXPECT_GT(worker.snapshotsPublished(), settled);
  EXPECT_EQ(calls.load(), 1) << "one call for each wish";
  feed.sine(2, {0.5, 0.5}, 0.05);
  // The earlier wish was used up, so new sound without a new wish calls nothing.
  EXPECT_EQ(calls.load(), 1);
  ASSERT_TRUE(worker.wakeOnNews());
  feed.sine(2, {0.25, 0.25}, 0.05);
  // A renewed wish is answered by the next news, here a quieter tone.
  EXPECT_EQ(calls.load(), 2);
  worker.setNewsListener(nullptr);
  // Clearing the listener makes later wishes refused again.
  EXPECT_FALSE(worker.wakeOnNews());
}

// Bit for bit, every field of two published records (a field added to the record stops this
// from compiling until it is compared here).
template <typename T>
bool SameBits(const T& a, const T& b) {
  // Float vectors are compared by size and raw bytes, so -0.0 and +0.0 differ, and NaNs with equal
  // bits match.
  if constexpr (std::is_same_v<T, std::vector<float>>) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
  } else if constexpr (std::is_same_v<T, std::array<std::vector<float>, 4>>) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!SameBits(a[i], b[i])) return false;
    }
    return true;
  } else if constexpr (std::is_same_v<T, spectrum::PhaseBands>) {
    // The four-name binding compiles only while PhaseBands has exactly four fields.
    const auto& [a0, a1, a2, a3] = a;
    const auto& [b0, b1, b2, b3] = b;
    return SameBits(a0, b0) && SameBits(a1, b1) && SameBits(a2, b2) && SameBits(a3, b3);
  } else if constexpr (std::is_same_v<T, spectrum::SurroundSnapshot>) {
    // Twelve names: a SurroundSnapshot with any other field count stops compiling here.
    const auto& [a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11] = a;
    const auto& [b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11] = b;
    return SameBits(a0, b0) && SameBits(a1, b1) && SameBits(a2, b2) && SameBits(a3, b3) &&
           SameBits(a4, b4) && SameBits(a5, b5) && SameBits(a6, b6) && SameBits(a7, b7) &&
           SameBits(a8, b8) && SameBits(a9, b9) && SameBits(a10, b10) && SameBits(a11, b11);
  } else {
    // Every other field type must be trivially copyable so memcmp can compare it, including any
    // padding bytes.
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  }
}

// The names of the fields in which two records differ; empty when none does.
std::string DifferingFields(const Snapshot& a, const Snapshot& b) {
  // Snapshot must have exactly 21 bindable fields, and field indices follow declaration order.
  const auto& [a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18,
               a19, a20] = a;
  const auto& [b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b16, b17, b18,
               b19, b20] = b;
  const bool same[] = {SameBits(a0, b0),   SameBits(a1, b1),   SameBits(a2, b2),
                       SameBits(a3, b3),   SameBits(a4, b4),   SameBits(a5, b5),
                       SameBits(a6, b6),   SameBits(a7, b7),   SameBits(a8, b8),
                       SameBits(a9, b9),   SameBits(a10, b10), SameBits(a11, b11),
                       SameBits(a12, b12), SameBits(a13, b13), SameBits(a14, b14),
                       SameBits(a15, b15), SameBits(a16, b16), SameBits(a17, b17),
                       SameBits(a18, b18), SameBits(a19, b19), SameBits(a20, b20)};
  std::string names;
  for (std::size_t i = 0; i < std::size(same); ++i) {
    // The result looks like " field 3 field 7", naming each differing field by its index.
    if (!same[i]) names += " field " + std::to_string(i);
  }
  return names;
}

// What the analysis publishes at every full publish through silence and sound is what a meter
// fed the same frames gives in a full snapshot of its own, bit for bit: the shortcuts taken while
// digital silence lasts (the scope and spectra kept, not copied again) change no reading.
TEST(AnalysisWorker, PublishesWhatAFullSnapshotGivesThroughSilenceAndSound) {
  // Seconds and the left amplitude of a 997 Hz sine, the right one half as loud (0: silence).
  using Part = std::pair<double, double>;
  const struct {
    const char* name;
    std::vector<Part> parts;
    // When true, the test expects the reference to report unchanged vectors at more than five
    // chunk ends.
    bool kept;  // long enough a digital silence for the shortcut
  } cases[] = {
      {"silence", {{5.0, 0.0}}, true},
      {"silence then a tone", {{4.0, 0.0}, {1.0, 0.5}}, true},
      {"a tone then silence with its tails",
       {{1.0, 0.5}, {5.0, 0.0}, {0.5, 1e-6}, {1.0, 0.0}},
       true},
      // A negative zero is kept as such in the scope: no digital silence for the shortcut.
      {"zeros of either sign", {{3.0, -0.0}}, false},
  };
  // Eight full publishes at a time: the reference is compared after the last of them.
  constexpr std::size_t kChunk = 8 * spectrum::kFullPublishFrames;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisWorker worker;
    spectrum::MeterCore reference(48000.0);
    std::vector<float> frames;
    std::size_t at = 0;
    for (const auto& [seconds, amplitude] : c.parts) {
      // Each part is cut down to whole chunks so that every chunk ends exactly on a full publish.
      const auto count = static_cast<std::size_t>(seconds * 48000.0) / kChunk * kChunk;
      // A sine of amplitude +0 would hold negative zeros where it falls.
      const auto part = amplitude == 0.0 && !std::signbit(amplitude)
                            ? std::vector<float>(2 * count, 0.0f)
                            : Sines(2, {amplitude, amplitude * 0.5}, 997.0, 48000.0, count, at);
      frames.insert(frames.end(), part.begin(), part.end());
      at += count;
    }
    std::uint64_t accepted = 0;
    int kept = 0;
    for (std::size_t f = 0; f < at; f += kChunk) {
      // The whole chunk becomes visible at once, so the analysis measures it in whole blocks and
      // ends it on a full publish, as the reference does.
      std::size_t w = spectrum::WorkerInternals(worker).writeIndex.load();
      for (std::size_t i = f; i < f + kChunk; ++i) {
        spectrum::WorkerInternals(worker).ring[w] = worker.frameOf(&frames[2 * i], 2, 48000.0f);
        w = (w + 1) % spectrum::kRingFrames;
      }
      // One release store after all slot writes makes the whole chunk visible to the analysis
      // thread at once.
      spectrum::WorkerInternals(worker).writeIndex.store(w, std::memory_order_release);
      accepted += kChunk;
      ASSERT_TRUE(worker.waitUntilAnalysed(accepted, 30.0));
      // The reference is fed in kBlockFrames steps, matching the blocks the analysis measures.
      for (std::size_t b = f; b < f + kChunk; b += spectrum::kBlockFrames) {
        reference.process(&frames[2 * b], spectrum::kBlockFrames);
        if ((b + spectrum::kBlockFrames) % spectrum::kFullPublishFrames != 0) continue;
        // A chunk counts as kept when its final full publish found the vectors unchanged.
        if (b + spectrum::kBlockFrames == f + kChunk && reference.vectorsUnchanged()) ++kept;
        // The full publishes in between, as the analysis takes them.
        if (b + spectrum::kBlockFrames < f + kChunk) reference.snapshot();
      }
      // The worker's last publish is compared with the reference's snapshot at the same frame, and
      // any differing field indices are named.
      const std::string differing = DifferingFields(worker.copySnapshot(), reference.snapshot());
      ASSERT_EQ(differing, "") << "at " << f + kChunk << " frames";
    }
    if (c.kept) {
      // Long digital silence must have used the shortcut in more than five chunks.
      EXPECT_GT(kept, 5) << "the silence's vectors were kept";
    } else {
      // Negative zeros never count as silence, so no chunk is kept.
      EXPECT_EQ(kept, 0);
    }
  }
}

TEST(AnalysisWorker, HistoryGainsTenValuesPerSecond) {
  AnalysisWorker worker;
  Feeder feed{worker};
  feed.sine(2, {0.5, 0.5}, 2.0);
  // Two seconds give 20 history values.
  EXPECT_EQ(HistoryCount(worker), 20u);
  spectrum::LoudnessHistoryCopy copy;
  worker.copyHistory(0.0, 100, copy);
  ASSERT_EQ(copy.trace.momentary.size(), 20u);
  // Index 2 lies before the first 0.4 s window has filled, so it reads the display floor.
  EXPECT_EQ(copy.trace.momentary[2], spectrum::displayFloor);  // before 0.4 s
  EXPECT_NEAR(copy.trace.momentary.back(), -6.0, 0.1);         // a -6 dBFS sine in both channels
}

TEST(AnalysisWorker, UnsupportedFftSizesStopTheAnalysis) {
  const struct {
    std::size_t size;
    bool valid;
  } cases[] = {{4096, true},  {8192, true},  {16384, true},  {32768, true},
               {5000, false}, {2048, false}, {65536, false}, {0, false}};
  for (const auto& c : cases) {
    AnalysisWorker worker;
    Feeder feed{worker};
    worker.setFftSize(c.size);
    // 1024 frames reach the first full publish, which shows whether the size was accepted.
    feed.constant({0.1f, 0.1f}, 1024);
    const Snapshot s = worker.copySnapshot();
    EXPECT_EQ(s.valid, c.valid) << "size " << c.size;
    // An unsupported size ends the analysis thread as well as invalidating the snapshot.
    EXPECT_EQ(worker.hasFinished(), !c.valid) << "size " << c.size;
    if (c.valid) {
      EXPECT_EQ(s.fftSize, c.size);
      // A real input of n points gives n/2 + 1 bins, so 4096 gives 2049.
      EXPECT_EQ(s.spectrum[0].size(), c.size / 2 + 1);
    }
  }
}

TEST(AnalysisWorker, StoppedAnalysisDropsEveryFurtherFrame) {
  AnalysisWorker worker;
  Feeder feed{worker};
  worker.setFftSize(5000);
  // The first frame read meets the 5000-point size and stops the analysis. The other 9 stay
  // queued, and drain times out.
  feed.constant({0.1f, 0.1f}, 10);
  ASSERT_TRUE(worker.hasFinished());
  const std::size_t room = kRingHolds - worker.queued();  // the failing frame was read, 9 were not
  EXPECT_EQ(room, kRingHolds - 9);
  const float samples[2] = {0.1f, 0.1f};
  // This pushes more than the ring can take. With no reader left, only the free room is accepted
  // and every other frame is dropped.
  const std::size_t pushed = kRingHolds + 4465;
  std::size_t accepted = 0;
  for (std::size_t i = 0; i < pushed; ++i)
    accepted += worker.push(worker.frameOf(samples, 2, 48000.0f));
  EXPECT_EQ(accepted, room);
  EXPECT_EQ(worker.droppedFrames(), pushed - room);
}

TEST(AnalysisWorker, UnsupportedSampleRatesStopTheAnalysis) {
  const struct {
    float rate;
    bool valid;
  } cases[] = {{8000.0f, true},    {44100.0f, true}, {384000.0f, true}, {4000.0f, false},
               {400000.0f, false}, {NAN, false},     {INFINITY, false}, {0.0f, false}};
  for (const auto& c : cases) {
    AnalysisWorker worker;
    Feeder feed{worker};
    feed.constant({0.1f, 0.1f}, 1024, c.rate);
    const Snapshot s = worker.copySnapshot();
    EXPECT_EQ(s.valid, c.valid) << "rate " << c.rate;
    if (c.valid) {
      EXPECT_EQ(s.sampleRate, c.rate);
    }
  }
}

TEST(AnalysisWorker, FftSizeChangeKeepsTheMeasurementRunning) {
  AnalysisWorker worker;
  Feeder feed{worker};
  // 2048 frames are measured before the size change. Afterwards the time keeps running: 2048 +
  // 1024 = 3072 frames, and 16384 points give 8193 bins.
  feed.constant({0.1f, 0.1f}, 2048);
  worker.setFftSize(16384);
  feed.constant({0.1f, 0.1f}, 1024);
  const Snapshot s = worker.copySnapshot();
  EXPECT_EQ(s.fftSize, 16384u);
  EXPECT_EQ(s.spectrum[3].size(), 8193u);
  EXPECT_DOUBLE_EQ(s.seconds, 3072.0 / 48000.0);
}

TEST(AnalysisWorker, RateOrChannelChangeRestartsTheMeasurement) {
  AnalysisWorker worker;
  Feeder feed{worker};
  feed.constant({0.1f, 0.1f}, 2048);
  // A new rate restarts the measurement, so the time counts only the 1024 frames at 44100 Hz.
  feed.constant({0.1f, 0.1f}, 1024, 44100.0f);
  Snapshot s = worker.copySnapshot();
  EXPECT_EQ(s.sampleRate, 44100.0);
  EXPECT_DOUBLE_EQ(s.seconds, 1024.0 / 44100.0);
  // Going from 2 to 6 channels restarts the measurement too and brings in a six-channel surround
  // meter.
  feed.constant({0.1f, 0.1f, 0.1f, 0.0f, 0.1f, 0.1f}, 1024, 44100.0f);
  s = worker.copySnapshot();
  EXPECT_DOUBLE_EQ(s.seconds, 1024.0 / 44100.0);
  EXPECT_EQ(s.surround.channels, 6u);
  feed.constant({0.1f, 0.1f}, 1024, 44100.0f);
  EXPECT_EQ(worker.copySnapshot().surround.channels, 0u);  // the surround meter is gone
}

TEST(AnalysisWorker, ChannelCountsMapToLayouts) {
  const struct {
    std::size_t channels, surroundChannels;
    ChannelFormat format;
  } cases[] = {{1, 0, ChannelFormat::Stereo},       {2, 0, ChannelFormat::Stereo},
               {3, 0, ChannelFormat::Stereo},       {5, 0, ChannelFormat::Stereo},
               {6, 6, ChannelFormat::Surround51},   {7, 6, ChannelFormat::Surround51},
               {8, 8, ChannelFormat::Surround71},   {11, 8, ChannelFormat::Surround71},
               {12, 12, ChannelFormat::Surround714}};
  for (const auto& c : cases) {
    AnalysisWorker worker;
    Feeder feed{worker};
    std::vector<float> frame(c.channels, 0.5f);
    feed.constant(frame, 1024);
    const Snapshot s = worker.copySnapshot();
    EXPECT_EQ(s.surround.channels, c.surroundChannels) << c.channels << " channels";
    if (c.surroundChannels > 0) {
      EXPECT_EQ(s.surround.format, c.format) << c.channels;
    }
    // The seventh sample of a 5.1 frame is ignored, not measured.
    if (c.surroundChannels == 6) {
      // The channel beyond the layout keeps the -240 dB level of an unmeasured channel.
      EXPECT_EQ(s.surround.peakMax[6], -240.0) << c.channels;
    }
  }
}

TEST(AnalysisWorker, StereoSourceChoosesThePairOfSurroundInput) {
  const std::vector<float> six = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  std::vector<float> eight = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  std::vector<float> twelve = eight;
  for (float v : {0.9f, 0.95f, 0.85f, 0.75f}) twelve.push_back(v);
  // The expected values repeat the downmix's float operations in the same grouping, so rounding
  // matches within 1e-9. For 7.1, each side and rear pair is first folded into one surround value
  // scaled by k.
  const float k = 0.70710677f, g = 0.41421354f;
  const float l51 = ((0.1f + k * 0.3f) + k * 0.5f) * g;
  const float r51 = ((k * 0.3f + 0.2f) + k * 0.6f) * g;
  const float sl = (0.5f + 0.7f) * k, sr = (0.6f + 0.8f) * k;
  const float l71 = ((0.1f + k * 0.3f) + k * sl) * g;
  const float r71 = ((k * 0.3f + 0.2f) + k * sr) * g;
  const struct {
    const char* name;
    const std::vector<float>& frame;
    int source;
    float left, right;
  } cases[] = {
      {"5.1 front", six, 0, 0.1f, 0.2f},
      {"5.1 downmix", six, 1, l51, r51},
      {"5.1 surround", six, 2, 0.5f, 0.6f},
      {"5.1 unknown source", six, 7, 0.1f, 0.2f},
      {"5.1 negative source", six, -1, 0.1f, 0.2f},
      {"7.1 front", eight, 0, 0.1f, 0.2f},
      {"7.1 downmix", eight, 1, l71, r71},
      {"7.1 sides", eight, 2, 0.7f, 0.8f},
      {"7.1.4 downmix", twelve, 1, l71, r71},
      {"7.1.4 sides", twelve, 2, 0.7f, 0.8f},
  };
  for (const auto& c : cases) {
    AnalysisWorker worker;
    Feeder feed{worker};
    worker.setStereoSource(c.source);
    feed.constant(c.frame, 1024);
    const Snapshot s = worker.copySnapshot();
    EXPECT_NEAR(s.peakMax[0], spectrum::LevelDb(c.left), 1e-9) << c.name;
    EXPECT_NEAR(s.peakMax[1], spectrum::LevelDb(c.right), 1e-9) << c.name;
  }
}

TEST(AnalysisWorker, StereoSourceIsIgnoredForStereoInput) {
  AnalysisWorker worker;
  Feeder feed{worker};
  // With only two channels there is nothing to choose from, so source 2 still meters the input
  // pair.
  worker.setStereoSource(2);
  feed.constant({0.25f, 0.5f}, 1024);
  const Snapshot s = worker.copySnapshot();
  EXPECT_NEAR(s.peakMax[0], spectrum::LevelDb(0.25), 1e-9);
  EXPECT_NEAR(s.peakMax[1], spectrum::LevelDb(0.5), 1e-9);
}

TEST(AnalysisWorker, Tech3341CaseSixReadsMinus23Lufs) {
  AnalysisWorker worker;
  Feeder feed{worker};
  // L and R at -28 dBFS, C at -24, Ls and Rs at -30, a silent LFE.
  feed.sine(6,
            {Amplitude(-28), Amplitude(-28), Amplitude(-24), 0.0, Amplitude(-30), Amplitude(-30)},
            4.0);
  const Snapshot s = worker.copySnapshot();
  EXPECT_NEAR(s.integrated, -23.0, 0.1);
  EXPECT_NEAR(s.momentary, -23.0, 0.1);
  EXPECT_NEAR(s.shortTerm, -23.0, 0.1);
  // Stereo integrated loudness equals the surround meter's exactly, so a six-channel input feeds
  // one loudness measurement.
  EXPECT_EQ(s.integrated, s.surround.integrated);
  EXPECT_EQ(s.surround.channels, 6u);
}

TEST(AnalysisWorker, LfeAloneLeavesLoudnessSilent) {
  AnalysisWorker worker;
  Feeder feed{worker};
  // A 60 Hz sine on channel 3 alone must not count toward loudness, yet the surround level meters
  // still see it.
  feed.sine(6, {0, 0, 0, 0.5, 0, 0}, 1.0, 48000.0f, 60.0);
  const Snapshot s = worker.copySnapshot();
  EXPECT_TRUE(std::isinf(s.momentary) && s.momentary < 0) << s.momentary;
  EXPECT_TRUE(std::isinf(s.integrated) && s.integrated < 0) << s.integrated;
  EXPECT_GT(s.surround.rms[3], -10.0);
  EXPECT_GT(s.surround.peakMax[3], -6.1);
}

// True when no floating-point field of the snapshot is NaN (range only once it is computed).
::testing::AssertionResult NoNan(const Snapshot& s) {
  // range is checked here too, so it must not be NaN even before it is computed.
  const double scalars[] = {s.sampleRate, s.seconds, s.momentary,  s.shortTerm,
                            s.integrated, s.range,   s.correlation};
  for (double v : scalars)
    if (std::isnan(v)) return ::testing::AssertionFailure() << "a scalar field is NaN";
  for (int i = 0; i < 2; ++i)
    if (std::isnan(s.peakMax[i]) || std::isnan(s.truePeak[i]) || std::isnan(s.rms[i]))
      return ::testing::AssertionFailure() << "a level of channel " << i << " is NaN";
  for (int i = 0; i < 4; ++i) {
    if (std::isnan(s.vu[i]) || std::isnan(s.peak[i]))
      return ::testing::AssertionFailure() << "VU or peak " << i << " is NaN";
    for (float v : s.spectrum[i])
      if (std::isnan(v)) return ::testing::AssertionFailure() << "spectrum " << i << " has NaN";
  }
  for (const auto* scope : {&s.scopeL, &s.scopeR})
    for (float v : *scope)
      if (std::isnan(v)) return ::testing::AssertionFailure() << "a scope holds NaN";
  for (std::size_t i = 0; i < 120; ++i)
    if (std::isnan(s.bands.cross[i]) || std::isnan(s.bands.powerL[i]) ||
        std::isnan(s.bands.powerR[i]))
      return ::testing::AssertionFailure() << "band " << i << " is NaN";
  const auto& u = s.surround;
  for (std::size_t i = 0; i < 12; ++i)
    if (std::isnan(u.peakMax[i]) || std::isnan(u.truePeak[i]) || std::isnan(u.rms[i]) ||
        std::isnan(u.peak[i]))
      return ::testing::AssertionFailure() << "surround channel " << i << " is NaN";
  for (double v : u.pairCorrelation)
    if (std::isnan(v)) return ::testing::AssertionFailure() << "a pair correlation is NaN";
  return ::testing::AssertionSuccess();
}

TEST(AnalysisWorker, NonFiniteSamplesLeaveNoNanInThePublishedSnapshot) {
  for (std::size_t channels : {2u, 6u, 12u}) {
    AnalysisWorker worker;
    Feeder feed{worker};
    // The sine runs 3.1 s, long enough for short-term and integrated loudness. The strides 97,
    // 1001 and 1003 spread bad samples over every channel.
    auto frames =
        Sines(channels, std::vector<double>(channels, 0.5), 440.0, 48000.0, 48000 * 3 + 4800);
    for (std::size_t i = 0; i < frames.size(); i += 97) frames[i] = NAN;
    for (std::size_t i = 5; i < frames.size(); i += 1001) frames[i] = INFINITY;
    for (std::size_t i = 7; i < frames.size(); i += 1003) frames[i] = -INFINITY;
    feed.push(frames, channels, 48000.0f);
    const Snapshot s = worker.copySnapshot();
    EXPECT_TRUE(s.valid) << channels;
    EXPECT_TRUE(NoNan(s)) << channels << " channels";
    // The peak still reads the 0.5 sine's level, so non-finite samples do not set it.
    EXPECT_NEAR(s.peakMax[0], spectrum::LevelDb(0.5), 0.01) << channels;
    EXPECT_TRUE(std::isfinite(s.integrated)) << channels;
  }
}

TEST(AnalysisWorker, ReadersCopyWhileTheAnalysisRuns) {
  AnalysisWorker worker;
  std::atomic<bool> done{false};
  // The reader copies continuously while the size, reset and channel count change. Each copy must
  // be self-consistent in its bin count and history length.
  std::thread reader([&] {
    while (!done.load()) {
      const Snapshot s = worker.copySnapshot();
      EXPECT_EQ(s.spectrum[0].size(), s.fftSize / 2 + 1);
      spectrum::LoudnessHistoryCopy copy;
      worker.copyHistory(30.0, 120, copy);
      EXPECT_LE(copy.trace.momentary.size(), 121u);
    }
  });
  Feeder feed{worker};
  feed.sine(2, {0.5, 0.25}, 0.5);
  worker.setFftSize(32768);
  feed.sine(2, {0.5, 0.25}, 0.5);
  worker.requestReset();
  feed.sine(6, {0.5, 0.25, 0.1, 0.1, 0.1, 0.1}, 0.5);
  // The flag is raised only after the last feed, so the reader overlaps every change before it is
  // joined.
  done = true;
  reader.join();
  EXPECT_TRUE(worker.copySnapshot().valid);
}

}  // namespace
