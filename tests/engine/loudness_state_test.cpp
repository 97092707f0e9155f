// The loudness state reads the integrated loudness and the loudness range only once per 100 ms
// block the library closes, sums each loudness window once for the frames added, and reads
// nothing at all while digital silence keeps every window empty;
// it hands digital silence that follows silence to no true peak measurement; what it gives must
// be what one library state fed every frame gives at every read.

#include "engine/loudness_state.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

struct Figures {
  double momentary = -std::numeric_limits<double>::infinity();
  double shortTerm = -std::numeric_limits<double>::infinity();
  double integrated = -std::numeric_limits<double>::infinity();
  double range = std::numeric_limits<double>::quiet_NaN();
};

// Bit for bit: an unmeasured NaN equals an unmeasured NaN.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A signal by its time in seconds and a noise value in -1..1.
using Signal = float (*)(double t, double noise);

// Reads the state after every chunk of odd size, up to `longest` frames (as the analysis
// measures whatever the ring holds), and holds each figure against a library state fed
// the same, read every time.
void ReadEveryChunk(Signal signal, double seconds, const char* name, double rate,
                    std::size_t longest) {
  spectrum::LoudnessState state;
  state.open(2, rate);
  ebur128_state* library =
      ebur128_init(2, static_cast<unsigned long>(rate),
                   EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                       EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
  ASSERT_NE(library, nullptr);
  std::uint32_t seed = 99;
  const auto total = static_cast<std::size_t>(rate * seconds);
  std::vector<float> chunk;
  std::size_t added = 0;
  int reads = 0;
  while (added < total) {
    seed = seed * 1664525u + 1013904223u;
    const std::size_t n = std::min<std::size_t>(37 + (seed >> 12) % longest, total - added);
    chunk.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
      chunk[2 * i] = signal(static_cast<double>(added + i) / rate, noise);
      chunk[2 * i + 1] = chunk[2 * i] * 0.7f;
    }
    state.add(chunk.data(), n);
    ASSERT_EQ(ebur128_add_frames_float(library, chunk.data(), n), EBUR128_SUCCESS);
    added += n;

    // The history's two reads between the snapshot's, as the analysis makes them.
    const double momentary = state.momentary();
    const double shortTerm = state.shortTerm();
    Figures got;
    state.read(got);
    Figures want;
    if (static_cast<double>(added) >= 0.4 * rate) {
      ebur128_loudness_momentary(library, &want.momentary);
      ebur128_loudness_global(library, &want.integrated);
    }
    if (static_cast<double>(added) >= 3.0 * rate) {
      ebur128_loudness_shortterm(library, &want.shortTerm);
      ebur128_loudness_range(library, &want.range);
    }
    const std::string where =
        std::string(name) + ", " + std::to_string(rate) + " Hz after " + std::to_string(added);
    EXPECT_TRUE(Same(got.integrated, want.integrated))
        << where << ": " << got.integrated << " vs " << want.integrated;
    EXPECT_TRUE(Same(got.range, want.range)) << where << ": " << got.range << " vs " << want.range;
    EXPECT_TRUE(Same(got.momentary, want.momentary))
        << where << ": " << got.momentary << " vs " << want.momentary;
    EXPECT_TRUE(Same(got.shortTerm, want.shortTerm))
        << where << ": " << got.shortTerm << " vs " << want.shortTerm;
    EXPECT_TRUE(Same(momentary, want.momentary)) << where;
    EXPECT_TRUE(Same(shortTerm, want.shortTerm)) << where;
    for (unsigned c = 0; c < 2; ++c) {
      double truePeak = 0.0;
      ASSERT_EQ(ebur128_true_peak(library, c, &truePeak), EBUR128_SUCCESS);
      EXPECT_TRUE(Same(state.truePeak(c), truePeak))
          << where << ", channel " << c << ": " << state.truePeak(c) << " vs " << truePeak;
    }
    ++reads;
  }
  EXPECT_GT(reads, 10 * seconds) << name;
  ebur128_destroy(&library);
}

// Between the seconds from and to, true.
bool Within(double t, double from, double to) { return t >= from && t < to; }

