/*
 * Checks the colour scheme model end to end. It covers the parser's rule for each kind of line,
 * the exact text the serializer writes, byte-for-byte round trips of random schemes, and theme
 * application. It also covers the fixed tables of themes, slot keys, labels and quick colours,
 * loading and saving in the data folder, and HSV conversion. A scheme holds a theme, 25 global
 * colours, a global skin, four vintage details and a surface light switch, plus a theme, 25
 * colours and a skin for each of 16 module rows. Most tests compare whole schemes with ==, so any
 * field read or written wrongly shows up.
 */
#include "ui/colour_scheme.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "support/app_files.h"
#include "tests/common/no_write_access.h"
#include "tests/common/temp_home.h"
#include "tests/ui/module_kinds.h"
#include "ui/app_paths.h"

namespace {

using spectrum_ui::ColourScheme;
using spectrum_ui::Hex;
using spectrum_ui::ParseColours;
using spectrum_ui::SerializeColours;
using spectrum_ui::Themes;

// Indexes into Themes, whose expected names at 1, 2 and 3 are ICE, AMBER and MONO.
constexpr int kIce = 1, kAmber = 2, kMono = 3;

// A default scheme with one theme applied everywhere, the reference for whole-scheme comparisons.
ColourScheme Themed(int t) {
  ColourScheme scheme;
  scheme.ApplyTheme(t);
  return scheme;
}

struct ColourFileCase {
  const char* name;
  std::string text;
  // Receives the parsed scheme, so each case can compare whole schemes or single fields.
  std::function<void(const ColourScheme&)> expect;
};

TEST(ColourScheme, ColourFileLinesAreReadByTheirRules) {
  const ColourScheme standard;
  const ColourFileCase cases[] = {
      {"an exact theme name applies the theme everywhere", "theme=ICE",
       [](const ColourScheme& s) { EXPECT_EQ(s, Themed(kIce)); }},
      {"a theme name in lower case is ignored", "theme=ice",
       [&](const ColourScheme& s) { EXPECT_EQ(s, standard); }},
      {"a module colour before the theme line still wins", "0.curve1=FF0000\ntheme=AMBER",
       [](const ColourScheme& s) {
         // The test expects the theme applied first and the module colour on top of it, whatever
         // the line order: slot 0 of row 0 keeps FF0000 and all else follows the theme.
         EXPECT_EQ(s.theme, kAmber);
         EXPECT_EQ(s.module[0][0], Hex(0xFF0000));
         for (int k = 1; k < 25; ++k) EXPECT_EQ(s.module[0][k], Themes[kAmber].colours[k]);
         EXPECT_EQ(s.module[1], Themes[kAmber].colours);
         EXPECT_EQ(s.global, Themes[kAmber].colours);
       }},
      {"a global colour before the theme line still wins", "curve1=123456\ntheme=ICE",
       [](const ColourScheme& s) {
         EXPECT_EQ(s.global[0], Hex(0x123456));
         EXPECT_EQ(s.module[7][0], Hex(0x123456));  // rows without a theme copy the global one
         EXPECT_EQ(s.global[1], Themes[kIce].colours[1]);
       }},
      {"a bad global value after a good one clears that slot", "curve1=FF0000\ncurve1=zz",
       [&](const ColourScheme& s) { EXPECT_EQ(s, standard); }},
      {"colours read in either letter case", "curve1=3ee8f2\ncurve2=ABCDEF\nhold=abcdef",
       [](const ColourScheme& s) {
         // Lower-case hex digits are accepted, and hold is slot 2.
         EXPECT_EQ(s.global[0], Hex(0x3EE8F2));
         EXPECT_EQ(s.global[1], Hex(0xABCDEF));
         EXPECT_EQ(s.global[2], Hex(0xABCDEF));
       }},
      {"a hash sign or five digits are no colour", "curve1=#3EE8F2\ncurve2=3EE8F\nhold=GG0000",
       [&](const ColourScheme& s) { EXPECT_EQ(s, standard); }},
      {"an unknown module skin value means modern, not follow", "skin.3=classic",
       [](const ColourScheme& s) {
         // classic is not a known value and gives 0 (modern), while an untouched row keeps -1.
         EXPECT_EQ(s.moduleSkin[3], 0);
         EXPECT_EQ(s.moduleSkin[2], -1);
       }},
      {"module rows out of range or with three digits are ignored",
       "16.curve1=FF0000\ntheme.123=ICE\ntheme.16=ICE\nskin.16=vintage\n003.curve1=FF0000",
       [&](const ColourScheme& s) { EXPECT_EQ(s, standard); }},
      {"a row with a leading zero is still that row", "theme.03=MONO\n03.grid=010203",
       [](const ColourScheme& s) {
         // 03 is read as row 3: the theme fills all its slots, then grid, slot 4, is overridden.
         EXPECT_EQ(s.moduleTheme[3], kMono);
         EXPECT_EQ(s.module[3][4], Hex(0x010203));
         EXPECT_EQ(s.module[3][0], Themes[kMono].colours[0]);
       }},
      {"vintage details take only a single digit 0, 1 or 2",
       "vintage.wear=3\nvintage.glow=01\nvintage.lamp=2\nvintage.flicker=1",
       [](const ColourScheme& s) {
         // wear=3 is out of range and glow=01 has two digits, so both stay at 1; lamp and flicker
         // take their single digits.
         EXPECT_EQ(s.vintage, (std::array<std::int32_t, 4>{1, 1, 2, 1}));
       }},
      {"the global skin and the surface light", "skin=vintage\nsurface.light=off",
       [](const ColourScheme& s) {
         EXPECT_EQ(s.skin, 1);
         EXPECT_FALSE(s.surfaceLight);
       }},
      {"keys and values are not trimmed and keys are case-sensitive",
       "theme =ICE\ntheme= ICE\nTHEME=ICE\nCurve1=FF0000",
       [&](const ColourScheme& s) { EXPECT_EQ(s, standard); }},
      {"carriage returns, comments and lines without equals sign are harmless",
       "# theme=ICE\r\nnonsense\r\n\r\ntheme=MONO\r\n",
       [](const ColourScheme& s) { EXPECT_EQ(s, Themed(kMono)); }},
      {"the last valid theme line decides", "theme=ICE\ntheme=AMBER\ntheme=nothing",
       [](const ColourScheme& s) { EXPECT_EQ(s, Themed(kAmber)); }},
      {"invalid bytes and stray NULs are only skipped",
       std::string("theme=\xff\xfe\ncurve1=\0\0\0\0\0\0\n\x80=1", 27),
       [&](const ColourScheme& s) { EXPECT_EQ(s, standard); }},
  };
  // SCOPED_TRACE puts the case name on any failure raised inside the lambda.
  for (const ColourFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.expect(ParseColours(c.text));
  }
}

TEST(ColourScheme, DefaultSchemeIsWrittenWithThemeLinesAndNoOverrides) {
  std::string expected =
      "# Kelsarn Audio Quelmora colours\nversion=1\ntheme=KELSARN\nskin=modern\n"
      "curve1=3EE8F2\ncurve2=B2F8FC\nhold=FFB74A\nglow=3EE8F2\ngrid=FFFFFF\n"
      "shortterm=3EE8F2\nmomentary=B2F8FC\ntarget=FFB74A\nintarget=78E68C\nover=FF5A50\n"
      "needle=3EE8F2\nvuscale=D6D8DC\nvured=FF5A50\nvuface=1E2024\nvupeak=FF5A50\n"
      "sgquiet=1B4247\nsgmiddle=2C959C\nsgloud=3EE8F2\nsgpeak=FFB74A\nsgtop=FFFAEC\n"
      "phin=3EE8F2\nphwide=FFB74A\nphout=FF5A50\nphhold=E4E6EA\nphgrid=FFFFFF\n";
  // The global colours are written in full, but each row gets only its theme line because every
  // row colour equals its theme's.
  for (int m = 0; m < 16; ++m) expected += "theme." + std::to_string(m) + "=KELSARN\n";
  EXPECT_EQ(SerializeColours(ColourScheme{}), expected);
}

TEST(ColourScheme, ChangedDetailsAreWrittenAndReadBack) {
  ColourScheme scheme = Themed(kIce);
  scheme.skin = 1;
  scheme.vintage = {0, 2, 1, 2};
  scheme.surfaceLight = false;
  scheme.moduleSkin[4] = 1;
  scheme.moduleSkin[9] = 0;
  scheme.module[6][17] = Hex(0x102030);
  scheme.moduleTheme[2] = kMono;
  scheme.module[2] = Themes[kMono].colours;
  const std::string text = SerializeColours(scheme);
  // Only details that differ from their defaults are written: vintage.lamp is 1 and left out, so
  // wear, glow and flicker follow each other directly.
  EXPECT_NE(text.find("\nvintage.wear=0\nvintage.glow=2\nvintage.flicker=2\n"), std::string::npos);
  EXPECT_NE(text.find("\nsurface.light=off\nskin.4=vintage\nskin.9=modern\n"), std::string::npos);
  // Row 6's changed slot 17 follows its theme line as 6.sgloud, while row 2's colours equal its
  // MONO theme and need no colour lines.
  EXPECT_NE(text.find("\ntheme.6=ICE\n6.sgloud=102030\ntheme.7=ICE\n"), std::string::npos);
  EXPECT_EQ(ParseColours(text), scheme);
}

TEST(ColourScheme, RandomSchemesRoundTripByteForByte) {
  // A fixed seed makes every run draw the same 200 schemes, so a failure repeats.
  std::mt19937 random(20240611);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  auto colour = [&] {
    return spectrum_ui::Rgb{static_cast<std::uint8_t>(pick(0, 255)),
                            static_cast<std::uint8_t>(pick(0, 255)),
                            static_cast<std::uint8_t>(pick(0, 255))};
  };
  for (int round = 0; round < 200; ++round) {
    ColourScheme scheme = Themed(pick(0, 5));
    scheme.skin = pick(0, 1);
    for (auto& v : scheme.vintage) v = pick(0, 2);
    scheme.surfaceLight = pick(0, 1) == 1;
    for (auto& g : scheme.global) g = colour();
    for (int m = 0; m < 16; ++m) {
      scheme.moduleSkin[m] = static_cast<std::int8_t>(pick(-1, 1));
      scheme.moduleTheme[m] = static_cast<std::int8_t>(pick(0, 5));
      // Each row starts as its theme's colours and about one slot in four is then changed, so both
      // left-out and written row colours are covered.
      scheme.module[m] = Themes[scheme.moduleTheme[m]].colours;
      for (int k = 0; k < 25; ++k) {
        if (pick(0, 3) == 0) scheme.module[m][k] = colour();
      }
    }
    const std::string text = SerializeColours(scheme);
    const ColourScheme read = ParseColours(text);
    ASSERT_EQ(read, scheme) << "round " << round;
    // Serializing the parsed scheme must give the same text again, so writing is deterministic and
    // loses nothing.
    ASSERT_EQ(SerializeColours(read), text) << "round " << round;
  }
}

TEST(ColourScheme, ApplyThemeKeepsSkinsAndLimitsTheThemeNumber) {
  ColourScheme scheme;
  scheme.skin = 1;
  scheme.moduleSkin[2] = 0;
  scheme.vintage = {2, 2, 2, 2};
  scheme.surfaceLight = false;
  // 99 is clamped to the last theme, 5, and -3 below to 0. The theme sets the global colours and
  // every row's colours and theme, but skins, vintage details and the surface light stay as they
  // were.
  scheme.ApplyTheme(99);
  EXPECT_EQ(scheme.theme, 5);
  EXPECT_EQ(scheme.global, Themes[5].colours);
  EXPECT_EQ(scheme.module[15], Themes[5].colours);
  EXPECT_EQ(scheme.moduleTheme[0], 5);
  EXPECT_EQ(scheme.skin, 1);
  EXPECT_EQ(scheme.moduleSkin[2], 0);
  EXPECT_EQ(scheme.vintage[0], 2);
  EXPECT_FALSE(scheme.surfaceLight);
  scheme.ApplyTheme(-3);
  EXPECT_EQ(scheme.theme, 0);
}

// The six themes, the slots' keys and labels and the quick colours as the product defines
// them, written out on their own so that a slip in the code's tables fails here.
struct SlotRow {
  int slot;
  const char* key;
  const char* label;
  std::uint32_t colours[6];  // RRGGBB in themes 0..5
};

const SlotRow kExpectedSlots[] = {
    {0, "curve1", "L / Mid", {0x3EE8F2, 0x60AAFF, 0xFFB74A, 0xE4E6EA, 0x56B4E9, 0x50FF6E}},
    {1, "curve2", "R / Side", {0xB2F8FC, 0xC4DEFF, 0xFFE2A8, 0x9699A0, 0xE69F00, 0x6EFF96}},
    {2, "hold", "Peak hold", {0xFFB74A, 0xFF78AA, 0xFF5C50, 0xFFB74A, 0xF0E442, 0xFFD640}},
    {3, "glow", "Glow", {0x3EE8F2, 0x78B4FF, 0xFFAA3C, 0xD2D6DC, 0x56B4E9, 0x6EFF96}},
    {4, "grid", "Grid", {0xFFFFFF, 0xC8DCFF, 0xFFECD2, 0xFFFFFF, 0xFFFFFF, 0x6EFF96}},
    {5, "shortterm", "Short-term", {0x3EE8F2, 0x60AAFF, 0xFFB74A, 0xE4E6EA, 0x56B4E9, 0x50FF6E}},
    {6, "momentary", "Momentary", {0xB2F8FC, 0xC4DEFF, 0xFFE2A8, 0x9699A0, 0xCC79A7, 0xBEFF46}},
    {7, "target", "Target", {0xFFB74A, 0xFF78AA, 0x3EE8F2, 0xFFB74A, 0xF0E442, 0xFFD640}},
    {8, "intarget", "In target", {0x78E68C, 0x78E68C, 0x78E68C, 0x78E68C, 0x009E73, 0x50FF6E}},
    {9, "over", "Too loud", {0xFF5A50, 0xFF5C50, 0xFF5C50, 0xFF5C50, 0xD55E00, 0xFF3E2E}},
    {10, "needle", "Needle", {0x3EE8F2, 0xC4DEFF, 0xFFB74A, 0xF0F1F3, 0xF0E442, 0x6EFF96}},
    {11, "vuscale", "Scale", {0xD6D8DC, 0xC8DCFF, 0xFFECD2, 0xC8CACE, 0xFFFFFF, 0xAAFFBE}},
    {12, "vured", "Red zone", {0xFF5A50, 0xFF78AA, 0xFF5C50, 0xFF5C50, 0xD55E00, 0xFF3E2E}},
    {13, "vuface", "Face", {0x1E2024, 0x1A1E26, 0x24201C, 0x1E1F21, 0x141414, 0x121814}},
    {14, "vupeak", "Peak LED", {0xFF5A50, 0xFF5C50, 0xFF5C50, 0xFF5C50, 0xD55E00, 0xFF3E2E}},
    {15, "sgquiet", "Quiet", {0x1B4247, 0x23344A, 0x463722, 0x404145, 0x203645, 0x1F472A}},
    {16, "sgmiddle", "Middle", {0x2C959C, 0x416FA4, 0xA27736, 0x929397, 0x3B7597, 0x37A34C}},
    {17, "sgloud", "Loud", {0x3EE8F2, 0x60AAFF, 0xFFB74A, 0xE4E6EA, 0x56B4E9, 0x50FF6E}},
    {18, "sgpeak", "Peak", {0xFFB74A, 0xFF78AA, 0xFF5C50, 0xFFB74A, 0xF0E442, 0xFFD640}},
    {19, "sgtop", "Hottest", {0xFFFAEC, 0xFFFAEC, 0xFFFAEC, 0xFFFAEC, 0xFFFAEC, 0xFFFAEC}},
    {20, "phin", "In phase", {0x3EE8F2, 0x60AAFF, 0xFFB74A, 0xE4E6EA, 0x56B4E9, 0x50FF6E}},
    {21, "phwide", "Wide", {0xFFB74A, 0xC4DEFF, 0xFFE2A8, 0x9699A0, 0xF0E442, 0xFFD640}},
    {22, "phout", "Out of phase", {0xFF5A50, 0xFF78AA, 0xFF5C50, 0xFF5C50, 0xD55E00, 0xFF3E2E}},
    {23, "phhold", "Lowest hold", {0xE4E6EA, 0xFFFFFF, 0x3EE8F2, 0xFFB74A, 0xCC79A7, 0xFF9628}},
    {24, "phgrid", "Grid", {0xFFFFFF, 0xC8DCFF, 0xFFECD2, 0xFFFFFF, 0xFFFFFF, 0x6EFF96}},
};

const char* const kExpectedThemeNames[] = {"KELSARN", "ICE",      "AMBER",
                                           "MONO",    "CONTRAST", "CLASSIC"};

const std::uint32_t kExpectedQuickColours[] = {0x3EE8F2, 0xB2F8FC, 0x60AAFF, 0x9678FF,
                                               0xE66EFF, 0xFF78AA, 0xFF5C50, 0xFFB74A,
                                               0xF0E442, 0x82E66E, 0x3CD2A0, 0xE4E6EA};

// Both overloads print six upper-case hex digits so a mismatch shows readable codes; 8 bytes hold
// the six digits and the terminator.
std::string Hexadecimal(spectrum_ui::Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

std::string Hexadecimal(std::uint32_t rrggbb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rrggbb));
  return text;
}

