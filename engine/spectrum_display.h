#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/analysis_records.h"

namespace spectrum {

// Fractional-octave smoothing width by the smoothing setting 0..4.
inline constexpr std::array<double, 5> smoothingOctaves = {0.0, 1.0 / 12.0, 1.0 / 6.0, 1.0 / 3.0,
                                                           1.0 / 24.0};
// Ballistics time constant in seconds by the speed setting 0..3.
inline constexpr std::array<double, 4> speedSeconds = {0.55, 0.22, 0.07, 1.4};

struct DisplaySettings {
  int32_t channel = 0;  // 0 L, 1 R, 2 Mid, 3 Side; 4 Stereo L/R, 5 Mid/Side (two curves)
  double tilt = 0.0;    // dB per octave around 1 kHz
  int32_t speed = 0;
  int32_t smoothing = 0;
  bool peakHold = false;
  double holdTime = 2.0;
  double averageSeconds = 10.0;
  double minHz = 20.0;
  double maxHz = 20000.0;
  double knot1Hz = 0.0;
  double knot1Pos = 0.0;
  double knot2Hz = 0.0;
  double knot2Pos = 0.0;
};

// The piecewise-logarithmic frequency axis across a plot: up to four knots (position 0..1,
// frequency), the first at position 0 and the last at position 1.
struct FrequencyAxis {
  std::array<double, 4> pos{};
  std::array<double, 4> hz{};
  int knots = 0;
};

FrequencyAxis FrequencyAxisOf(const DisplaySettings& s);
// Frequency at a position across the plot; positions outside 0..1 extrapolate the end segments.
double FrequencyAt(const FrequencyAxis& axis, double x);
// The position of a frequency across the plot (the inverse of FrequencyAt), for grids and labels.
double PositionOf(const FrequencyAxis& axis, double hz);

// Display curves built from a snapshot's dB spectra; main thread only.
struct SpectrumDisplay {
  std::array<std::vector<float>, 2> curve;
  std::array<std::vector<float>, 2> level;
  std::vector<float> peak;
  std::vector<float> average;
  std::vector<double> averagePower;
  std::vector<double> holdTime;
  std::vector<double> prefix;
  std::vector<double> centreHz;       // column centre and edge frequencies, kept while the axis and
  std::vector<double> edgeHz;         // the column count stay the same
  std::vector<double> centreOctaves;  // log2(centre / 1 kHz) of each column, for the tilt
  FrequencyAxis columnAxis;           // the axis the column frequencies were computed for
  double reference = -200.0;
  int32_t channel = -1;
  int32_t smoothing = -1;
  std::size_t fftSize = 0;

  // Main thread, once per drawn frame; dt in seconds since the last frame.
  void update(const Snapshot& snapshot, const DisplaySettings& s, int columns, double dt);

  static float columnLevel(const std::vector<float>& bins, const std::vector<double>* prefix,
                           double sampleRate, std::size_t fftSize, double loHz, double centreHz,
                           double hiHz, double octaves);

 private:
  void placeColumns(const FrequencyAxis& axis, std::size_t n);
  bool restartOnChange(const Snapshot& snapshot, const DisplaySettings& s, std::size_t n);
  void followLevels(std::size_t n, int curves, bool jump, double t, int32_t speed);
  void followReference(std::size_t snapshotFftSize, int curves, double t);
  void averageLevels(std::size_t n, int curves, double t, double averageSeconds);
  void holdPeaks(std::size_t n, int curves, double t, const DisplaySettings& s);
};

}  // namespace spectrum
