/*
 * Measures every channel of a multichannel layout and the correlation of its channel pairs. reset
 * validates the rate, reopens the loudness state with the layout's channel map and clears all
 * running values. process hands each block to the loudness state, then updates each channel's
 * smoothed mean square, held maximum and decaying peak, and each pair's smoothed product. snapshot
 * reads loudness into a record, and levels adds decibel levels and correlations. reset must come
 * before process for the rate's coefficients to apply: until then rmsCoefficient is zero and the
 * mean squares stay at zero.
 */
#include "engine/surround_meter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/meter_core.h"

namespace spectrum {

void SurroundMeter::reset(ChannelFormat format, double sampleRate) {
  if (!std::isfinite(sampleRate) || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
    throw std::invalid_argument("Unsupported sample rate");
  loudnessState.close();
  channelFormat = format;
  channelCount = ChannelCount(format);
  rate = sampleRate;
  // One-pole smoothing with a 0.3 s time constant; at 48000 Hz, k = 1 − e^(−1/14400) ≈ 6.9e-5 per
  // sample.
  rmsCoefficient = 1.0 - std::exp(-1.0 / (0.3 * sampleRate));
  // Per-sample decay that lowers the falling peak by a factor of 10^-0.5 each second, 10 dB of
  // amplitude, at any rate.
  fallCoefficient = std::pow(10.0, -0.5 / sampleRate);
  processedFrames = 0;
  std::fill(std::begin(meanSquare), std::end(meanSquare), 0.0);
  std::fill(std::begin(peakMax), std::end(peakMax), 0.0);
  std::fill(std::begin(fallingPeak), std::end(fallingPeak), 0.0);
  std::fill(std::begin(pairProduct), std::end(pairProduct), 0.0);

  loudnessState.open(static_cast<unsigned>(channelCount), sampleRate);
  for (std::size_t i = 0; i < channelCount; ++i) {
    if (!loudnessState.setChannel(static_cast<unsigned>(i), LoudnessChannel(format, i))) {
      loudnessState.close();
      throw std::runtime_error("Loudness channel map failed");
    }
  }
}

void SurroundMeter::process(const float* frames, std::size_t count) {
  loudnessState.add(frames, count);

  const std::size_t channels = channelCount;
  const std::size_t pairs = PairCount(channelFormat);
  ChannelPair pair[kMaxPairs];
  for (std::size_t p = 0; p < pairs; ++p) pair[p] = Pair(channelFormat, p);
  const double k = rmsCoefficient;
  const double fall = fallCoefficient;
  for (std::size_t f = 0; f < count; ++f) {
    // Interleaved input: frame f starts f × channels floats into the block.
    const float* frame = frames + f * channels;
    for (std::size_t j = 0; j < channels; ++j) {
      const double x = frame[j];
      const double a = std::abs(x);
      meanSquare[j] += (x * x - meanSquare[j]) * k;
      peakMax[j] = std::max(a, peakMax[j]);
      fallingPeak[j] = std::max(a, fallingPeak[j] * fall);
    }
    for (std::size_t p = 0; p < pairs; ++p) {
      const double product = static_cast<double>(frame[pair[p].a]) * frame[pair[p].b];
      pairProduct[p] += (product - pairProduct[p]) * k;
    }
  }
  processedFrames += count;

  // A running sum that went non-finite would stay so forever; it restarts from silence instead.
  for (std::size_t j = 0; j < channels; ++j) {
    if (!std::isfinite(meanSquare[j])) meanSquare[j] = 0.0;
    if (!std::isfinite(peakMax[j])) peakMax[j] = 0.0;
    if (!std::isfinite(fallingPeak[j])) fallingPeak[j] = 0.0;
  }
  for (std::size_t p = 0; p < pairs; ++p) {
    if (!std::isfinite(pairProduct[p])) pairProduct[p] = 0.0;
  }
}

SurroundSnapshot SurroundMeter::snapshot() {
  SurroundSnapshot record;
  loudnessState.read(record);
  levels(record);
  return record;
}

void SurroundMeter::levels(SurroundSnapshot& record) const {
  record.format = channelFormat;
  record.channels = channelCount;
  for (std::size_t i = 0; i < channelCount; ++i) {
    record.truePeak[i] = LevelDb(loudnessState.truePeak(static_cast<unsigned>(i)));
    record.peakMax[i] = LevelDb(peakMax[i]);
    record.rms[i] = PowerDb(meanSquare[i]);
    record.peak[i] = LevelDb(fallingPeak[i]);
  }
  // Channels and pairs the layout lacks read as unmeasured, not as a previous layout's values.
  for (std::size_t i = channelCount; i < kMaxChannels; ++i)
    record.truePeak[i] = record.peakMax[i] = record.rms[i] = record.peak[i] = kSilenceDb;
  for (std::size_t p = PairCount(channelFormat); p < kMaxPairs; ++p) record.pairValid[p] = false;
  const std::size_t pairs = PairCount(channelFormat);
  for (std::size_t p = 0; p < pairs; ++p) {
    const ChannelPair pair = Pair(channelFormat, p);
    // Correlation is the pair's smoothed product over the geometric mean of the two mean squares,
    // so identical signals give 1 and inverted ones −1. A near-silent pair (d ≤ 1e-12) is marked
    // invalid instead of being divided, and the clamp keeps rounding inside [−1, 1].
    const double d = std::sqrt(meanSquare[pair.a] * meanSquare[pair.b]);
    record.pairValid[p] = d > 1e-12;
    if (record.pairValid[p]) record.pairCorrelation[p] = std::clamp(pairProduct[p] / d, -1.0, 1.0);
  }
}

}  // namespace spectrum