TEST(ColourScheme, ThemesSlotsAndQuickColoursMatchTheTableInEveryField) {
  // Guards the table itself: 25 slots and one name per theme, so the loops below cover every
  // entry.
  ASSERT_EQ(std::size(kExpectedSlots), 25u);
  ASSERT_EQ(Themes.size(), std::size(kExpectedThemeNames));
  for (std::size_t t = 0; t < Themes.size(); ++t)
    EXPECT_STREQ(Themes[t].name, kExpectedThemeNames[t]) << "theme " << t;
  for (std::size_t k = 0; k < std::size(kExpectedSlots); ++k) {
    const SlotRow& row = kExpectedSlots[k];
    SCOPED_TRACE(std::string("slot ") + std::to_string(k) + " " + row.key);
    // The slot field must match the row's position, catching a row left out or moved in the
    // expected table.
    EXPECT_EQ(row.slot, static_cast<int>(k));
    EXPECT_EQ(spectrum_ui::ColourKey(static_cast<int>(k)), row.key);
    EXPECT_EQ(spectrum_ui::ColourRowLabel(static_cast<int>(k)), row.label);
    for (std::size_t t = 0; t < Themes.size(); ++t) {
      EXPECT_EQ(Hexadecimal(Themes[t].colours[k]), Hexadecimal(row.colours[t]))
          << kExpectedThemeNames[t];
    }
  }
  ASSERT_EQ(spectrum_ui::QuickColours.size(), std::size(kExpectedQuickColours));
  for (std::size_t i = 0; i < spectrum_ui::QuickColours.size(); ++i) {
    EXPECT_EQ(Hexadecimal(spectrum_ui::QuickColours[i]), Hexadecimal(kExpectedQuickColours[i]))
        << "quick colour " << i;
  }
}

