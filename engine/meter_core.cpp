#include "engine/meter_core.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace spectrum {
namespace {

constexpr std::size_t kHistoryMask = kHistoryLength - 1;
constexpr int kLoudnessMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I |
                              EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK |
                              EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
static_assert(kLoudnessMode == 127);

// ω² and 2ζω of the VU's second-order low-pass (ω = 13.4226 rad/s, ζ = 0.81).
constexpr double kVuStiffness = 180.16619076;
constexpr double kVuDamping = -21.744612;

bool IsPowerOfTwo(std::size_t n) { return n >= 1 && (n & (n - 1)) == 0; }

void DestroyLoudness(ebur128_state*& state) {
  // libebur128 dereferences the state it is asked to destroy, so a null one must not reach it.
  if (state != nullptr) ebur128_destroy(&state);
  state = nullptr;
}

void StepVu(double x, double& level, double& velocity, double gain) {
  velocity += ((x - level) * kVuStiffness + velocity * kVuDamping) * gain;
  level += velocity * gain;
}

// A running sum that went non-finite would stay so forever; it restarts from silence instead.
void KeepFinite(double& value) {
  if (!std::isfinite(value)) value = 0.0;
}

// The level rule applied to a power (|x|²) rather than a magnitude: 10·log10(p) equals
// 20·log10(√p), and p > 1e-24 is the magnitude test |x| > 1e-12.
float PowerToDb(double power) {
  if (!(power > 1e-24)) return static_cast<float>(kSilenceDb);
  return static_cast<float>(10.0 * std::log10(power));
}

double Norm(std::complex<double> z) { return z.real() * z.real() + z.imag() * z.imag(); }

}  // namespace

bool IsSupportedFftSize(std::size_t n) {
  return n >= kMinFftSize && n <= kMaxFftSize && IsPowerOfTwo(n);
}

void fft(std::vector<std::complex<double>>& data,
         const std::vector<std::complex<double>>& twiddles) {
  const std::size_t n = data.size();
  if (n < 2 || !IsPowerOfTwo(n) || twiddles.size() < n / 2) return;
  // std::complex multiplication carries inf/NaN recovery that costs a library call per product
  // without -ffast-math; the butterflies work on the two components directly instead.
  double* d = reinterpret_cast<double*>(data.data());
  const double* w = reinterpret_cast<const double*>(twiddles.data());

  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(d[2 * i], d[2 * j]);
      std::swap(d[2 * i + 1], d[2 * j + 1]);
    }
  }

  // Size 2: the only twiddle is 1.
  for (std::size_t b = 0; b < n; b += 2) {
    double* a = d + 2 * b;
    const double tr = a[2], ti = a[3];
    a[2] = a[0] - tr;
    a[3] = a[1] - ti;
    a[0] += tr;
    a[1] += ti;
  }
  // Size 4: twiddles 1 and -i.
  if (n >= 4) {
    for (std::size_t b = 0; b < n; b += 4) {
      double* a = d + 2 * b;
      double tr = a[4], ti = a[5];
      a[4] = a[0] - tr;
      a[5] = a[1] - ti;
      a[0] += tr;
      a[1] += ti;
      tr = a[7];
      ti = -a[6];
      a[6] = a[2] - tr;
      a[7] = a[3] - ti;
      a[2] += tr;
      a[3] += ti;
    }
  }
  for (std::size_t size = 8; size <= n; size <<= 1) {
    const std::size_t half = size / 2;
    const std::size_t stride = n / size;
    for (std::size_t b = 0; b < n; b += size) {
      double* lo = d + 2 * b;
      double* hi = d + 2 * (b + half);
      for (std::size_t j = 0; j < half; ++j) {
        const double wr = w[2 * stride * j], wi = w[2 * stride * j + 1];
        const double xr = hi[2 * j], xi = hi[2 * j + 1];
        const double tr = wr * xr - wi * xi;
        const double ti = wr * xi + wi * xr;
        hi[2 * j] = lo[2 * j] - tr;
        hi[2 * j + 1] = lo[2 * j + 1] - ti;
        lo[2 * j] += tr;
        lo[2 * j + 1] += ti;
      }
    }
  }
}

