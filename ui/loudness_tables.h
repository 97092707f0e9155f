#pragma once
// The loudness tables shared by the status line, the loudness module, the view's readers and the
// remote frames.

#include <array>

#include "ui/parameters.h"

// The loudness targets chosen by the Loudness Target parameter (limited to 0..5). For Custom the
// level is the Custom Target parameter instead of the row's.
struct LoudTarget {
  const char* name;
  const char* shortName;
  double lufs;
};

inline constexpr std::array<LoudTarget, 6> kLoudTargets = {{{"Streaming", "STREAM", -14},
                                                            {"Apple Music", "APPLE", -16},
                                                            {"EBU R128", "EBU", -23},
                                                            {"ATSC A/85", "ATSC", -24},
                                                            {"Club", "CLUB", -8},
                                                            {"Custom", "CUSTOM", 0}}};

// The row of the Custom target, whose level comes from its own parameter.
inline constexpr int kCustomLoudTarget = static_cast<int>(spectrum_ui::LoudnessTarget::Custom);

// Seconds of loudness history shown, by the Loudness History parameter (0 = everything since the
// last reset).
inline constexpr std::array<double, 4> kLoudHistorySeconds = {30, 60, 300, 0};
