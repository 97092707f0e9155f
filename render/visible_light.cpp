/*
 * Colours frequencies by log interpolation between fixed stops and maps image rows to frequencies,
 * giving one colour per row.
 */
#include "render/visible_light.h"

#include <cmath>

namespace spectrum_ui {

Rgb VisibleLightColour(double hz) {
  const auto& stops = VisibleLightStops::stops;
  // A NaN fails this comparison and takes the lowest colour.
  if (!(hz > stops.front().hz)) return stops.front().colour;
  if (hz >= stops.back().hz) return stops.back().colour;
  std::size_t i = 1;
  while (hz > stops[i].hz) ++i;
  const VisibleLightStop& a = stops[i - 1];
  const VisibleLightStop& b = stops[i];
  // Position on a log axis: 1000 Hz between the 800 and 2500 stops gives t ≈ 0.196.
  const double t = std::log(hz / a.hz) / std::log(b.hz / a.hz);
  auto mix = [t](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(from + t * (to - from));
  };
  return {mix(a.colour.r, b.colour.r), mix(a.colour.g, b.colour.g), mix(a.colour.b, b.colour.b)};
}

double VisibleLightRowHz(double p, double topHz, bool warped) {
  if (!warped) return 20.0 * std::pow(topHz / 20.0, p);
  double p0 = 0.75, f0 = 1000, p1 = 1, f1 = 10000;
  if (p <= 0.4) {
    p0 = 0, f0 = 20, p1 = 0.4, f1 = 100;
  } else if (p <= 0.75) {
    p0 = 0.4, f0 = 100, p1 = 0.75, f1 = 1000;
  }
  return f0 * std::pow(f1 / f0, (p - p0) / (p1 - p0));
}

std::vector<Rgb> VisibleLightRows(int rows, double topHz, bool warped) {
  std::vector<Rgb> out;
  if (rows < 1) return out;
  out.reserve(static_cast<std::size_t>(rows));
  for (int k = 0; k < rows; ++k) {
    // Row centres, top first: with 4 rows, p runs 0.875, 0.625, 0.375, 0.125.
    const double p = 1.0 - (k + 0.5) / rows;
    out.push_back(VisibleLightColour(VisibleLightRowHz(p, topHz, warped)));
  }
  return out;
}

}  // namespace spectrum_ui
