#pragma once
// UTF-8 handling for text that comes from files, devices and the user: invalid bytes never
// reach the renderer or GTK, and byte limits cut on character boundaries. Thread-neutral.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelsarn_text {

// True when the text is well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The text with each byte that does not start a well-formed sequence replaced by '?'.
std::string SanitizeUtf8(std::string_view text);

// The longest prefix of at most maxBytes bytes that ends on a character boundary. The text is
// sanitised first, so the result is always valid UTF-8.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// Text from outside (a device or clock name) as it may be shown: sanitised, control characters
// (C0, DEL, C1) dropped, white space around it trimmed, and at most maxBytes bytes cut on a
// character boundary.
std::string PrintableText(std::string_view text, std::size_t maxBytes = 255);

// Length in bytes of the well-formed sequence starting at text[pos], or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// Decodes the character at text[pos] and advances pos past it; an invalid byte decodes as
// U+FFFD and advances by one. Returns false at the end of the text.
bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& codePoint);

}  // namespace kelsarn_text
