// A record stream's fragments as the server hands them over, holes among them: what reaches the
// stream's delivery.

#include "platform/audiodev/record_feed.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

using audiodev::FeedFragment;
using audiodev::kHoleFadeFrames;
using audiodev::PrepareFeed;
using audiodev::RecordFeed;

constexpr double kRate = 48000;
constexpr double kSineDb = -6.02;

// What the delivery was handed, channel by channel.
struct Delivered {
  std::vector<double> channels[2];
};

void Collect(void* user, double* samples, unsigned frames) {
  auto* delivered = static_cast<Delivered*>(user);
  for (int c = 0; c < 2; ++c)
    delivered->channels[c].insert(delivered->channels[c].end(), samples + c * frames,
                                  samples + (c + 1) * frames);
}

// The source's frames, two channels interleaved: a 997 Hz sine at kSineDb, the right channel
// half as loud, at every frame of the stream's time (a hole's frames included).
std::vector<float> Sine(std::size_t frames) {
  const double amplitude = std::pow(10.0, kSineDb / 20);
  std::vector<float> samples(2 * frames);
  for (std::size_t k = 0; k < frames; ++k) {
    const double s = amplitude * std::sin(2 * std::numbers::pi * 997 * k / kRate);
    samples[2 * k] = static_cast<float>(s);
    samples[2 * k + 1] = static_cast<float>(s / 2);
  }
  return samples;
}

// A fragment of the stream: `frames` from `first`, the source's or a hole.
struct Fragment {
  std::size_t first = 0;
  std::size_t frames = 0;
  bool hole = false;
};

// Fragments of 480 frames, with holes of 300 frames at the given fragment numbers.
std::vector<Fragment> FragmentsWithHoles(std::size_t count, const std::vector<std::size_t>& holes) {
  std::vector<Fragment> fragments;
  std::size_t first = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const bool hole = std::find(holes.begin(), holes.end(), i) != holes.end();
    const std::size_t frames = hole ? 300 : 480;
    fragments.push_back({first, frames, hole});
    first += frames;
  }
  return fragments;
}

Delivered Feed(const std::vector<float>& sine, const std::vector<Fragment>& fragments,
               RecordFeed& feed) {
  Delivered delivered;
  PrepareFeed(feed, 2, 2, &Collect, &delivered);
  for (const Fragment& f : fragments)
    FeedFragment(feed, f.hole ? nullptr : sine.data() + 2 * f.first, f.frames);
  return delivered;
}

double TruePeakDb(const std::vector<double>& samples) {
  ebur128_state* state = ebur128_init(1, static_cast<unsigned long>(kRate), EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_double(state, samples.data(), samples.size());
  double peak = 0;
  ebur128_true_peak(state, 0, &peak);
  ebur128_destroy(&state);
  return 20 * std::log10(peak);
}

TEST(RecordFeed, ASineWithHolesReadsItsOwnTruePeak) {
  // Holes after fragments that end at every phase of the sine: joined, some side would step.
  std::vector<std::size_t> holes;
  for (std::size_t i = 5; i < 200; i += 7) holes.push_back(i);
  const std::vector<Fragment> fragments = FragmentsWithHoles(210, holes);
  const std::vector<float> sine = Sine(fragments.back().first + fragments.back().frames);
  RecordFeed feed;
  const Delivered delivered = Feed(sine, fragments, feed);
  const double left = TruePeakDb(delivered.channels[0]);
  const double right = TruePeakDb(delivered.channels[1]);
  EXPECT_LT(left, kSineDb + 0.05);
  EXPECT_LT(right, kSineDb - 6.0206 + 0.05);
  std::printf("[ measured ] true peak with %zu holes: %.2f / %.2f dBTP\n", holes.size(), left,
              right);
}

TEST(RecordFeed, AHoleIsSilenceOfItsLengthAndTheSamplesAroundItAreKept) {
  const std::vector<Fragment> fragments = FragmentsWithHoles(6, {2});
  const std::size_t total = fragments.back().first + fragments.back().frames;
  const std::vector<float> sine = Sine(total);
  RecordFeed feed;
  const Delivered delivered = Feed(sine, fragments, feed);
  // Every frame of the stream's time is handed on but the last ones kept back for the next
  // fragment: the time base loses nothing.
  ASSERT_EQ(delivered.channels[0].size() + feed.keptFrames, total);
  ASSERT_EQ(delivered.channels[1].size(), delivered.channels[0].size());
  const Fragment& hole = fragments[2];
  for (std::size_t k = 0; k < delivered.channels[0].size(); ++k) {
    const double got = delivered.channels[0][k];
    const double source = sine[2 * k];
    if (k >= hole.first && k < hole.first + hole.frames) {
      EXPECT_EQ(got, 0.0) << "frame " << k << " lies in the hole";
    } else if (k + kHoleFadeFrames >= hole.first && k < hole.first) {
      // Faded out towards the hole, never beyond what the source had.
      EXPECT_LE(std::abs(got), std::abs(source)) << "frame " << k;
    } else if (k >= hole.first + hole.frames && k < hole.first + hole.frames + kHoleFadeFrames) {
      EXPECT_LE(std::abs(got), std::abs(source)) << "frame " << k;
    } else {
      EXPECT_EQ(got, static_cast<double>(static_cast<float>(source))) << "frame " << k;
    }
    EXPECT_EQ(delivered.channels[1][k] * 2, got) << "frame " << k;
  }
  // The fade ends in silence at the hole and begins from it after.
  EXPECT_EQ(delivered.channels[0][hole.first - 1], 0.0);
  EXPECT_EQ(delivered.channels[0][hole.first + hole.frames], 0.0);
}

}  // namespace