void computePhaseBands(PhaseBands& bands, const std::vector<std::complex<double>>& L,
                       const std::vector<std::complex<double>>& R, std::size_t N,
                       double sampleRate) {
  bands.valid = sampleRate > 0.0 && N >= 2;
  const std::size_t bins = std::min({L.size(), R.size(), N / 2 + 1});
  if (!bands.valid || bins == 0) {
    std::fill(std::begin(bands.cross), std::end(bands.cross), 0.0f);
    std::fill(std::begin(bands.powerL), std::end(bands.powerL), 0.0f);
    std::fill(std::begin(bands.powerR), std::end(bands.powerR), 0.0f);
    return;
  }
  const double delta = sampleRate / static_cast<double>(N);
  const std::size_t lastBin = bins - 1;
  for (std::size_t i = 0; i < kPhaseBandCount; ++i) {
    const double band = static_cast<double>(i);
    const double lo = 20.0 * std::exp2(band / 12.0);
    const double hi = 20.0 * std::exp2((band + 1.0) / 12.0);
    // Bin positions as doubles first: a huge quotient must not wrap a size_t.
    double f = std::max(1.0, std::ceil(lo / delta));
    double e = std::max(0.0, std::floor(hi / delta - 1e-9));
    if (e < f + 2.0) {
      const double c = std::max(1.0, std::round(20.0 * std::exp2((band + 0.5) / 12.0) / delta));
      f = c < 2.0 ? 1.0 : c - 1.0;
      e = c + 1.0;
    }
    const std::size_t last = static_cast<std::size_t>(std::min(e, static_cast<double>(lastBin)));
    const std::size_t first = static_cast<std::size_t>(std::min(f, static_cast<double>(last)));
    double cross = 0.0, powerL = 0.0, powerR = 0.0;
    for (std::size_t k = first; k <= last; ++k) {
      cross += L[k].real() * R[k].real() + L[k].imag() * R[k].imag();
      powerL += Norm(L[k]);
      powerR += Norm(R[k]);
    }
    const double count = static_cast<double>(last - first + 1);
    // A non-finite band would stay non-finite in every smoothed reading built on it.
    auto mean = [count](double sum) {
      const float m = static_cast<float>(sum / count);
      return std::isfinite(m) ? m : 0.0f;
    };
    bands.cross[i] = mean(cross);
    bands.powerL[i] = mean(powerL);
    bands.powerR[i] = mean(powerR);
  }
}

MeterCore::MeterCore(double sampleRate)
    : historyL_(kHistoryLength, 0.0), historyR_(kHistoryLength, 0.0) {
  prepareFft();
  reset(sampleRate);
}

MeterCore::~MeterCore() { DestroyLoudness(loudness_); }

void MeterCore::reset(double sampleRate) {
  if (!std::isfinite(sampleRate) || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
    throw std::invalid_argument("Unsupported sample rate");
  DestroyLoudness(loudness_);
  sampleRate_ = sampleRate;
  loudness_ = ebur128_init(2, static_cast<unsigned long>(sampleRate), kLoudnessMode);
  if (loudness_ == nullptr) throw std::runtime_error("Loudness state allocation failed");

  fallCoefficient_ = std::pow(10.0, -0.5 / sampleRate);
  for (Vu& v : vu_) v = Vu{1.0 / sampleRate, 0.0, 0.0};
  rmsCoefficient_ = 1.0 - std::exp(-1.0 / (sampleRate * 0.3));
  processed_ = 0;
  historyPos_ = 0;
  meanSquareL_ = meanSquareR_ = 0.0;
  peakMaxL_ = peakMaxR_ = 0.0;
  crossMeanSquare_ = 0.0;
  std::fill(std::begin(fallingPeak_), std::end(fallingPeak_), 0.0);
  std::fill(historyL_.begin(), historyL_.end(), 0.0);
  std::fill(historyR_.begin(), historyR_.end(), 0.0);
}

void MeterCore::prepareFft() {
  const std::size_t n = fftSize_;
  window_.resize(n);
  buffer_.resize(n);
  twiddles_.resize(n / 2);
  windowSum_ = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    window_[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                      static_cast<double>(n));
    windowSum_ += window_[i];
  }
  for (std::size_t j = 0; j < n / 2; ++j) {
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
    twiddles_[j] = {std::cos(angle), std::sin(angle)};
  }
}

