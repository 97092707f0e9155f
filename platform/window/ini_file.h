#pragma once
// Profile files in the INI form ("[section]" lines, then "key=value" lines), parsed from and
// written to text in memory; reading and writing the file itself is the caller's. The reader is
// tolerant: a line it cannot use is skipped alone, so one damaged line never costs the others.
// Section and key names compare ignoring ASCII letter case, as profile files always have.
// Thread-neutral: plain values, no shared state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace window {

// Comment lines are the user's notes: each is kept with the line it stands above, so that a
// rewritten file still has it in its place.
using IniComments = std::vector<std::string>;

struct IniEntry {
  std::string key;
  std::string value;
  IniComments comments = {};  // the comment lines right above it
};

struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;  // in file order; each key at most once
  IniComments comments = {};      // the comment lines right above its header
};

struct IniFile {
  std::vector<IniSection> sections;  // in file order; each name at most once
  IniComments comments;              // the comment lines after the last entry
};

// Lines starting with ';' or '#' are comments, kept (without the blanks around them) with the
// next section header or entry; blank lines are dropped. "[name]" opens a section (a header
// without its closing bracket still counts, the name running to the line's end); lines outside
// any section and lines without '=' are skipped. Key and value are trimmed of blanks, tabs and
// carriage returns; one pair of double quotes around a value is removed. The first occurrence of
// a key wins; a repeated section header continues the earlier section. A UTF-8 byte-order mark
// and CR LF line ends are accepted.
IniFile ParseIni(std::string_view text);

// The file's text: each section as its comments, "[name]" and its entries (each after its
// comments) as "key=value" lines, sections separated by a blank line, then the closing comments.
// A value that would not read back the same (blanks, tabs or carriage returns at either end, or
// enclosed in double quotes) is written in double quotes.
std::string SerializeIni(const IniFile& file);

// The value of key in section, when both exist.
std::optional<std::string> IniGet(const IniFile& file, std::string_view section,
                                  std::string_view key);

// Sets key in section, adding the section at the end and the key at the end of its section when
// they are new. CR, LF and NUL cannot be stored (the text would not read back): they are removed
// from section, key and value; a ']' is removed from the section name, a '=' from the key.
void IniSet(IniFile& file, std::string_view section, std::string_view key, std::string_view value);

}  // namespace window
