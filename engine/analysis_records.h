#pragma once

// Plain records that carry audio into the analysis engine and measurements out of it. They hold
// no locks and no behaviour beyond construction and copying; every reader works on its own copy.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace spectrum {

// The floor of every engine dB field: what a linear level at or below 1e-12 (or NaN) reads.
inline constexpr double kSilenceDb = -240.0;
// The floor of display-side values (history, display curves).
inline constexpr float displayFloor = -200.0f;

// 20·log10 of a linear level; exactly -240 when the level is not above 1e-12 (NaN included, since
// the comparison is false for it) so that silence never turns into -inf or NaN downstream.
inline double LevelDb(double linear) {
  if (!(linear > 1e-12)) return kSilenceDb;
  return 20.0 * std::log10(linear);
}

// The dB of a mean square: the root first, then the level rule.
inline double PowerDb(double meanSquare) {
  if (!(meanSquare > 0.0)) return kSilenceDb;
  return LevelDb(std::sqrt(meanSquare));
}

inline constexpr std::size_t kMaxChannels = 12;
inline constexpr std::size_t kMaxPairs = 6;
inline constexpr std::size_t kPhaseBandCount = 120;
inline constexpr std::size_t kScopeLength = 8192;
inline constexpr std::size_t kDefaultFftSize = 4096;

// One entry of the analysis ring, written by the audio thread and copied by value.
struct InputFrame {
  float samples[kMaxChannels] = {};  // channels beyond the channel count are 0
  float sampleRate = 48000.0f;
  std::int32_t resetGeneration = 0;
  std::uint8_t channels = 2;  // 2, 6, 8 or 12
};

enum class ChannelFormat : std::int32_t {
  Stereo = 0,
  Surround51 = 1,
  Surround71 = 2,
  Surround714 = 3,
};

// Channel count of a format; any value outside the enumeration counts as stereo.
inline constexpr std::size_t ChannelCount(ChannelFormat format) {
  switch (format) {
    case ChannelFormat::Surround51:
      return 6;
    case ChannelFormat::Surround71:
      return 8;
    case ChannelFormat::Surround714:
      return 12;
    default:
      return 2;
  }
}

// The layout a consumer derives from a frame's channel count alone.
inline constexpr ChannelFormat FormatForChannels(std::size_t channels) {
  if (channels >= 12) return ChannelFormat::Surround714;
  if (channels >= 8) return ChannelFormat::Surround71;
  if (channels >= 6) return ChannelFormat::Surround51;
  return ChannelFormat::Stereo;
}

namespace detail {
inline constexpr std::string_view kStereoNames[2] = {"L", "R"};
inline constexpr std::string_view kSurround51Names[6] = {"L", "R", "C", "LFE", "Ls", "Rs"};
inline constexpr std::string_view kSurround714Names[12] = {
    "L", "R", "C", "LFE", "Lrs", "Rrs", "Lss", "Rss", "Ltf", "Rtf", "Ltr", "Rtr"};

inline constexpr int kStereoLoudness[2] = {1, 2};
inline constexpr int kSurround51Loudness[6] = {1, 2, 3, 0, 4, 5};
inline constexpr int kSurround714Loudness[12] = {1, 2, 3, 0, 13, 14, 11, 12, 17, 18, 25, 26};
}  // namespace detail

// Name of channel i of a format; "" for an index beyond the format's channels.
inline constexpr std::string_view ChannelName(ChannelFormat format, std::size_t i) {
  if (i >= ChannelCount(format)) return "";
  switch (format) {
    case ChannelFormat::Surround51:
      return detail::kSurround51Names[i];
    case ChannelFormat::Surround71:
    case ChannelFormat::Surround714:
      return detail::kSurround714Names[i];
    default:
      return detail::kStereoNames[i];
  }
}

// A channel pair whose correlation the surround meter measures.
struct ChannelPair {
  std::size_t a = 0;
  std::size_t b = 1;
  std::string_view name;
};

namespace detail {
inline constexpr ChannelPair kSurround51Pairs[4] = {
    {0, 1, "L-R"}, {4, 5, "Ls-Rs"}, {0, 4, "L-Ls"}, {1, 5, "R-Rs"}};
// 7.1 uses the first five entries, 7.1.4 all six.
inline constexpr ChannelPair kSurround71Pairs[6] = {{0, 1, "L-R"},     {6, 7, "Lss-Rss"},
                                                    {4, 5, "Lrs-Rrs"}, {0, 6, "L-Lss"},
                                                    {1, 7, "R-Rss"},   {8, 9, "Ltf-Rtf"}};
}  // namespace detail

// Number of measured pairs: 1 for stereo (channels 0 and 1), 4, 5 or 6 for the surround layouts.
inline constexpr std::size_t PairCount(ChannelFormat format) {
  switch (format) {
    case ChannelFormat::Surround51:
      return 4;
    case ChannelFormat::Surround71:
      return 5;
    case ChannelFormat::Surround714:
      return 6;
    default:
      return 1;
  }
}