void MeterCore::setFftSize(std::size_t n) {
  if (!IsSupportedFftSize(n)) throw std::invalid_argument("Unsupported FFT size");
  if (n == fftSize_) return;
  fftSize_ = n;
  prepareFft();
}

void MeterCore::process(const float* frames, std::size_t count) {
  constexpr std::size_t kChunk = sizeof(cleanBlock_) / sizeof(cleanBlock_[0]) / 2;
  while (count > 0) {
    const std::size_t n = std::min(count, kChunk);
    const float* block = frames;
    if (!std::all_of(frames, frames + 2 * n, [](float x) { return std::isfinite(x); })) {
      for (std::size_t i = 0; i < 2 * n; ++i)
        cleanBlock_[i] = std::isfinite(frames[i]) ? frames[i] : 0.0f;
      block = cleanBlock_;
    }
    measure(block, n);
    frames += 2 * n;
    count -= n;
  }
}

void MeterCore::measure(const float* frames, std::size_t count) {
  if (loudness_ != nullptr && ebur128_add_frames_float(loudness_, frames, count) != EBUR128_SUCCESS)
    throw std::runtime_error("Loudness processing failed");

  const double k = rmsCoefficient_;
  const double fall = fallCoefficient_;
  std::size_t pos = historyPos_;
  for (std::size_t i = 0; i < count; ++i) {
    const double l = frames[2 * i];
    const double r = frames[2 * i + 1];
    crossMeanSquare_ += (l * r - crossMeanSquare_) * k;
    historyL_[pos] = l;
    meanSquareL_ += (l * l - meanSquareL_) * k;
    peakMaxL_ = std::max(std::abs(l), peakMaxL_);
    historyR_[pos] = r;
    meanSquareR_ += (r * r - meanSquareR_) * k;
    peakMaxR_ = std::max(std::abs(r), peakMaxR_);

    const double a[4] = {std::abs(l), std::abs(r), std::abs((l + r) * 0.5),
                         std::abs((l - r) * 0.5)};
    for (int c = 0; c < 4; ++c) {
      StepVu(a[c] * std::numbers::pi * 0.5, vu_[c].level, vu_[c].velocity, vu_[c].gain);
      fallingPeak_[c] = std::max(a[c], fallingPeak_[c] * fall);
    }
    pos = (pos + 1) & kHistoryMask;
  }
  historyPos_ = pos;
  processed_ += count;

  KeepFinite(crossMeanSquare_);
  KeepFinite(meanSquareL_);
  KeepFinite(meanSquareR_);
  for (Vu& v : vu_) {
    if (!std::isfinite(v.level) || !std::isfinite(v.velocity)) v.level = v.velocity = 0.0;
  }
}

bool MeterCore::hasSeconds(double seconds) const {
  return static_cast<double>(processed_) >= seconds * sampleRate_;
}

double MeterCore::momentary() const {
  double value = -std::numeric_limits<double>::infinity();
  if (loudness_ != nullptr && hasSeconds(0.4)) ebur128_loudness_momentary(loudness_, &value);
  return value;
}

double MeterCore::shortTerm() const {
  double value = -std::numeric_limits<double>::infinity();
  if (loudness_ != nullptr && hasSeconds(3.0)) ebur128_loudness_shortterm(loudness_, &value);
  return value;
}

