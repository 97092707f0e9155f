/*
 * Checks, repairs, cuts and decodes UTF-8, with Utf8SequenceLength as the one validity test that
 * every other function builds on. SanitizeUtf8 swaps each byte that starts no well-formed sequence
 * for '?', CutUtf8 sanitises and then trims back to a character boundary, and NextCodePoint
 * decodes one character at a time. PrintableText chains these steps: sanitise, drop control
 * characters, trim spaces, then cut.
 */
#include "support/utf8_text.h"

namespace kelsarn_text {

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  std::size_t length;
  char32_t cp;
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 could
  // only encode values past U+10FFFF, so both ranges fall to the final else.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Example: E0 80 80 decodes to 0, which is below 0x800, so it is rejected as overlong.
  if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000)) return 0;  // overlong
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;                                  // surrogate
  if (cp > 0x10FFFF) return 0;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, pos);
    if (n == 0) {
      out += '?';
      ++pos;
    } else {
      out.append(text.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
  std::string clean = SanitizeUtf8(text);
  if (clean.size() <= maxBytes) return clean;
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80) --end;
  clean.resize(end);
  return clean;
}

bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& codePoint) {
  if (pos >= text.size()) return false;
  const std::size_t n = Utf8SequenceLength(text, pos);
  if (n == 0) {
    codePoint = 0xFFFD;
    ++pos;
    return true;
  }
  const auto b0 = static_cast<unsigned char>(text[pos]);
  // The length is already validated, so the continuation bytes need no second check here.
  char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t i = 1; i < n; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  codePoint = cp;
  pos += n;
  return true;
}

std::string PrintableText(std::string_view text, std::size_t maxBytes) {
  const std::string clean = SanitizeUtf8(text);
  std::string out;
  out.reserve(clean.size());
  std::size_t pos = 0;
  std::size_t start = 0;
  char32_t c = 0;
  while (NextCodePoint(clean, pos, c)) {
    const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
    // Copies the character's own bytes from start to pos, not a re-encoding of c.
    if (!control) out.append(clean, start, pos - start);
    start = pos;
  }
  const auto blank = [](char b) { return b == ' '; };
  std::size_t first = 0;
  while (first < out.size() && blank(out[first])) ++first;
  std::size_t last = out.size();
  while (last > first && blank(out[last - 1])) --last;
  // Sanitised text cut only at ASCII spaces stays well-formed.
  return CutUtf8(std::string_view(out).substr(first, last - first), maxBytes);
}

}  // namespace kelsarn_text
