#pragma once

// The radix-2 transforms behind the stereo meter's spectra and phase bands, and the kernels around
// them: the stage tables, the windowed input, the separation of one complex transform into the
// spectra of two real channels and the conversion of bin powers to dB. The kernels are built for
// several instruction sets, chosen when the program loads, and give the same bits on each.
// Thread-neutral: each call touches only what it is given (fft also a scratch of its own thread).

#include <complex>
#include <cstddef>
#include <vector>

namespace spectrum {

// In-place forward transform, no normalisation. data.size() must be a power of two and twiddles
// hold exp(-2πi·j/n) for j < n/2; anything else leaves data untouched. Lengths from 32 on use a
// per-thread scratch that grows to the largest length seen, so a thread allocates once per size.
void fft(std::vector<std::complex<double>>& data,
         const std::vector<std::complex<double>>& twiddles);

// The per-stage tables SplitFft reads, from twiddles exp(-2πi·j/n) for j < n/2: wr and wi hold n
// values each (n a power of two, at least 32). Never allocates.
void FillStageTables(const std::complex<double>* twiddles, std::size_t n, double* wr, double* wi);

// The transform's input: the n samples of two rings of ringLength (a power of two, at least n)
// from start on, wrapping round, times window; ringL becomes the real part re and ringR the
// imaginary part im. Never allocates.
void WindowInput(const float* ringL, const float* ringR, std::size_t ringLength, std::size_t start,
                 const double* window, std::size_t n, double* re, double* im);

// The forward transform of split input (inRe, inIm) into split output (re, im), through the stage
// tables of FillStageTables; n is a power of two, at least 32. Never allocates.
void SplitFft(const double* inRe, const double* inIm, std::size_t n, double* re, double* im,
              const double* wr, const double* wi);

// From the transform (re, im) of L + iR: the spectra of L and R (n/2+1 bins each, interleaved
// complex) scaled by edge at bins 0 and n/2 and by inner between, and the bin powers of L, R,
// Mid and Side, spectrum c at powers[c·(n/2+1) ..]. n is a power of two, at least 32.
void SeparateSpectra(const double* re, const double* im, std::size_t n, double edge, double inner,
                     double* L, double* R, double* powers);

// 10·log10 of n bin powers, kSilenceDb for powers at or below 1e-24 (magnitudes at or below 1e-12)
// and for NaN. Never allocates.
void PowersToDb(const double* power, float* out, std::size_t n);

}  // namespace spectrum
