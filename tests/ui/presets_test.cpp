/*
 * Checks reading, writing and editing preset lists. Each line of a presets file holds a name, a
 * serialised layout and space-separated index=value pairs, separated by TABs. Parsing skips bad
 * lines and bad value tokens one at a time. StorePreset and DeletePreset keep the list within 24
 * entries, and StorePreset replaces a preset whose name differs only in letter case. The death
 * tests run, in a child process, the code that loads the shared list once per process or writes
 * the health log, then check the files on disk from the parent.
 */
#include "ui/presets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/app_files.h"
#include "support/kelsarn_health.h"
#include "support/utf8_text.h"
#include "tests/common/no_write_access.h"
#include "tests/common/temp_home.h"
#include "ui/app_paths.h"

namespace {

using spectrum_ui::ModuleLayout;
using spectrum_ui::ParsePresets;
using spectrum_ui::Preset;
using spectrum_ui::StorePreset;
using Values = std::vector<std::pair<std::int32_t, double>>;

// Builds one file line with the default layout, so only the name and values vary between cases.
std::string Line(const std::string& name, const std::string& values) {
  return name + "\t" + ModuleLayout::Default().Serialize() + "\t" + values + "\n";
}

Preset Named(std::string name, Values values = {{3, 2}}) {
  return {std::move(name), ModuleLayout::Default(), std::move(values)};
}

// An index is read only in 0 to 61, with at most one sign, and a minus sign is accepted only on
// zero. A value must be a finite decimal or exponent number that fills the rest of the token. A
// bad token drops only that value, never the preset, which is why each case still yields one
// preset.
TEST(Presets, ValueTokensAreReadOnlyWhenIndexAndNumberAreExact) {
  struct Case {
    const char* token;
    Values expected;
  } cases[] = {
      {"3=2", {{3, 2}}},
      {"+3=2", {{3, 2}}},
      {"03=2", {{3, 2}}},
      {"-0=4", {{0, 4}}},
      {"61=0.5", {{61, 0.5}}},
      {"3=-18", {{3, -18}}},
      {"3=+2.5", {{3, 2.5}}},
      {"3=1e3", {{3, 1000}}},
      {"62=1", {}},
      {"-3=2", {}},
      {"x=1", {}},
      {"3=abc", {}},
      {"3=1e999", {}},
      {"3=", {}},
      {"3=0x10", {}},
      {"3=inf", {}},
      {"3=nan", {}},
      {"3=2x", {}},
      {"=2", {}},
      {"+=2", {}},
      {"3=+-2", {}},
      {"3", {}},
      {"3==2", {}},
      {"99999999999=1", {}},
      {"3=2=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    const auto list = ParsePresets(Line("P", c.token));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].params, c.expected);
  }
}

// Only the two Kept lines and the Spaced line survive. The comments, the line with one TAB, the
// blank name, the unparsable layout and the empty line are each skipped. Values may be separated
// by spaces or a TAB, an unreadable token such as x=1 is dropped alone, names are trimmed, and a
// trailing CR is accepted.
TEST(Presets, FileLinesBreakingARuleAreSkippedAlone) {
  const std::string text =
      "# Quelmora presets 1\n"
      "#\tcomment\t3=2\n"
      "one TAB only\t" +
      ModuleLayout::Default().Serialize() + "\n" + Line("   ", "3=2") +
      "Bad layout\tT:H(0@1\t3=2\n" + "\n" + Line("Kept", "3=2 7=1  x=1\t5=1") + Line("Kept", "") +
      "  Spaced  \tT:0;max=-1\t\r\n";
  const auto list = ParsePresets(text);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Kept");
  EXPECT_EQ(list[0].params, (Values{{3, 2}, {7, 1}, {5, 1}}));
  EXPECT_EQ(list[0].layout.Serialize(), ModuleLayout::Default().Serialize());
  EXPECT_EQ(list[1].name, "Kept");  // two presets of one name are both read
  EXPECT_TRUE(list[1].params.empty());
  EXPECT_EQ(list[2].name, "Spaced");
}

// Reading keeps only the first 24 presets, so P0 to P23 remain.
TEST(Presets, ThirtyValidLinesGiveTwentyFourPresets) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += Line("P" + std::to_string(i), "3=2");
  const auto list = ParsePresets(text);
  ASSERT_EQ(list.size(), 24u);
  EXPECT_EQ(list.back().name, "P23");
}

// Names are cut to 32 bytes. With two-byte characters after one ASCII byte, the cut must fall
// between characters, and the invalid bytes must not leave the name invalid UTF-8.
TEST(Presets, LongAndBrokenNamesAreCutOnACharacterBoundary) {
  const auto plain = ParsePresets(Line(std::string(40, 'n'), ""));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].name, std::string(32, 'n'));
  std::string accented;
  for (int i = 0; i < 20; ++i) accented += "\xc3\xa9";  // 40 bytes of two-byte characters
  const auto cut = ParsePresets(Line("x" + accented, "") + Line("a\xff\xfe", ""));
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_LE(cut[0].name.size(), 32u);
  EXPECT_TRUE(kelsarn_text::IsValidUtf8(cut[0].name));
  EXPECT_TRUE(kelsarn_text::IsValidUtf8(cut[1].name));
}

