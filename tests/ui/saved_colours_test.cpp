/*
 * Checks saved colour sets: named sets of five colours, each in one of groups 0 to 4, stored at
 * most eight per group, with names matched regardless of letter case within their group. It covers
 * storing, applying a set to a colour scheme, and reading and writing the file format of group,
 * name and five hex colours per line. It also covers the shared list kept in the data folder,
 * which is loaded once per process.
 */
#include "ui/saved_colours.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/app_files.h"
#include "tests/common/no_write_access.h"
#include "tests/common/temp_home.h"
#include "ui/app_paths.h"

namespace {

using spectrum_ui::Hex;
using spectrum_ui::SavedColours;
using spectrum_ui::StoreSavedColours;

// Builds a set whose five colours count up from first, so 0x102030 gives 102030 to 102034.
SavedColours Set(std::string name, int group, std::uint32_t first = 0x102030) {
  SavedColours set{std::move(name), group, {}};
  for (int i = 0; i < 5; ++i) set.colours[i] = Hex(first + static_cast<std::uint32_t>(i));
  return set;
}

// WARM and Warm match in group 1, so the later one replaces the earlier in place and its name and
// colours win; the same name in group 2 is a separate set.
TEST(SavedColours, ANameInAnotherLetterCaseReplacesTheSetOfItsGroupOnly) {
  std::vector<SavedColours> list;
  ASSERT_TRUE(StoreSavedColours(list, Set("WARM", 1, 0x111111)));
  ASSERT_TRUE(StoreSavedColours(list, Set("Cold", 1)));
  ASSERT_TRUE(StoreSavedColours(list, Set("Warm", 1, 0x222222)));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Warm");
  EXPECT_EQ(list[0].colours[0], Hex(0x222222));
  ASSERT_TRUE(StoreSavedColours(list, Set("Warm", 2)));
  EXPECT_EQ(list.size(), 3u);
}

// Group 3 is full at eight. Replacing S7 still succeeds because it adds no entry, and group 0
// accepts a new set regardless.
TEST(SavedColours, ANinthSetInAGroupIsRefusedAndOtherGroupsAreUnaffected) {
  std::vector<SavedColours> list;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(StoreSavedColours(list, Set("s" + std::to_string(i), 3)));
  EXPECT_FALSE(StoreSavedColours(list, Set("ninth", 3)));
  EXPECT_EQ(list.size(), 8u);
  EXPECT_TRUE(StoreSavedColours(list, Set("S7", 3, 0x999999)));  // replacing still works
  EXPECT_TRUE(StoreSavedColours(list, Set("ninth", 0)));
  EXPECT_EQ(list.size(), 9u);
}

// Blank names and groups outside 0 to 4 are both refused, leaving the list empty.
TEST(SavedColours, EmptyNamesAndUnknownGroupsAreRefused) {
  std::vector<SavedColours> list;
  EXPECT_FALSE(StoreSavedColours(list, Set("  \t ", 0)));
  EXPECT_FALSE(StoreSavedColours(list, Set("x", 5)));
  EXPECT_FALSE(StoreSavedColours(list, Set("x", -1)));
  EXPECT_TRUE(list.empty());
}

// A group 3 set writes its five colours into slots 15 to 19 of row 6 of the module table and
// nowhere else in it. Copying the table back and comparing the whole scheme then shows that
// nothing outside the table changed.
TEST(SavedColours, ApplyingAGroupThreeSetChangesOnlyTheSpectrogramSlots) {
  spectrum_ui::ColourScheme scheme;
  scheme.ApplyTheme(2);
  scheme.moduleSkin[6] = 1;
  const spectrum_ui::ColourScheme before = scheme;
  spectrum_ui::ApplySavedColours(scheme, Set("x", 3, 0xABCD00));
  for (int m = 0; m < 16; ++m) {
    for (int k = 0; k < 25; ++k) {
      const bool inSet = m == 6 && k >= 15 && k < 20;
      EXPECT_EQ(scheme.module[m][k], inSet ? Hex(0xABCD00 + (k - 15)) : before.module[m][k])
          << "row " << m << " slot " << k;
    }
  }
  scheme.module = before.module;
  EXPECT_EQ(scheme, before);  // theme, skins and global palette untouched
}

// Each line follows a valid one, so a rejected line leaves exactly one set. A group must be one
// digit from 0 to 4, and each colour six hex digits in either case; at least five colours are
// needed, and extra ones are ignored. The name must not be blank.
TEST(SavedColours, FileLinesBreakingARuleAreSkippedAlone) {
  struct Case {
    const char* name;
    std::string line;
    bool kept;
  } cases[] = {
      {"a valid line", "2\tWarm\t112233 445566 778899 AABBCC ddeeff", true},
      {"six colours keep the first five", "2\tWarm\t112233 445566 778899 AABBCC DDEEFF 000000",
       true},
      {"group 5", "5\tWarm\t112233 445566 778899 AABBCC DDEEFF", false},
      {"a two-digit group", "02\tWarm\t112233 445566 778899 AABBCC DDEEFF", false},
      {"four colours", "2\tWarm\t112233 445566 778899 AABBCC", false},
      {"a five-digit token", "2\tWarm\t12345 445566 778899 AABBCC DDEEFF", false},
      {"a non-hexadecimal token", "2\tWarm\tGG0000 445566 778899 AABBCC DDEEFF", false},
      {"one TAB only", "2\tWarm 112233 445566 778899 AABBCC DDEEFF", false},
      {"a blank name", "2\t   \t112233 445566 778899 AABBCC DDEEFF", false},
      {"a comment", "#2\tWarm\t112233 445566 778899 AABBCC DDEEFF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = spectrum_ui::ParseSavedColours(
        "1\tKeep\t000000 000000 000000 000000 000000\n" + c.line + "\r\n");
    ASSERT_EQ(list.size(), c.kept ? 2u : 1u);
    if (!c.kept) continue;
    EXPECT_EQ(list[1].group, 2);
    EXPECT_EQ(list[1].name, "Warm");
    EXPECT_EQ(list[1].colours[4], Hex(0xDDEEFF));
  }
}

// Ten lines in group 4 keep only the first eight, and the later SET 2 replaces set 2 at its
// position, as storing does.
TEST(SavedColours, ReadingAppliesTheGroupLimitAndSameNameReplacement) {
  std::string text = "# Quelmora module colours 1\n";
  for (int i = 0; i < 10; ++i) {
    text += "4\tset " + std::to_string(i) + "\t000000 000000 000000 000000 00000" +
            std::to_string(i) + "\n";
  }
  text += "4\tSET 2\tFFFFFF FFFFFF FFFFFF FFFFFF FFFFFF\n";
  const auto list = spectrum_ui::ParseSavedColours(text);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[2].name, "SET 2");
  EXPECT_EQ(list[2].colours[0], Hex(0xFFFFFF));
  EXPECT_EQ(list[7].name, "set 7");
}

