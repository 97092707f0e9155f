// The loudness state reads the integrated loudness and the loudness range only once per 100 ms
// block the library closes; what it gives must be what the library gives at every read.

#include "engine/loudness_state.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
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

TEST(LoudnessState, ReadsWhatTheLibraryGivesAtEveryReadWhileReadingItLessOften) {
  for (const double rate : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0}) {
    spectrum::LoudnessState state;
    state.open(2, rate);
    ebur128_state* library = ebur128_init(2, static_cast<unsigned long>(rate),
                                          EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I |
                                              EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK |
                                              EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
    ASSERT_NE(library, nullptr);
    std::uint32_t seed = 99;
    const auto total = static_cast<std::size_t>(rate * 7.3);
    std::vector<float> chunk;
    std::size_t added = 0;
    int reads = 0;
    while (added < total) {
      // Chunks of odd sizes, as the analysis measures whatever the ring holds.
      seed = seed * 1664525u + 1013904223u;
      const std::size_t n = std::min<std::size_t>(37 + (seed >> 20) % 700, total - added);
      chunk.resize(2 * n);
      for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Louder and quieter stretches a second apart, so that both figures move.
        const double level =
            (static_cast<double>(added + i) / rate) - std::floor((added + i) / rate) < 0.5 ? 0.5
                                                                                           : 0.05;
        chunk[2 * i] =
            static_cast<float>(level * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0));
        chunk[2 * i + 1] = chunk[2 * i] * 0.7f;
      }
      state.add(chunk.data(), n);
      ASSERT_EQ(ebur128_add_frames_float(library, chunk.data(), n), EBUR128_SUCCESS);
      added += n;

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
      EXPECT_TRUE(Same(got.integrated, want.integrated))
          << rate << " Hz after " << added << ": " << got.integrated << " vs " << want.integrated;
      EXPECT_TRUE(Same(got.range, want.range))
          << rate << " Hz after " << added << ": " << got.range << " vs " << want.range;
      EXPECT_TRUE(Same(got.momentary, want.momentary)) << rate << " Hz after " << added;
      EXPECT_TRUE(Same(got.shortTerm, want.shortTerm)) << rate << " Hz after " << added;
      ++reads;
    }
    EXPECT_GT(reads, 50);
    ebur128_destroy(&library);
  }
}

}  // namespace
