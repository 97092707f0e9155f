#pragma once
// The loudness targets chosen by the Loudness Target parameter (limited to 0..5): shown by the
// status line, the loudness module and the remote frames. For Custom the level is the Custom
// Target parameter instead of the row's.

#include <array>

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
inline constexpr int kCustomLoudTarget = 5;
