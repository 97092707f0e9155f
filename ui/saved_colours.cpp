/*
 * Keeps named colour sets per colour group, writes one into a colour scheme, and converts the list
 * to and from the text of its file. StoreSavedColours is the one way into a list:
 * ParseSavedColours passes every read line through it, so the file gets the same group, name,
 * replacement and per-group limit rules as an edit. SharedSavedColours loads the default file
 * once, and SaveSharedSavedColours writes that list back.
 */
#include "ui/saved_colours.h"

#include <algorithm>
#include <optional>

#include "support/app_files.h"
#include "support/own_files.h"
#include "ui/app_paths.h"
#include "ui/settings_text.h"

namespace spectrum_ui {

bool StoreSavedColours(std::vector<SavedColours>& list, const SavedColours& set) {
  // A set outside the five groups could never be applied or read back, so it is not kept.
  if (set.group < 0 || set.group >= kColourGroups) return false;
  SavedColours cleaned = set;
  cleaned.name = CleanPresetName(set.name);
  if (cleaned.name.empty()) return false;
  const std::string key = Upper(cleaned.name);
  for (SavedColours& old : list) {
    // Names match only inside one group, so the same name can exist once in each group.
    if (old.group == cleaned.group && Upper(old.name) == key) {
      old = std::move(cleaned);
      return true;
    }
  }
  const auto inGroup = std::count_if(
      list.begin(), list.end(), [&](const SavedColours& s) { return s.group == cleaned.group; });
  // The limit counts only this group; a full group refuses a new name while other groups still
  // take theirs.
  if (inGroup >= kMaxSavedColoursPerGroup) return false;
  list.push_back(std::move(cleaned));
  return true;
}

void ApplySavedColours(ColourScheme& scheme, const SavedColours& set) {
  // The group is clamped into range, and the row index from ColourGroupKind is capped at the last
  // row before indexing. The copy then fills from group * kSlotsPerGroup onward, so group 2 writes
  // slots 2 * kSlotsPerGroup up to 3 * kSlotsPerGroup - 1.
  const int group = std::clamp<int>(set.group, 0, kColourGroups - 1);
  Palette& row = scheme.module[std::min(ColourGroupKind(group), kColourRows - 1)];
  std::copy(set.colours.begin(), set.colours.end(), row.begin() + group * kSlotsPerGroup);
}

std::string SerializeSavedColours(const std::vector<SavedColours>& list) {
  std::string out = "# Quelmora module colours 1\n";
  for (const SavedColours& set : list) {
    // The line starts with the group number, so no name can make it look like a comment.
    out += std::to_string(set.group);
    out += '\t';
    out += CleanPresetName(set.name);
    out += '\t';
    for (int i = 0; i < kSlotsPerGroup; ++i) {
      if (i > 0) out += ' ';
      out += FormatRgb(set.colours[i]);
    }
    out += '\n';
  }
  return out;
}

std::vector<SavedColours> ParseSavedColours(std::string_view text) {
  std::vector<SavedColours> list;
  for (const std::string_view line : SettingsLines(text)) {
    if (line.empty() || line.front() == '#') continue;
    if (line.size() < 2 || line[1] != '\t' || line[0] < '0' || line[0] > '4') continue;
    const std::size_t second = line.find('\t', 2);
    if (second == std::string_view::npos) continue;
    SavedColours set;
    set.group = line[0] - '0';
    set.name = CleanPresetName(line.substr(2, second - 2));
    const std::vector<std::string_view> tokens = SplitAtWhiteSpace(line.substr(second + 1));
    if (tokens.size() < kSlotsPerGroup) continue;
    bool valid = true;
    for (int i = 0; i < kSlotsPerGroup && valid; ++i) valid = ParseRgb(tokens[i], set.colours[i]);
    if (!valid || set.name.empty()) continue;
    // Going through StoreSavedColours means a later line with the same group and name replaces an
    // earlier one, and lines beyond a full group are dropped.
    StoreSavedColours(list, set);
  }
  return list;
}

std::vector<SavedColours> LoadSavedColours(const std::string& path) {
  const std::optional<std::string> text = kelsarn_files::ReadOwnText(path);
  return text ? ParseSavedColours(*text) : std::vector<SavedColours>{};
}

bool SaveSavedColours(const std::string& path, const std::vector<SavedColours>& list) {
  return !path.empty() && kelsarn_files::SaveOwnFile(path, SerializeSavedColours(list));
}

std::vector<SavedColours>& SharedSavedColours() {
  static std::vector<SavedColours> shared = LoadSavedColours(DefaultSavedColoursFile());
  return shared;
}

bool SaveSharedSavedColours() {
  return SaveSavedColours(DefaultSavedColoursFile(), SharedSavedColours());
}

}  // namespace spectrum_ui
