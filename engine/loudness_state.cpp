#include "engine/loudness_state.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace spectrum {
namespace {

constexpr int kLoudnessMode =
    EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM;
// The true peak (which the library gives as the larger of it and the sample peak); every channel
// of this state is left out of the loudness, so that it filters and sums nothing for it.
constexpr int kPeakMode = EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;
// The library's oversampling filter for the true peak looks back at fewer input frames than this
// (its 49 taps over an oversampling factor of at least 2).
constexpr std::uint64_t kPeakMemoryFrames = 64;

}  // namespace

LoudnessState::~LoudnessState() { close(); }

void LoudnessState::open(unsigned channels, double sampleRate) {
  close();
  openedRate = sampleRate;
  added = 0;
  // The library's own length of 100 ms at this rate, rounded as it rounds it.
  blockFrames = std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(sampleRate) + 5) / 10);
  readOnce = false;
  quietAtRead = false;
  momentarySum = shortTermSum = WindowSum{};
  openedChannels = channels;
  peakZeros = 0;
  owedZeros = 0;
  // The library's 3 s buffer holds a whole number of its 100 ms blocks (30 at every rate it
  // takes), and its range's short-term blocks close once a second after the first three.
  zeroRoundFrames = 30 * blockFrames;
  state = ebur128_init(channels, static_cast<unsigned long>(sampleRate), kLoudnessMode);
  peakState = ebur128_init(channels, static_cast<unsigned long>(sampleRate), kPeakMode);
  bool unused = peakState != nullptr;
  for (unsigned c = 0; unused && c < channels; ++c)
    unused = ebur128_set_channel(peakState, c, EBUR128_UNUSED) == EBUR128_SUCCESS;
  if (state == nullptr || !unused) {
    close();
    throw std::runtime_error("Loudness state allocation failed");
  }
}

void LoudnessState::close() {
  // libebur128 dereferences the state it is asked to destroy, so a null one must not reach it.
  if (state != nullptr) ebur128_destroy(&state);
  if (peakState != nullptr) ebur128_destroy(&peakState);
  state = nullptr;
  peakState = nullptr;
}

bool LoudnessState::setChannel(unsigned index, int role) {
  // A channel's weight is in every sum from here on.
  momentarySum = shortTermSum = WindowSum{};
  return state != nullptr && ebur128_set_channel(state, index, role) == EBUR128_SUCCESS;
}

void LoudnessState::addOwedZeros() {
  // Whole rounds of the library's counters leave it as it was: only the rest goes in.
  std::uint64_t rest = owedZeros % zeroRoundFrames;
  owedZeros = 0;
  static constexpr float kZeros[4096] = {};
  const std::uint64_t piece = std::size(kZeros) / std::max(openedChannels, 1u);
  while (rest > 0) {
    const std::uint64_t n = std::min(rest, piece);
    if (ebur128_add_frames_float(state, kZeros, static_cast<std::size_t>(n)) != EBUR128_SUCCESS)
      throw std::runtime_error("Loudness processing failed");
    rest -= n;
  }
}

void LoudnessState::add(const float* frames, std::size_t count) {
  // A zero of either sign: the oversampled values of zeros are zeros, and a sum to which a zero
  // is added is the same sum.
  const float* end = frames + count * openedChannels;
  const bool zeros = std::all_of(frames, end, [](float v) { return v == 0.0f; });
  if (state != nullptr && zeros && still() && hasSeconds(kOwingAfterSeconds)) {
    owedZeros += count;
  } else if (state != nullptr) {
    if (owedZeros > 0) addOwedZeros();
    if (ebur128_add_frames_float(state, frames, count) != EBUR128_SUCCESS)
      throw std::runtime_error("Loudness processing failed");
  }
  if (peakState != nullptr && !(zeros && peakZeros >= kPeakMemoryFrames) &&
      ebur128_add_frames_float(peakState, frames, count) != EBUR128_SUCCESS)
    throw std::runtime_error("Loudness processing failed");
  peakZeros = zeros ? peakZeros + count : 0;
  zerosSinceRead = zerosSinceRead && zeros;
  added += count;
}

bool LoudnessState::hasSeconds(double seconds) const {
  return static_cast<double>(added) >= seconds * openedRate;
}

double LoudnessState::librarySum(int (*readWindow)(ebur128_state*, double*),
                                 WindowSum& window) const {
  if (window.at != added) {
    window.value = -std::numeric_limits<double>::infinity();
    readWindow(state, &window.value);
    window.at = added;
    ++sums;
  }
  return window.value;
}

double LoudnessState::libraryMomentary() const {
  return librarySum(&ebur128_loudness_momentary, momentarySum);
}

double LoudnessState::libraryShortTerm() const {
  return librarySum(&ebur128_loudness_shortterm, shortTermSum);
}

double LoudnessState::momentary() const {
  if (state != nullptr && still()) return keptMomentary;
  if (state != nullptr && hasSeconds(0.4)) return libraryMomentary();
  return -std::numeric_limits<double>::infinity();
}

double LoudnessState::shortTerm() const {
  if (state != nullptr && still()) return keptShortTerm;
  if (state != nullptr && hasSeconds(3.0)) return libraryShortTerm();
  return -std::numeric_limits<double>::infinity();
}

void LoudnessState::read(double& momentary, double& integrated, double& shortTerm, double& range) {
  if (state == nullptr) return;
  const bool integratedDue = hasSeconds(0.4);
  const bool rangeDue = hasSeconds(3.0);
  if (!still()) {
    // A block closed, or a value's first read: the two are read again.
    const std::uint64_t reads =
        (added / blockFrames) * 4 + (integratedDue ? 2 : 0) + (rangeDue ? 1 : 0);
    if (!readOnce || reads != readAt) {
      if (integratedDue) ebur128_loudness_global(state, &keptIntegrated);
      if (rangeDue) ebur128_loudness_range(state, &keptRange);
      readAt = reads;
      readOnce = true;
    }
    keptMomentary = integratedDue ? libraryMomentary() : -std::numeric_limits<double>::infinity();
    keptShortTerm = rangeDue ? libraryShortTerm() : -std::numeric_limits<double>::infinity();
    quietAtRead = rangeDue && keptShortTerm == -std::numeric_limits<double>::infinity();
    zerosSinceRead = true;
  }
  if (integratedDue) {
    momentary = keptMomentary;
    integrated = keptIntegrated;
  }
  if (rangeDue) {
    shortTerm = keptShortTerm;
    range = keptRange;
  }
}

double LoudnessState::truePeak(unsigned channel) const {
  double value = 0.0;
  if (peakState == nullptr || ebur128_true_peak(peakState, channel, &value) != EBUR128_SUCCESS)
    value = 0.0;
  return value;
}

}  // namespace spectrum
