#pragma once

// The engine's one shared object: the audio thread pushes frames into a lock-free ring, the
// worker's own analysis thread measures them and publishes a Snapshot and the loudness history,
// which readers on any thread copy out through the worker's calls (which take the two mutexes,
// never both at once). Its state is its own: nothing outside locks or reads it directly.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/analysis_records.h"
#include "engine/loudness_history.h"

namespace spectrum {

// The ring holds the largest burst a sound server hands over at once, with room to spare: a
// source with a fixed latency delivers its whole latency in a few milliseconds (PulseAudio's
// sine source: two seconds every two seconds), far faster than any analysis. 2^18 frames are
// 5.9 s at 44.1 kHz, 5.5 s at 48 kHz and 2.7 s at 96 kHz. One slot always stays empty.
inline constexpr std::size_t kRingFrames = std::size_t{1} << 18;
inline constexpr std::size_t kBlockFrames = 256;  // frames per measured block
inline constexpr std::size_t kFullPublishFrames = 1024;

// The pair of surround input that the stereo modules measure, by setStereoSource's number.
enum class StereoSource : std::int32_t { FrontPair = 0, Downmix = 1, SurroundPair = 2 };

// A reader's copy of the loudness history: the trace it shows and the maxima of the whole history.
struct LoudnessHistoryCopy {
  float maxMomentary = displayFloor;
  float maxShortTerm = displayFloor;
  LoudnessHistory::Trace trace;
};

struct alignas(64) AnalysisWorker {
  // Main thread. Starts the analysis thread.
  AnalysisWorker();
  // Main thread. Stops and joins the analysis thread.
  ~AnalysisWorker();
  AnalysisWorker(const AnalysisWorker&) = delete;
  AnalysisWorker& operator=(const AnalysisWorker&) = delete;

  // Audio thread. A frame of `channels` samples (at most 12 are kept, the rest of the twelve
  // are 0) stamped with the current reset generation.
  InputFrame frameOf(const float* samples, std::size_t channels, float sampleRate) const;
  // Audio thread. Stamps a frame the caller filled with the current reset generation.
  void stamp(InputFrame& frame) const;
  // Audio thread, the one producer. False when the ring was full: the frame is then dropped,
  // counted and the measurement restarts, so that none spans a gap. Never blocks or allocates.
  bool push(const InputFrame& frame);

  // Main thread. Clears the drop count and restarts every measurement with the next frame. The
  // frames still waiting in the ring are passed over, so the ring empties at once for the next
  // stream's frames.
  void requestReset();
  // Main thread. Clears the drop count and starts every measurement again with the next frame
  // stamped; the frames already waiting in the ring end the measurement they belong to.
  void restartMeasurement();
  // Main thread. FFT length for the spectra; anything but a power of two from 4096 to 32768
  // stops the analysis with an invalid snapshot.
  void setFftSize(std::size_t n);
  // Main thread. Stereo pair of surround input, a StereoSource's number.
  void setStereoSource(std::int32_t source);

  // Any thread. A copy of the published snapshot carrying the live drop count.
  Snapshot copySnapshot() const;
  // Any thread. The same into a record kept by the caller, whose vectors keep their capacity.
  void copySnapshotInto(Snapshot& out) const;
  // Any thread. The loudness trace of the newest `seconds` in about `columns` buckets, with the
  // loudest momentary and short-term values of the whole history, read together.
  void copyHistory(double seconds, std::size_t columns, LoudnessHistoryCopy& out) const;

  // Any thread. How often the snapshot and the loudness history were published, raised after
  // each change is in place (acquire): a reader that sees a count unchanged since its last copy
  // has nothing new to copy. The snapshot's count moves only when a reading changed: the meters
  // measuring unchanged silence move the analysis time alone, which is no news.
  std::uint64_t snapshotsPublished() const;
  std::uint64_t historiesPublished() const;
  // Main thread. What the analysis thread calls, once, after the next news it publishes once
  // wakeOnNews() asked for it: a changed reading, or a history addition that can show (one while
  // the history holds a measured value). Empty: none. It must not block.
  void setNewsListener(std::function<void()> listener);
  // Any thread. Asks for one call of the listener at the next news; false (and nothing asked)
  // without a listener. A reader that found nothing new after asking may rest until called.
  bool wakeOnNews();

