#include "engine/spectrum_display.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace spectrum {
namespace {

// The smallest mean power the average shows (-240 dB).
constexpr double kAverageFloor = 1e-24;

// Converts a bin position to an index no larger than last. The clamp happens in floating point so
// that NaN, infinity or huge values never reach the integer conversion.
std::size_t BinIndex(double x, std::size_t last) {
  if (!(x > 0.0)) return 0;
  if (x >= static_cast<double>(last)) return last;
  return static_cast<std::size_t>(x);
}

double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// 10^(db/10) through exp: the prefix sums convert every bin of up to three curves per display
// each frame, and exp is several times cheaper than pow.
double PowerOf(double db) { return std::exp(db * (std::numbers::ln10 / 10.0)); }

// Spectrum indices of the curves that a channel setting draws; an unknown setting shows Left.
int CurvesOf(int32_t channel, int (&spectra)[2]) {
  switch (channel) {
    case 1:
    case 2:
    case 3:
      spectra[0] = channel;
      return 1;
    case 4:
      spectra[0] = 0;
      spectra[1] = 1;
      return 2;
    case 5:
      spectra[0] = 2;
      spectra[1] = 3;
      return 2;
    default:
      spectra[0] = 0;
      return 1;
  }
}

// Which segment (index of its left knot) a position falls in.
int SegmentOf(const FrequencyAxis& axis, double x) {
  const int middle = axis.knots - 2;
  if (middle <= 0) return 0;
  if (x <= axis.pos[1]) return 0;
  if (x > axis.pos[axis.knots - 2]) return axis.knots - 2;
  return 1;
}

}  // namespace

FrequencyAxis FrequencyAxisOf(const DisplaySettings& s) {
  FrequencyAxis axis;
  axis.pos[0] = 0.0;
  axis.hz[0] = s.minHz;
  axis.knots = 1;
  if (s.knot1Pos > 0.0 && s.knot1Pos < 1.0 && s.knot1Hz > s.minHz && s.knot1Hz < s.maxHz) {
    axis.pos[axis.knots] = s.knot1Pos;
    axis.hz[axis.knots] = s.knot1Hz;
    ++axis.knots;
  }
  const double prevPos = axis.pos[axis.knots - 1];
  const double prevHz = axis.hz[axis.knots - 1];
  if (s.knot2Pos > 0.0 && s.knot2Hz < s.maxHz && s.knot2Hz > prevHz && s.knot2Pos < 1.0 &&
      s.knot2Pos > prevPos) {
    axis.pos[axis.knots] = s.knot2Pos;
    axis.hz[axis.knots] = s.knot2Hz;
    ++axis.knots;
  }
  axis.pos[axis.knots] = 1.0;
  axis.hz[axis.knots] = s.maxHz;
  ++axis.knots;
  return axis;
}

double FrequencyAt(const FrequencyAxis& axis, double x) {
  const int i = SegmentOf(axis, x);
  const double pa = axis.pos[i], pb = axis.pos[i + 1];
  const double fa = axis.hz[i], fb = axis.hz[i + 1];
  return fa * std::pow(fb / fa, (x - pa) / (pb - pa));
}

double PositionOf(const FrequencyAxis& axis, double hz) {
  int i = 0;
  while (i < axis.knots - 2 && hz > axis.hz[i + 1]) ++i;
  const double pa = axis.pos[i], pb = axis.pos[i + 1];
  const double fa = axis.hz[i], fb = axis.hz[i + 1];
  return pa + (pb - pa) * std::log(hz / fa) / std::log(fb / fa);
}

