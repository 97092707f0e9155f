#include "engine/loudness_history.h"

#include <algorithm>
#include <cmath>

namespace spectrum {
namespace {

float StoredValue(double lufs) {
  if (std::isfinite(lufs) && lufs > displayFloor) return static_cast<float>(lufs);
  return displayFloor;
}

}  // namespace

void LoudnessHistory::add(double momentaryLufs, double shortTermLufs) {
  const float m = StoredValue(momentaryLufs);
  const float s = StoredValue(shortTermLufs);
  if (m > displayFloor) maxMomentary = std::max(maxMomentary, m);
  if (s > displayFloor) maxShortTerm = std::max(maxShortTerm, s);
  ++count;
  if (momentary.size() >= kCapacity) {
    // Keep head inside the ring even if the lists were ever longer than the capacity.
    head %= momentary.size();
    momentary[head] = m;
    shortTerm[head] = s;
    head = (head + 1) % momentary.size();
  } else {
    momentary.push_back(m);
    shortTerm.push_back(s);
  }
}

void LoudnessHistory::clear() {
  momentary.clear();
  shortTerm.clear();
  head = 0;
  count = 0;
  maxMomentary = displayFloor;
  maxShortTerm = displayFloor;
}

std::size_t LoudnessHistory::positionOf(std::size_t k) const {
  const std::size_t size = momentary.size();
  // (size + k + head - count) mod size, computed without ever going below zero: the values not
  // yet overwritten number count - k back from the newest, and the newest sits just before head.
  const std::size_t back = count - k;  // 1 for the newest value
  return (head + size - back % size) % size;
}

LoudnessHistory::Trace LoudnessHistory::window(double seconds, std::size_t columns) const {
  Trace trace;
  const std::size_t size = std::min(momentary.size(), shortTerm.size());
  std::size_t used = size;
  if (seconds > 0.0) {
    const double wanted = std::round(seconds * 10.0);  // halves away from zero
    if (wanted < static_cast<double>(size)) used = static_cast<std::size_t>(wanted);
  }
  // count can only fall below size if the fields were edited by hand; never read beyond it.
  used = std::min(used, count);
  if (columns == 0 || used == 0) return trace;

  std::size_t g = 1;
  while (columns * g < used) g += g < 4 ? 1 : (g + 3) / 4;

  const std::size_t first = count - used;
  const std::size_t h = first / g;
  const std::size_t n = (count - 1) / g - h + 1;
  trace.momentary.resize(n);
  trace.shortTerm.resize(n);
  trace.age.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t start = std::max(g * (h + i), first);
    const std::size_t end = std::min(g * (h + i + 1), count);
    float largest = displayFloor;
    double sum = 0.0;
    std::size_t present = 0;
    for (std::size_t k = start; k < end; ++k) {
      const std::size_t p = positionOf(k);
      largest = std::max(largest, momentary[p]);
      const float s = shortTerm[p];
      if (s > displayFloor) {
        sum += s;
        ++present;
      }
    }
    trace.momentary[i] = largest;
    trace.shortTerm[i] =
        present > 0 ? static_cast<float>(sum / static_cast<double>(present)) : displayFloor;
    trace.age[i] =
        static_cast<float>((static_cast<double>(count) -
                            (static_cast<double>(start) + static_cast<double>(end)) / 2.0) /
                           10.0);
  }
  trace.seconds = static_cast<double>(used) / 10.0;
  return trace;
}

}  // namespace spectrum
