#pragma once
// Trace thickness and glow blur by the thickness (0..3) and blur (0..4) settings, shared by the
// view's readers, the image caches and the goniometer and stereo spectrum drawers, so that a
// setting means the same width and glow wherever it is drawn.

#include <array>

namespace spectrum_ui {

inline constexpr std::array<float, 4> kThicknessScale = {0.45f, 0.7f, 1.0f, 1.7f};
// Level 0 is no blur at all.
inline constexpr std::array<float, 5> kBlurSize = {0.0f, 0.55f, 1.0f, 1.6f, 2.4f};
inline constexpr std::array<float, 5> kBlurStrength = {0.0f, 0.6f, 1.0f, 1.3f, 1.6f};

}  // namespace spectrum_ui
