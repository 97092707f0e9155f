/*
 * Measures interleaved stereo float frames for the meter and builds its snapshots. process cuts
 * the input into chunks and zeroes any non-finite sample in a copy. measure hands every frame to
 * the loudness state, then updates the running mean squares, the L·R cross term, four VU
 * ballistics and falling peaks (L, R, Mid, Side), and writes the samples into a ring. snapshot
 * fills the scope from that ring and computes the spectra and phase bands from its newest
 * fftLength samples. The frame counts processedFrames and soundUntil (just past the last frame
 * that was not digital silence) let both sides skip work during silence, with the results cached
 * in silentSpectra and silentBands.
 */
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

// Ring positions wrap by masking, which holds only while kHistoryLength is a power of two.
constexpr std::size_t kHistoryMask = kHistoryLength - 1;

// ω² and 2ζω of the VU's second-order low-pass (ω = 13.4226 rad/s, ζ = 0.81).
constexpr double kVuStiffness = 180.16619076;
// Stored negative so the step adds it: 2ζω = 2·0.81·13.4226 ≈ 21.7446.
constexpr double kVuDamping = -21.744612;

// Semi-implicit Euler: velocity moves first and level uses the new velocity, with gain as the time
// step.
void StepVu(double x, double& level, double& velocity, double gain) {
  velocity += ((x - level) * kVuStiffness + velocity * kVuDamping) * gain;
  level += velocity * gain;
}

// A running sum that went non-finite would stay so forever; it restarts from silence instead.
void KeepFinite(double& value) {
  if (!std::isfinite(value)) value = 0.0;
}

// Bit for bit: a state a step leaves as it was.
bool Kept(double before, double after) {
  // Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to itself, so a step that only flips
  // a zero's sign counts as a change.
  return std::bit_cast<std::uint64_t>(before) == std::bit_cast<std::uint64_t>(after);
}

double Norm(std::complex<double> z) { return z.real() * z.real() + z.imag() * z.imag(); }

}  // namespace

// For example, 4096 passes if it lies inside the bounds, and 3000 fails as not a power of two.
bool IsSupportedFftSize(std::size_t n) {
  return n >= kMinFftSize && n <= kMaxFftSize && std::has_single_bit(n);
}

// Each band is one semitone from 20 Hz, i.e. 20·2^(i/12) to 20·2^((i+1)/12). Its bins are those
// whose frequency falls inside, never bin 0, and there are always three bins around the band's
// centre when fewer fit. Example: 48 kHz, N = 4096 gives delta 11.71875 Hz. For band 0, f = 2 and
// e = 1, so the centre 20.58 Hz rounds to bin 2, giving bins 1 to 3.
void MeterCore::PhaseBandBins::place(std::size_t bins, std::size_t N, double sampleRate) {
  const double delta = sampleRate / static_cast<double>(N);
  const std::size_t lastBin = bins - 1;
  for (std::size_t i = 0; i < kPhaseBandCount; ++i) {
    const double band = static_cast<double>(i);
    const double lo = 20.0 * std::exp2(band / 12.0);
    const double hi = 20.0 * std::exp2((band + 1.0) / 12.0);
    // Bin positions as doubles first: a huge quotient must not wrap a size_t.
    double f = std::max(1.0, std::ceil(lo / delta));
    // The 1e-9 keeps a band edge that lands exactly on a bin out of the band below it.
    double e = std::max(0.0, std::floor(hi / delta - 1e-9));
    if (e < f + 2.0) {
      const double c = std::max(1.0, std::round(20.0 * std::exp2((band + 0.5) / 12.0) / delta));
      f = c < 2.0 ? 1.0 : c - 1.0;
      e = c + 1.0;
    }
    last[i] = static_cast<std::size_t>(std::min(e, static_cast<double>(lastBin)));
    // Clamping first to last keeps first ≤ last, so every band has at least one bin and count
    // below is never zero.
    first[i] = static_cast<std::size_t>(std::min(f, static_cast<double>(last[i])));
  }
  placedBins = bins;
  placedN = N;
  placedRate = sampleRate;
}

// cross is Re(L·conj R) averaged over the band's bins, beside the mean powers of each side.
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

// Places the bins on every call, unlike MeterCore, which keeps its placement. Bins are limited by
// the shorter vector and N/2+1.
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

// prepareFft runs with the default fftLength before reset, and reset throws for an unsupported
// rate.
MeterCore::MeterCore(double sampleRate)
    : historyL(kHistoryLength, 0.0f), historyR(kHistoryLength, 0.0f) {
  for (auto& values : blank.spectrum) values = {};
  blank.scopeL = {};
  blank.scopeR = {};
  prepareFft();
  reset(sampleRate);
}