// Colours are written as uppercase six-digit hex after a header line, and names pass through as
// their UTF-8 bytes.
TEST(SavedColours, WrittenListReadsBackTheSame) {
  std::vector<SavedColours> list;
  StoreSavedColours(list, Set("Warm", 1, 0x0A0B0C));
  StoreSavedColours(list, Set("\xc3\xa9t\xc3\xa9", 4));
  const std::string text = spectrum_ui::SerializeSavedColours(list);
  EXPECT_EQ(text,
            "# Quelmora module colours 1\n"
            "1\tWarm\t0A0B0C 0A0B0D 0A0B0E 0A0B0F 0A0B10\n"
            "4\t\xc3\xa9t\xc3\xa9\t102030 102031 102032 102033 102034\n");
  const auto read = spectrum_ui::ParseSavedColours(text);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(spectrum_ui::SerializeSavedColours(read), text);
}

// The shared list is loaded once per process, so the loading side runs in a child process.
TEST(SavedColoursDeathTest, SharedListIsReadFromBesideTheColourFileAndSavedThere) {
  // The parent writes one set first. The child loads it, adds another and saves, and the parent
  // then reads two back.
  test_support::TempHome home;
  EXPECT_EQ(spectrum_ui::DefaultSavedColoursFile(), home.dataFolder() + "/my-colours.cfg");
  ASSERT_TRUE(
      spectrum_ui::SaveSavedColours(spectrum_ui::DefaultSavedColoursFile(), {Set("Warm", 0)}));
  EXPECT_EXIT(
      {
        const bool loaded = spectrum_ui::SharedSavedColours().size() == 1;
        spectrum_ui::SharedSavedColours().push_back(Set("Cold", 1));
        ::_exit(loaded && spectrum_ui::SaveSharedSavedColours() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(spectrum_ui::LoadSavedColours(spectrum_ui::DefaultSavedColoursFile()).size(), 2u);
}

// A save made without write access must return false and leave the old file unchanged byte for
// byte; an empty path must fail as well.
TEST(SavedColours, FailedSaveReturnsFalseAndKeepsTheOldFile) {
  test_support::TempHome home;
  const std::string path = spectrum_ui::DefaultSavedColoursFile();
  EXPECT_TRUE(spectrum_ui::LoadSavedColours(path).empty());
  ASSERT_TRUE(spectrum_ui::SaveSavedColours(path, {Set("Warm", 0)}));
  const std::string before = kelsarn_files::ReadWholeFile(path).value();
  const auto result = test_support::RunWithoutWriteAccess(
      home.dataFolder(), [&] { return spectrum_ui::SaveSavedColours(path, {Set("Cold", 1)}); });
  ASSERT_NE(result, test_support::NoWriteResult::kCouldNotDropRights);
  EXPECT_EQ(result, test_support::NoWriteResult::kFalse);
  EXPECT_EQ(kelsarn_files::ReadWholeFile(path).value(), before);
  EXPECT_FALSE(spectrum_ui::SaveSavedColours("", {}));
}

}  // namespace
