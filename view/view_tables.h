#pragma once
// The constant tables the view's readers pick from by a parameter, and the small pure rules they
// share (the goniometer's automatic gain, the stereo spectrum's speed). Thread-neutral.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace spectrum_ui {

// Seconds of the spectrum's long-term average by "Spectrum Average".
inline constexpr std::array<double, 4> kSpecAverageSeconds = {0, 3, 10, 30};
// Snapshot indices (L 0, R 1, Mid 2, Side 3) of the two VU needles by "VU Channels".
inline constexpr std::array<std::array<int, 2>, 3> kVuSources = {{{0, 1}, {2, 2}, {2, 3}}};
// Seconds of goniometer frames kept by "Goniometer Afterglow", before the speed scales them.
inline constexpr std::array<double, 3> kGonioKeepSeconds = {2, 5, 10};
// How long the goniometer holds its picture by "Goniometer Speed".
inline constexpr std::array<double, 4> kGonioSpeedHold = {2.2, 1.5, 1.0, 0.6};
// Afterglow time constant of the goniometer glow by "Goniometer Afterglow".
inline constexpr std::array<double, 3> kGonioGlowPersist = {0.12, 0.35, 0.9};
// Display channel of the spectrogram by "Spectrogram Channel" (Mid, Side, Left, Right, Stereo).
inline constexpr std::array<int, 5> kSpectrogramChannel = {2, 3, 0, 1, 4};
inline constexpr std::array<float, 4> kSgramContrastPower = {0.75f, 1.0f, 1.6f, 2.4f};
inline constexpr std::array<double, 4> kSgramSeconds = {5, 10, 20, 60};
// Display speed of the stereo spectrum by "Stereo Spectrum Speed" (very slow .. fast).
inline constexpr std::array<int, 4> kStereoDisplaySpeeds = {3, 0, 1, 2};
inline constexpr std::array<double, 3> kStereoPersistSeconds = {0.25, 0.7, 2.0};
inline constexpr std::array<double, 3> kPhaseAverageSeconds = {1.0, 0.3, 0.1};
inline constexpr std::array<int, 3> kPhaseBandWidth = {4, 2, 1};
inline constexpr std::array<double, 4> kPhaseHoldSeconds = {0, 1, 3, 10};
inline constexpr std::array<double, 4> kPhaseHistorySeconds = {0, 5, 10, 30};

// The entry of a table for an index already rounded from a parameter, clamped into the table.
template <typename T, std::size_t N>
constexpr const T& TableAt(const std::array<T, N>& table, int index) {
  return table[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(N) - 1))];
}

// The display speed for the stereo spectrum's speed setting.
inline int StereoDisplaySpeed(int speed) { return TableAt(kStereoDisplaySpeeds, speed); }

// The goniometer's automatic gain for its frames of interleaved (L, R) samples: the 98th
// percentile of the pairs' larger magnitudes brought to 0.85, limited to 1..16; 16 without data.
float GonioAutoGain(const std::vector<std::vector<float>>& frames);

}  // namespace spectrum_ui