TEST(ColourScheme, LooksAndGroupsMapToTheirThemesAndModules) {
  const std::vector<int> spectrumLooks(spectrum_ui::ModuleLooks(MK(0)).begin(),
                                       spectrum_ui::ModuleLooks(MK(0)).end());
  const std::vector<int> meterLooks(spectrum_ui::ModuleLooks(MK(2)).begin(),
                                    spectrum_ui::ModuleLooks(MK(2)).end());
  // The look lists are compared in order. Look 2 has an empty name, look 6 maps to theme 5 and
  // look 3 to theme 2, and slot 25, one past the last, has an empty key.
  EXPECT_EQ(spectrumLooks, (std::vector<int>{0, 1, 6, 3, 4, 5}));
  EXPECT_EQ(meterLooks, (std::vector<int>{0, 6, 3, 4, 5}));
  EXPECT_EQ(spectrum_ui::ModuleLooks(MK(7)).size(), 6u);
  EXPECT_EQ(spectrum_ui::LookName(1), "VISIBLE LIGHT");
  EXPECT_EQ(spectrum_ui::LookName(2), "");
  EXPECT_EQ(spectrum_ui::LookTheme(6), 5);
  EXPECT_EQ(spectrum_ui::LookTheme(3), kAmber);
  EXPECT_EQ(spectrum_ui::ColourGroupKind(3), 6);
  EXPECT_EQ(spectrum_ui::ColourGroupKind(4), 9);
  EXPECT_EQ(spectrum_ui::ColourKey(23), "phhold");
  EXPECT_EQ(spectrum_ui::ColourRowLabel(22), "Out of phase");
  EXPECT_EQ(spectrum_ui::ColourKey(25), "");
  EXPECT_EQ(spectrum_ui::VintageDetailKey(3), "vintage.flicker");
}