namespace {

// The smoothing band's edges as factors of the centre frequency, computed once per update.
struct SmoothingSpan {
  double octaves = 0.0;
  double below = 1.0;  // 2^(-octaves/2)
  double above = 1.0;  // 2^(octaves/2)
};

SmoothingSpan SpanOf(double octaves) {
  return {octaves, std::exp2(-octaves / 2.0), std::exp2(octaves / 2.0)};
}

bool SameAxis(const FrequencyAxis& a, const FrequencyAxis& b) {
  return a.knots == b.knots && a.pos == b.pos && a.hz == b.hz;
}

float ColumnLevel(const std::vector<float>& bins, const std::vector<double>* prefix,
                  double sampleRate, std::size_t fftSize, double loHz, double centreHz, double hiHz,
                  const SmoothingSpan& span) {
  const double octaves = span.octaves;
  if (bins.empty() || !(centreHz < sampleRate / 2.0)) return displayFloor;
  const double delta = sampleRate / static_cast<double>(fftSize);
  if (!(delta > 0.0) || !std::isfinite(delta)) return displayFloor;
  const std::size_t count = bins.size();
  const std::size_t last = count - 1;

  const bool usePrefix = prefix != nullptr && prefix->size() >= count + 1;
  bool interpolate = false;
  if (usePrefix && octaves > 0.0) {
    const double a = centreHz * span.below / delta;
    const double b = centreHz * span.above / delta;
    if (b - a >= 1.0) {
      const auto sum = [&](double e) {
        double p = e + 0.5 < 0.0 ? 0.0 : std::min(e + 0.5, static_cast<double>(count));
        const std::size_t k = BinIndex(std::floor(p), last);
        const double lower = (*prefix)[k];
        return lower + (p - static_cast<double>(k)) * ((*prefix)[k + 1] - lower);
      };
      const double mean = (sum(b) - sum(a)) / (b - a);
      return mean > 1e-24 ? static_cast<float>(10.0 * std::log10(mean)) : displayFloor;
    }
    interpolate = true;
  }
  if (!interpolate) {
    const std::size_t first = BinIndex(std::ceil(loHz / delta), last);
    const std::size_t final = BinIndex(std::floor(hiHz / delta), last);
    if (final >= first) {
      float best = displayFloor;
      for (std::size_t k = first; k <= final; ++k) best = std::max(best, bins[k]);
      return best;
    }
  }
  double x = centreHz / delta;
  x = x > 0.0 ? std::min(x, static_cast<double>(last)) : 0.0;
  const std::size_t k = BinIndex(x, last);
  const float low = bins[k];
  return static_cast<float>(low +
                            (bins[std::min(k + 1, last)] - low) * (x - static_cast<double>(k)));
}

// The running power sums of a spectrum's bins, up to the highest column's upper band edge: the
// smoothed path reads them no higher, so bins above it (most of them on a narrow axis) are never
// converted to power.
const std::vector<double>* PowerPrefix(const Snapshot& snapshot, const std::vector<float>& bins,
                                       const SmoothingSpan& span, double highestHz,
                                       std::vector<double>& prefix) {
  const std::size_t count = bins.size();
  std::size_t needed = count;
  const double delta = snapshot.sampleRate / static_cast<double>(snapshot.fftSize);
  const double top = std::floor(highestHz * span.above / delta + 0.5) + 2.0;
  if (top >= 0.0 && top < static_cast<double>(count)) needed = static_cast<std::size_t>(top);
  prefix.resize(count + 1);
  prefix[0] = 0.0;
  for (std::size_t k = 0; k < needed; ++k) prefix[k + 1] = prefix[k] + PowerOf(bins[k]);
  return &prefix;
}

// Each column's level of one spectrum, tilted around 1 kHz, into `out`.
void MeasureColumns(const SpectrumDisplay& d, const Snapshot& snapshot,
                    const std::vector<float>& bins, const std::vector<double>* pre,
                    const SmoothingSpan& span, double tilt, std::size_t n,
                    std::vector<float>& out) {
  for (std::size_t j = 0; j < n; ++j) {
    const double centre = d.centreHz[j];
    double v = ColumnLevel(bins, pre, snapshot.sampleRate, snapshot.fftSize, d.edgeHz[j], centre,
                           d.edgeHz[j + 1], span);
    if (v > displayFloor) {
      if (centre > 0.0) v += d.centreOctaves[j] * tilt;
    } else {
      v = displayFloor;
    }
    out[j] = std::isnan(v) ? displayFloor : static_cast<float>(v);
  }
}

}  // namespace

float SpectrumDisplay::columnLevel(const std::vector<float>& bins,
                                   const std::vector<double>* prefix, double sampleRate,
                                   std::size_t fftSize, double loHz, double centreHz, double hiHz,
                                   double octaves) {
  return ColumnLevel(bins, prefix, sampleRate, fftSize, loHz, centreHz, hiHz, SpanOf(octaves));
}

// Column frequencies only change with the axis or the width: computing them (two powers per
// column) every frame cost more than all the column levels together.
void SpectrumDisplay::placeColumns(const FrequencyAxis& axis, std::size_t n) {
  if (centreHz.size() == n && edgeHz.size() == n + 1 && centreOctaves.size() == n &&
      SameAxis(axis, columnAxis))
    return;
  const double span = static_cast<double>(n - 1);
  centreHz.resize(n);
  edgeHz.resize(n + 1);
  centreOctaves.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double x = static_cast<double>(j);
    centreHz[j] = FrequencyAt(axis, x / span);
    edgeHz[j] = FrequencyAt(axis, (x - 0.5) / span);
    centreOctaves[j] = std::log2(centreHz[j] / 1000.0);
  }
  edgeHz[n] = FrequencyAt(axis, (span + 0.5) / span);
  columnAxis = axis;
}

// A new column count or channel starts the curves afresh; so does a new smoothing or FFT size.
// Returns whether the curves jump to the new levels instead of following them.
bool SpectrumDisplay::restartOnChange(const Snapshot& snapshot, const DisplaySettings& s,
                                      std::size_t n) {
  bool jump = false;
  if (curve[0].size() != n || curve[1].size() != n || s.channel != channel) {
    for (int c = 0; c < 2; ++c) {
      curve[c].assign(n, displayFloor);
      level[c].assign(n, displayFloor);
    }
    peak.assign(n, displayFloor);
    average.assign(n, displayFloor);
    averagePower.assign(n, 0.0);
    holdTime.assign(n, 0.0);
    jump = true;
  }
  if (s.smoothing != smoothing || snapshot.fftSize != fftSize) jump = true;
  channel = s.channel;
  smoothing = s.smoothing;
  fftSize = snapshot.fftSize;
  return jump;
}

