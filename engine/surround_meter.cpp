#include "engine/surround_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/meter_core.h"

namespace spectrum {
namespace {

constexpr int kLoudnessMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                              EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK |
                              EBUR128_MODE_HISTOGRAM;

void Release(ebur128_state*& state) {
  // libebur128 dereferences the state it is asked to destroy, so a null one must not reach it.
  if (state != nullptr) ebur128_destroy(&state);
  state = nullptr;
}

}  // namespace

SurroundMeter::~SurroundMeter() { Release(loudness_); }

void SurroundMeter::reset(ChannelFormat format, double sampleRate) {
  if (!std::isfinite(sampleRate) || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
    throw std::invalid_argument("Unsupported sample rate");
  Release(loudness_);
  format_ = format;
  channels_ = ChannelCount(format);
  sampleRate_ = sampleRate;
  rmsCoefficient_ = 1.0 - std::exp(-1.0 / (0.3 * sampleRate));
  fallCoefficient_ = std::pow(10.0, -0.5 / sampleRate);
  processed_ = 0;
  std::fill(std::begin(meanSquare_), std::end(meanSquare_), 0.0);
  std::fill(std::begin(peakMax_), std::end(peakMax_), 0.0);
  std::fill(std::begin(fallingPeak_), std::end(fallingPeak_), 0.0);
  std::fill(std::begin(pairProduct_), std::end(pairProduct_), 0.0);

  loudness_ = ebur128_init(static_cast<unsigned>(channels_), static_cast<unsigned long>(sampleRate),
                           kLoudnessMode);
  if (loudness_ == nullptr) throw std::runtime_error("Loudness state allocation failed");
  for (std::size_t i = 0; i < channels_; ++i) {
    if (ebur128_set_channel(loudness_, static_cast<unsigned>(i), LoudnessChannel(format, i)) !=
        EBUR128_SUCCESS) {
      Release(loudness_);
      throw std::runtime_error("Loudness channel map failed");
    }
  }
}

void SurroundMeter::process(const float* frames, std::size_t count) {
  if (loudness_ != nullptr && ebur128_add_frames_float(loudness_, frames, count) != EBUR128_SUCCESS)
    throw std::runtime_error("Loudness processing failed");

  const std::size_t channels = channels_;
  const std::size_t pairs = PairCount(format_);
  ChannelPair pair[kMaxPairs];
  for (std::size_t p = 0; p < pairs; ++p) pair[p] = Pair(format_, p);
  const double k = rmsCoefficient_;
  const double fall = fallCoefficient_;
  for (std::size_t f = 0; f < count; ++f) {
    const float* frame = frames + f * channels;
    for (std::size_t j = 0; j < channels; ++j) {
      const double x = frame[j];
      const double a = std::abs(x);
      meanSquare_[j] += (x * x - meanSquare_[j]) * k;
      peakMax_[j] = std::max(a, peakMax_[j]);
      fallingPeak_[j] = std::max(a, fallingPeak_[j] * fall);
    }
    for (std::size_t p = 0; p < pairs; ++p) {
      const double product = static_cast<double>(frame[pair[p].a]) * frame[pair[p].b];
      pairProduct_[p] += (product - pairProduct_[p]) * k;
    }
  }
  processed_ += count;

  // A running sum that went non-finite would stay so forever; it restarts from silence instead.
  for (std::size_t j = 0; j < channels; ++j) {
    if (!std::isfinite(meanSquare_[j])) meanSquare_[j] = 0.0;
    if (!std::isfinite(peakMax_[j])) peakMax_[j] = 0.0;
    if (!std::isfinite(fallingPeak_[j])) fallingPeak_[j] = 0.0;
  }
  for (std::size_t p = 0; p < pairs; ++p) {
    if (!std::isfinite(pairProduct_[p])) pairProduct_[p] = 0.0;
  }
}

bool SurroundMeter::hasSeconds(double seconds) const {
  return static_cast<double>(processed_) >= seconds * sampleRate_;
}

double SurroundMeter::momentary() const {
  double value = -std::numeric_limits<double>::infinity();
  if (loudness_ != nullptr && hasSeconds(0.4)) ebur128_loudness_momentary(loudness_, &value);
  return value;
}

double SurroundMeter::shortTerm() const {
  double value = -std::numeric_limits<double>::infinity();
  if (loudness_ != nullptr && hasSeconds(3.0)) ebur128_loudness_shortterm(loudness_, &value);
  return value;
}

SurroundSnapshot SurroundMeter::snapshot() const {
  SurroundSnapshot record;
  if (loudness_ != nullptr) {
    if (hasSeconds(0.4)) {
      ebur128_loudness_momentary(loudness_, &record.momentary);
      ebur128_loudness_global(loudness_, &record.integrated);
    }
    if (hasSeconds(3.0)) {
      ebur128_loudness_shortterm(loudness_, &record.shortTerm);
      ebur128_loudness_range(loudness_, &record.range);
    }
  }
  levels(record);
  return record;
}

void SurroundMeter::levels(SurroundSnapshot& record) const {
  record.format = format_;
  record.channels = channels_;
  for (std::size_t i = 0; i < channels_; ++i) {
    double truePeak = 0.0;
    if (loudness_ == nullptr ||
        ebur128_true_peak(loudness_, static_cast<unsigned>(i), &truePeak) != EBUR128_SUCCESS)
      truePeak = 0.0;
    record.truePeak[i] = LevelDb(truePeak);
    record.peakMax[i] = LevelDb(peakMax_[i]);
    record.rms[i] = PowerDb(meanSquare_[i]);
    record.peak[i] = LevelDb(fallingPeak_[i]);
  }
  // Channels and pairs the layout lacks read as unmeasured, not as a previous layout's values.
  for (std::size_t i = channels_; i < kMaxChannels; ++i)
    record.truePeak[i] = record.peakMax[i] = record.rms[i] = record.peak[i] = kSilenceDb;
  for (std::size_t p = PairCount(format_); p < kMaxPairs; ++p) record.pairValid[p] = false;
  const std::size_t pairs = PairCount(format_);
  for (std::size_t p = 0; p < pairs; ++p) {
    const ChannelPair pair = Pair(format_, p);
    const double d = std::sqrt(meanSquare_[pair.a] * meanSquare_[pair.b]);
    record.pairValid[p] = d > 1e-12;
    if (record.pairValid[p]) record.pairCorrelation[p] = std::clamp(pairProduct_[p] / d, -1.0, 1.0);
  }
}

}  // namespace spectrum