TEST(ColourScheme, SavedSchemeIsReadBackAndAMissingFileGivesTheDefault) {
  test_support::TempHome home;
  const std::string path = spectrum_ui::DefaultColourFile();
  EXPECT_EQ(path, home.dataFolder() + "/colours.cfg");
  // Before any save the file is missing, and loading it gives the default scheme.
  EXPECT_EQ(spectrum_ui::LoadColours(path), ColourScheme{});
  const ColourScheme scheme = Themed(kAmber);
  ASSERT_TRUE(spectrum_ui::SaveColours(path, scheme));
  EXPECT_EQ(spectrum_ui::LoadColours(path), scheme);
  // An empty path cannot be saved and gives false.
  EXPECT_FALSE(spectrum_ui::SaveColours("", scheme));
}

TEST(ColourScheme, FailedSaveReturnsFalseAndKeepsTheOldFile) {
  test_support::TempHome home;
  const std::string path = spectrum_ui::DefaultColourFile();
  ASSERT_TRUE(spectrum_ui::SaveColours(path, Themed(kIce)));
  const std::string before = kelsarn_files::ReadWholeFile(path).value();
  // The helper runs the save without write access to the data folder. kCouldNotDropRights means
  // the access could not be taken away, which would make the result meaningless, so that case
  // stops the test.
  const auto result = test_support::RunWithoutWriteAccess(
      home.dataFolder(), [&] { return spectrum_ui::SaveColours(path, Themed(kMono)); });
  ASSERT_NE(result, test_support::NoWriteResult::kCouldNotDropRights);
  EXPECT_EQ(result, test_support::NoWriteResult::kFalse);
  EXPECT_EQ(kelsarn_files::ReadWholeFile(path).value(), before);
  // A regular file where the folder should be fails the same way.
  EXPECT_FALSE(spectrum_ui::SaveColours(path + "/colours.cfg", Themed(kMono)));
  EXPECT_EQ(kelsarn_files::ReadWholeFile(path).value(), before);
}