// The shown curves follow the levels: quickly up, slowly down.
void SpectrumDisplay::followLevels(std::size_t n, int curves, bool jump, double t, int32_t speed) {
  const double tau = speedSeconds[std::clamp(speed, 0, 3)];
  const double fall = std::exp(-t / tau);
  const double rise = std::exp(-4.0 * t / tau);
  for (int c = 0; c < curves; ++c) {
    if (jump) {
      curve[c] = level[c];
      continue;
    }
    for (std::size_t j = 0; j < n; ++j) {
      const float target = level[c][j];
      float& value = curve[c][j];
      const double k = target > value ? rise : fall;
      value += static_cast<float>((1.0 - k) * (target - value));
    }
  }
}

// The reference level drifts slowly towards the mean level of the measured columns, kept near
// the noise floor of the FFT size.
void SpectrumDisplay::followReference(std::size_t snapshotFftSize, int curves, double t) {
  const double floorLevel =
      -2.13 *
          std::log2(static_cast<double>(std::max<std::size_t>(snapshotFftSize, 256)) / 16384.0) -
      45.6;
  if (reference <= -200.0) reference = floorLevel;
  double sum = 0.0;
  std::size_t counted = 0;
  for (int c = 0; c < curves; ++c) {
    for (float v : level[c]) {
      if (v > -150.0f) {
        sum += v;
        ++counted;
      }
    }
  }
  if (counted > 0) {
    const double mean = sum / static_cast<double>(counted);
    if (mean > floorLevel - 40.0) {
      reference += (std::clamp(mean, floorLevel - 24.0, floorLevel + 18.0) - reference) *
                   (1.0 - std::exp(-0.25 * t));
    }
  }
}

// The long-term average of the curves' power, column by column.
void SpectrumDisplay::averageLevels(std::size_t n, int curves, double t, double averageSeconds) {
  const double a = 1.0 - std::exp(-t / std::fmax(0.5, averageSeconds));
  for (std::size_t j = 0; j < n; ++j) {
    double power = 0.0;
    for (int c = 0; c < curves; ++c) {
      if (level[c][j] > displayFloor) power += PowerOf(level[c][j]);
    }
    power /= curves;
    averagePower[j] += (power - averagePower[j]) * a;
    // Below the floor the average shows nothing: it rests at silence instead of sinking for
    // minutes through ever smaller numbers.
    if (averagePower[j] <= kAverageFloor) averagePower[j] = 0.0;
    average[j] = averagePower[j] > kAverageFloor
                     ? static_cast<float>(10.0 * std::log10(averagePower[j]))
                     : displayFloor;
  }
}

// Peaks held for the hold time, then falling at 18 dB a second; none while hold is off.
void SpectrumDisplay::holdPeaks(std::size_t n, int curves, double t, const DisplaySettings& s) {
  if (!s.peakHold) {
    std::fill(peak.begin(), peak.end(), displayFloor);
    std::fill(holdTime.begin(), holdTime.end(), 0.0);
    return;
  }
  for (std::size_t j = 0; j < n; ++j) {
    const float g = curves == 2 ? std::max(level[0][j], level[1][j]) : level[0][j];
    if (g >= peak[j]) {
      peak[j] = g;
      holdTime[j] = 0.0;
    } else {
      holdTime[j] += t;
      if (holdTime[j] > s.holdTime) peak[j] = std::max(static_cast<float>(peak[j] - 18.0 * t), g);
    }
  }
}

void SpectrumDisplay::update(const Snapshot& snapshot, const DisplaySettings& s, int columns,
                             double dt) {
  const std::size_t n = static_cast<std::size_t>(std::max(columns, 2));
  const double t = dt > 0.0 ? std::min(dt, 0.25) : 0.0;
  const bool jump = restartOnChange(snapshot, s, n);

  int spectra[2] = {0, 0};
  const int curves = CurvesOf(s.channel, spectra);
  const int smoothingIndex = std::clamp(s.smoothing, 0, 4);
  const double tilt = std::clamp(Finite(s.tilt, 0.0), -6.0, 6.0);
  placeColumns(FrequencyAxisOf(s), n);
  const SmoothingSpan smoothingSpan = SpanOf(smoothingOctaves[smoothingIndex]);

  double highestHz = 0.0;
  for (double hz : centreHz) highestHz = std::max(highestHz, hz);
  for (int c = 0; c < curves; ++c) {
    const std::vector<float>& bins = snapshot.spectrum[spectra[c]];
    const std::vector<double>* pre =
        smoothingIndex >= 1 ? PowerPrefix(snapshot, bins, smoothingSpan, highestHz, prefix)
                            : nullptr;
    MeasureColumns(*this, snapshot, bins, pre, smoothingSpan, tilt, n, level[c]);
  }

  followLevels(n, curves, jump, t, s.speed);
  followReference(snapshot.fftSize, curves, t);
  averageLevels(n, curves, t, s.averageSeconds);
  holdPeaks(n, curves, t, s);
}

}  // namespace spectrum