  // Any thread. Frames dropped at the ring since the last reset.
  std::uint64_t droppedFrames() const;
  // Any thread. The settings in force.
  std::size_t fftSizeInForce() const;
  std::int32_t stereoSourceInForce() const;

  // Any thread. Frames waiting in the ring.
  std::size_t queued() const;
  // Any thread. Frames read from the ring and measured, as of the last time it was found empty.
  std::uint64_t analysedCount() const;
  // Any thread. True once the analysis thread has returned (an invalid FFT size stops it).
  bool hasFinished() const;
  // Any thread, for tools and tests: waits until the analysis thread has measured and
  // published at least `frames` frames read from the ring since construction, found the ring
  // empty, or has stopped. False when it stopped or the limit passed first.
  bool waitUntilAnalysed(std::uint64_t frames, double limitSeconds) const;

 private:
  // Tests reach the ring and the counters through it (tests/engine/worker_internals.h).
  friend struct AnalysisWorkerInternals;

  // On the heap: a worker may live on a thread's stack, and the ring holds megabytes.
  const std::unique_ptr<InputFrame[]> ring;
  alignas(64) std::atomic<std::size_t> writeIndex{0};  // written by the audio thread only
  // The audio thread's last reading of readIndex. The ring can only have emptied since, so the
  // producer reads the consumer's cache line again only when this reading says full.
  std::size_t producerReadIndex = 0;
  alignas(64) std::atomic<std::size_t> readIndex{0};  // written by the analysis thread only
  alignas(64) std::atomic<bool> stop{false};
  std::atomic<std::int32_t> resetGeneration{1};
  // The generation of the latest reset request: frames stamped before it belong to a measurement
  // that was ended on purpose (another input chosen) and are passed over unmeasured.
  std::atomic<std::int32_t> measuredFrom{1};
  std::atomic<std::uint64_t> dropped{0};  // frames dropped at the ring since the last reset
  std::atomic<std::size_t> fftSize{kDefaultFftSize};
  std::atomic<std::int32_t> stereoSource{0};
  // On a line of its own: every publish writes the mutex, and the audio thread reads
  // resetGeneration just before it for every frame.
  alignas(64) mutable std::mutex snapshotMutex;
  Snapshot published;  // guarded by snapshotMutex
  mutable std::mutex historyMutex;
  LoudnessHistory history;  // guarded by historyMutex
  // Counts of what the analysis has changed for readers: each is raised (release) after the
  // change is in place, so a reader that sees a count unchanged since its last copy has nothing
  // new to copy. publishCount follows the snapshot, historyCount the loudness history.
  std::atomic<std::uint64_t> publishCount{0};
  std::atomic<std::uint64_t> historyCount{0};
  // Frames read from the ring and measured, as of the last time the ring was found empty.
  std::atomic<std::uint64_t> analysedFrames{0};
  std::atomic<bool> finished{false};  // the analysis thread has returned
  // The listener for news and whether a reader waits for it; both sides of the wait are
  // sequentially consistent, so that a count raised before the reader looked, or the wish seen
  // after it, is never missed.
  mutable std::mutex listenerMutex;
  std::function<void()> newsListener;  // guarded by listenerMutex
  std::atomic<bool> hasListener{false};
  std::atomic<bool> newsWanted{false};
  std::thread thread;

  struct Analysis;
  struct InputPace;
  // Analysis thread.
  void run();
  void analyse(Analysis& a);
  void awaitInput(Analysis& a, InputPace& pace);
  void blockStep(Analysis& a);
  void addHistoryRows(Analysis& a);
  void publishFull(Analysis& a);
  void publishLevels(Analysis& a);
  void restart(Analysis& a, const InputFrame& frame);
  void restartHistory(Analysis& a);
  void clearHistory();
  void tellNews();
};

}  // namespace spectrum
