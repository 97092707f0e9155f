/*
 * Holds the three factory presets, edits a list of user presets, and converts such a list to and
 * from the text of the presets file. SerializePresets writes a comment header, then one line per
 * preset: the name, a tab, the layout, a tab, then index=value tokens separated by blanks.
 * ParsePresets reads that shape back. It skips whole lines that lack two tabs, a name or a valid
 * layout, and it drops single tokens that fail ReadIndex or ReadValue. WritableValue applies the
 * readers' test before writing, so a saved list reads back equal. SharedPresets loads the default
 * file once, and SaveSharedPresets writes that same list back.
 */
#include "ui/presets.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>

#include "support/app_files.h"
#include "support/own_files.h"
#include "ui/app_paths.h"
#include "ui/parameters.h"
#include "ui/settings_text.h"

namespace spectrum_ui {

namespace {

// A factory entry keeps its layout as text; MakeFactoryPreset parses it into the preset's layout.
struct FactoryRow {
  const char* name;
  const char* layout;
  std::vector<std::pair<std::int32_t, double>> params;
};

Preset MakeFactoryPreset(const FactoryRow& row) {
  Preset preset{row.name, ModuleLayout{}, row.params};
  ModuleLayout::Parse(row.layout, preset.layout);
  return preset;
}

// A parameter index as written before "=": a decimal integer with an optional sign, 0..61.
std::optional<std::int32_t> ReadIndex(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int32_t index = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Each digit is checked against kNumParams at once, so a long run of digits is refused before
    // it can overflow. "007" reads as 7, and of the signed forms only "-0" and "+n" pass.
    index = index * 10 + (c - '0');
    if (index >= kNumParams) return std::nullopt;
  }
  if (negative && index != 0) return std::nullopt;
  return index;
}

// The whole text as a finite decimal number; no hexadecimal, infinity or not-a-number.
std::optional<double> ReadValue(std::string_view text) {
  // from_chars takes no '+', so one is stripped here, and a second sign after it, as in "+-1", is
  // refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars also reads "inf" and "nan", which isfinite then refuses. "0x10" stops after the 0
  // and "1.5x" after the 5, so ptr falls short of end and both are refused.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool WritableValue(const std::pair<std::int32_t, double>& value) {
  return value.first >= 0 && value.first < kNumParams && std::isfinite(value.second);
}

void AppendValue(std::string& out, std::int32_t index, double value) {
  char buffer[64];
  // Index 3 with -18 gives "3=-18", 0.125 stays "0.125" and 1234567 becomes "1.23457e+06".
  std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, index);
  *result.ptr++ = '=';
  // Six significant digits, shortest of fixed and exponent form, as "%.6g" in the C locale.
  result = std::to_chars(result.ptr, buffer + sizeof buffer, value, std::chars_format::general, 6);
  if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

}  // namespace

const std::vector<Preset>& FactoryPresets() {
  // A function-local static: built on the first call and kept until the program ends.
  static const std::vector<Preset> presets = {
      MakeFactoryPreset({"TRACKING",
                         "T:H(V(H(2@0.6,4@0.4)@0.4,0@0.6)@0.75,3@0.25)",
                         {{kSpeed, 2}, {kPeakHold, 1}, {kVuChannels, 0}, {kVuReference, -18}}}),
      MakeFactoryPreset({"MIXING",
                         "T:H(V(2@0.46,7@0.54)@0.223,V(0@0.55,H(4@0.4,1@0.6)@0.45)@0.652,3@0.125)",
                         {{kSpeed, 1},
                          {kSmoothing, 1},
                          {kVuChannels, 0},
                          {kVuReference, -18},
                          {kLoudnessTarget, 0},
                          {kLoudnessHistory, 3},
                          {kLoudnessCurve, 1}}}),
      MakeFactoryPreset(
          {"MASTERING",
           "T:H(V(H(1@0.435,0@0.565)@0.6,H(4@0.215,7@0.217,6@0.568)@0.4)@0.89,3@0.11)",
           {{kSpeed, 0},
            {kSmoothing, 2},
            {kFftSize, 3},
            {kLoudnessHistory, 3},
            {kLoudnessTarget, 0},
            {kLoudnessCurve, 1},
            {kSpectrogramChannel, 0},
            {kSpectrogramDirection, 1}}}),
  };
  return presets;
}

