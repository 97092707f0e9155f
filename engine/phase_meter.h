#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/analysis_records.h"

namespace spectrum {

struct PhaseSettings {
  double averageSeconds = 0.3;   // time constant of the band sums
  int32_t bandWidth = 1;         // neighbouring bands per value, 1..8
  double holdSeconds = 2.0;      // 0 or less: no hold of the lowest value
  double historySeconds = 10.0;  // span of the history rows
};

// Per-band correlation and level with a lowest-value hold and a scrolling history; main thread.
struct PhaseMeter {
  static constexpr int kBands = 120;
  static constexpr int kHistoryRows = 160;

  // The reset values: every band fully correlated at the display floor, no history.
  std::array<double, kBands> cross{};
  std::array<double, kBands> powerL{};
  std::array<double, kBands> powerR{};
  std::array<float, kBands> correlation = Filled(1.0f);
  std::array<float, kBands> level = Filled(displayFloor);
  std::array<float, kBands> lowest = Filled(1.0f);
  std::array<double, kBands> holdTime{};
  float maxLevel = displayFloor;
  // Row r at r * kBands .. r * kBands + kBands - 1.
  std::vector<float> historyCorrelation =
      std::vector<float>(static_cast<std::size_t>(kHistoryRows) * kBands, 1.0f);
  std::vector<float> historyLevel =
      std::vector<float>(static_cast<std::size_t>(kHistoryRows) * kBands, displayFloor);
  int32_t row = 0;   // newest history row
  int32_t rows = 0;  // valid history rows
  double rowTime = 0.0;
  bool primed = false;

  // Main thread.
  void reset();
  // Main thread, once per drawn frame; dt in seconds since the last frame.
  void update(const PhaseBands& bands, double dt, const PhaseSettings& s);

 private:
  void smoothBands(const PhaseBands& bands, double a);
  void readBands(int bandWidth);
  void holdLowest(double t, double holdSeconds);
  void addHistoryRows(double t, double historySeconds);

  static constexpr std::array<float, kBands> Filled(float value) {
    std::array<float, kBands> a{};
    a.fill(value);
    return a;
  }
};

}  // namespace spectrum
