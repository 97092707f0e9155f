#include "engine/meter_core.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/fft.h"

namespace spectrum {
namespace {

constexpr std::size_t kHistoryMask = kHistoryLength - 1;

// ω² and 2ζω of the VU's second-order low-pass (ω = 13.4226 rad/s, ζ = 0.81).
constexpr double kVuStiffness = 180.16619076;
constexpr double kVuDamping = -21.744612;

void StepVu(double x, double& level, double& velocity, double gain) {
  velocity += ((x - level) * kVuStiffness + velocity * kVuDamping) * gain;
  level += velocity * gain;
}

// A running sum that went non-finite would stay so forever; it restarts from silence instead.
void KeepFinite(double& value) {
  if (!std::isfinite(value)) value = 0.0;
}

double Norm(std::complex<double> z) { return z.real() * z.real() + z.imag() * z.imag(); }

}  // namespace

bool IsSupportedFftSize(std::size_t n) {
  return n >= kMinFftSize && n <= kMaxFftSize && std::has_single_bit(n);
}

void MeterCore::PhaseBandBins::place(std::size_t bins, std::size_t N, double sampleRate) {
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
    last[i] = static_cast<std::size_t>(std::min(e, static_cast<double>(lastBin)));
    first[i] = static_cast<std::size_t>(std::min(f, static_cast<double>(last[i])));
  }
  placedBins = bins;
  placedN = N;
  placedRate = sampleRate;
}