bool StorePreset(std::vector<Preset>& list, Preset preset) {
  preset.name = CleanPresetName(preset.name);
  if (preset.name.empty()) return false;
  const std::string key = Upper(preset.name);
  // A match is replaced even when the list is full; only a new name meets the kMaxUserPresets
  // limit. With 24 presets, storing "MIX" over "Mix" succeeds, while a 25th name fails.
  for (Preset& old : list) {
    if (Upper(old.name) == key) {
      old = std::move(preset);
      return true;
    }
  }
  if (list.size() >= kMaxUserPresets) return false;
  list.push_back(std::move(preset));
  return true;
}

bool DeletePreset(std::vector<Preset>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return false;
  list.erase(list.begin() + index);
  return true;
}

std::string SerializePresets(const std::vector<Preset>& list) {
  std::string out = "# Quelmora presets 1\n";
  for (const Preset& preset : list) {
    const std::string name = CleanPresetName(preset.name);
    // The reader takes a line starting with '#' for a comment; one blank in front keeps such a
    // name, and the reader's trimming removes the blank again.
    if (!name.empty() && name.front() == '#') out += ' ';
    out += name;
    out += '\t';
    out += preset.layout.Serialize();
    out += '\t';
    // A preset with no writable values still gets its second tab, and the reader accepts that
    // empty field.
    bool first = true;
    for (const auto& value : preset.params) {
      // Values the reader would drop are not written, so the file reads back as it was meant.
      if (!WritableValue(value)) continue;
      if (!first) out += ' ';
      first = false;
      AppendValue(out, value.first, value.second);
    }
    out += '\n';
  }
  return out;
}

std::vector<Preset> ParsePresets(std::string_view text) {
  std::vector<Preset> list;
  // Stops after kMaxUserPresets presets. Names are not merged here, so two lines with one name
  // give two presets.
  for (const std::string_view line : SettingsLines(text)) {
    if (list.size() >= kMaxUserPresets) break;
    // Only a '#' in the first byte marks a comment; a name saved with a leading blank passes this
    // test and CleanPresetName trims the blank.
    if (line.empty() || line.front() == '#') continue;
    const std::size_t first = line.find('\t');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find('\t', first + 1);
    if (second == std::string_view::npos) continue;
    Preset preset;
    preset.name = CleanPresetName(line.substr(0, first));
    if (preset.name.empty()) continue;
    if (!ModuleLayout::Parse(line.substr(first + 1, second - first - 1), preset.layout)) continue;
    for (const std::string_view token : SplitAtWhiteSpace(line.substr(second + 1))) {
      const std::size_t eq = token.find('=');
      if (eq == std::string_view::npos) continue;
      const std::optional<std::int32_t> index = ReadIndex(token.substr(0, eq));
      const std::optional<double> value = ReadValue(token.substr(eq + 1));
      // A bad token is dropped on its own; repeated indices are all kept, in file order.
      if (index && value) preset.params.emplace_back(*index, *value);
    }
    list.push_back(std::move(preset));
  }
  return list;
}

std::vector<Preset> LoadPresets(const std::string& path) {
  const std::optional<std::string> text = kelsarn_files::ReadOwnText(path);
  return text ? ParsePresets(*text) : std::vector<Preset>{};
}

bool SavePresets(const std::string& path, const std::vector<Preset>& list) {
  return !path.empty() && kelsarn_files::SaveOwnFile(path, SerializePresets(list));
}

std::vector<Preset>& SharedPresets() {
  // Read once, on the first call; edits to the returned vector reach the file only through
  // SaveSharedPresets.
  static std::vector<Preset> shared = LoadPresets(DefaultPresetFile());
  return shared;
}

bool SaveSharedPresets() { return SavePresets(DefaultPresetFile(), SharedPresets()); }

}  // namespace spectrum_ui
