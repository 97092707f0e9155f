#pragma once
// Readers of the probes' option values. Each reads the whole text or nothing, so "12x" or
// "1,2," is refused rather than read in part. Thread-neutral.

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace kelsarn_options {

// A number in the whole text.
template <typename T>
bool ReadNumber(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The text before and after the first `separator`; false when there is none.
inline bool SplitAt(std::string_view text, char separator, std::string_view& before,
                    std::string_view& after) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return false;
  before = text.substr(0, at);
  after = text.substr(at + 1);
  return true;
}

// "WxH" as two whole numbers; their bounds are the caller's.
inline bool ReadSize(std::string_view text, int& w, int& h) {
  std::string_view a, b;
  return SplitAt(text, 'x', a, b) && ReadNumber(a, w) && ReadNumber(b, h);
}

// "X,Y" as two numbers.
template <typename T>
bool ReadPoint(std::string_view text, T& x, T& y) {
  std::string_view a, b;
  return SplitAt(text, ',', a, b) && ReadNumber(a, x) && ReadNumber(b, y);
}

// "INDEX=VALUE": a parameter number from 0 to count - 1 and a finite value.
inline bool ReadSetting(std::string_view text, int count, int& index, double& value) {
  std::string_view a, b;
  return SplitAt(text, '=', a, b) && ReadNumber(a, index) && ReadNumber(b, value) && index >= 0 &&
         index < count && std::isfinite(value);
}

}  // namespace kelsarn_options
