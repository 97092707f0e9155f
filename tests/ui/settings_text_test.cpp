/*
 * Tests the text helpers for settings files. CleanPresetName removes control bytes and outer
 * blanks, caps the name at 32 bytes on a UTF-8 boundary and replaces invalid bytes. Upper, Lower
 * and SameName fold only ASCII letters. The line and token splitters are covered too. Each
 * cleaning case also checks that the output is valid UTF-8 and that cleaning it again changes
 * nothing.
 */
#include "ui/settings_text.h"

#include <gtest/gtest.h>

#include "support/utf8_text.h"

namespace {

using spectrum_ui::CleanPresetName;

TEST(SettingsText, NamesAreCleanedOfControlsBlanksAndLength) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"tabs and line breaks go", "Mix\tA\r\nB", "MixAB"},
      {"blanks at both ends go", "   Warm  ", "Warm"},
      {"only blanks become empty", "    ", ""},
      {"inner blanks stay", "My  mix", "My  mix"},
      {"40 bytes keep the first 32", std::string(40, 'x'), std::string(32, 'x')},
      {"a cut is trimmed again", std::string(31, 'x') + " yz", std::string(31, 'x')},
      {"a cut does not split a character", std::string(31, 'a') + "\xc3\xa9z",
       std::string(31, 'a')},
      {"invalid bytes become question marks",
       "a\xff"
       "b",
       "a?b"},
  };
  // Worked cuts: 31 x's plus " yz" becomes 31 x's and a space at 32 bytes, and that trailing blank
  // is then trimmed. 31 a's plus the two-byte é would end at byte 33, so é is dropped whole.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cleaned = CleanPresetName(c.in);
    EXPECT_EQ(cleaned, c.out);
    EXPECT_TRUE(kelsarn_text::IsValidUtf8(cleaned));
    EXPECT_EQ(CleanPresetName(cleaned), cleaned);
  }
}

TEST(SettingsText, TwentyMultiByteCharactersAreCutOnABoundary) {
  std::string name;
  for (int i = 0; i < 20; ++i) name += "\xe2\x82\xac";  // 60 bytes of euro signs
  const std::string cleaned = CleanPresetName(name);
  // 32 is not a multiple of the three-byte character length, so the cut falls back to 30 bytes,
  // ten whole characters.
  EXPECT_EQ(cleaned.size(), 30u);
  EXPECT_TRUE(kelsarn_text::IsValidUtf8(cleaned));
}

TEST(SettingsText, UpperFoldsOnlyAsciiLetters) {
  EXPECT_EQ(spectrum_ui::Upper("warm \xc3\xa9t\xc3\xa9 9z"), "WARM \xc3\xa9T\xc3\xa9 9Z");
  EXPECT_TRUE(spectrum_ui::SameName("Warm", "WARM"));
  // SameName ignores case but does not trim, so a trailing blank makes the names differ.
  EXPECT_FALSE(spectrum_ui::SameName("Warm", "Warm "));
}

TEST(SettingsText, LowerFoldsOnlyAsciiLetters) {
  EXPECT_EQ(spectrum_ui::Lower("INTERNAL \xc3\x89T\xc3\x89 9Z@[`{"),
            "internal \xc3\x89t\xc3\x89 9z@[`{");
}

TEST(SettingsText, LinesLoseOneCarriageReturnAndTokensSplitAtWhiteSpace) {
  // Only one carriage return before each line feed is removed, so "b\r\r\n" keeps one; a lone \r
  // does not end a line.
  const auto lines = spectrum_ui::SettingsLines("a\r\n\nb\r\r\nc");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "b\r");
  EXPECT_EQ(lines[3], "c");
  // Tabs, spaces and \v all separate tokens, and leading and trailing white space yields no empty
  // tokens.
  const auto tokens = spectrum_ui::SplitAtWhiteSpace("  3=2\t 7=1 \v x ");
  EXPECT_EQ(tokens, (std::vector<std::string_view>{"3=2", "7=1", "x"}));
}

}  // namespace
