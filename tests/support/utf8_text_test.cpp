/*
 * Tests the UTF-8 helpers: cutting text to a byte limit without splitting a character, decoding
 * code points, and making printable text. Invalid bytes become ? in text that is cut or cleaned
 * and U+FFFD when decoding, and every text result must itself be valid UTF-8.
 */
#include "support/utf8_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Text, CutLandsOnCharacterBoundaries) {
  struct Case {
    const char* text;
    std::size_t limit;
    const char* expected;
  } cases[] = {
      {"abcdef", 3, "abc"},
      {"ab\xC3\xA9", 3, "ab"},  // é would straddle the limit
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},  // two euro signs, room for one
      {"\xF0\x9F\x8E\xB5x", 3, ""},
      {"a\xFF"
       "b",
       10, "a?b"},                  // invalid byte replaced
      {"\xC0\xAF", 10, "??"},       // overlong slash
      {"\xED\xA0\x80", 10, "???"},  // surrogate
  };
  for (const auto& c : cases) {
    const std::string cut = kelsarn_text::CutUtf8(c.text, c.limit);
    EXPECT_EQ(cut, c.expected) << "text " << c.text << " limit " << c.limit;
    // A cut that lands inside a character must drop the partial bytes, so validity is checked for
    // every case.
    EXPECT_TRUE(kelsarn_text::IsValidUtf8(cut));
  }
}

TEST(Utf8Text, DecodesCodePointsAndReplacesBadBytes) {
  const std::string text = "A\xC3\xA9\xFF\xF0\x9F\x8E\xB5";
  std::size_t pos = 0;
  char32_t cp = 0;
  std::u32string out;
  while (kelsarn_text::NextCodePoint(text, pos, cp)) out += cp;
  // The bad byte gives a single U+FFFD, and decoding resumes right after it.
  EXPECT_EQ(out, (std::u32string{U'A', 0xE9, 0xFFFD, 0x1F3B5}));
}

}  // namespace

namespace {

TEST(Utf8Text, PrintableTextDropsControlsTrimsPaddingAndCutsOnCharacters) {
  struct Case {
    const char* name;
    std::string in;
    std::size_t max;
    std::string want;
  };
  const Case cases[] = {
      {"padding", "  Scarlett 2i2  ", 255, "Scarlett 2i2"},
      {"controls", "Line\tIn\n\x1b[1m\x7f", 255, "LineIn[1m"},
      {"C1 control",
       "A\xc2\x85"
       "B",
       255, "AB"},
      {"non-ASCII kept", " Mikrofon Ü \xe2\x80\x93 Eingang ", 255,
       "Mikrofon Ü \xe2\x80\x93 Eingang"},
      {"cut inside a character", "ab\xc3\xa9\xc3\xa9", 4, "ab\xc3\xa9"},
      {"invalid byte",
       "x\xff"
       "y",
       255, "x?y"},
      {"only blanks", "   \t ", 255, ""},
  };
  for (const Case& c : cases) {
    // Control characters are removed rather than replaced, blanks at both ends are trimmed, and
    // max counts bytes, so 4 keeps "ab" and one two-byte character.
    const std::string got = kelsarn_text::PrintableText(c.in, c.max);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_TRUE(kelsarn_text::IsValidUtf8(got)) << c.name;
  }
}

}  // namespace
