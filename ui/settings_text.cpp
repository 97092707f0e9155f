#include "ui/settings_text.h"

#include "support/utf8_text.h"

namespace spectrum_ui {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The letters `from`..`from` + 25 moved to start at `to`; every other byte kept.
std::string ShiftAsciiCase(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out) {
    if (c >= from && c <= from + 25) c = static_cast<char>(c - from + to);
  }
  return out;
}

}  // namespace

std::string CleanPresetName(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  for (const char c : name) {
    if (c != '\t' && c != '\n' && c != '\r') kept += c;
  }
  // The cut lands on a character boundary so that a name never ends in half a character, and it
  // is trimmed again so that cleaning a cleaned name changes nothing (names survive the files).
  const std::string cut = kelsarn_text::CutUtf8(TrimBlanks(kept), kMaxNameBytes);
  return std::string(TrimBlanks(cut));
}

std::string Upper(std::string_view text) { return ShiftAsciiCase(text, 'a', 'A'); }

std::string Lower(std::string_view text) { return ShiftAsciiCase(text, 'A', 'a'); }

bool SameName(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

std::vector<std::string_view> SettingsLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> SplitAtWhiteSpace(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsWhiteSpace(text[i])) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

}  // namespace spectrum_ui
