#pragma once
// Named snapshots of the analyser's set-up (module layout plus parameter values): the three
// factory presets and up to 24 of the user's own, kept in "presets.cfg". Presets are pure data;
// applying one to the parameters and the window is the interface's job.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/module_layout.h"

namespace spectrum_ui {

inline constexpr int kMaxUserPresets = 24;

struct Preset {
  std::string name;
  ModuleLayout layout;
  // (EParams index, non-normalised value), applied in this order; need not cover all. Indices
  // outside the parameter table are never written or read.
  std::vector<std::pair<std::int32_t, double>> params;

  bool operator==(const Preset&) const = default;
};

// TRACKING, MIXING and MASTERING, built once.
const std::vector<Preset>& FactoryPresets();

// Stores a preset among the user presets: it replaces the first one whose name is equal ignoring
// letter case (taking the new name's letter case), otherwise it is appended while fewer than 24
// exist. False, list unchanged, for a name that cleans to empty or a full list.
bool StorePreset(std::vector<Preset>& list, Preset preset);
// Erases the user preset at `index`; false for an index outside the list.
bool DeletePreset(std::vector<Preset>& list, int index);

// The text of "presets.cfg" and its reader (at most 24 presets); neither depends on the locale.
std::string SerializePresets(const std::vector<Preset>& list);
std::vector<Preset> ParsePresets(std::string_view text);

// Main thread. No presets when the file cannot be read.
std::vector<Preset> LoadPresets(const std::string& path);
// Main thread. Replaces the file atomically; false (old file intact) on failure or empty path.
bool SavePresets(const std::string& path, const std::vector<Preset>& list);

// Main thread. The process-wide user presets, read from DefaultPresetFile() on first use.
std::vector<Preset>& SharedPresets();
// Main thread. Writes the shared presets; a failure is noted in the health log.
bool SaveSharedPresets();

}  // namespace spectrum_ui