// Names are trimmed before comparing. The replacement keeps the old preset's position but takes
// the new name and values. A name of blanks only is refused.
TEST(Presets, ANameDifferingOnlyInLetterCaseReplacesTheOldPreset) {
  std::vector<Preset> list;
  ASSERT_TRUE(StorePreset(list, Named("Vocal", {{3, 1}})));
  ASSERT_TRUE(StorePreset(list, Named("Drums")));
  ASSERT_TRUE(StorePreset(list, Named("  VOCAL ", {{7, 1}})));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "VOCAL");
  EXPECT_EQ(list[0].params, (Values{{7, 1}}));
  EXPECT_FALSE(StorePreset(list, Named(" \t ")));
}

// 24 is the most the list holds: a new name is refused at that point, but p5, matching P5 in
// another case, still replaces. After deleting index 0 only 23 entries remain, so index 23 is out
// of range.
TEST(Presets, TheTwentyFifthNewPresetIsRefusedButReplacingStillWorks) {
  std::vector<Preset> list;
  for (int i = 0; i < 24; ++i) ASSERT_TRUE(StorePreset(list, Named("P" + std::to_string(i))));
  EXPECT_FALSE(StorePreset(list, Named("new")));
  EXPECT_TRUE(StorePreset(list, Named("p5", {{1, -18}})));
  EXPECT_EQ(list.size(), 24u);
  EXPECT_TRUE(spectrum_ui::DeletePreset(list, 0));
  EXPECT_FALSE(spectrum_ui::DeletePreset(list, 23));
  EXPECT_EQ(list.front().name, "P1");
}

// The file starts with a header line. Values are joined by single spaces, an empty list leaves the
// line ending in a TAB, and numbers keep six significant digits, so 1234567 is written as
// 1.23457e+06.
TEST(Presets, APresetIsWrittenAsNameLayoutAndValues) {
  const std::string layout = ModuleLayout::Default().Serialize();
  EXPECT_EQ(spectrum_ui::SerializePresets({Named("Mix", {{3, 2}, {7, 1}}), Named("Empty", {}),
                                           Named("Fine", {{1, -18.25}, {13, 1e-7}, {5, 1234567}})}),
            "# Quelmora presets 1\nMix\t" + layout + "\t3=2 7=1\nEmpty\t" + layout + "\t\nFine\t" +
                layout + "\t1=-18.25 13=1e-07 5=1.23457e+06\n");
}

// A leading space keeps the name from being read as a comment line, and trimming on reading
// removes it again.
TEST(Presets, ANameBeginningWithANumberSignSurvivesTheFile) {
  const std::string text = spectrum_ui::SerializePresets({Named("#1 Mix")});
  EXPECT_NE(text.find("\n #1 Mix\t"), std::string::npos);
  const auto read = ParsePresets(text);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "#1 Mix");
}