void MeterCore::levels(Snapshot& snapshot) const {
  const double peakMax[2] = {peakMaxL_, peakMaxR_};
  const double meanSquare[2] = {meanSquareL_, meanSquareR_};
  for (unsigned c = 0; c < 2; ++c) {
    double truePeak = 0.0;
    if (loudness_ == nullptr || ebur128_true_peak(loudness_, c, &truePeak) != EBUR128_SUCCESS)
      truePeak = 0.0;
    snapshot.truePeak[c] = LevelDb(truePeak);
    snapshot.peakMax[c] = LevelDb(peakMax[c]);
    snapshot.rms[c] = PowerDb(meanSquare[c]);
  }
  for (int c = 0; c < 4; ++c) {
    snapshot.vu[c] = LevelDb(std::max(vu_[c].level, 0.0));
    snapshot.peak[c] = LevelDb(fallingPeak_[c]);
  }
  const double d = std::sqrt(meanSquareL_ * meanSquareR_);
  snapshot.correlationValid = d > 1e-12;
  if (snapshot.correlationValid) snapshot.correlation = std::clamp(crossMeanSquare_ / d, -1.0, 1.0);
}

Snapshot MeterCore::snapshot() {
  Snapshot s;
  s.sampleRate = sampleRate_;
  s.seconds = static_cast<double>(processed_) / sampleRate_;
  s.fftSize = fftSize_;
  if (loudness_ != nullptr) {
    if (hasSeconds(0.4)) {
      ebur128_loudness_momentary(loudness_, &s.momentary);
      ebur128_loudness_global(loudness_, &s.integrated);
    }
    if (hasSeconds(3.0)) {
      ebur128_loudness_shortterm(loudness_, &s.shortTerm);
      ebur128_loudness_range(loudness_, &s.range);
    }
  }
  levels(s);

  for (std::size_t i = 0; i < kScopeLength; ++i) {
    const std::size_t j = (historyPos_ + kHistoryLength - kScopeLength + i) & kHistoryMask;
    s.scopeL[i] = static_cast<float>(historyL_[j]);
    s.scopeR[i] = static_cast<float>(historyR_[j]);
  }

  const std::size_t n = fftSize_;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (historyPos_ + kHistoryLength - n + i) & kHistoryMask;
    buffer_[i] = {historyL_[j] * window_[i], historyR_[j] * window_[i]};
  }
  fft(buffer_, twiddles_);

  const std::size_t bins = n / 2 + 1;
  for (auto& values : s.spectrum) values.resize(bins);
  spectrumL_.resize(bins);
  spectrumR_.resize(bins);
  const double edgeScale = 1.0 / windowSum_;
  const double innerScale = 2.0 / windowSum_;
  for (std::size_t k = 0; k < bins; ++k) {
    const std::complex<double> x = buffer_[k];
    const std::complex<double> y = buffer_[(n - k) & (n - 1)];
    const double scale = (k == 0 || k == n / 2) ? edgeScale : innerScale;
    // L = (X + conj Y) / 2 and R = (X - conj Y) / 2i, each times the bin's scale.
    const std::complex<double> l{(x.real() + y.real()) * 0.5 * scale,
                                 (x.imag() - y.imag()) * 0.5 * scale};
    const std::complex<double> r{(x.imag() + y.imag()) * 0.5 * scale,
                                 (y.real() - x.real()) * 0.5 * scale};
    spectrumL_[k] = l;
    spectrumR_[k] = r;
    s.spectrum[0][k] = PowerToDb(Norm(l));
    s.spectrum[1][k] = PowerToDb(Norm(r));
    s.spectrum[2][k] = PowerToDb(Norm((l + r) * 0.5));
    s.spectrum[3][k] = PowerToDb(Norm((l - r) * 0.5));
  }
  computePhaseBands(s.bands, spectrumL_, spectrumR_, n, sampleRate_);
  return s;
}

}  // namespace spectrum
