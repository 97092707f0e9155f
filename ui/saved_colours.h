#pragma once
// Named sets of the five colours of one colour group, saved from a module's colours page and
// applied to the same group later; kept in "my-colours.cfg" beside "colours.cfg".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour_scheme.h"

namespace spectrum_ui {

inline constexpr int kMaxSavedColoursPerGroup = 8;

struct SavedColours {
  std::string name;        // cleaned like a preset name; never empty in a stored set
  std::int32_t group = 0;  // colour group 0..4
  std::array<Rgb, kSlotsPerGroup> colours{};
  bool operator==(const SavedColours&) const = default;
};

// Stores the set: it replaces the set of its group with the same name ignoring letter case,
// otherwise it is appended. Refused (false, list unchanged) for an empty name, a group outside
// 0..4 or a group that already holds 8 sets.
bool StoreSavedColours(std::vector<SavedColours>& list, const SavedColours& set);

// Writes the set's colours into its group's slots of the row of the module that shows the
// group; nothing else of the scheme changes.
void ApplySavedColours(ColourScheme& scheme, const SavedColours& set);

std::string SerializeSavedColours(const std::vector<SavedColours>& list);
std::vector<SavedColours> ParseSavedColours(std::string_view text);

// Main thread. An empty list when the file cannot be read.
std::vector<SavedColours> LoadSavedColours(const std::string& path);
// Main thread. Replaces the file atomically; false (old file intact) on failure or empty path.
bool SaveSavedColours(const std::string& path, const std::vector<SavedColours>& list);

// Main thread. The process-wide list, read from DefaultSavedColoursFile() on first use.
std::vector<SavedColours>& SharedSavedColours();
bool SaveSharedSavedColours();

}  // namespace spectrum_ui