void MeterCore::PhaseBandBins::sum(PhaseBands& bands, const std::complex<double>* L,
                                   const std::complex<double>* R) const {
  for (std::size_t i = 0; i < kPhaseBandCount; ++i) {
    double cross = 0.0, powerL = 0.0, powerR = 0.0;
    for (std::size_t k = first[i]; k <= last[i]; ++k) {
      cross += L[k].real() * R[k].real() + L[k].imag() * R[k].imag();
      powerL += Norm(L[k]);
      powerR += Norm(R[k]);
    }
    const double count = static_cast<double>(last[i] - first[i] + 1);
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
  MeterCore::PhaseBandBins ranges;
  ranges.place(bins, N, sampleRate);
  ranges.sum(bands, L.data(), R.data());
}

MeterCore::MeterCore(double sampleRate)
    : historyL_(kHistoryLength, 0.0f), historyR_(kHistoryLength, 0.0f) {
  for (auto& values : blank_.spectrum) values = {};
  blank_.scopeL = {};
  blank_.scopeR = {};
  prepareFft();
  reset(sampleRate);
}

void MeterCore::reset(double sampleRate) {
  if (!std::isfinite(sampleRate) || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
    throw std::invalid_argument("Unsupported sample rate");
  sampleRate_ = sampleRate;
  loudness_.open(2, sampleRate);

  fallCoefficient_ = std::pow(10.0, -0.5 / sampleRate);
  for (Vu& v : vu_) v = Vu{1.0 / sampleRate, 0.0, 0.0};
  rmsCoefficient_ = 1.0 - std::exp(-1.0 / (sampleRate * 0.3));
  processed_ = 0;
  historyPos_ = 0;
  meanSquareL_ = meanSquareR_ = 0.0;
  peakMaxL_ = peakMaxR_ = 0.0;
  crossMeanSquare_ = 0.0;
  std::fill(std::begin(fallingPeak_), std::end(fallingPeak_), 0.0);
  std::fill(historyL_.begin(), historyL_.end(), 0.0f);
  std::fill(historyR_.begin(), historyR_.end(), 0.0f);
  soundUntil_ = 0;
  silenceKept_ = false;
  silenceHandedOut_ = false;
}

void MeterCore::prepareFft() {
  const std::size_t n = fftSize_;
  window_.resize(n);
  for (auto* v : {&inputRe_, &inputIm_, &bufferRe_, &bufferIm_, &stageWr_, &stageWi_}) v->resize(n);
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
  FillStageTables(twiddles_.data(), n, stageWr_.data(), stageWi_.data());
  silenceKept_ = false;
  silenceHandedOut_ = false;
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
  loudness_.add(frames, count);

  const double k = rmsCoefficient_;
  const double fall = fallCoefficient_;
  std::size_t pos = historyPos_;
  std::size_t sound = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double l = frames[2 * i];
    const double r = frames[2 * i + 1];
    // By the bits: a negative zero is kept as such in the scope, so it is no digital silence.
    if ((std::bit_cast<std::uint32_t>(frames[2 * i]) |
         std::bit_cast<std::uint32_t>(frames[2 * i + 1])) != 0)
      sound = i + 1;
    crossMeanSquare_ += (l * r - crossMeanSquare_) * k;
    historyL_[pos] = frames[2 * i];
    meanSquareL_ += (l * l - meanSquareL_) * k;
    peakMaxL_ = std::max(std::abs(l), peakMaxL_);
    historyR_[pos] = frames[2 * i + 1];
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
  if (sound > 0) soundUntil_ = processed_ + sound;
  processed_ += count;

  KeepFinite(crossMeanSquare_);
  KeepFinite(meanSquareL_);
  KeepFinite(meanSquareR_);
  for (Vu& v : vu_) {
    if (!std::isfinite(v.level) || !std::isfinite(v.velocity)) v.level = v.velocity = 0.0;
  }
}

void MeterCore::levels(Snapshot& snapshot) const {
  const double peakMax[2] = {peakMaxL_, peakMaxR_};
  const double meanSquare[2] = {meanSquareL_, meanSquareR_};
  for (unsigned c = 0; c < 2; ++c) {
    snapshot.truePeak[c] = LevelDb(loudness_.truePeak(c));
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
  // From the empty-vector record, so that each vector is allocated once at its final size.
  Snapshot s = blank_;
  snapshot(s);
  return s;
}

bool MeterCore::vectorsUnchanged() const {
  return silenceHandedOut_ && silenceKept_ &&
         processed_ - soundUntil_ >= std::max(fftSize_, kScopeLength);
}

void MeterCore::fields(Snapshot& s, bool loudness) {
  {
    // Every field back to its default while the vectors keep their storage.
    std::array<std::vector<float>, 4> spectra = std::move(s.spectrum);
    std::vector<float> scopeL = std::move(s.scopeL), scopeR = std::move(s.scopeR);
    s = blank_;
    s.spectrum = std::move(spectra);
    s.scopeL = std::move(scopeL);
    s.scopeR = std::move(scopeR);
  }
  s.sampleRate = sampleRate_;
  s.seconds = static_cast<double>(processed_) / sampleRate_;
  s.fftSize = fftSize_;
  if (loudness) loudness_.read(s);
  levels(s);
}

void MeterCore::readings(Snapshot& s, bool loudness) {
  fields(s, loudness);
  s.bands = silentBands_;
}

void MeterCore::snapshot(Snapshot& s, bool loudness) {
  fields(s, loudness);

  // The scope is the newest kScopeLength samples, oldest first: at most two runs of the ring.
  s.scopeL.resize(kScopeLength);
  s.scopeR.resize(kScopeLength);
  const std::size_t scopeStart = (historyPos_ + kHistoryLength - kScopeLength) & kHistoryMask;
  const std::size_t scopeRun = std::min(kScopeLength, kHistoryLength - scopeStart);
  std::copy_n(historyL_.begin() + scopeStart, scopeRun, s.scopeL.begin());
  std::copy_n(historyR_.begin() + scopeStart, scopeRun, s.scopeR.begin());
  std::copy_n(historyL_.begin(), kScopeLength - scopeRun, s.scopeL.begin() + scopeRun);
  std::copy_n(historyR_.begin(), kScopeLength - scopeRun, s.scopeR.begin() + scopeRun);

  const std::size_t n = fftSize_;
  const std::size_t bins = n / 2 + 1;
  for (auto& values : s.spectrum) values.resize(bins);
  s.bands.valid = true;
  // A window of nothing but digital silence gives the same spectra and bands every time: those
  // of the first such window are kept and handed out again for as long as the silence lasts.
  const bool silentWindow = processed_ - soundUntil_ >= n;
  silenceHandedOut_ = silentWindow && processed_ - soundUntil_ >= kScopeLength;
  if (silentWindow && silenceKept_) {
    for (std::size_t c = 0; c < 4; ++c) {
      std::copy(silentSpectra_[c].begin(), silentSpectra_[c].end(), s.spectrum[c].begin());
    }
    s.bands = silentBands_;
    return;
  }
  WindowInput(historyL_.data(), historyR_.data(), kHistoryLength,
              (historyPos_ + kHistoryLength - n) & kHistoryMask, window_.data(), n, inputRe_.data(),
              inputIm_.data());
  SplitFft(inputRe_.data(), inputIm_.data(), n, bufferRe_.data(), bufferIm_.data(), stageWr_.data(),
           stageWi_.data());

  powers_.resize(4 * bins);
  spectrumL_.resize(bins);
  spectrumR_.resize(bins);
  SeparateSpectra(bufferRe_.data(), bufferIm_.data(), n, 1.0 / windowSum_, 2.0 / windowSum_,
                  reinterpret_cast<double*>(spectrumL_.data()),
                  reinterpret_cast<double*>(spectrumR_.data()), powers_.data());
  for (std::size_t c = 0; c < 4; ++c)
    PowersToDb(powers_.data() + c * bins, s.spectrum[c].data(), bins);
  // The band limits depend only on the FFT length and the rate: placed once, not per snapshot.
  if (bandBins_.placedBins != bins || bandBins_.placedN != n ||
      !(bandBins_.placedRate == sampleRate_))
    bandBins_.place(bins, n, sampleRate_);
  bandBins_.sum(s.bands, spectrumL_.data(), spectrumR_.data());
  if (silentWindow) {
    silentSpectra_ = s.spectrum;
    silentBands_ = s.bands;
    silenceKept_ = true;
  }
}

}  // namespace spectrum
