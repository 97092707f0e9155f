#include "engine/surround_meter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/meter_core.h"

namespace spectrum {

void SurroundMeter::reset(ChannelFormat format, double sampleRate) {
  if (!std::isfinite(sampleRate) || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
    throw std::invalid_argument("Unsupported sample rate");
  loudness_.close();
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

  loudness_.open(static_cast<unsigned>(channels_), sampleRate);
  for (std::size_t i = 0; i < channels_; ++i) {
    if (!loudness_.setChannel(static_cast<unsigned>(i), LoudnessChannel(format, i))) {
      loudness_.close();
      throw std::runtime_error("Loudness channel map failed");
    }
  }
}

void SurroundMeter::process(const float* frames, std::size_t count) {
  loudness_.add(frames, count);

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

SurroundSnapshot SurroundMeter::snapshot() {
  SurroundSnapshot record;
  loudness_.read(record);
  levels(record);
  return record;
}

void SurroundMeter::levels(SurroundSnapshot& record) const {
  record.format = format_;
  record.channels = channels_;
  for (std::size_t i = 0; i < channels_; ++i) {
    record.truePeak[i] = LevelDb(loudness_.truePeak(static_cast<unsigned>(i)));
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