// The rate must be finite and in range before anything changes. loudnessState.open can still throw
// afterwards.
void MeterCore::reset(double sampleRate) {
  if (!std::isfinite(sampleRate) || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
    throw std::invalid_argument("Unsupported sample rate");
  rate = sampleRate;
  loudnessState.open(2, sampleRate);

  // After one second of samples the peak has fallen by 10^-0.5, i.e. 10 dB per second.
  fallCoefficient = std::pow(10.0, -0.5 / sampleRate);
  // Each VU starts at rest, stepping one sample period per frame.
  for (Vu& v : vu) v = Vu{1.0 / sampleRate, 0.0, 0.0};
  // One-pole averaging with a 0.3 s time constant: about 6.94e-5 per sample at 48 kHz.
  rmsCoefficient = 1.0 - std::exp(-1.0 / (sampleRate * 0.3));
  processedFrames = 0;
  historyPos = 0;
  meanSquareL = meanSquareR = 0.0;
  peakMaxL = peakMaxR = 0.0;
  crossMeanSquare = 0.0;
  std::fill(std::begin(fallingPeak), std::end(fallingPeak), 0.0);
  std::fill(historyL.begin(), historyL.end(), 0.0f);
  std::fill(historyR.begin(), historyR.end(), 0.0f);
  soundUntil = 0;
  silenceKept = false;
  silenceHandedOut = false;
}

// Periodic Hann window (divided by n, not n-1). Its sum is n/2 and scales the spectra. The buffers
// are sized here because the kernels never allocate.
void MeterCore::prepareFft() {
  const std::size_t n = fftLength;
  window.resize(n);
  for (auto* v : {&inputRe, &inputIm, &bufferRe, &bufferIm, &stageWr, &stageWi}) v->resize(n);
  twiddles.resize(n / 2);
  windowSum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                     static_cast<double>(n));
    windowSum += window[i];
  }
  for (std::size_t j = 0; j < n / 2; ++j) {
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
    twiddles[j] = {std::cos(angle), std::sin(angle)};
  }
  FillStageTables(twiddles.data(), n, stageWr.data(), stageWi.data());
  // Any kept silent spectra have the old length and must be computed again.
  silenceKept = false;
  silenceHandedOut = false;
}

void MeterCore::setFftSize(std::size_t n) {
  if (!IsSupportedFftSize(n)) throw std::invalid_argument("Unsupported FFT size");
  // An unchanged size keeps the window, tables and silence cache.
  if (n == fftLength) return;
  fftLength = n;
  prepareFft();
}

// Chunks are half of cleanBlock's floats in frames, so a cleaned copy always fits. Blocks that are
// all finite are measured in place.
void MeterCore::process(const float* frames, std::size_t count) {
  constexpr std::size_t kChunk = sizeof(cleanBlock) / sizeof(cleanBlock[0]) / 2;
  while (count > 0) {
    const std::size_t n = std::min(count, kChunk);
    const float* block = frames;
    if (!std::all_of(frames, frames + 2 * n, [](float x) { return std::isfinite(x); })) {
      for (std::size_t i = 0; i < 2 * n; ++i)
        cleanBlock[i] = std::isfinite(frames[i]) ? frames[i] : 0.0f;
      block = cleanBlock;
    }
    measure(block, n);
    frames += 2 * n;
    count -= n;
  }
}

// Lets measure skip whole blocks of silence once the ring holds only zeros.
bool MeterCore::zerosChangeNothing(const float* frames, std::size_t count) const {
  // The history holds nothing but zeros already.
  if (processedFrames - soundUntil < kHistoryLength) return false;
  std::uint32_t bits = 0;
  // The OR of the raw bits also rejects -0.0, whose sign bit is set.
  for (std::size_t i = 0; i < 2 * count; ++i) bits |= std::bit_cast<std::uint32_t>(frames[i]);
  if (bits != 0) return false;
  // One frame of zeros through the same steps as measure's: a state it leaves as it was stays
  // so for any number of them. The averages and the ballistics decay towards zero, but may stop
  // short of it where the next step rounds to nothing; that is as still as zero.
  const double l = 0.0, r = 0.0, k = rmsCoefficient;
  if (!Kept(crossMeanSquare, crossMeanSquare + (l * r - crossMeanSquare) * k) ||
      !Kept(meanSquareL, meanSquareL + (l * l - meanSquareL) * k) ||
      !Kept(meanSquareR, meanSquareR + (r * r - meanSquareR) * k))
    return false;
  const double zero = std::abs(l);
  // peakMaxL and peakMaxR need no check: max with a zero leaves them as they are.
  for (int c = 0; c < 4; ++c) {
    double level = vu[c].level, velocity = vu[c].velocity;
    StepVu(zero * std::numbers::pi * 0.5, level, velocity, vu[c].gain);
    if (!Kept(vu[c].level, level) || !Kept(vu[c].velocity, velocity) ||
        !Kept(fallingPeak[c], std::max(zero, fallingPeak[c] * fallCoefficient)))
      return false;
  }
  return true;
}

