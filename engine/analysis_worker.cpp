#include "engine/analysis_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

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

// While input comes, the ring is looked at as often as the audio arrives: each look finds about
// what one delivery of the input brings (the sound server's fragment: 512 frames, 10.7 ms at
// 48 kHz, by default), so that the thread does not wake in between to find nothing. The time of
// what the last look found is the next look's, within a measured block's time (5.3 ms at 48 kHz,
// how often the levels are published) and three quarters of a 60 Hz frame: a look that found
// two deliveries does not make the next one wait for two, and a frame's meters never wait.
constexpr auto kLongestBusyLook = std::chrono::microseconds(12500);
Duration BusyLook(double sampleRate, std::uint64_t found) {
  const double rate = std::max(sampleRate, 1.0);
  const std::chrono::duration<double> block(static_cast<double>(kBlockFrames) / rate);
  const std::chrono::duration<double> arrival(static_cast<double>(found) / rate);
  const Duration shortest =
      std::max<Duration>(kShortestLook, std::chrono::duration_cast<Duration>(block));
  return std::clamp<Duration>(std::chrono::duration_cast<Duration>(arrival), shortest,
                              std::max<Duration>(shortest, kLongestBusyLook));
}
static_assert((kRingFrames & kRingMask) == 0, "the ring size must be a power of two");

// Gains of the stereo downmix, in single precision: 1 / (1 + 2·0.70710677) keeps the three
// contributions of each side summing to 1.
constexpr float kMinus3Db = 0.70710677f;
constexpr float kDownmixGain = 0.41421354f;

// The pair the stereo meters measure from a surround frame `x`: the front pair, a downmix of
// all the main channels or the surround pair. A value outside the three sources measures the
// front pair, which `left` and `right` hold already.
void StereoPairOf(const float* x, bool fiveOne, std::int32_t source, float& left, float& right) {
  switch (static_cast<StereoSource>(source)) {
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

// The surround layout a frame's channel count stands for; none for stereo.
bool SurroundLayout(std::size_t channels, ChannelFormat& format) {
  format = FormatForChannels(channels);
  return format != ChannelFormat::Stereo;
}

// Equal readings: the same bits (an unmeasured NaN equals itself; the one value with two
// forms, zero, may count as news once).
template <typename T>
bool Same(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable_v<T>);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
template <typename T>
bool Same(const std::vector<T>& a, const std::vector<T>& b) {
  static_assert(std::is_trivially_copyable_v<T>);
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}
template <typename T, std::size_t N>
bool Same(const std::array<std::vector<T>, N>& a, const std::array<std::vector<T>, N>& b) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!Same(a[i], b[i])) return false;
  }
  return true;
}
bool Same(const PhaseBands& a, const PhaseBands& b) {
  // Every field, bound by position: a field added to the record stops this from compiling.
  const auto& [a0, a1, a2, a3] = a;
  const auto& [b0, b1, b2, b3] = b;
  return Same(a0, b0) && Same(a1, b1) && Same(a2, b2) && Same(a3, b3);
}
bool Same(const SurroundSnapshot& a, const SurroundSnapshot& b) {
  const auto& [a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11] = a;
  const auto& [b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11] = b;
  return Same(a0, b0) && Same(a1, b1) && Same(a2, b2) && Same(a3, b3) && Same(a4, b4) &&
         Same(a5, b5) && Same(a6, b6) && Same(a7, b7) && Same(a8, b8) && Same(a9, b9) &&
         Same(a10, b10) && Same(a11, b11);
}

// Calls pair(x's field, y's field) for every reading of two snapshots: every field but the
// analysis time and the drop count (readers take the live count). Bound by position, so that a
// field added to the record stops this from compiling until it is placed here.
template <typename X, typename Y, typename Pair>
void ForEachReading(X& x, Y& y, Pair&& pair) {
  auto& [x0, seconds, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11, x12, x13, dropped, x15, x16, x17,
         x18, x19, x20] = x;
  auto& [y0, ySeconds, y2, y3, y4, y5, y6, y7, y8, y9, y10, y11, y12, y13, yDropped, y15, y16, y17,
         y18, y19, y20] = y;
  static_assert(std::is_same_v<std::remove_cvref_t<decltype(seconds)>, double> &&
                std::is_same_v<std::remove_cvref_t<decltype(dropped)>, std::uint64_t>);
  pair(x0, y0), pair(x2, y2), pair(x3, y3), pair(x4, y4), pair(x5, y5), pair(x6, y6);
  pair(x7, y7), pair(x8, y8), pair(x9, y9), pair(x10, y10), pair(x11, y11), pair(x12, y12);
  pair(x13, y13), pair(x15, y15), pair(x16, y16), pair(x17, y17), pair(x18, y18);
  pair(x19, y19), pair(x20, y20);
}