// Pair i of a format; an index beyond the format's pairs (and every stereo index) gives L-R.
inline constexpr ChannelPair Pair(ChannelFormat format, std::size_t i) {
  if (i >= PairCount(format)) return {0, 1, "L-R"};
  switch (format) {
    case ChannelFormat::Surround51:
      return detail::kSurround51Pairs[i];
    case ChannelFormat::Surround71:
    case ChannelFormat::Surround714:
      return detail::kSurround71Pairs[i];
    default:
      return {0, 1, "L-R"};
  }
}

// libebur128 channel code for channel i of a format (0 = not measured). Stereo gives left for
// channel 0 and right for every other; an index beyond a surround layout is not measured.
inline constexpr int LoudnessChannel(ChannelFormat format, std::size_t i) {
  switch (format) {
    case ChannelFormat::Surround51:
      return i < 6 ? detail::kSurround51Loudness[i] : 0;
    case ChannelFormat::Surround71:
      return i < 8 ? detail::kSurround714Loudness[i] : 0;
    case ChannelFormat::Surround714:
      return i < 12 ? detail::kSurround714Loudness[i] : 0;
    default:
      return i == 0 ? 1 : 2;
  }
}

// Per-band means for phase correlation: band i spans 20·2^(i/12) to 20·2^((i+1)/12) Hz.
struct PhaseBands {
  std::array<float, kPhaseBandCount> cross{};   // mean of Re(L·conj R)
  std::array<float, kPhaseBandCount> powerL{};  // mean of |L|²
  std::array<float, kPhaseBandCount> powerR{};  // mean of |R|²
  bool valid = false;                           // sample rate > 0 and FFT size ≥ 2 when computed
};

namespace detail {
template <std::size_t N>
constexpr std::array<double, N> Filled(double value) {
  std::array<double, N> a{};
  for (double& v : a) v = value;
  return a;
}
// A spectrum of the default FFT length at silence.
inline std::vector<float> SilentBins() {
  return std::vector<float>(kDefaultFftSize / 2 + 1, static_cast<float>(kSilenceDb));
}
}  // namespace detail

struct SurroundSnapshot {
  ChannelFormat format = ChannelFormat::Stereo;
  std::size_t channels = 0;  // 0 means no surround measurement
  std::array<double, kMaxChannels> peakMax = detail::Filled<kMaxChannels>(kSilenceDb);
  std::array<double, kMaxChannels> truePeak = detail::Filled<kMaxChannels>(kSilenceDb);
  std::array<double, kMaxChannels> rms = detail::Filled<kMaxChannels>(kSilenceDb);
  std::array<double, kMaxChannels> peak = detail::Filled<kMaxChannels>(kSilenceDb);
  std::array<double, kMaxPairs> pairCorrelation = {};
  std::array<bool, kMaxPairs> pairValid = {};
  double momentary = -std::numeric_limits<double>::infinity();
  double shortTerm = -std::numeric_limits<double>::infinity();
  double integrated = -std::numeric_limits<double>::infinity();
  double range = std::numeric_limits<double>::quiet_NaN();
};

// The published analysis result. Copies are deep; moves transfer the vectors.
struct Snapshot {
  double sampleRate = 48000.0;
  double seconds = 0.0;  // samples processed since the reset / sampleRate
  double momentary = -std::numeric_limits<double>::infinity();
  double shortTerm = -std::numeric_limits<double>::infinity();
  double integrated = -std::numeric_limits<double>::infinity();
  double range = std::numeric_limits<double>::quiet_NaN();
  std::array<double, 2> peakMax = {kSilenceDb, kSilenceDb};                     // L, R; never falls
  std::array<double, 2> truePeak = {kSilenceDb, kSilenceDb};                    // L, R
  std::array<double, 2> rms = {kSilenceDb, kSilenceDb};                         // L, R, 300 ms
  std::array<double, 4> vu = {kSilenceDb, kSilenceDb, kSilenceDb, kSilenceDb};  // L R Mid Side
  std::array<double, 4> peak = {kSilenceDb, kSilenceDb, kSilenceDb, kSilenceDb};  // falling
  double correlation = 0.0;  // meaningful only with correlationValid
  bool correlationValid = false;
  bool valid = true;  // false once the engine has stopped on an error
  std::uint64_t dropped = 0;
  std::size_t fftSize = kDefaultFftSize;
  // L, R, Mid, Side in dB, fftSize/2+1 bins.
  std::array<std::vector<float>, 4> spectrum = {detail::SilentBins(), detail::SilentBins(),
                                                detail::SilentBins(), detail::SilentBins()};
  // The last 8192 samples, oldest first.
  std::vector<float> scopeL = std::vector<float>(kScopeLength, 0.0f);
  std::vector<float> scopeR = std::vector<float>(kScopeLength, 0.0f);
  PhaseBands bands;
  SurroundSnapshot surround;
};

}  // namespace spectrum
