#pragma once

// Momentary and short-term loudness at ten values per second for up to two hours, read back as
// a downsampled trace whose bucket borders stay put as values arrive.

#include <cstddef>
#include <vector>

#include "engine/analysis_records.h"

namespace spectrum {

struct LoudnessHistory {
  static constexpr std::size_t kCapacity = 72000;  // two hours at ten values per second

  struct Trace {
    std::vector<float> momentary;  // per bucket, the largest value (-200 when none)
    std::vector<float> shortTerm;  // per bucket, the mean of values above -200 (-200 when none)
    std::vector<float> age;        // per bucket, seconds from its centre to now
    double seconds = 0.0;          // span covered
  };

  std::vector<float> momentary;  // LUFS; -200 marks a missing value
  std::vector<float> shortTerm;  // same index as momentary
  std::size_t head = 0;          // once full: ring position of the oldest value
  std::size_t count = 0;         // values added since the reset (keeps growing past capacity)
  float maxMomentary = displayFloor;
  float maxShortTerm = displayFloor;

  // Analysis thread, under the worker's history mutex.
  void add(double momentaryLufs, double shortTermLufs);
  // Analysis thread, under the worker's history mutex: empty, as after construction.
  void clear();
  // Any thread, under the worker's history mutex. The newest `seconds` (all when ≤ 0) in at most
  // about `columns` buckets.
  Trace window(double seconds, std::size_t columns) const;

  // The value with absolute index k (0 = first since the reset); k must lie in the stored span.
  std::size_t positionOf(std::size_t k) const;
};

}  // namespace spectrum