// The readings of two snapshots are the same; `vectors`: the spectra and the scope too.
bool SameReadings(const Snapshot& a, const Snapshot& b, bool vectors) {
  bool same = true;
  ForEachReading(a, b, [&](const auto& x, const auto& y) {
    using T = std::remove_cvref_t<decltype(x)>;
    constexpr bool isVector = std::is_same_v<T, std::vector<float>> ||
                              std::is_same_v<T, std::array<std::vector<float>, 4>>;
    if (same && (vectors || !isVector)) same = Same(x, y);
  });
  return same;
}

// Copies every reading that is not a vector: what a levels publish may change.
void CopyReadings(Snapshot& to, const Snapshot& from) {
  ForEachReading(to, from, [](auto& x, const auto& y) {
    using T = std::remove_cvref_t<decltype(x)>;
    if constexpr (!std::is_same_v<T, std::vector<float>> &&
                  !std::is_same_v<T, std::array<std::vector<float>, 4>>)
      x = y;
  });
}

}  // namespace

// The pace of the input as the analysis thread has found it. Time slept on an empty ring since
// input last came: after about 100 ms without input (no stream, or a paused one) the thread looks
// less often, and after about a second without any, less often still, so that a program left
// without input barely wakes. The ring holds seconds of audio, so the longer sleeps lose
// nothing, not even when a whole burst arrives during one.
struct AnalysisWorker::InputPace {
  Duration idle{};
  // Frames read since the ring was last found empty, and what the last look found.
  std::uint64_t found = 0;
  std::uint64_t lastFound = 0;
};

// What the analysis thread keeps for itself; it lives on that thread's stack.
struct AnalysisWorker::Analysis {
  MeterCore core{48000.0};
  std::unique_ptr<SurroundMeter> surround;
  // The record of the next full publish: it trades places with the published one, so their
  // vectors are reused instead of allocated for every publish.
  Snapshot spare;
  // The published readings before a levels publish, vectors left empty.
  Snapshot before = NoVectors();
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

  static Snapshot NoVectors() {
    Snapshot s;
    for (auto& v : s.spectrum) v = {};
    s.scopeL = {};
    s.scopeR = {};
    return s;
  }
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

void AnalysisWorker::setNewsListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(listenerMutex);
  hasListener.store(static_cast<bool>(listener));
  newsListener = std::move(listener);
}

bool AnalysisWorker::wakeOnNews() {
  if (!hasListener.load()) return false;
  newsWanted.store(true);
  return true;
}

