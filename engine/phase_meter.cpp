#include "engine/phase_meter.h"

#include <algorithm>
#include <cmath>

namespace spectrum {
namespace {

constexpr float kFloor = displayFloor;

double FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0; }

// A band sum this small counts as silence everywhere it is read (a power of 1e-30 is the
// floor); falling below it, it rests at zero instead of sinking for minutes.
double Settled(double v) { return std::fabs(v) < 1e-30 ? 0.0 : v; }

}  // namespace

void PhaseMeter::reset() { *this = PhaseMeter{}; }

// The smoothed band sums follow the new ones with the weight `a`. A non-finite band sum would
// poison the smoothed state for good; it counts as silence.
void PhaseMeter::smoothBands(const PhaseBands& bands, double a) {
  for (int i = 0; i < kBands; ++i) {
    cross[i] = Settled(cross[i] + (FiniteOrZero(bands.cross[i]) - cross[i]) * a);
    powerL[i] = Settled(powerL[i] + (FiniteOrZero(bands.powerL[i]) - powerL[i]) * a);
    powerR[i] = Settled(powerR[i] + (FiniteOrZero(bands.powerR[i]) - powerR[i]) * a);
  }
}

// Each band's level and correlation, read over `bandWidth` neighbouring bands around it.
void PhaseMeter::readBands(int bandWidth) {
  const int w = std::clamp(bandWidth, 1, 8);
  const int offset = -(w / 2);
  maxLevel = kFloor;
  for (int i = 0; i < kBands; ++i) {
    double sumCross = 0.0, sumL = 0.0, sumR = 0.0;
    const int from = std::max(i + offset, 0);
    const int to = std::min(i + offset + w - 1, kBands - 1);
    for (int k = from; k <= to; ++k) {
      sumCross += cross[k];
      sumL += powerL[k];
      sumR += powerR[k];
    }
    const double power = (sumL + sumR) * 0.5 / w;
    level[i] = power > 1e-30 ? static_cast<float>(10.0 * std::log10(power)) : kFloor;
    maxLevel = std::max(maxLevel, level[i]);
    if (level[i] <= -100.0f) {
      correlation[i] = 1.0f;
    } else {
      const double c = std::sqrt(sumL * sumR);
      correlation[i] = c > 1e-30 ? static_cast<float>(std::clamp(sumCross / c, -1.0, 1.0)) : 1.0f;
    }
  }
}

// The lowest correlation of audible bands, held for `holdSeconds` and then rising back.
void PhaseMeter::holdLowest(double t, double holdSeconds) {
  for (int i = 0; i < kBands; ++i) {
    if (!(holdSeconds > 0.0)) {
      lowest[i] = correlation[i];
      holdTime[i] = 0.0;
    } else if (level[i] > -100.0f && level[i] > maxLevel - 50.0f && correlation[i] <= lowest[i]) {
      lowest[i] = correlation[i];
      holdTime[i] = 0.0;
    } else {
      holdTime[i] += t;
      if (holdTime[i] > holdSeconds)
        lowest[i] =
            std::max(lowest[i], std::min(static_cast<float>(lowest[i] + t), correlation[i]));
    }
  }
}

// A history row for every row period that has passed, the whole history at most.
void PhaseMeter::addHistoryRows(double t, double historySeconds) {
  const double period = std::fmax(historySeconds / kHistoryRows, 0.01);
  rowTime = std::min(rowTime + t, kHistoryRows * period);
  while (rowTime >= period) {
    rowTime -= period;
    row = (row + 1) % kHistoryRows;
    const std::size_t start = static_cast<std::size_t>(row) * kBands;
    std::copy(correlation.begin(), correlation.end(), historyCorrelation.begin() + start);
    std::copy(level.begin(), level.end(), historyLevel.begin() + start);
    rows = std::min(rows + 1, kHistoryRows);
  }
}

void PhaseMeter::update(const PhaseBands& bands, double dt, const PhaseSettings& s) {
  if (!bands.valid) return;
  const double t = dt > 0.0 ? std::min(dt, 1.0) : 0.0;
  const double a = primed ? 1.0 - std::exp(-t / std::fmax(s.averageSeconds, 0.02)) : 1.0;
  primed = true;
  smoothBands(bands, a);
  readBands(s.bandWidth);
  holdLowest(t, s.holdSeconds);
  addHistoryRows(t, s.historySeconds);
}

}  // namespace spectrum
