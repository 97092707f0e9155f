#pragma once
// One frame of the remote display: a single-line JSON object with the loudness values, one
// minute of loudness history, every channel's levels, the correlations, the VU levels and two
// 160-column spectra, with the display settings a browser needs to draw them as the analyser
// does. Formatting only: the caller copies the engine's data under its mutexes. Thread-neutral;
// locale-independent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analysis_records.h"
#include "engine/loudness_history.h"
#include "ui/loudness_tables.h"

namespace spectrum {

// What a remote client needs to draw a frame the way the analyser draws it.
struct RemoteSettings {
  double tilt = 4.5;
  double range = 90;
  double target = -14;
  std::string targetShort = "STREAM";
  double tpLimit = -1;
  double vuRef = -18;
  std::int32_t speed = 1;
  std::string name;
  // The audio state: whether the stream that feeds the analysis runs, and why not when it does
  // not. The values of a stream that does not run are frozen, so they are not marked valid.
  bool running = true;
  std::string reason;
};

inline constexpr std::size_t kRemoteColumns = 160;
inline constexpr std::size_t kRemoteFrameReserve = 6000;

namespace remote {

// One decimal; "null" when not finite or below -199.95; clamped to ±1 000 000.
void Number(std::string& out, double value);
// Two decimals; "null" when not finite; clamped to ±1 000 000.
void Number2(std::string& out, double value);
// A JSON string. Bytes that are not well-formed UTF-8 become '?', control bytes become blanks,
// so the frame is always valid JSON on one line.
void String(std::string& out, std::string_view text);
// `columns` columns from 20 Hz to 20 kHz on a logarithmic axis: the largest bin in each
// column, or the value interpolated at its centre when no bin falls inside; -infinity for a
// column at or above half the sample rate (and for every column without usable bins).
std::vector<double> SpectrumColumns(const std::vector<float>& bins, double sampleRate,
                                    std::size_t fftSize, std::size_t columns);

}  // namespace remote

// Appends the "fmt", "ch", "pairs" and "vu" members.
void RemoteLevelFields(std::string& out, const Snapshot& snapshot);

// The whole frame.
std::string RemoteFrameJson(const Snapshot& snapshot, const LoudnessHistory::Trace& trace,
                            float maxMomentary, float maxShortTerm, const RemoteSettings& settings,
                            std::uint64_t sequence);

}  // namespace spectrum