void MeterCore::measure(const float* frames, std::size_t count) {
  loudnessState.add(frames, count);
  if (zerosChangeNothing(frames, count)) {
    // The ring already holds zeros at these positions, so only the position and count move.
    historyPos = (historyPos + count) & kHistoryMask;
    processedFrames += count;
    return;
  }

  const double k = rmsCoefficient;
  const double fall = fallCoefficient;
  std::size_t pos = historyPos;
  // One past the index of the block's last frame with any nonzero bit.
  std::size_t sound = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double l = frames[2 * i];
    const double r = frames[2 * i + 1];
    // By the bits: a negative zero is kept as such in the scope, so it is no digital silence.
    if ((std::bit_cast<std::uint32_t>(frames[2 * i]) |
         std::bit_cast<std::uint32_t>(frames[2 * i + 1])) != 0)
      sound = i + 1;
    crossMeanSquare += (l * r - crossMeanSquare) * k;
    historyL[pos] = frames[2 * i];
    meanSquareL += (l * l - meanSquareL) * k;
    peakMaxL = std::max(std::abs(l), peakMaxL);
    historyR[pos] = frames[2 * i + 1];
    meanSquareR += (r * r - meanSquareR) * k;
    peakMaxR = std::max(std::abs(r), peakMaxR);

    // Mid and Side are (L+R)/2 and (L−R)/2. The π/2 gain makes the rectified mean of a steady
    // sine, 2/π of its peak, read as that peak.
    const double a[4] = {std::abs(l), std::abs(r), std::abs((l + r) * 0.5),
                         std::abs((l - r) * 0.5)};
    for (int c = 0; c < 4; ++c) {
      StepVu(a[c] * std::numbers::pi * 0.5, vu[c].level, vu[c].velocity, vu[c].gain);
      fallingPeak[c] = std::max(a[c], fallingPeak[c] * fall);
    }
    pos = (pos + 1) & kHistoryMask;
  }
  historyPos = pos;
  // soundUntil is absolute: processedFrames − soundUntil counts the trailing silent frames.
  if (sound > 0) soundUntil = processedFrames + sound;
  processedFrames += count;

  KeepFinite(crossMeanSquare);
  KeepFinite(meanSquareL);
  KeepFinite(meanSquareR);
  for (Vu& v : vu) {
    if (!std::isfinite(v.level) || !std::isfinite(v.velocity)) v.level = v.velocity = 0.0;
  }
}

void MeterCore::levels(Snapshot& snapshot) const {
  const double peakMax[2] = {peakMaxL, peakMaxR};
  const double meanSquare[2] = {meanSquareL, meanSquareR};
  for (unsigned c = 0; c < 2; ++c) {
    // The true peak comes from the loudness state's own oversampling, while peakMax holds the
    // largest raw sample since reset.
    snapshot.truePeak[c] = LevelDb(loudnessState.truePeak(c));
    snapshot.peakMax[c] = LevelDb(peakMax[c]);
    snapshot.rms[c] = PowerDb(meanSquare[c]);
  }
  for (int c = 0; c < 4; ++c) {
    snapshot.vu[c] = LevelDb(std::max(vu[c].level, 0.0));
    snapshot.peak[c] = LevelDb(fallingPeak[c]);
  }
  const double d = std::sqrt(meanSquareL * meanSquareR);
  // Below 1e-12 the correlation is left invalid and keeps blank's value, which fields copied in.
  snapshot.correlationValid = d > 1e-12;
  if (snapshot.correlationValid) snapshot.correlation = std::clamp(crossMeanSquare / d, -1.0, 1.0);
}

Snapshot MeterCore::snapshot() {
  // From the empty-vector record, so that each vector is allocated once at its final size.
  Snapshot s = blank;
  snapshot(s);
  return s;
}

bool MeterCore::vectorsUnchanged() const {
  // True only when the last snapshot served kept silence and both the scope and the FFT window are
  // still all silent.
  return silenceHandedOut && silenceKept &&
         processedFrames - soundUntil >= std::max(fftLength, kScopeLength);
}

