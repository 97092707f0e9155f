#pragma once
// Text helpers shared by the interface's small settings files (presets, colours, saved colour
// sets): name cleaning, letter-case folding and the line and token splitting every reader uses.
// Thread-neutral.

#include <string>
#include <string_view>
#include <vector>

namespace spectrum_ui {

inline constexpr std::size_t kMaxNameBytes = 32;

// The name as it may be stored and shown: no TAB, LF or CR, no blanks at either end, at most
// 32 bytes cut on a character boundary, and always valid UTF-8 (invalid bytes become '?').
std::string CleanPresetName(std::string_view name);

// The text with the plain ASCII letters in upper case; names are compared through it.
std::string Upper(std::string_view text);

// The text with the plain ASCII letters in lower case. Unlike std::tolower it does not follow the
// process locale, which GTK takes from the environment (in Turkish "I" does not lower to "i").
std::string Lower(std::string_view text);

// True when the two names are equal ignoring the letter case of ASCII letters.
bool SameName(std::string_view a, std::string_view b);

// The lines of a settings file: split at LF, one trailing CR removed from each line.
std::vector<std::string_view> SettingsLines(std::string_view text);

// The tokens of the text separated by runs of white space (blank, TAB, CR, LF, VT, FF).
std::vector<std::string_view> SplitAtWhiteSpace(std::string_view text);

}  // namespace spectrum_ui
