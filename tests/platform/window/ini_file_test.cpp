/*
 * Tests the INI reader and writer. ParseIni turns text into sections of entries; IniGet finds a
 * value by section and key, ignoring letter case, and yields nothing when either is missing;
 * IniSet replaces a value or appends it; SerializeIni writes the result back. The cases check that
 * a malformed line loses only itself, that values survive writing and reading, that comments keep
 * their places, that line breaks cannot create sections, and that a comma-decimal locale changes
 * nothing.
 */
#include "platform/window/ini_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>

#include "tests/common/comma_locale.h"

namespace {

using namespace std::string_view_literals;
using window::IniGet;
using window::IniSet;
using window::ParseIni;
using window::SerializeIni;

TEST(IniFile, ReadsKeysOfEachSection) {
  const auto file = ParseIni("[audio]\ndriver=0\nindev=Mic\n\n[midi]\nindev=off\n");
  EXPECT_EQ(IniGet(file, "audio", "indev"), "Mic");
  EXPECT_EQ(IniGet(file, "midi", "indev"), "off");
  EXPECT_EQ(IniGet(file, "audio", "driver"), "0");
  // The midi section has no driver key, and there is no video section at all.
  EXPECT_FALSE(IniGet(file, "midi", "driver"));
  EXPECT_FALSE(IniGet(file, "video", "indev"));
}

TEST(IniFile, OneBadLineLosesOnlyItself) {
  const struct {
    const char* name;
    std::string_view text;
  } cases[] = {
      {"line without equals", "[audio]\nindev=A\ngarbage line\noutdev=B\n"sv},
      {"binary bytes", "[audio]\nindev=A\n\x01\xff\xfe\x00zz\noutdev=B\n"sv},
      {"empty key", "[audio]\nindev=A\n=nothing\noutdev=B\n"sv},
      {"comment", "[audio]\n; indev=C\nindev=A\n# x\noutdev=B\n"sv},
      {"CR LF ends and blanks", "\xEF\xBB\xBF[audio]\r\n  indev = A \r\noutdev=B\r\n"sv},
      {"header without bracket", "[audio\nindev=A\noutdev=B\n"sv},
      {"repeated key keeps the first", "[audio]\nindev=A\nindev=Z\noutdev=B\n"sv},
      {"repeated key in other letters", "[audio]\nindev=A\n[midi]\n[Audio]\nINDEV=Z\noutdev=B\n"sv},
      {"repeated section continues", "[audio]\nindev=A\n[midi]\nx=1\n[AUDIO]\noutdev=B\n"sv},
      {"key before any section", "stray=1\n[audio]\nindev=A\noutdev=B\n"sv},
      {"no final newline", "[audio]\nindev=A\noutdev=B"sv},
  };
  // Each case must still yield A and B. Repeated keys keep the first value, even when the section
  // or key is spelled in other letters, and a repeated section continues the earlier one.
  for (const auto& c : cases) {
    const auto file = ParseIni(c.text);
    EXPECT_EQ(IniGet(file, "audio", "indev"), "A") << c.name;
    EXPECT_EQ(IniGet(file, "audio", "outdev"), "B") << c.name;
  }
}

TEST(IniFile, NamesCompareIgnoringLetterCase) {
  const auto file = ParseIni("[Audio]\nInDev=A\n");
  EXPECT_EQ(IniGet(file, "audio", "indev"), "A");
  EXPECT_EQ(IniGet(file, "AUDIO", "INDEV"), "A");
}

TEST(IniFile, ValuesReadBackAsWritten) {
  // Each value has something the writer must protect (blanks at an end, quotes, emptiness, '=', a
  // bracket, a ';' or non-ASCII text) so that the reader returns it unchanged.
  const char* values[] = {"plain", " leading blank",  "trailing blank ", "\"quoted\"", "",
                          "a=b=c", "[not a section]", "; not a comment", "Grüße, 音"};
  window::IniFile file;
  int key = 0;
  for (const char* value : values) IniSet(file, "s", "k" + std::to_string(key++), value);
  const auto back = ParseIni(SerializeIni(file));
  key = 0;
  for (const char* value : values)
    EXPECT_EQ(IniGet(back, "s", "k" + std::to_string(key++)), value) << '"' << value << '"';
}

// The reader trims carriage returns as it trims blanks, so the writer quotes them as it quotes
// blanks.
TEST(IniFile, CarriageReturnsAtEitherEndOfAQuotedValueReadBack) {
  // Each text parses to one section holding one entry, whose value may keep a carriage return at
  // one of its ends.
  for (const std::string_view text :
       {"[\na=\"\r\""sv, "[s]\na=\"\rx\"\n"sv, "[s]\na=\"x\r\"\n"sv, "[s]\na=\" \r \"\n"sv}) {
    const auto file = ParseIni(text);
    ASSERT_EQ(file.sections.size(), 1u);
    ASSERT_EQ(file.sections[0].entries.size(), 1u);
    // The value is taken exactly as the reader kept it, so the test requires only that writing and
    // rereading preserves it.
    const std::string value = file.sections[0].entries[0].value;
    EXPECT_EQ(IniGet(ParseIni(SerializeIni(file)), file.sections[0].name, "a"), value)
        << testing::PrintToString(text);
  }
}

TEST(IniFile, CommentLinesKeepTheirPlaceWhenTheFileIsRewritten) {
  auto file = ParseIni(
      "# written by hand\n[audio]\n; the studio interface\n  indev=A\ndriver=0\n"
      "; MIDI below\r\n\n[midi]\nindev=off\n# the end\n");
  // indev is replaced in place, and sr is appended after driver, ahead of the blank line and the
  // comment that come before [midi].
  IniSet(file, "audio", "indev", "B");
  IniSet(file, "audio", "sr", "48000");
  IniSet(file, "midi", "inchan", "0");
  // The expected output drops the leading blanks of "  indev" and the carriage return of the
  // comment line, while the blank line and both comments stay where they were.
  const std::string expected =
      "# written by hand\n[audio]\n; the studio interface\nindev=B\ndriver=0\nsr=48000\n\n"
      "; MIDI below\n[midi]\nindev=off\ninchan=0\n# the end\n";
  EXPECT_EQ(SerializeIni(file), expected);
  EXPECT_EQ(SerializeIni(ParseIni(expected)), expected);
}

TEST(IniFile, SetReplacesAndAppendsInOrder) {
  auto file = ParseIni("[audio]\nindev=A\nextra=keep\n");
  // INDEV matches indev, and the stored key keeps its spelling "indev"; the new midi section is
  // appended after a blank line.
  IniSet(file, "audio", "INDEV", "B");
  IniSet(file, "audio", "outdev", "C");
  IniSet(file, "midi", "indev", "off");
  EXPECT_EQ(SerializeIni(file), "[audio]\nindev=B\nextra=keep\noutdev=C\n\n[midi]\nindev=off\n");
}

TEST(IniFile, LineBreaksCannotBeStored) {
  window::IniFile file;
  // The line breaks are dropped when the value is stored, so no [midi] section can appear on
  // reading.
  IniSet(file, "audio", "indev", "A\n[midi]\nindev=evil\r");
  const auto back = ParseIni(SerializeIni(file));
  EXPECT_EQ(IniGet(back, "audio", "indev"), "A[midi]indev=evil");
  EXPECT_FALSE(IniGet(back, "midi", "indev"));
}

TEST(IniFile, CommaDecimalLocaleChangesNothing) {
  // The locale is switched for as long as this object lives.
  test_support::CommaDecimalLocale locale;
  ASSERT_TRUE(locale.active()) << "de_DE.UTF-8 is not installed";
  window::IniFile file;
  IniSet(file, "audio", "sr", "48000");
  EXPECT_EQ(SerializeIni(file), "[audio]\nsr=48000\n");
}

}  // namespace
