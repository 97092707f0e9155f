#include "engine/loudness_state.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace spectrum {
namespace {

constexpr int kLoudnessMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                              EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK |
                              EBUR128_MODE_HISTOGRAM;
static_assert(kLoudnessMode == 127);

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
  openedChannels = channels;
  state = ebur128_init(channels, static_cast<unsigned long>(sampleRate), kLoudnessMode);
  if (state == nullptr) throw std::runtime_error("Loudness state allocation failed");
}

void LoudnessState::close() {
  // libebur128 dereferences the state it is asked to destroy, so a null one must not reach it.
  if (state != nullptr) ebur128_destroy(&state);
  state = nullptr;
}

bool LoudnessState::setChannel(unsigned index, int role) {
  return state != nullptr && ebur128_set_channel(state, index, role) == EBUR128_SUCCESS;
}

void LoudnessState::add(const float* frames, std::size_t count) {
  if (state != nullptr && ebur128_add_frames_float(state, frames, count) != EBUR128_SUCCESS)
    throw std::runtime_error("Loudness processing failed");
  if (zerosSinceRead) {
    const float* end = frames + count * openedChannels;
    zerosSinceRead = std::all_of(frames, end, [](float v) { return v == 0.0f; });
  }
  added += count;
}

bool LoudnessState::hasSeconds(double seconds) const {
  return static_cast<double>(added) >= seconds * openedRate;
}

double LoudnessState::momentary() const {
  double value = -std::numeric_limits<double>::infinity();
  if (state != nullptr && still()) return keptMomentary;
  if (state != nullptr && hasSeconds(0.4)) ebur128_loudness_momentary(state, &value);
  return value;
}

double LoudnessState::shortTerm() const {
  double value = -std::numeric_limits<double>::infinity();
  if (state != nullptr && still()) return keptShortTerm;
  if (state != nullptr && hasSeconds(3.0)) ebur128_loudness_shortterm(state, &value);
  return value;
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
    keptMomentary = -std::numeric_limits<double>::infinity();
    keptShortTerm = -std::numeric_limits<double>::infinity();
    if (integratedDue) ebur128_loudness_momentary(state, &keptMomentary);
    if (rangeDue) ebur128_loudness_shortterm(state, &keptShortTerm);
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
  if (state == nullptr || ebur128_true_peak(state, channel, &value) != EBUR128_SUCCESS) value = 0.0;
  return value;
}

}  // namespace spectrum
