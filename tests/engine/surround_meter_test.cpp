/*
 * Drives SurroundMeter with generated 1 kHz sines at 48 kHz and checks what reset, process,
 * snapshot, levels and the momentary and shortTerm getters report. Each test calls reset with a
 * format and rate before feeding anything, because reset sets the channel count that the
 * interleaved blocks must match. Feed builds its blocks with test_tone::Sines, so a channel at
 * amplitude 0 stays silent and every other channel carries the same phase-aligned tone.
 */
#include "engine/surround_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "tests/engine/tone.h"

namespace {

using spectrum::ChannelFormat;
using spectrum::SurroundMeter;
using test_tone::Amplitude;
using test_tone::Sines;

// Durations in seconds turn into frames at this rate: 0.5 s is 24000 frames.
constexpr double kRate = 48000.0;

// Feeds `seconds` of a 1 kHz sine with the given per-channel amplitudes in 256-frame blocks.
void Feed(SurroundMeter& meter, const std::vector<double>& amplitudes, double seconds) {
  const std::size_t channels = meter.channels();
  // Truncates toward zero: 0.39 s gives 18720 frames, so the last block there is 18720 - 73 * 256
  // = 32 frames.
  const std::size_t total = static_cast<std::size_t>(seconds * kRate);
  for (std::size_t done = 0; done < total; done += 256) {
    const std::size_t n = std::min<std::size_t>(256, total - done);
    // Passing done as the start index keeps the sine continuous across blocks instead of
    // restarting each block at phase zero.
    const auto block = Sines(channels, amplitudes, 1000.0, kRate, n, done);
    meter.process(block.data(), n);
  }
}

// One channel sounds and every other channel is 0; which must be below channels.
std::vector<double> OnlyChannel(std::size_t channels, std::size_t which, double amplitude) {
  std::vector<double> a(channels, 0.0);
  a[which] = amplitude;
  return a;
}

TEST(SurroundMeter, ResetSizesTheMeterForItsLayout) {
  const struct {
    ChannelFormat format;
    std::size_t channels;
  } cases[] = {{ChannelFormat::Surround51, 6},
               {ChannelFormat::Surround71, 8},
               {ChannelFormat::Surround714, 12},
               {ChannelFormat::Stereo, 2},
               {static_cast<ChannelFormat>(9), 2}};
  // The last row casts 9, a value none of the named formats use here, and expects a stereo-sized
  // meter of two channels.
  for (const auto& c : cases) {
    SurroundMeter meter;
    meter.reset(c.format, kRate);
    EXPECT_EQ(meter.channels(), c.channels) << static_cast<int>(c.format);
    EXPECT_EQ(meter.snapshot().channels, c.channels) << static_cast<int>(c.format);
  }
}

TEST(SurroundMeter, UnsupportedRatesAreRefused) {
  // Each value must make reset throw std::invalid_argument with exactly this message; reaching
  // ADD_FAILURE means reset returned normally.
  for (double rate : {4000.0, 400000.0, double(NAN), double(INFINITY)}) {
    SurroundMeter meter;
    try {
      meter.reset(ChannelFormat::Surround51, rate);
      ADD_FAILURE() << "rate " << rate << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Unsupported sample rate");
    }
  }
}

TEST(SurroundMeter, LfeAloneLeavesLoudnessSilentWhileItsLevelsRise) {
  SurroundMeter meter;
  meter.reset(ChannelFormat::Surround51, kRate);
  // Only index 3, the LFE per the test name, sounds for 3.5 s, past the 3 s that short-term needs,
  // yet every loudness reading must stay at negative infinity.
  Feed(meter, OnlyChannel(6, 3, 0.5), 3.5);
  const auto s = meter.snapshot();
  EXPECT_TRUE(std::isinf(s.momentary) && s.momentary < 0) << s.momentary;
  EXPECT_TRUE(std::isinf(s.shortTerm) && s.shortTerm < 0) << s.shortTerm;
  EXPECT_TRUE(std::isinf(s.integrated) && s.integrated < 0) << s.integrated;
  // A sine's RMS is its amplitude over √2: 0.5 / 1.414 = 0.354, about -9.03 dBFS.
  EXPECT_NEAR(s.rms[3], 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.1);
  // With 48 samples per 1 kHz cycle, sample 12 lands on the crest, so the held maximum is the full
  // 0.5, 20·log10(0.5) ≈ -6.02 dBFS.
  EXPECT_NEAR(s.peakMax[3], 20.0 * std::log10(0.5), 0.01);
  EXPECT_GT(s.peak[3], -7.0);
  EXPECT_GT(s.truePeak[3], -6.1);
  // A silent channel's RMS is expected as exactly -240 rather than negative infinity.
  EXPECT_EQ(s.rms[0], -240.0);
}

TEST(SurroundMeter, SideChannelsWeighOneAndAHalfLuMoreThanRearOnes) {
  const double amplitude = Amplitude(-20.0);
  SurroundMeter side, rear;
  side.reset(ChannelFormat::Surround71, kRate);
  rear.reset(ChannelFormat::Surround71, kRate);
  Feed(side, OnlyChannel(8, 6, amplitude), 1.0);  // Lss, ±90°
  Feed(rear, OnlyChannel(8, 4, amplitude), 1.0);  // Lrs, ±135°
  // Both meters get the same signal, so the difference comes from channel weighting alone; 1.5 LU
  // is a power ratio of about 1.41, since 10·log10(1.41) ≈ 1.49.
  EXPECT_NEAR(side.snapshot().momentary - rear.snapshot().momentary, 1.5, 0.05);
}

TEST(SurroundMeter, PairsFollowTheLayoutOrder) {
  // Signs chosen so that any two pairs read in the wrong order give a different pattern.
  const struct {
    ChannelFormat format;
    std::vector<double> amplitudes;
    // One expected correlation per pair: four for 5.1, five for 7.1, six for 7.1.4; slots past the
    // end must read invalid.
    std::vector<double> correlations;
  } cases[] = {
      {ChannelFormat::Surround51, {0.5, 0.5, 0, 0, 0.5, -0.5}, {1, -1, 1, -1}},
      {ChannelFormat::Surround71, {0.5, -0.5, 0, 0, 0.5, 0.5, 0.5, -0.5}, {-1, -1, 1, 1, 1}},
      {ChannelFormat::Surround714,
       {0.5, 0.5, 0, 0, 0.5, -0.5, 0.5, 0.5, 0.5, -0.5, 0, 0},
       {1, 1, -1, 1, 1, -1}},
  };
  for (const auto& c : cases) {
    SurroundMeter meter;
    meter.reset(c.format, kRate);
    Feed(meter, c.amplitudes, 0.5);
    const auto s = meter.snapshot();
    for (std::size_t p = 0; p < 6; ++p) {
      const std::string where =
          "format " + std::to_string(static_cast<int>(c.format)) + " pair " + std::to_string(p);
      if (p >= c.correlations.size()) {
        EXPECT_FALSE(s.pairValid[p]) << where;
        continue;
      }
      ASSERT_TRUE(s.pairValid[p]) << where;
      // Channels with the same sine give +1 and opposite signs -1, so 1e-3 allows only rounding.
      EXPECT_NEAR(s.pairCorrelation[p], c.correlations[p], 1e-3) << where;
    }
  }
}

TEST(SurroundMeter, PairWithASilentChannelKeepsItsPreviousCorrelation) {
  SurroundMeter meter;
  meter.reset(ChannelFormat::Surround51, kRate);
  spectrum::SurroundSnapshot record;
  // A recognisable value in slot 1 shows whether levels overwrites it.
  record.pairCorrelation[1] = 0.25;
  // With index 5 silent, pair 1 must come back invalid with its 0.25 kept, while pair 0, fed +0.5
  // and -0.5, reads -1.
  Feed(meter, {0.5, -0.5, 0, 0, 0.5, 0}, 0.5);  // Rs silent
  meter.levels(record);
  EXPECT_FALSE(record.pairValid[1]);
  EXPECT_EQ(record.pairCorrelation[1], 0.25);
  EXPECT_TRUE(record.pairValid[0]);
  EXPECT_NEAR(record.pairCorrelation[0], -1.0, 1e-3);
}

TEST(SurroundMeter, ShortTermWaitsForThreeSeconds) {
  SurroundMeter meter;
  meter.reset(ChannelFormat::Surround51, kRate);
  // 2.9 s is 139200 frames, exactly 2900 cycles, so the second Feed, restarting at sample 0, joins
  // without a phase jump.
  Feed(meter, {0.1, 0.1, 0.1, 0, 0.1, 0.1}, 2.9);
  auto s = meter.snapshot();
  EXPECT_TRUE(std::isfinite(s.momentary));
  EXPECT_TRUE(std::isfinite(s.integrated));
  EXPECT_TRUE(std::isinf(s.shortTerm));
  EXPECT_TRUE(std::isnan(s.range));
  EXPECT_TRUE(std::isinf(meter.shortTerm()));
  // Brings the total to 3.0 s, 144000 frames, where short-term and range must first have values.
  Feed(meter, {0.1, 0.1, 0.1, 0, 0.1, 0.1}, 0.1);
  s = meter.snapshot();
  EXPECT_TRUE(std::isfinite(s.shortTerm));
  EXPECT_FALSE(std::isnan(s.range));
  EXPECT_DOUBLE_EQ(meter.shortTerm(), s.shortTerm);
}

TEST(SurroundMeter, LoudnessBeforeFourTenthsOfASecondIsUnset) {
  SurroundMeter meter;
  meter.reset(ChannelFormat::Surround714, kRate);
  // 18720 frames is under the 19200 of 0.4 s, so momentary must still be unset.
  Feed(meter, std::vector<double>(12, 0.1), 0.39);
  const auto s = meter.snapshot();
  EXPECT_TRUE(std::isinf(s.momentary) && s.momentary < 0);
  EXPECT_TRUE(std::isinf(meter.momentary()));
  // Peaks are held from the first frame: 20·log10(0.1) = -20 dBFS.
  EXPECT_NEAR(s.peakMax[11], 20.0 * std::log10(0.1), 0.01);
}

TEST(SurroundMeter, FallingPeakDropsTenDbPerSecond) {
  SurroundMeter meter;
  meter.reset(ChannelFormat::Surround51, kRate);
  std::vector<float> frames(6 * 256, 0.0f);
  // Frames are interleaved six to a frame, so index 2 is C in frame 0.
  frames[2] = 1.0f;  // a full-scale impulse on C
  meter.process(frames.data(), 256);
  frames[2] = 0.0f;
  // One second after the impulse: 48000 further frames.
  for (std::size_t left = 48001 - 256; left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, 256);
    meter.process(frames.data(), n);
    left -= n;
  }
  const auto s = meter.snapshot();
  // Falling 10 dB per second from 0 dBFS gives -10 dB after exactly 48000 frames, while peakMax
  // keeps the impulse's 0 dB.
  EXPECT_NEAR(s.peak[2], -10.0, 1e-4);
  EXPECT_NEAR(s.peakMax[2], 0.0, 1e-9);
}

}  // namespace
