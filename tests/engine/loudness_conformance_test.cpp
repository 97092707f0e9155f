// Loudness against the EBU minimum-requirement cases: stereo 1 kHz sines at the documented levels
// and durations, generated here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/meter_core.h"
#include "tests/engine/tone.h"

namespace spectrum {
namespace {

// Every case runs at 48 kHz.
constexpr double kRate = 48000.0;

struct Segment {
  double dbfs;
  double seconds;
};

// Feeds the segments back to back as one continuous 1 kHz stereo sine.
void FeedSegments(MeterCore& meter, const std::vector<Segment>& segments) {
  // The position carries the sine's phase across segments, so level changes cause no phase jump.
  std::size_t position = 0;
  std::vector<float> block;
  for (const Segment& segment : segments) {
    const double amplitude = test_tone::Amplitude(segment.dbfs);
    const auto frames = static_cast<std::size_t>(std::llround(segment.seconds * kRate));
    // Frames go in 4800-frame blocks, 0.1 s each, and the last block of a segment may be shorter.
    for (std::size_t done = 0; done < frames; done += 4800) {
      const std::size_t n = std::min<std::size_t>(4800, frames - done);
      block = test_tone::Frames({1000.0, amplitude, amplitude}, kRate, n, position);
      meter.process(block.data(), n);
      position += n;
    }
  }
}

struct LoudnessCase {
  const char* name;
  std::vector<Segment> segments;
  double integrated;
  // Cases with level changes check only integrated loudness, since momentary and short-term follow
  // the last segment.
  bool steady;  // momentary and short-term are checked on steady tones only
};

TEST(LoudnessConformance, IntegratedLoudnessMatchesTheMinimumRequirementCases) {
  const LoudnessCase cases[] = {
      {"case 1", {{-23, 20}}, -23.0, true},
      {"case 2", {{-33, 20}}, -33.0, true},
      {"case 3", {{-36, 10}, {-23, 60}, {-36, 10}}, -23.0, false},
      {"case 4", {{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}, -23.0, false},
      {"case 5", {{-26, 20}, {-20, 20.1}, {-26, 20}}, -23.0, false},
  };
  for (const LoudnessCase& c : cases) {
    MeterCore meter(kRate);
    FeedSegments(meter, c.segments);
    Snapshot s;
    s = meter.snapshot();
    EXPECT_NEAR(s.integrated, c.integrated, 0.1) << c.name;
    if (c.steady) {
      EXPECT_NEAR(s.momentary, c.integrated, 0.1) << c.name;
      EXPECT_NEAR(s.shortTerm, c.integrated, 0.1) << c.name;
    }
  }
}

struct RangeCase {
  const char* name;
  std::vector<Segment> segments;
  double range;
};

TEST(LoudnessConformance, LoudnessRangeMatchesTheRangeCases) {
  const RangeCase cases[] = {
      {"case 1", {{-20, 20}, {-30, 20}}, 10.0},
      {"case 2", {{-20, 20}, {-15, 20}}, 5.0},
      {"case 3", {{-40, 20}, {-20, 20}}, 20.0},
      {"case 4", {{-50, 20}, {-35, 20}, {-20, 20}, {-35, 20}, {-50, 20}}, 15.0},
  };
  for (const RangeCase& c : cases) {
    MeterCore meter(kRate);
    FeedSegments(meter, c.segments);
    // Range is allowed 1 LU either way, wider than the 0.1 allowed for loudness.
    EXPECT_NEAR(meter.snapshot().range, c.range, 1.0) << c.name;
  }
}

}  // namespace
}  // namespace spectrum
