/*
 * Tests MeterCore, which takes interleaved stereo frames through process and reports levels,
 * loudness, scope samples, four spectra and phase bands in a Snapshot. The helpers feed frames in
 * calls of at most 256 frames and build tones with test_tone, so each test drives the meter as a
 * stream of small blocks. levels fills only the level fields, while snapshot also fills loudness,
 * spectra, scope and bands. Spectra are indexed left, right, mid and side, mid being (L + R) / 2,
 * and silent readings sit at a -240 dB floor. computePhaseBands is also checked directly on given
 * spectra.
 */
#include "engine/meter_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/engine/tone.h"

namespace spectrum {
namespace {

constexpr double kRate = 48000.0;

void Feed(MeterCore& meter, const std::vector<float>& frames) {
  // Frames are interleaved left-right pairs, so there are half as many frames as values; 18000
  // frames go in as 70 calls of 256 and one of 80.
  const std::size_t total = frames.size() / 2;
  for (std::size_t done = 0; done < total; done += 256)
    meter.process(frames.data() + 2 * done, std::min<std::size_t>(256, total - done));
}

// Seconds become frames by rounding at the meter's own rate: 0.1 s at 48 kHz is 4800 frames, the
// count processed() reports later.
void FeedSine(MeterCore& meter, const test_tone::Sine& sine, double seconds) {
  Feed(meter,
       test_tone::Frames(sine, meter.sampleRate(),
                         static_cast<std::size_t>(std::llround(seconds * meter.sampleRate()))));
}

// The message of the exception a call throws, or "" when it throws nothing.
template <typename Call>
std::string ThrownMessage(Call call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(MeterCore, OwnsItsLoudnessStateAndCannotBeCopied) {
  static_assert(!std::is_copy_constructible_v<MeterCore>);
  static_assert(!std::is_copy_assignable_v<MeterCore>);
  // The first reset runs with no state yet; later ones replace it.
  MeterCore meter(kRate);
  // A reset to another supported rate and back, so the meter replaces its state twice after
  // construction.
  meter.reset(44100.0);
  meter.reset(kRate);
  EXPECT_EQ(meter.sampleRate(), kRate);
}

TEST(MeterCore, UnsupportedSampleRatesThrowAndLeaveTheMeterUnchanged) {
  MeterCore meter(kRate);
  FeedSine(meter, {}, 0.1);
  // Rates below 8000 Hz, 400000 Hz and non-finite values are all refused; 8000 Hz itself is used
  // as a valid rate further down.
  for (double rate : {4000.0, 7999.0, 400000.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(ThrownMessage([&] { meter.reset(rate); }), "Unsupported sample rate") << rate;
    EXPECT_THROW(meter.reset(rate), std::invalid_argument);
  }
  // The failed resets leave the rate and the 4800 processed frames untouched.
  EXPECT_EQ(meter.sampleRate(), kRate);
  EXPECT_EQ(meter.processed(), 4800u);
  // The constructor refuses an unsupported rate with the same message.
  EXPECT_EQ(ThrownMessage([] { MeterCore m(4000.0); }), "Unsupported sample rate");
}

TEST(MeterCore, SnapshotIntoAUsedRecordEqualsAFreshOne) {
  MeterCore meter(48000.0);
  meter.setFftSize(8192);
  const auto frames = test_tone::Frames({997.0, 0.5, 0.25, 0.0, 1.0}, 48000.0, 48000 * 4);
  meter.process(frames.data(), 48000 * 4);

  // A record left over from another measurement: other sizes, a surround part, a correlation.
  Snapshot used;
  used.surround.channels = 6;
  used.correlation = 0.5;
  used.correlationValid = true;
  used.dropped = 9;
  used.valid = false;
  for (auto& values : used.spectrum) values.assign(100, 1.0f);
  used.scopeL.assign(10, 1.0f);
  meter.snapshot(used);
  const Snapshot fresh = meter.snapshot();

  // Fields the meter does not measure come back reset: no surround channels, nothing dropped, and
  // the record marked valid.
  EXPECT_EQ(used.surround.channels, 0u);
  EXPECT_EQ(used.dropped, 0u);
  EXPECT_TRUE(used.valid);
  EXPECT_EQ(used.correlationValid, fresh.correlationValid);
  EXPECT_EQ(used.correlation, fresh.correlation);
  EXPECT_EQ(used.momentary, fresh.momentary);
  EXPECT_EQ(used.shortTerm, fresh.shortTerm);
  EXPECT_EQ(used.integrated, fresh.integrated);
  EXPECT_EQ(used.seconds, fresh.seconds);
  EXPECT_EQ(used.fftSize, fresh.fftSize);
  EXPECT_EQ(used.peakMax, fresh.peakMax);
  EXPECT_EQ(used.truePeak, fresh.truePeak);
  EXPECT_EQ(used.vu, fresh.vu);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(used.spectrum[c], fresh.spectrum[c]) << "spectrum " << c;
  EXPECT_EQ(used.scopeL, fresh.scopeL);
  EXPECT_EQ(used.scopeR, fresh.scopeR);
  EXPECT_TRUE(std::equal(std::begin(used.bands.cross), std::end(used.bands.cross),
                         std::begin(fresh.bands.cross)));
  EXPECT_TRUE(std::equal(std::begin(used.bands.powerL), std::end(used.bands.powerL),
                         std::begin(fresh.bands.powerL)));

  // Without loudness the four fields keep their defaults and everything else is the same.
  Snapshot quiet;
  // Passing false skips loudness, so momentary stays at -infinity and range at NaN, while spectra
  // and peaks still match the full snapshot.
  meter.snapshot(quiet, false);
  EXPECT_EQ(quiet.momentary, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(quiet.range));
  EXPECT_EQ(quiet.spectrum[2], fresh.spectrum[2]);
  EXPECT_EQ(quiet.truePeak, fresh.truePeak);
}

TEST(MeterCore, UnsupportedFftSizesThrow) {
  MeterCore meter(kRate);
  // 0, 2048, sizes that are not powers of two and 65536 are refused; 32768 is accepted and gives
  // 32768 / 2 + 1 = 16385 bins.
  for (std::size_t n : {0u, 2048u, 5000u, 12288u, 65536u})
    EXPECT_EQ(ThrownMessage([&] { meter.setFftSize(n); }), "Unsupported FFT size") << n;
  meter.setFftSize(32768);
  EXPECT_EQ(meter.fftSize(), 32768u);
  EXPECT_EQ(meter.snapshot().spectrum[0].size(), 16385u);
}

TEST(MeterCore, FullScaleSineReadsMinus3dBRmsAndZeroPeak) {
  MeterCore meter(kRate);
  FeedSine(meter, {}, 2.0);
  Snapshot s;
  meter.levels(s);
  for (int c = 0; c < 2; ++c) {
    // A sine's RMS is its amplitude over √2: 20·log10(1/√2) ≈ -3.01 dB.
    EXPECT_NEAR(s.rms[c], -3.01, 0.01) << "channel " << c;
    EXPECT_NEAR(s.peakMax[c], 0.0, 0.005) << "channel " << c;
  }
}

TEST(MeterCore, SilenceReadsTheFloorEverywhere) {
  MeterCore meter(kRate);
  Feed(meter, std::vector<float>(2 * 18000, 0.0f));  // 0.375 s
  Snapshot s = meter.snapshot();
  // -240 dB is the floor that every level and every spectrum bin reports for zeros.
  for (double v : s.peakMax) EXPECT_EQ(v, -240.0);
  for (double v : s.truePeak) EXPECT_EQ(v, -240.0);
  for (double v : s.rms) EXPECT_EQ(v, -240.0);
  for (double v : s.vu) EXPECT_EQ(v, -240.0);
  for (double v : s.peak) EXPECT_EQ(v, -240.0);
  for (const auto& values : s.spectrum)
    for (float v : values) ASSERT_EQ(v, -240.0f);
  // Zeros leave the correlation undefined, and before 0.4 s the momentary loudness is still
  // -infinity.
  EXPECT_FALSE(s.correlationValid);
  EXPECT_EQ(s.momentary, -std::numeric_limits<double>::infinity());
  Feed(meter, std::vector<float>(2 * 1200, 0.0f));  // now 0.4 s
  s = meter.snapshot();
  // Written as a negation so that -infinity or NaN also passes.
  EXPECT_FALSE(s.momentary > -70.0);  // libebur128's own value for silence
}

// The spectra and bands of a window of silence are computed once and handed out again while the
// silence lasts: whatever came before, they are those of any other silence, and sound or another
// FFT length ends them.
TEST(MeterCore, SilenceAfterSoundGivesTheSpectraOfAnyOtherSilence) {
  // Only spectra and band arrays are compared, and field by field rather than byte by byte.
  const auto same = [](const Snapshot& a, const Snapshot& b) {
    for (int c = 0; c < 4; ++c) {
      if (a.spectrum[c] != b.spectrum[c]) return false;
    }
    // Field by field: the record's padding after its flag holds whatever the memory held.
    return a.bands.cross == b.bands.cross && a.bands.powerL == b.bands.powerL &&
           a.bands.powerR == b.bands.powerR && a.bands.valid == b.bands.valid;
  };
  MeterCore silent(kRate);
  // 24000 frames are 0.5 s of zeros.
  Feed(silent, std::vector<float>(2 * 24000, 0.0f));
  const Snapshot silence = silent.snapshot();

  MeterCore meter(kRate);
  const test_tone::Sine tone{997.0, 0.5, 0.25};
  FeedSine(meter, tone, 0.5);
  const Snapshot sound = meter.snapshot();
  EXPECT_FALSE(same(sound, silence));
  // After the tone, the same 0.5 s of zeros must give spectra equal to those of a meter that never
  // heard sound, and 1024 more zeros must keep them.
  Feed(meter, std::vector<float>(2 * 24000, 0.0f));
  EXPECT_TRUE(same(meter.snapshot(), silence)) << "computed";
  Feed(meter, std::vector<float>(2 * 1024, 0.0f));
  EXPECT_TRUE(same(meter.snapshot(), silence)) << "kept";
  // One sample of sound in the window ends it.
  std::vector<float> click(2 * 1024, 0.0f);
  // Index 2000 is the left sample of frame 1000, one non-zero value near the end of the block.
  click[2 * 1000] = 0.5f;
  Feed(meter, click);
  EXPECT_FALSE(same(meter.snapshot(), silence));
  // The tone starts over, so its last 0.5 s end the window on the same samples as before and the
  // spectra must equal the earlier ones.
  FeedSine(meter, tone, 0.5);
  EXPECT_TRUE(same(meter.snapshot(), sound));
  Feed(meter, std::vector<float>(2 * 24000, 0.0f));
  EXPECT_TRUE(same(meter.snapshot(), silence));

  // A new FFT size ends the kept silence; both meters then get 1024 zeros and must agree at 4096 +
  // 1 bins.
  meter.setFftSize(8192);
  silent.setFftSize(8192);
  Feed(meter, std::vector<float>(2 * 1024, 0.0f));
  Feed(silent, std::vector<float>(2 * 1024, 0.0f));
  const Snapshot longer = silent.snapshot();
  EXPECT_EQ(longer.spectrum[0].size(), 4097u);
  EXPECT_TRUE(same(meter.snapshot(), longer));
}

// Digital silence that changes nothing in the meter is only counted. What it reads must be what
// measuring every zero gives: a second meter hears each silence as negative zeros, which no
// reading tells from zeros but which the meter measures one by one as it does sound.
TEST(MeterCore, LongSilenceReadsAsMeasuringEveryZeroWould) {
  struct Stretch {
    double seconds;
    bool sound;
  };
  struct Case {
    double rate;
    std::vector<Stretch> stretches;
  };
  // Every state decays to where a zero leaves it within a few hundred seconds (the falling
  // peaks, 10 dB a second, are the last), so the long case runs at a low rate.
  const Case cases[] = {
      {48000.0, {{4.0, false}, {0.3, true}, {2.0, false}, {0.001, true}, {1.0, false}}},
      {8000.0, {{0.7, true}, {420.0, false}, {1.5, true}, {30.0, false}, {0.0002, true}}},
  };
  // Equal readings; doubles bit for bit (an unmeasured NaN equals itself), the scope and the
  // spectra by value.
  const auto sameDoubles = [](const auto& a, const auto& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  // Both meters get the same noise; in silence one gets +0 and the other -0, so each reading must
  // match bit for bit.
  for (const Case& c : cases) {
    MeterCore zeros(c.rate);
    MeterCore measured(c.rate);
    std::uint32_t seed = 7;
    double t = 0.0;
    std::vector<float> a(2 * 256), b(2 * 256);
    for (const Stretch& stretch : c.stretches) {
      // At 8000 Hz, 420 s of silence are 3,360,000 frames, fed as 13125 calls of 256.
      const auto frames = static_cast<std::size_t>(stretch.seconds * c.rate);
      for (std::size_t done = 0; done < frames; done += 256) {
        const std::size_t n = std::min<std::size_t>(256, frames - done);
        for (std::size_t i = 0; i < 2 * n; ++i) {
          seed = seed * 1664525u + 1013904223u;
          const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
          a[i] = stretch.sound ? 0.3f * noise : 0.0f;
          b[i] = stretch.sound ? a[i] : -0.0f;
        }
        zeros.process(a.data(), n);
        measured.process(b.data(), n);
        Snapshot x, y;
        zeros.levels(x);
        measured.levels(y);
        // levels is compared after every block.
        ASSERT_TRUE(sameDoubles(x.peakMax, y.peakMax) && sameDoubles(x.truePeak, y.truePeak) &&
                    sameDoubles(x.rms, y.rms) && sameDoubles(x.vu, y.vu) &&
                    sameDoubles(x.peak, y.peak) && x.correlationValid == y.correlationValid &&
                    sameDoubles(x.correlation, y.correlation))
            << c.rate << " Hz at " << t + static_cast<double>(done) / c.rate << " s";
      }
      t += stretch.seconds;
      // The full snapshot is compared only at the end of each stretch.
      const Snapshot x = zeros.snapshot();
      const Snapshot y = measured.snapshot();
      const std::string where = std::to_string(c.rate) + " Hz at " + std::to_string(t) + " s";
      EXPECT_TRUE(sameDoubles(x.seconds, y.seconds) && sameDoubles(x.momentary, y.momentary) &&
                  sameDoubles(x.shortTerm, y.shortTerm) &&
                  sameDoubles(x.integrated, y.integrated) && sameDoubles(x.range, y.range))
          << where;
      EXPECT_TRUE(x.spectrum == y.spectrum && x.scopeL == y.scopeL && x.scopeR == y.scopeR)
          << where;
      EXPECT_TRUE(x.bands.cross == y.bands.cross && x.bands.powerL == y.bands.powerL &&
                  x.bands.powerR == y.bands.powerR)
          << where;
    }
  }
}

TEST(MeterCore, LoudnessAppearsAfterItsWindowsAreFull) {
  MeterCore meter(kRate);
  const test_tone::Sine sine{1000.0, 0.1, 0.1};
  // 0.39 s is 18720 frames, short of the 400 ms momentary window; 0.01 s more completes it.
  FeedSine(meter, sine, 0.39);
  Snapshot s = meter.snapshot();
  EXPECT_EQ(s.momentary, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.integrated, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(meter.momentary(), -std::numeric_limits<double>::infinity());
  FeedSine(meter, sine, 0.01);
  s = meter.snapshot();
  EXPECT_TRUE(std::isfinite(s.momentary));
  EXPECT_TRUE(std::isfinite(s.integrated));
  // Short-term loudness needs 3 s and range stays NaN until then; 0.4 s plus 2.6 s reaches exactly
  // 3 s.
  EXPECT_EQ(s.shortTerm, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(s.range));
  FeedSine(meter, sine, 2.6);
  s = meter.snapshot();
  EXPECT_TRUE(std::isfinite(s.shortTerm));
  EXPECT_TRUE(std::isfinite(meter.shortTerm()));
  EXPECT_FALSE(std::isnan(s.range));
  EXPECT_NEAR(s.seconds, 3.0, 1e-9);
}

TEST(MeterCore, FallingPeakFallsTenDecibelsPerSecond) {
  MeterCore meter(kRate);
  std::vector<float> frames(2 * 48001, 0.0f);
  // One full-scale frame and then 48000 zeros: one second of falling at 10 dB per second leaves
  // -10 dB.
  frames[0] = frames[1] = 1.0f;
  Feed(meter, frames);
  Snapshot s;
  meter.levels(s);
  // Index 2 is mid, so the loop already covers what the next line checks with its own note.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(s.peak[c], -10.0, 0.001) << "channel " << c;
  EXPECT_NEAR(s.peak[2], -10.0, 0.001);  // Mid = (1 + 1) / 2
  EXPECT_EQ(s.peak[3], -240.0);          // Side is silent
  EXPECT_NEAR(s.peakMax[0], 0.0, 1e-9);  // the largest peak never falls
}

TEST(MeterCore, TwelveKilohertzAt45DegreesReadsMinus3SamplePeakAndZeroTruePeak) {
  MeterCore meter(kRate);
  // 12 kHz at 48 kHz gives four samples per period; starting at π/4, every sample lands at
  // ±sin(π/4) ≈ 0.707 (-3.01 dB), while the waveform between samples reaches 1, which true peak
  // must find within 0.5 dB.
  FeedSine(meter, {12000.0, 1.0, 1.0, std::numbers::pi / 4, std::numbers::pi / 4}, 1.0);
  Snapshot s;
  meter.levels(s);
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(s.peakMax[c], -3.01, 0.01) << "channel " << c;
    EXPECT_NEAR(s.truePeak[c], 0.0, 0.5) << "channel " << c;
  }
}

TEST(MeterCore, VuReaches99PercentOfAStepInAbout300msWithSmallOvershoot) {
  MeterCore meter(kRate);
  const test_tone::Sine sine{1000.0, 0.5, 0.5};
  const std::size_t step = 48;  // 1 ms
  double reached = -1.0, largest = 0.0;
  // In 1 ms steps the VU reading is turned back into a ratio to the amplitude 0.5; reached keeps
  // the first time the ratio hits 0.99 and largest keeps the overshoot.
  for (std::size_t done = 0; done < 48000 * 2; done += step) {
    Feed(meter, test_tone::Frames(sine, kRate, step, done));
    Snapshot s;
    meter.levels(s);
    const double ratio = std::pow(10.0, s.vu[0] / 20.0) / 0.5;
    if (reached < 0.0 && ratio >= 0.99) reached = static_cast<double>(done + step) / kRate;
    largest = std::max(largest, ratio);
  }
  // 99 % must come at 0.3 s ± 30 ms, with an overshoot between 1 % and 1.5 %.
  EXPECT_NEAR(reached, 0.3, 0.03);
  EXPECT_GE(largest, 1.01);
  EXPECT_LE(largest, 1.015);
}

TEST(MeterCore, VuOfAFullScaleSineSettlesAtZero) {
  MeterCore meter(kRate);
  FeedSine(meter, {}, 3.0);
  Snapshot s;
  meter.levels(s);
  EXPECT_NEAR(s.vu[0], 0.0, 0.02);
  EXPECT_NEAR(s.vu[2], 0.0, 0.02);
  // Side is at the floor because both channels are the same.
  EXPECT_EQ(s.vu[3], -240.0);
}

TEST(MeterCore, CorrelationFollowsThePhaseRelation) {
  struct Case {
    const char* name;
    double amplitudeR;
    double phaseR;
    double correlation;
    double tolerance;
  } cases[] = {{"identical", 1.0, 0.0, 1.0, 1e-9},
               {"inverted", -1.0, 0.0, -1.0, 1e-9},
               {"quadrature", 1.0, std::numbers::pi / 2, 0.0, 0.01}};
  for (const Case& c : cases) {
    MeterCore meter(kRate);
    FeedSine(meter, {1000.0, 0.5, 0.5 * c.amplitudeR, 0.0, c.phaseR}, 1.0);
    Snapshot s;
    meter.levels(s);
    EXPECT_TRUE(s.correlationValid) << c.name;
    EXPECT_NEAR(s.correlation, c.correlation, c.tolerance) << c.name;
  }
}

TEST(MeterCore, UndefinedCorrelationKeepsThePreviousValue) {
  MeterCore meter(kRate);
  // With right silent the correlation has no defined value, so levels clears correlationValid and
  // leaves the caller's 0.25 in place.
  FeedSine(meter, {1000.0, 1.0, 0.0}, 0.5);  // R silent
  Snapshot s;
  s.correlation = 0.25;
  meter.levels(s);
  EXPECT_FALSE(s.correlationValid);
  EXPECT_EQ(s.correlation, 0.25);
}

TEST(MeterCore, BinCentredSineReadsZeroDecibels) {
  for (std::size_t n : {4096u, 16384u}) {
    MeterCore meter(kRate);
    meter.setFftSize(n);
    const std::size_t bin = 100;
    // bin · rate / n puts the tone at the centre of bin 100: 1171.875 Hz at 4096 and about 293 Hz
    // at 16384.
    FeedSine(meter, {static_cast<double>(bin) * kRate / static_cast<double>(n)}, 1.0);
    const Snapshot s = meter.snapshot();
    ASSERT_EQ(s.spectrum[0].size(), n / 2 + 1);
    EXPECT_NEAR(s.spectrum[0][bin], 0.0, 0.005) << n;
    EXPECT_NEAR(s.spectrum[1][bin], 0.0, 0.005) << n;
    EXPECT_NEAR(s.spectrum[2][bin], 0.0, 0.005) << n;
    EXPECT_LT(s.spectrum[3][bin], -200.0f) << n;            // identical channels: no Side
    EXPECT_NEAR(s.spectrum[0][bin + 1], -6.02, 0.01) << n;  // Hann neighbour, half amplitude
  }
}

TEST(MeterCore, LeftOnlyGivesMidAndSideSixDecibelsLower) {
  MeterCore meter(kRate);
  const std::size_t bin = 85;  // 996 Hz at N = 4096
  FeedSine(meter, {bin * kRate / 4096.0, 1.0, 0.0}, 1.0);
  const Snapshot s = meter.snapshot();
  const auto loudest = std::max_element(s.spectrum[0].begin(), s.spectrum[0].end());
  EXPECT_EQ(loudest - s.spectrum[0].begin(), static_cast<long>(bin));
  EXPECT_NEAR(s.spectrum[0][bin], 0.0, 0.005);
  // Right is silent, so every bin of spectrum 1 is below -200 dB, while mid and side each carry
  // half of left, -6.02 dB.
  for (float v : s.spectrum[1]) ASSERT_LT(v, -200.0f);
  EXPECT_NEAR(s.spectrum[2][bin], -6.02, 0.01);
  EXPECT_NEAR(s.spectrum[3][bin], -6.02, 0.01);
  EXPECT_NEAR(s.peakMax[0], 0.0, 1e-6);
}

TEST(MeterCore, InvertedChannelsLeaveNoMid) {
  MeterCore meter(kRate);
  // Right = -left makes mid zero in every bin, while side, at half of the difference, stays above
  // -7 dB.
  FeedSine(meter, {1000.0, 0.5, -0.5}, 1.0);
  const Snapshot s = meter.snapshot();
  for (float v : s.spectrum[2]) ASSERT_LT(v, -200.0f);
  EXPECT_GT(*std::max_element(s.spectrum[3].begin(), s.spectrum[3].end()), -7.0f);
}

TEST(MeterCore, ScopeHoldsTheNewestSamplesLast) {
  MeterCore meter(kRate);
  std::vector<float> frames(2 * 10000);
  for (std::size_t i = 0; i < 10000; ++i) {
    // A ramp, with right as its negation, marks each frame by its index.
    frames[2 * i] = static_cast<float>(i) / 10000.0f;
    frames[2 * i + 1] = -frames[2 * i];
  }
  Feed(meter, frames);
  const Snapshot s = meter.snapshot();
  EXPECT_EQ(s.scopeL.back(), 9999.0f / 10000.0f);
  EXPECT_EQ(s.scopeR.back(), -9999.0f / 10000.0f);
  // The oldest scope value is frame 1808, so the scope holds 10000 - 1808 = 8192 frames.
  EXPECT_EQ(s.scopeL.front(), 1808.0f / 10000.0f);
}

TEST(MeterCore, NonFiniteInputIsMeasuredAsSilence) {
  MeterCore meter(kRate);
  std::vector<float> frames = test_tone::Frames({1000.0, 0.5, 0.5}, kRate, 48000);
  // Every 97th value is replaced: odd indices, the right channel, by infinity and even ones, the
  // left channel, by NaN.
  for (std::size_t i = 0; i < frames.size(); i += 97) {
    frames[i] =
        (i % 2) ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
  }
  Feed(meter, frames);
  FeedSine(meter, {1000.0, 0.5, 0.5}, 1.0);
  const Snapshot s = meter.snapshot();
  // A peak of exactly LevelDb(0.5) shows that the non-finite values never counted as peaks.
  EXPECT_NEAR(s.peakMax[0], LevelDb(0.5), 1e-6);
  EXPECT_NEAR(s.rms[0], LevelDb(0.5) - 3.01, 0.05);
  EXPECT_NEAR(s.vu[0], LevelDb(0.5), 0.1);
  EXPECT_TRUE(std::isfinite(s.momentary));
  EXPECT_TRUE(std::isfinite(s.integrated));
  EXPECT_TRUE(std::isfinite(s.truePeak[0]));
  for (const auto& values : s.spectrum)
    for (float v : values) ASSERT_TRUE(std::isfinite(v));
}

TEST(MeterCore, HugeFiniteInputLeavesEveryReadingFinite) {
  MeterCore meter(kRate);
  // The largest finite float goes in left and its negation in right, for 0.1 s before an ordinary
  // tone.
  std::vector<float> frames(2 * 4800, std::numeric_limits<float>::max());
  for (std::size_t i = 1; i < frames.size(); i += 2) frames[i] = -frames[i];
  Feed(meter, frames);
  FeedSine(meter, {1000.0, 0.5, 0.5}, 2.0);
  const Snapshot s = meter.snapshot();
  for (double v : s.rms) EXPECT_TRUE(std::isfinite(v));
  for (double v : s.vu) EXPECT_TRUE(std::isfinite(v));
  EXPECT_TRUE(std::isfinite(s.correlation));
  for (float v : s.bands.powerL) ASSERT_TRUE(std::isfinite(v));
}

TEST(PhaseBands, NarrowBandsUseTheThreeBinsAroundTheirCentre) {
  const std::size_t n = 4096;
  // Left bin k holds k and right is 1 in every bin, so a band's cross value is the mean of the bin
  // numbers it uses and its right power is 1.
  std::vector<std::complex<double>> L(n / 2 + 1), R(n / 2 + 1, {1.0, 0.0});
  for (std::size_t k = 0; k < L.size(); ++k) L[k] = {static_cast<double>(k), 0.0};
  PhaseBands bands;
  computePhaseBands(bands, L, R, n, kRate);
  EXPECT_TRUE(bands.valid);
  // The mean of the bin numbers a band covers is its cross value.
  struct Case {
    std::size_t band;
    float meanBin;
  } cases[] = {{0, 2.0f}, {5, 2.0f}, {30, 10.0f}, {60, 56.0f}, {119, 1698.5f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(bands.cross[c.band], c.meanBin) << "band " << c.band;
    EXPECT_FLOAT_EQ(bands.powerR[c.band], 1.0f) << "band " << c.band;
  }
}

TEST(PhaseBands, SineGivesMatchingCrossAndPowerInItsBand) {
  struct Case {
    const char* name;
    double amplitudeR;
    double sign;
  } cases[] = {{"identical", 1.0, 1.0}, {"inverted", -1.0, -1.0}};
  for (const Case& c : cases) {
    MeterCore meter(kRate);
    FeedSine(meter, {1000.0, 1.0, c.amplitudeR}, 1.0);
    const PhaseBands bands = meter.snapshot().bands;
    const std::size_t band = 67;  // 20·2^(67/12) ≈ 960 Hz to 1017 Hz
    EXPECT_GT(bands.powerL[band], 0.01f) << c.name;
    // Equal or opposite channels give equal power, and cross equals that power with the sign of
    // the relation.
    EXPECT_NEAR(bands.powerL[band], bands.powerR[band], 1e-6) << c.name;
    EXPECT_NEAR(bands.cross[band], c.sign * bands.powerL[band], 1e-6) << c.name;
  }
}

TEST(PhaseBands, NoSampleRateMeansNoBands) {
  std::vector<std::complex<double>> L(2049, {1.0, 0.0});
  PhaseBands bands;
  bands.cross[3] = 7.0f;
  // A sample rate of 0 marks the bands invalid and zeroes the value left over from before.
  computePhaseBands(bands, L, L, 4096, 0.0);
  EXPECT_FALSE(bands.valid);
  EXPECT_EQ(bands.cross[3], 0.0f);
  // An FFT size of 1 also marks the bands invalid.
  computePhaseBands(bands, L, L, 1, kRate);
  EXPECT_FALSE(bands.valid);
}

}  // namespace
}  // namespace spectrum