// With loudness false the four loudness fields keep blank's values.
void MeterCore::fields(Snapshot& s, bool loudness) {
  {
    // Every field back to its default while the vectors keep their storage.
    std::array<std::vector<float>, 4> spectra = std::move(s.spectrum);
    std::vector<float> scopeL = std::move(s.scopeL), scopeR = std::move(s.scopeR);
    s = blank;
    s.spectrum = std::move(spectra);
    s.scopeL = std::move(scopeL);
    s.scopeR = std::move(scopeR);
  }
  s.sampleRate = rate;
  s.seconds = static_cast<double>(processedFrames) / rate;
  s.fftSize = fftLength;
  if (loudness) loudnessState.read(s);
  levels(s);
}

void MeterCore::readings(Snapshot& s, bool loudness) {
  fields(s, loudness);
  // No transform runs: the bands are those last kept for a silent window.
  s.bands = silentBands;
}

void MeterCore::snapshot(Snapshot& s, bool loudness) {
  fields(s, loudness);

  // The scope is the newest kScopeLength samples, oldest first: at most two runs of the ring.
  s.scopeL.resize(kScopeLength);
  s.scopeR.resize(kScopeLength);
  // For example, if scopeStart lies 10 samples before the ring's end, the first copies take those
  // 10 and the second take the rest from index 0. When scopeRun equals kScopeLength the second
  // copies are empty.
  const std::size_t scopeStart = (historyPos + kHistoryLength - kScopeLength) & kHistoryMask;
  const std::size_t scopeRun = std::min(kScopeLength, kHistoryLength - scopeStart);
  std::copy_n(historyL.begin() + scopeStart, scopeRun, s.scopeL.begin());
  std::copy_n(historyR.begin() + scopeStart, scopeRun, s.scopeR.begin());
  std::copy_n(historyL.begin(), kScopeLength - scopeRun, s.scopeL.begin() + scopeRun);
  std::copy_n(historyR.begin(), kScopeLength - scopeRun, s.scopeR.begin() + scopeRun);

  const std::size_t n = fftLength;
  const std::size_t bins = n / 2 + 1;
  for (auto& values : s.spectrum) values.resize(bins);
  s.bands.valid = true;
  // A window of nothing but digital silence gives the same spectra and bands every time: those
  // of the first such window are kept and handed out again for as long as the silence lasts.
  const bool silentWindow = processedFrames - soundUntil >= n;
  // Silence is handed out only when the scope is silent too, so vectorsUnchanged also covers the
  // scope.
  silenceHandedOut = silentWindow && processedFrames - soundUntil >= kScopeLength;
  if (silentWindow && silenceKept) {
    for (std::size_t c = 0; c < 4; ++c) {
      std::copy(silentSpectra[c].begin(), silentSpectra[c].end(), s.spectrum[c].begin());
    }
    s.bands = silentBands;
    return;
  }
  // The newest n samples, L as real and R as imaginary, so one complex transform serves both
  // channels.
  WindowInput(historyL.data(), historyR.data(), kHistoryLength,
              (historyPos + kHistoryLength - n) & kHistoryMask, window.data(), n, inputRe.data(),
              inputIm.data());
  SplitFft(inputRe.data(), inputIm.data(), n, bufferRe.data(), bufferIm.data(), stageWr.data(),
           stageWi.data());

  powers.resize(4 * bins);
  spectrumL.resize(bins);
  spectrumR.resize(bins);
  // Dividing by the window sum makes a sine centred on a bin read its amplitude, and inner bins
  // are doubled to fold in the negative frequencies. The reinterpret_cast relies on
  // std::complex<double> being laid out as two doubles.
  SeparateSpectra(bufferRe.data(), bufferIm.data(), n, 1.0 / windowSum, 2.0 / windowSum,
                  reinterpret_cast<double*>(spectrumL.data()),
                  reinterpret_cast<double*>(spectrumR.data()), powers.data());
  for (std::size_t c = 0; c < 4; ++c)
    PowersToDb(powers.data() + c * bins, s.spectrum[c].data(), bins);
  // The band limits depend only on the FFT length and the rate: placed once, not per snapshot.
  if (bandBins.placedBins != bins || bandBins.placedN != n || !(bandBins.placedRate == rate))
    bandBins.place(bins, n, rate);
  bandBins.sum(s.bands, spectrumL.data(), spectrumR.data());
  // Only a window of digital silence is cached. Any sound makes the next silent window compute its
  // spectra again.
  if (silentWindow) {
    silentSpectra = s.spectrum;
    silentBands = s.bands;
    silenceKept = true;
  }
}

}  // namespace spectrum