// The shared scheme is loaded once per process, so the loading side runs in a child process.
TEST(ColourSchemeDeathTest, SharedSchemeIsReadOnceFromTheDataFolder) {
  test_support::TempHome home;
  ASSERT_TRUE(spectrum_ui::SaveColours(spectrum_ui::DefaultColourFile(), Themed(kIce)));
  // In the child, SharedColours must come from the saved ICE file, and changing it to MONO and
  // saving writes the data folder's file, which the parent then reads back. _exit skips exit
  // handlers so the child ends with exactly the chosen code.
  EXPECT_EXIT(
      {
        const bool loaded = spectrum_ui::SharedColours() == Themed(kIce);
        spectrum_ui::SharedColours().ApplyTheme(kMono);
        ::_exit(loaded && spectrum_ui::SaveSharedColours() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(spectrum_ui::LoadColours(spectrum_ui::DefaultColourFile()), Themed(kMono));
}

TEST(ColourScheme, HsvAndRgbConvertBothWays) {
  struct Case {
    const char* name;
    spectrum_ui::Rgb rgb;
    spectrum_ui::Hsv hsv;
  };
  // Hue is a fraction of a turn: orange's is 128/255 of one sixth, its green share of the
  // red-to-yellow step. Grey and black have zero saturation and hue 0.
  const Case cases[] = {
      {"red", spectrum_ui::Hex(0xff0000), {0, 1, 1}},
      {"green", spectrum_ui::Hex(0x00ff00), {1.0f / 3, 1, 1}},
      {"blue", spectrum_ui::Hex(0x0000ff), {2.0f / 3, 1, 1}},
      {"orange", spectrum_ui::Hex(0xff8000), {128.0f / 255 / 6, 1, 1}},
      {"dark magenta", spectrum_ui::Hex(0x800080), {5.0f / 6, 1, 128.0f / 255}},
      {"grey", spectrum_ui::Hex(0x808080), {0, 0, 128.0f / 255}},
      {"black", spectrum_ui::Hex(0x000000), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const spectrum_ui::Hsv hsv = spectrum_ui::RgbToHsv(c.rgb);
    EXPECT_NEAR(hsv.h, c.hsv.h, 1e-6) << c.name;
    EXPECT_NEAR(hsv.s, c.hsv.s, 1e-6) << c.name;
    EXPECT_NEAR(hsv.v, c.hsv.v, 1e-6) << c.name;
    EXPECT_EQ(spectrum_ui::HsvToRgb(c.hsv.h, c.hsv.s, c.hsv.v), c.rgb) << c.name;
  }
  // Hue 1 wraps round to 0, so it gives the same red as hue 0.
  EXPECT_EQ(spectrum_ui::HsvToRgb(1, 1, 1), spectrum_ui::Hex(0xff0000)) << "a full turn is red";
}
}  // namespace
