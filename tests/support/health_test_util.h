#pragma once
// Reading the health log back in tests.

#include <string>
#include <vector>

#include "support/app_files.h"

namespace test_support {

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  const auto text = kelsarn_files::ReadWholeFile(path, std::size_t{8} << 20);
  if (!text) return lines;
  std::size_t begin = 0;
  while (begin < text->size()) {
    const auto end = text->find('\n', begin);
    if (end == std::string::npos) {
      lines.push_back(text->substr(begin));
      break;
    }
    lines.push_back(text->substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// The text of a log line: what follows the "YYYY-MM-DD HH:MM:SS  " stamp.
inline std::string LineText(const std::string& line) {
  return line.size() >= 21 ? line.substr(21) : std::string();
}

}  // namespace test_support
