#pragma once
// The VISIBLE LIGHT look: frequencies coloured like the spectrum of light, 20 Hz red to 20 kHz
// violet, for the row tints of the spectrogram and stereo spectrum images and the spectrum
// module's paints.

#include <array>
#include <vector>

#include "ui/colour_scheme.h"

namespace spectrum_ui {

struct VisibleLightStop {
  double hz;
  Rgb colour;
};

struct VisibleLightStops {
  static constexpr std::array<VisibleLightStop, 8> stops = {{
      {20, {232, 58, 64}},
      {60, {255, 112, 62}},
      {150, {255, 170, 52}},
      {350, {242, 222, 64}},
      {800, {116, 228, 92}},
      {2500, {64, 210, 222}},
      {6000, {84, 140, 255}},
      {20000, {188, 108, 255}},
  }};
};

// The colour of a frequency, interpolated on a logarithmic axis between the stops; below the
// first and above the last stop their colours. A non-finite frequency reads as the lowest.
Rgb VisibleLightColour(double hz);

// The frequency of a row at height p (0 bottom, 1 top). Not warped: logarithmic from 20 Hz to
// topHz. Warped: the stereo spectrum's piecewise axis through 20, 100, 1000 and 10000 Hz at p = 0,
// 0.4, 0.75 and 1 (topHz unused).
double VisibleLightRowHz(double p, double topHz, bool warped);

// One colour per image row, row 0 (the top) first; empty for rows < 1.
std::vector<Rgb> VisibleLightRows(int rows, double topHz, bool warped);

}  // namespace spectrum_ui