void AnalysisWorker::tellNews() {
  if (!newsWanted.load() || !newsWanted.exchange(false)) return;
  std::lock_guard<std::mutex> lock(listenerMutex);
  if (newsListener) newsListener();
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
    publishCount.fetch_add(1, std::memory_order_seq_cst);
    tellNews();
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

// Starts the loudness history afresh at the meters' rate: a row every tenth of a second.
void AnalysisWorker::restartHistory(Analysis& a) {
  a.historyStep = static_cast<std::uint64_t>(std::floor(a.core.sampleRate() / 10.0));
  a.historyDue = a.historyStep;
  clearHistory();
}

// Nothing new in the ring: what came so far is measured and counted, and the thread sleeps for
// as long as the input's pace allows.
void AnalysisWorker::awaitInput(Analysis& a, InputPace& pace) {
  blockStep(a);
  analysedFrames.store(a.framesRead, std::memory_order_release);
  if (pace.found > 0) pace.lastFound = pace.found;
  pace.found = 0;
  const Duration look = pace.idle < kNapAfter     ? BusyLook(a.sampleRate, pace.lastFound)
                        : pace.idle < kSleepAfter ? Duration(kIdleLook)
                                                  : Duration(kSleepyLook);
  std::this_thread::sleep_for(look);
  if (pace.idle < kSleepAfter) pace.idle += look;
}

void AnalysisWorker::analyse(Analysis& a) {
  restartHistory(a);
  std::size_t read = readIndex.load(std::memory_order_relaxed);
  // The last reading of writeIndex: frames up to it are known written, so the producer's cache
  // line is read again only once they are used up.
  std::size_t written = read;
  InputPace pace;
  while (!stop.load(std::memory_order_relaxed)) {
    if (read == written) written = writeIndex.load(std::memory_order_acquire);
    if (read == written) {
      awaitInput(a, pace);
      continue;
    }
    pace.idle = Duration{};
    ++pace.found;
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

    // Without branches, so that the twelve samples are looked at together.
    for (float& s : frame.samples) s = std::isfinite(s) ? s : 0.0f;
    const float* x = frame.samples;
    float left = x[0], right = x[1];
    if (a.surround) {
      const std::size_t channels = a.surround->channels();
      std::copy(x, x + channels, a.surroundBlock + a.fill * channels);
      StereoPairOf(x, a.surround->format() == ChannelFormat::Surround51,
                   stereoSource.load(std::memory_order_relaxed), left, right);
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
  restartHistory(a);
}

void AnalysisWorker::blockStep(Analysis& a) {
  const std::size_t n = a.fill;
  if (n == 0) return;
  a.core.process(a.stereoBlock, n);
  if (a.surround) a.surround->process(a.surroundBlock, n);
  a.sinceFull += n;
  a.sincePublish += n;
  a.fill = 0;

  if (a.core.processed() >= a.historyDue) addHistoryRows(a);
  if (a.sinceFull >= kFullPublishFrames) {
    publishFull(a);
  } else if (a.sincePublish >= kBlockFrames) {
    publishLevels(a);
  }
}

// A loudness history row for every row time the meters have passed.
void AnalysisWorker::addHistoryRows(Analysis& a) {
  const double momentary = a.surround ? a.surround->momentary() : a.core.momentary();
  const double shortTerm = a.surround ? a.surround->shortTerm() : a.core.shortTerm();
  bool shows = false;
  {
    std::lock_guard<std::mutex> lock(historyMutex);
    while (a.core.processed() >= a.historyDue) {
      history.add(momentary, shortTerm);
      a.historyDue += a.historyStep;
    }
    // A history of nothing but unmeasured values stays a blank graph as it grows.
    shows = history.maxMomentary > displayFloor || history.maxShortTerm > displayFloor;
  }
  historyCount.fetch_add(1, std::memory_order_seq_cst);
  if (shows) tellNews();
}

// Publishes every reading: the scope and spectra with the rest.
void AnalysisWorker::publishFull(Analysis& a) {
  a.sinceFull = 0;
  // While digital silence lasts, the published scope and spectra are already those a full
  // snapshot would give: only the other fields are taken, and the vectors are neither copied
  // again nor compared with themselves.
  const bool vectorsStill = a.core.vectorsUnchanged();
  Snapshot& fresh = vectorsStill ? a.before : a.spare;
  // With surround input the loudness fields come from the surround meter below.
  if (vectorsStill) {
    a.core.readings(fresh, a.surround == nullptr);
  } else {
    a.core.snapshot(fresh, a.surround == nullptr);
  }
  fresh.dropped = dropped.load(std::memory_order_relaxed);
  if (a.surround) {
    fresh.surround = a.surround->snapshot();
    fresh.momentary = fresh.surround.momentary;
    fresh.shortTerm = fresh.surround.shortTerm;
    fresh.integrated = fresh.surround.integrated;
    fresh.range = fresh.surround.range;
  }
  // Only this thread writes the published record: it is read here without the lock.
  const bool news = !SameReadings(fresh, published, !vectorsStill);
  {
    std::lock_guard<std::mutex> lock(snapshotMutex);
    if (vectorsStill) {
      CopyReadings(published, fresh);
      published.seconds = fresh.seconds;
      published.dropped = fresh.dropped;
    } else {
      std::swap(published, fresh);
    }
  }
  a.sincePublish = 0;
  if (news) {
    publishCount.fetch_add(1, std::memory_order_seq_cst);
    tellNews();
  }
}

// Publishes the levels alone, between full publishes.
void AnalysisWorker::publishLevels(Analysis& a) {
  a.sincePublish = 0;
  CopyReadings(a.before, published);
  {
    std::lock_guard<std::mutex> lock(snapshotMutex);
    a.core.levels(published);
    if (a.surround) a.surround->levels(published.surround);
  }
  if (!SameReadings(a.before, published, false)) {
    publishCount.fetch_add(1, std::memory_order_seq_cst);
    tellNews();
  }
}

}  // namespace spectrum
