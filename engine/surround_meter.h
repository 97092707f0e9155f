#pragma once

// Every channel of 5.1, 7.1 and 7.1.4 input: loudness over all channels with the layout's
// channel map, per-channel peaks, true peak and RMS, and the correlation of the layout's pairs.

#include <cstddef>
#include <cstdint>

#include "engine/analysis_records.h"
#include "engine/loudness_state.h"

namespace spectrum {

class SurroundMeter {
 public:
  SurroundMeter() = default;
  // Owns a libebur128 state: never copied, never moved.
  SurroundMeter(const SurroundMeter&) = delete;
  SurroundMeter& operator=(const SurroundMeter&) = delete;

  // Analysis thread. (Re)starts the meter for a layout and rate. Throws std::invalid_argument
  // "Unsupported sample rate", std::runtime_error "Loudness state allocation failed" or
  // "Loudness channel map failed"; after the last two the meter measures no loudness.
  void reset(ChannelFormat format, double sampleRate);

  // Analysis thread. count frames of channels() interleaved floats; throws std::runtime_error
  // "Loudness processing failed" when libebur128 rejects them. Never allocates.
  void process(const float* frames, std::size_t count);

  // Analysis thread. A complete fresh record, loudness included.
  SurroundSnapshot snapshot();

  // Analysis thread. Format, channel count, per-channel levels and pair correlations; the
  // loudness fields and the correlation of an undefined pair keep their values.
  void levels(SurroundSnapshot& record) const;

  // Analysis thread. Loudness over all channels in LUFS, minus infinity until 0.4 s (momentary)
  // or 3 s (short-term) are processed.
  double momentary() const { return loudnessState.momentary(); }
  double shortTerm() const { return loudnessState.shortTerm(); }

  ChannelFormat format() const { return channelFormat; }
  std::size_t channels() const { return channelCount; }
  double sampleRate() const { return rate; }
  std::uint64_t processed() const { return processedFrames; }

 private:
  LoudnessState loudnessState;
  ChannelFormat channelFormat = ChannelFormat::Stereo;
  std::size_t channelCount = 2;
  double rate = 48000.0;
  double rmsCoefficient = 0.0;
  double fallCoefficient = 1.0;
  std::uint64_t processedFrames = 0;
  double meanSquare[kMaxChannels] = {};
  double peakMax[kMaxChannels] = {};
  double fallingPeak[kMaxChannels] = {};
  double pairProduct[kMaxPairs] = {};
};

}  // namespace spectrum