// The child process starts and stops the health log and reports both results through its exit
// code, since EXPECT_EXIT sees only that. _exit ends the child without running its exit handlers.
TEST(PresetsDeathTest, FailedSharedSaveLeavesALineInTheHealthLog) {
  test_support::TempHome home;
  // A folder where presets.cfg should be is not replaced; the log beside it works.
  ASSERT_TRUE(kelsarn_files::MakeFolders(spectrum_ui::DefaultPresetFile()));
  EXPECT_EXIT(
      {
        kelsarn_health::Start("test", "build");
        const bool saved = spectrum_ui::SaveSharedPresets();
        kelsarn_health::Stop();
        const auto log = kelsarn_files::ReadWholeFile(kelsarn_health::LogPath());
        const bool logged =
            log && log->find(
                       "presets.cfg could not be read (it is not a regular file) and is "
                       "left as it is; this run does not save it") != std::string::npos;
        ::_exit(!saved && logged ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Index 62, index -1 and the infinite value are left out, so 4=3 follows the TAB directly.
TEST(Presets, ValuesTheReaderWouldDropAreNotWritten) {
  const auto text = spectrum_ui::SerializePresets(
      {Named("Odd", {{62, 1}, {-1, 1}, {3, std::numeric_limits<double>::infinity()}, {4, 3}})});
  EXPECT_NE(text.find("\t4=3\n"), std::string::npos);
}

// Reading back the serialised factory list must give equal presets, layouts included.
TEST(Presets, FactoryPresetsHoldTheirLayoutsAndValuesInOrder) {
  const auto& factory = spectrum_ui::FactoryPresets();
  ASSERT_EQ(factory.size(), 3u);
  EXPECT_EQ(factory[0].name, "TRACKING");
  EXPECT_EQ(factory[1].name, "MIXING");
  EXPECT_EQ(factory[2].name, "MASTERING");
  for (const Preset& preset : factory) {
    SCOPED_TRACE(preset.name);
    EXPECT_EQ(ModuleLayout::Count(preset.layout.root), preset.name == "TRACKING" ? 4 : 6);
    EXPECT_EQ(preset.layout.maximised, std::nullopt);
  }
  EXPECT_EQ(factory[0].params, (Values{{3, 2}, {7, 1}, {19, 0}, {1, -18}}));
  EXPECT_EQ(factory[2].params,
            (Values{{3, 0}, {5, 2}, {4, 3}, {16, 3}, {12, 0}, {46, 1}, {32, 0}, {45, 1}}));
  const auto read = ParsePresets(spectrum_ui::SerializePresets(factory));
  EXPECT_EQ(read, factory);
}

// The shared list is loaded once per process, so the loading side runs in a child process.
TEST(PresetsDeathTest, SharedPresetsAreReadFromTheDataFolderAndSavedBack) {
  // The parent writes one preset before the child starts, so the child's first load finds it.
  // After the child stores a second preset and saves, the parent reads both from the file.
  test_support::TempHome home;
  EXPECT_EQ(spectrum_ui::DefaultPresetFile(), home.dataFolder() + "/presets.cfg");
  ASSERT_TRUE(spectrum_ui::SavePresets(spectrum_ui::DefaultPresetFile(), {Named("Mine")}));
  EXPECT_EXIT(
      {
        const bool loaded = spectrum_ui::SharedPresets().size() == 1;
        const bool stored = StorePreset(spectrum_ui::SharedPresets(), Named("Other"));
        ::_exit(loaded && stored && spectrum_ui::SaveSharedPresets() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  const auto read = spectrum_ui::LoadPresets(spectrum_ui::DefaultPresetFile());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].name, "Other");
}

// The save runs with write access to the data folder removed. A kCouldNotDropRights result means
// the check could not be set up, so the test stops there. An empty path must fail as well.
TEST(Presets, FailedSaveReturnsFalseAndKeepsTheOldFile) {
  test_support::TempHome home;
  const std::string path = spectrum_ui::DefaultPresetFile();
  EXPECT_TRUE(spectrum_ui::LoadPresets(path).empty());
  ASSERT_TRUE(spectrum_ui::SavePresets(path, {Named("Old")}));
  const std::string before = kelsarn_files::ReadWholeFile(path).value();
  const auto result = test_support::RunWithoutWriteAccess(
      home.dataFolder(), [&] { return spectrum_ui::SavePresets(path, {Named("New")}); });
  ASSERT_NE(result, test_support::NoWriteResult::kCouldNotDropRights);
  EXPECT_EQ(result, test_support::NoWriteResult::kFalse);
  EXPECT_EQ(kelsarn_files::ReadWholeFile(path).value(), before);
  EXPECT_FALSE(spectrum_ui::SavePresets("", {}));
}

}  // namespace
