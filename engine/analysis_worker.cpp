#include "engine/analysis_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "engine/meter_core.h"
#include "engine/surround_meter.h"

namespace spectrum {
namespace {

constexpr std::size_t kRingMask = kRingFrames - 1;
using Duration = std::chrono::steady_clock::duration;
constexpr auto kShortestLook = std::chrono::milliseconds(2);
constexpr auto kIdleLook = std::chrono::milliseconds(20);
constexpr auto kSleepyLook = std::chrono::milliseconds(50);
constexpr auto kNapAfter = std::chrono::milliseconds(100);
constexpr auto kSleepAfter = std::chrono::milliseconds(1100);

// While input comes, the ring is looked at once per measured block's time at the stream's rate
// (5.3 ms at 48 kHz): each look finds about a block of work, which is also how often the levels
// are published, so looking more often would only wake the thread to find nothing.
Duration BusyLook(double sampleRate) {
  const std::chrono::duration<double> block(static_cast<double>(kBlockFrames) /
                                            std::max(sampleRate, 1.0));
  return std::max<Duration>(kShortestLook, std::chrono::duration_cast<Duration>(block));
}
static_assert((kRingFrames & kRingMask) == 0, "the ring size must be a power of two");

// Gains of the stereo downmix, in single precision: 1 / (1 + 2·0.70710677) keeps the three
// contributions of each side summing to 1.
constexpr float kMinus3Db = 0.70710677f;
constexpr float kDownmixGain = 0.41421354f;

// The surround layout a frame's channel count stands for; none for stereo.
bool SurroundLayout(std::size_t channels, ChannelFormat& format) {
  format = FormatForChannels(channels);
  return format != ChannelFormat::Stereo;
}

}  // namespace

// What the analysis thread keeps for itself; it lives on that thread's stack.
struct AnalysisWorker::Analysis {
  MeterCore core{48000.0};
  std::unique_ptr<SurroundMeter> surround;
  // The record of the next full publish: it trades places with the published one, so their
  // vectors are reused instead of allocated for every publish.
  Snapshot spare;
  float stereoBlock[kBlockFrames * 2] = {};
  float surroundBlock[kBlockFrames * kMaxChannels] = {};
  std::size_t fill = 0;
  std::int32_t generation = 0;
  float sampleRate = 48000.0f;
  std::uint8_t channels = 2;
  std::uint64_t sinceFull = 0;
  std::uint64_t sincePublish = 0;
  std::uint64_t historyDue = 0;
  std::uint64_t historyStep = 0;
  std::uint64_t framesRead = 0;
};

AnalysisWorker::AnalysisWorker() : ring(new InputFrame[kRingFrames]) {
  thread = std::thread([this] { run(); });
}

AnalysisWorker::~AnalysisWorker() {
  stop.store(true, std::memory_order_relaxed);
  if (thread.joinable()) thread.join();
}

InputFrame AnalysisWorker::frameOf(const float* samples, std::size_t channels,
                                   float sampleRate) const {
  InputFrame frame;
  const std::size_t n = std::min(channels, kMaxChannels);
  std::copy(samples, samples + n, frame.samples);
  frame.sampleRate = sampleRate;
  frame.channels = static_cast<std::uint8_t>(n);
  stamp(frame);
  return frame;
}

void AnalysisWorker::stamp(InputFrame& frame) const {
  frame.resetGeneration = resetGeneration.load(std::memory_order_relaxed);
}

bool AnalysisWorker::push(const InputFrame& frame) {
  const std::size_t w = writeIndex.load(std::memory_order_relaxed);
  const std::size_t next = (w + 1) & kRingMask;
  // Acquire: the consumer has finished copying the slot it released.
  if (next == producerReadIndex) producerReadIndex = readIndex.load(std::memory_order_acquire);
  if (next == producerReadIndex) {
    dropped.fetch_add(1, std::memory_order_relaxed);
    resetGeneration.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  ring[w] = frame;
  writeIndex.store(next, std::memory_order_release);
  return true;
}

void AnalysisWorker::requestReset() {
  dropped.store(0, std::memory_order_relaxed);
  measuredFrom.store(resetGeneration.fetch_add(1, std::memory_order_relaxed) + 1,
                     std::memory_order_relaxed);
}

void AnalysisWorker::restartMeasurement() {
  dropped.store(0, std::memory_order_relaxed);
  resetGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void AnalysisWorker::setFftSize(std::size_t n) { fftSize.store(n, std::memory_order_relaxed); }

void AnalysisWorker::setStereoSource(std::int32_t source) {
  stereoSource.store(source, std::memory_order_relaxed);
}

Snapshot AnalysisWorker::copySnapshot() const {
  // Copy-constructed, not assigned into a default record: one allocation per vector instead of
  // a default one followed by a reallocation to the published size.
  Snapshot copy = [this] {
    std::lock_guard<std::mutex> lock(snapshotMutex);
    return published;
  }();
  copy.dropped = dropped.load(std::memory_order_relaxed);
  return copy;
}

void AnalysisWorker::copySnapshotInto(Snapshot& out) const {
  {
    std::lock_guard<std::mutex> lock(snapshotMutex);
    out = published;
  }
  out.dropped = dropped.load(std::memory_order_relaxed);
}

void AnalysisWorker::copyHistory(double seconds, std::size_t columns,
                                 LoudnessHistoryCopy& out) const {
  std::lock_guard<std::mutex> lock(historyMutex);
  out.maxMomentary = history.maxMomentary;
  out.maxShortTerm = history.maxShortTerm;
  out.trace = history.window(seconds, columns);
}

std::uint64_t AnalysisWorker::snapshotsPublished() const {
  return publishCount.load(std::memory_order_acquire);
}

std::uint64_t AnalysisWorker::historiesPublished() const {
  return historyCount.load(std::memory_order_acquire);
}

std::uint64_t AnalysisWorker::droppedFrames() const {
  return dropped.load(std::memory_order_relaxed);
}

std::size_t AnalysisWorker::fftSizeInForce() const {
  return fftSize.load(std::memory_order_relaxed);
}

std::int32_t AnalysisWorker::stereoSourceInForce() const {
  return stereoSource.load(std::memory_order_relaxed);
}

std::uint64_t AnalysisWorker::analysedCount() const {
  return analysedFrames.load(std::memory_order_acquire);
}

bool AnalysisWorker::hasFinished() const { return finished.load(std::memory_order_acquire); }

std::size_t AnalysisWorker::queued() const {
  return (writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire)) &
         kRingMask;
}

bool AnalysisWorker::waitUntilAnalysed(std::uint64_t frames, double limitSeconds) const {
  const auto limit = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(std::clamp(limitSeconds, 0.0, 3600.0));
  for (;;) {
    if (analysedFrames.load(std::memory_order_acquire) >= frames) return true;
    if (finished.load(std::memory_order_acquire)) return false;
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void AnalysisWorker::run() {
  try {
    Analysis a;
    analyse(a);
  } catch (...) {
    // Every failure of the meters alike ends the analysis; the view shows the invalid state.
    {
      std::lock_guard<std::mutex> lock(snapshotMutex);
      published.valid = false;
    }
    publishCount.fetch_add(1, std::memory_order_release);
  }
  finished.store(true, std::memory_order_release);
}

void AnalysisWorker::clearHistory() {
  {
    std::lock_guard<std::mutex> lock(historyMutex);
    history.clear();
  }
  historyCount.fetch_add(1, std::memory_order_release);
}

void AnalysisWorker::analyse(Analysis& a) {
  a.historyStep = static_cast<std::uint64_t>(std::floor(a.core.sampleRate() / 10.0));
  a.historyDue = a.historyStep;
  clearHistory();
  std::size_t read = readIndex.load(std::memory_order_relaxed);
  // The last reading of writeIndex: frames up to it are known written, so the producer's cache
  // line is read again only once they are used up.
  std::size_t written = read;
  // Time slept on an empty ring since input last came: after about 100 ms without input (no
  // stream, or a paused one) the thread looks less often, and after about a second without any,
  // less often still, so that a program left without input barely wakes. The ring holds seconds
  // of audio, so the longer sleeps lose nothing, not even when a whole burst arrives during one.
  Duration idle{};
  while (!stop.load(std::memory_order_relaxed)) {
    if (read == written) written = writeIndex.load(std::memory_order_acquire);
    if (read == written) {
      blockStep(a);
      analysedFrames.store(a.framesRead, std::memory_order_release);
      const Duration look = idle < kNapAfter     ? BusyLook(a.sampleRate)
                            : idle < kSleepAfter ? Duration(kIdleLook)
                                                 : Duration(kSleepyLook);
      std::this_thread::sleep_for(look);
      if (idle < kSleepAfter) idle += look;
      continue;
    }
    idle = Duration{};
    InputFrame frame = ring[read];
    read = (read + 1) & kRingMask;
    readIndex.store(read, std::memory_order_release);
    ++a.framesRead;
    // Measuring what a reset request has ended would only keep the next stream's frames out of
    // a ring still full of the last one's (a source that delivers seconds at a time) and count
    // them as dropped. The difference stays right when the generation wraps.
    const auto sinceReset = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(frame.resetGeneration) -
        static_cast<std::uint32_t>(measuredFrom.load(std::memory_order_relaxed)));
    if (sinceReset < 0) continue;

    const std::size_t requested = fftSize.load(std::memory_order_relaxed);
    if (requested != a.core.fftSize()) {
      blockStep(a);
      a.core.setFftSize(requested);  // throws for an unsupported size
    }

    if (frame.resetGeneration != a.generation || !(frame.sampleRate == a.sampleRate) ||
        frame.channels != a.channels)
      restart(a, frame);

    for (float& s : frame.samples) {
      if (!std::isfinite(s)) s = 0.0f;
    }
    const float* x = frame.samples;
    float left = x[0], right = x[1];
    if (a.surround) {
      const std::size_t channels = a.surround->channels();
      std::copy(x, x + channels, a.surroundBlock + a.fill * channels);
      const bool fiveOne = a.surround->format() == ChannelFormat::Surround51;
      // A value outside the three sources measures the front pair.
      switch (static_cast<StereoSource>(stereoSource.load(std::memory_order_relaxed))) {
        case StereoSource::Downmix: {
          const float sl = fiveOne ? x[4] : (x[4] + x[6]) * kMinus3Db;
          const float sr = fiveOne ? x[5] : (x[5] + x[7]) * kMinus3Db;
          left = ((x[0] + kMinus3Db * x[2]) + kMinus3Db * sl) * kDownmixGain;
          right = ((kMinus3Db * x[2] + x[1]) + kMinus3Db * sr) * kDownmixGain;
          break;
        }
        case StereoSource::SurroundPair:
          left = fiveOne ? x[4] : x[6];
          right = fiveOne ? x[5] : x[7];
          break;
        case StereoSource::FrontPair:
          break;
      }
    }
    a.stereoBlock[2 * a.fill] = left;
    a.stereoBlock[2 * a.fill + 1] = right;
    if (++a.fill == kBlockFrames) blockStep(a);
  }
}

void AnalysisWorker::restart(Analysis& a, const InputFrame& frame) {
  blockStep(a);
  a.core.reset(frame.sampleRate);  // throws for an unsupported rate
  a.generation = frame.resetGeneration;
  a.sampleRate = frame.sampleRate;
  a.channels = frame.channels;
  a.sinceFull = 0;
  ChannelFormat format;
  if (!SurroundLayout(frame.channels, format)) {
    a.surround.reset();
  } else {
    if (!a.surround) a.surround = std::make_unique<SurroundMeter>();
    a.surround->reset(format, frame.sampleRate);
  }
  a.historyStep = static_cast<std::uint64_t>(std::floor(a.core.sampleRate() / 10.0));
  a.historyDue = a.historyStep;
  clearHistory();
}

void AnalysisWorker::blockStep(Analysis& a) {
  const std::size_t n = a.fill;
  if (n == 0) return;
  a.core.process(a.stereoBlock, n);
  if (a.surround) a.surround->process(a.surroundBlock, n);
  a.sinceFull += n;
  a.sincePublish += n;
  a.fill = 0;

  if (a.core.processed() >= a.historyDue) {
    const double momentary = a.surround ? a.surround->momentary() : a.core.momentary();
    const double shortTerm = a.surround ? a.surround->shortTerm() : a.core.shortTerm();
    {
      std::lock_guard<std::mutex> lock(historyMutex);
      while (a.core.processed() >= a.historyDue) {
        history.add(momentary, shortTerm);
        a.historyDue += a.historyStep;
      }
    }
    historyCount.fetch_add(1, std::memory_order_release);
  }

  if (a.sinceFull >= kFullPublishFrames) {
    a.sinceFull = 0;
    Snapshot& fresh = a.spare;
    // With surround input the loudness fields come from the surround meter below.
    a.core.snapshot(fresh, a.surround == nullptr);
    fresh.dropped = dropped.load(std::memory_order_relaxed);
    if (a.surround) {
      fresh.surround = a.surround->snapshot();
      fresh.momentary = fresh.surround.momentary;
      fresh.shortTerm = fresh.surround.shortTerm;
      fresh.integrated = fresh.surround.integrated;
      fresh.range = fresh.surround.range;
    }
    {
      std::lock_guard<std::mutex> lock(snapshotMutex);
      std::swap(published, fresh);
    }
    a.sincePublish = 0;
    publishCount.fetch_add(1, std::memory_order_release);
  } else if (a.sincePublish >= kBlockFrames) {
    a.sincePublish = 0;
    {
      std::lock_guard<std::mutex> lock(snapshotMutex);
      a.core.levels(published);
      if (a.surround) a.surround->levels(published.surround);
    }
    publishCount.fetch_add(1, std::memory_order_release);
  }
}

}  // namespace spectrum