TEST(LoudnessState, ReadsWhatTheLibraryGivesAtEveryReadWhileReadingItLessOften) {
  struct Case {
    const char* name;
    Signal signal;
    double seconds;
  };
  const Case cases[] = {
      // Louder and quieter stretches a second apart, so that every figure moves.
      {"loud and quiet",
       [](double t, double noise) {
         return static_cast<float>((t - std::floor(t) < 0.5 ? 0.5 : 0.05) * noise);
       },
       7.3},
      // Digital silence after sound, long enough for every window to empty, then sound again
      // and silence again: the figures stay while nothing but zeros comes, and move on at once.
      {"sound and silence",
       [](double t, double noise) {
         return Within(t, 0.0, 2.0) || Within(t, 9.0, 10.0) || Within(t, 15.0, 15.0001)
                    ? static_cast<float>(0.3 * noise)
                    : 0.0f;
       },
       19.0},
      // Silence of many seconds, not a whole number of the library's 3 s rounds, between
      // sound, and again after sound that is followed by a click.
      {"long silences",
       [](double t, double noise) {
         return Within(t, 0.0, 1.5) || Within(t, 25.37, 26.0) || Within(t, 38.2, 38.2001)
                    ? static_cast<float>(0.4 * noise)
                    : 0.0f;
       },
       41.0},
      // Silence from the start; a single loud frame in it.
      {"silence", [](double, double) { return 0.0f; }, 4.0},
      {"a click in silence",
       [](double t, double) { return Within(t, 5.0, 5.0 + 1e-6) ? 0.9f : 0.0f; }, 12.0},
      // Clicks of growing size after gaps of every length from a frame to a few hundred: the
      // first ones within what the true peak's oversampling still remembers.
      {"clicks after short gaps",
       [](double t, double) {
         const double n = std::floor(std::sqrt(t * 8000.0));
         return Within(t, n * n / 8000.0, n * n / 8000.0 + 1e-6)
                    ? static_cast<float>(0.01 + 0.9 * t / 4.0)
                    : 0.0f;
       },
       4.0},
      // A constant the filters decay to nothing, then zeros: the windows empty slowly.
      {"an offset", [](double t, double) { return t < 3.0 ? 0.3f : 0.0f; }, 11.0},
      // Values far below and far above full scale, each followed by silence.
      {"tiny values",
       [](double t, double noise) {
         return Within(t, 1.0, 4.0) ? static_cast<float>(1e-30 * noise) : 0.0f;
       },
       9.0},
      {"huge values",
       [](double t, double noise) {
         return Within(t, 0.0, 1.0) ? static_cast<float>(1e30 * noise) : 0.0f;
       },
       8.0},
  };
  // The first at every rate, as the analysis reads; the long ones in larger chunks at fewer.
  for (const double rate : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0})
    ReadEveryChunk(cases[0].signal, cases[0].seconds, cases[0].name, rate, 700);
  for (const Case& c : std::span(cases).subspan(1)) {
    for (const double rate : {8000.0, 44100.0, 96000.0})
      ReadEveryChunk(c.signal, c.seconds, c.name, rate, static_cast<std::size_t>(rate / 30.0));
  }
}

// Sound that ends on a loud sample, digital silence added in pieces, then a click: the true peak
// of the click is that of a click after silence, as a state fed every zero measures it, however
// the silence was cut.
TEST(LoudnessState, SilenceBetweenSoundAndAClickLeavesTheTruePeakAsEveryZeroWould) {
  for (const double rate : {44100.0, 96000.0, 192000.0}) {
    for (const std::size_t piece : {1, 7, 30, 100}) {
      spectrum::LoudnessState state;
      state.open(2, rate);
      ebur128_state* library = ebur128_init(2, static_cast<unsigned long>(rate),
                                            EBUR128_MODE_M | EBUR128_MODE_TRUE_PEAK);
      ASSERT_NE(library, nullptr);
      const auto add = [&](const std::vector<float>& frames) {
        state.add(frames.data(), frames.size() / 2);
        ASSERT_EQ(ebur128_add_frames_float(library, frames.data(), frames.size() / 2),
                  EBUR128_SUCCESS);
        for (unsigned c = 0; c < 2; ++c) {
          double want = 0.0;
          ASSERT_EQ(ebur128_true_peak(library, c, &want), EBUR128_SUCCESS);
          EXPECT_TRUE(Same(state.truePeak(c), want))
              << rate << " Hz, pieces of " << piece << ", channel " << c << ": "
              << state.truePeak(c) << " vs " << want;
        }
      };
      // Quiet sound that ends on two loud frames, whose peak lies between them and comes out of
      // the oversampling only as the frames after them go in; then zeros in pieces, and a
      // click.
      std::vector<float> sound(2 * 64);
      for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = (i % 3 == 0) ? 0.05f : -0.04f;
      sound[sound.size() - 4] = sound[sound.size() - 2] = 0.5f;
      sound[sound.size() - 3] = 0.4f;
      sound[sound.size() - 1] = -0.4f;
      add(sound);
      for (std::size_t zeros = 0; zeros < 200; zeros += piece) add(std::vector<float>(2 * piece));
      std::vector<float> click(2 * 64, 0.0f);
      click[0] = click[2] = 0.3f;
      click[1] = 0.2f;
      click[3] = -0.2f;
      add(click);
      ebur128_destroy(&library);
    }
  }
}

}  // namespace

// The history reads the momentary and short-term loudness where a block ends, and a snapshot
// read after the same block takes the same figures: each window is summed once per frames added.
TEST(LoudnessState, EachWindowIsSummedOnceForTheFramesAdded) {
  spectrum::LoudnessState state;
  state.open(2, 48000.0);
  std::uint32_t seed = 7;
  std::vector<float> frames(2 * 48000 * 4);
  for (float& v : frames) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(0.3 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0));
  }
  state.add(frames.data(), frames.size() / 2 - 256);
  const std::uint64_t before = state.windowSums();
  const double momentary = state.momentary();
  const double shortTerm = state.shortTerm();
  EXPECT_EQ(state.windowSums(), before + 2);
  Figures figures;
  state.read(figures);
  EXPECT_EQ(state.windowSums(), before + 2);
  EXPECT_TRUE(Same(figures.momentary, momentary));
  EXPECT_TRUE(Same(figures.shortTerm, shortTerm));
  EXPECT_TRUE(std::isfinite(figures.momentary) && std::isfinite(figures.shortTerm));

  // New frames: both sums again, once, and what the library gives for them.
  state.add(frames.data() + frames.size() - 512, 256);
  state.read(figures);
  EXPECT_TRUE(Same(state.momentary(), figures.momentary));
  EXPECT_TRUE(Same(state.shortTerm(), figures.shortTerm));
  EXPECT_EQ(state.windowSums(), before + 4);
  EXPECT_FALSE(Same(figures.shortTerm, shortTerm));
}
