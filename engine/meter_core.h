#pragma once

// The stereo meter: loudness and true peak through libebur128, sample peaks, 300 ms RMS, VU
// ballistics and falling peaks for L, R, Mid and Side, the L/R correlation, and on request a
// windowed FFT that yields four dB spectra and the phase bands. It lives on the analysis thread.

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/analysis_records.h"
#include "engine/loudness_state.h"

namespace spectrum {

inline constexpr std::size_t kMinFftSize = 4096;
inline constexpr std::size_t kMaxFftSize = 32768;
inline constexpr std::size_t kHistoryLength = 32768;  // enough for the largest FFT
inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 384000.0;

// True for the FFT lengths the meter accepts: powers of two from 4096 to 32768.
bool IsSupportedFftSize(std::size_t n);

// Fills the 1/12-octave bands from two scaled complex spectra of N/2+1 bins.
void computePhaseBands(PhaseBands& bands, const std::vector<std::complex<double>>& L,
                       const std::vector<std::complex<double>>& R, std::size_t N,
                       double sampleRate);

class MeterCore {
 public:
  // Throws like reset().
  explicit MeterCore(double sampleRate = 48000.0);
  // Owns a libebur128 state: never copied, never moved.
  MeterCore(const MeterCore&) = delete;
  MeterCore& operator=(const MeterCore&) = delete;

  // Analysis thread. Restarts every measurement at a new rate. Throws std::invalid_argument
  // "Unsupported sample rate" (state unchanged) or std::runtime_error "Loudness state allocation
  // failed" (the meter then has no loudness state and measures no loudness or true peak).
  void reset(double sampleRate);

  // Analysis thread. Sizes and computes window, buffer and twiddles for the current FFT length.
  void prepareFft();

  // Analysis thread. Sets the FFT length and prepares it; the meters keep running. Throws
  // std::invalid_argument "Unsupported FFT size" for anything IsSupportedFftSize refuses.
  void setFftSize(std::size_t n);

  // Analysis thread. Measures count interleaved L/R frames; throws std::runtime_error "Loudness
  // processing failed" when libebur128 rejects them. Never allocates.
  void process(const float* frames, std::size_t count);

  // Analysis thread. A complete fresh snapshot: loudness, levels, scope, spectra and bands.
  Snapshot snapshot();
  // Analysis thread. The same into an existing record, every field overwritten as in a fresh
  // one; its vectors keep their storage, so a record handed back and forth never reallocates.
  // Without `loudness` the four loudness fields keep their defaults: for a caller that replaces
  // them anyway, the library's short-term query (a sum over its whole 3 s buffer) is skipped.
  void snapshot(Snapshot& into, bool loudness = true);

  // Analysis thread. True when the last snapshot handed out the scope and spectra of digital
  // silence and one taken now would hand out the very same: a caller that kept them needs no
  // new copy.
  bool vectorsUnchanged() const;
  // Analysis thread. Every field of a snapshot but the scope and the spectra, as snapshot()
  // writes them; the vectors are left as they are. Only while vectorsUnchanged().
  void readings(Snapshot& into, bool loudness = true);

  // Analysis thread. Writes only the level fields: peaks, true peaks, RMS, VU, falling peaks and
  // the correlation (which keeps its previous value while undefined).
  void levels(Snapshot& snapshot) const;

  // Analysis thread. Loudness in LUFS, minus infinity until 0.4 s (momentary) or 3 s
  // (short-term) are processed.
  double momentary() const { return loudnessState.momentary(); }
  double shortTerm() const { return loudnessState.shortTerm(); }

  double sampleRate() const { return rate; }
  std::uint64_t processed() const { return processedFrames; }
  std::size_t fftSize() const { return fftLength; }

  // The bins of each phase band for one FFT length and rate (computePhaseBands' limits).
  struct PhaseBandBins {
    std::size_t first[kPhaseBandCount] = {};
    std::size_t last[kPhaseBandCount] = {};
    std::size_t placedBins = 0, placedN = 0;
    double placedRate = 0.0;
    // bins ≥ 1, N ≥ 2, sampleRate > 0.
    void place(std::size_t bins, std::size_t N, double sampleRate);
    void sum(PhaseBands& bands, const std::complex<double>* L, const std::complex<double>* R) const;
  };

 private:
  struct Vu {
    double gain = 1.0 / 48000.0;
    double level = 0.0;
    double velocity = 0.0;
  };

  void measure(const float* frames, std::size_t count);
  // The frames are digital silence that measure() would only count: every reading and the
  // history already are what any number of zeros leaves them (a live input with nothing playing
  // spends hours so).
  bool zerosChangeNothing(const float* frames, std::size_t count) const;
  // Every field back to a fresh record's while the vectors keep their storage, then the fields
  // that are not vectors.
  void fields(Snapshot& into, bool loudness);

  LoudnessState loudnessState;
  double rate = 48000.0;
  double rmsCoefficient = 0.0;
  std::uint64_t processedFrames = 0;
  std::size_t historyPos = 0;
  std::size_t fftLength = kDefaultFftSize;
  // The input is float, so float rings hold every sample exactly at half the memory.
  std::vector<float> historyL;
  std::vector<float> historyR;
  double meanSquareL = 0.0;
  double meanSquareR = 0.0;
  double peakMaxL = 0.0;
  double peakMaxR = 0.0;
  Vu vu[4];
  double fallingPeak[4] = {};
  double fallCoefficient = 1.0;
  double crossMeanSquare = 0.0;
  std::vector<double> window;
  // The FFT work buffer in split form: the windowed input, then the transform.
  std::vector<double> inputRe, inputIm, bufferRe, bufferIm;
  std::vector<std::complex<double>> twiddles;
  std::vector<double> stageWr, stageWi;  // the twiddles laid out per stage
  std::vector<std::complex<double>> spectrumL;
  std::vector<std::complex<double>> spectrumR;
  double windowSum = 0.0;
  std::vector<double> powers;  // the four spectra's bin powers before conversion to dB
  PhaseBandBins bandBins;
  Snapshot blank;  // default fields with empty vectors, to reset a reused record
  // Non-finite input is measured as silence; blocks holding some go through this copy.
  float cleanBlock[512] = {};
  // Frames processed up to and including the newest one that was not silence (0: none), and
  // the spectra and bands of a window of silence once computed at the current length and rate.
  std::uint64_t soundUntil = 0;
  bool silenceKept = false;
  // The last snapshot handed out the kept spectra and a scope of digital silence.
  bool silenceHandedOut = false;
  std::array<std::vector<float>, 4> silentSpectra;
  PhaseBands silentBands;
};

}  // namespace spectrum
