/*
 * Parses INI text into IniFile values and writes them back as text, keeping each comment line with
 * the header or entry below it. ParseIni reads one line at a time and uses hash maps of
 * lower-cased names to find a line's section and to drop repeated keys. SerializeIni writes the
 * same structure back and quotes any value that the parser would otherwise trim or unquote. IniGet
 * and IniSet match names without regard to ASCII case through SameName, and IniSet removes
 * characters that would break a line before it stores anything.
 */
#include "platform/window/ini_file.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>

namespace window {
namespace {

// Blanks, tabs and stray carriage returns at either end.
std::string_view TrimBlanks(std::string_view text) {
  // All-blank input gives an empty view; " a b\r" gives first 1 and last 3, so substr(1, 3) yields
  // "a b".
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Only A to Z are folded; bytes above ASCII, such as UTF-8 sequences, pass unchanged, so non-ASCII
// letters compare by case.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  // The size test runs first, so std::equal never reads past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string WithoutChars(std::string_view text, std::string_view banned) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (banned.find(c) == std::string_view::npos) out.push_back(c);
  return out;
}

IniSection* FindSection(IniFile& file, std::string_view name) {
  for (IniSection& section : file.sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

const IniSection* FindSection(const IniFile& file, std::string_view name) {
  for (const IniSection& section : file.sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

IniEntry* FindEntry(IniSection& section, std::string_view key) {
  for (IniEntry& entry : section.entries)
    if (SameName(entry.key, key)) return &entry;
  return nullptr;
}

// An empty value is written bare. " x" is quoted because its leading blank would be trimmed.
// "\"a\"" is written as "\"\"a\"\"", and the parser removes one pair of quotes to give "\"a\""
// back.
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  const char front = value.front(), back = value.back();
  // Exactly what TrimBlanks takes away when the value is read back.
  constexpr std::string_view kTrimmed = " \t\r";
  if (kTrimmed.find(front) != std::string_view::npos ||
      kTrimmed.find(back) != std::string_view::npos)
    return true;
  return value.size() >= 2 && front == '"' && back == '"';
}

void AppendLines(std::string& out, const IniComments& lines) {
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
}

}  // namespace

IniFile ParseIni(std::string_view text) {
  IniFile file;
  // A byte-order mark is dropped only at the very start of the text.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Names seen so far, folded to lower case: one look-up per line keeps a file of a hundred
  // thousand keys a matter of milliseconds, where a search of the lines before took seconds.
  std::unordered_map<std::string, std::size_t> sectionIndex;
  std::vector<std::unordered_set<std::string>> keysOfSection;
  std::size_t current = 0;
  bool inSection = false;
  IniComments comments;  // not yet placed above a header or an entry
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // When the last line has no '\n', the rest of the text is consumed, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = TrimBlanks(line);
    if (line.empty()) continue;
    // The test runs after trimming, so an indented ';' line is a comment; a ';' after a value
    // stays part of that value.
    if (line.front() == ';' || line.front() == '#') {
      comments.emplace_back(line);
      continue;
    }

    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      // The name runs from '[' to the first ']' or to the line's end; anything after ']' is
      // ignored.
      name = TrimBlanks(name.substr(0, name.find(']')));
      // Each folded name maps to the index of the section that first used it; a repeated header
      // only moves current back to that section. Its pending comments are not consumed here, so
      // they go to the next entry.
      const auto [found, added] = sectionIndex.try_emplace(Folded(name), file.sections.size());
      if (added) {
        file.sections.push_back({std::string(name), {}, std::move(comments)});
        comments.clear();
        keysOfSection.emplace_back();
      }
      current = found->second;
      inSection = true;
      continue;
    }
    const auto equals = line.find('=');
    // Lines before any header or without '=' are dropped, and the comments above them stay pending
    // for the next placed line.
    if (!inSection || equals == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    // The key ends at the first '=', so a value may contain '='. When insert reports the key as
    // already present, the first occurrence wins and this line is dropped.
    if (key.empty() || !keysOfSection[current].insert(Folded(key)).second) continue;
    std::string_view value = TrimBlanks(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    file.sections[current].entries.push_back(
        {std::string(key), std::string(value), std::move(comments)});
    comments.clear();
  }
  // Comments after the last header or entry have no line below them, so they become the file's
  // closing comments.
  file.comments = std::move(comments);
  return file;
}

std::string SerializeIni(const IniFile& file) {
  std::string out;
  for (const IniSection& section : file.sections) {
    // A blank line separates sections; none is written before the first.
    if (!out.empty()) out += '\n';
    AppendLines(out, section.comments);
    out += '[';
    out += section.name;
    out += "]\n";
    for (const IniEntry& entry : section.entries) {
      AppendLines(out, entry.comments);
      out += entry.key;
      out += '=';
      if (NeedsQuotes(entry.value)) {
        out += '"';
        out += entry.value;
        out += '"';
      } else {
        out += entry.value;
      }
      out += '\n';
    }
  }
  AppendLines(out, file.comments);
  return out;
}

std::optional<std::string> IniGet(const IniFile& file, std::string_view section,
                                  std::string_view key) {
  const IniSection* found = FindSection(file, section);
  if (!found) return std::nullopt;
  for (const IniEntry& entry : found->entries)
    if (SameName(entry.key, key)) return entry.value;
  return std::nullopt;
}

void IniSet(IniFile& file, std::string_view section, std::string_view key, std::string_view value) {
  using namespace std::string_view_literals;
  // The sv literals keep their embedded NUL, so '\0' really is in the banned set; a plain char*
  // would end at it.
  const std::string sectionName(TrimBlanks(WithoutChars(section, "\r\n\0]"sv)));
  const std::string keyName(TrimBlanks(WithoutChars(key, "\r\n\0="sv)));
  // A key starting with '[', ';' or '#' would read back as a header or a comment, so the call does
  // nothing.
  if (keyName.empty() || keyName.front() == '[' || keyName.front() == ';' || keyName.front() == '#')
    return;
  IniSection* target = FindSection(file, sectionName);
  if (!target) {
    // A new section goes at the end of the file with no comments.
    file.sections.push_back({sectionName, {}});
    target = &file.sections.back();
  }
  std::string clean = WithoutChars(value, "\r\n\0"sv);
  if (IniEntry* entry = FindEntry(*target, keyName)) {
    // An existing entry keeps its original key spelling and its comments; only the value changes.
    entry->value = std::move(clean);
  } else {
    target->entries.push_back({keyName, std::move(clean)});
  }
}

}  // namespace window
