// Every settings file of the interface reads and writes the same bytes whatever the user's
// locale: a comma-decimal locale must not turn 0.5 into 0,5 or stop 0.5 from reading.

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "tests/common/comma_locale.h"
#include "ui/colour_scheme.h"
#include "ui/presets.h"
#include "ui/saved_colours.h"

namespace {

// For presets, the colour scheme and the saved colour sets, the first serialized text and the text
// after a parse and a second serialization. presetsReread comes from the hand-written preset file,
// not from presetsWritten.
struct Texts {
  std::string presetsWritten, presetsReread, coloursWritten, coloursReread, setsWritten, setsReread;
};

// Builds the same inputs on every call, so calls made under two locales must give equal bytes.
Texts WriteAndReadEveryFile() {
  const std::string presetFile =
      "# Quelmora presets 1\nFine\tT:H(0@0.6,3@0.4);max=-1\t1=-18.25 13=0.5 5=1.23457e+06\n";
  spectrum_ui::ColourScheme scheme;
  scheme.ApplyTheme(4);
  scheme.vintage = {0, 2, 1, 2};
  scheme.module[3][7] = spectrum_ui::Hex(0xA0B0C0);
  const std::vector<spectrum_ui::SavedColours> sets = {{"Warm", 2, {spectrum_ui::Hex(0x010203)}}};
  Texts t;
  t.presetsWritten = spectrum_ui::SerializePresets(spectrum_ui::FactoryPresets());
  t.presetsReread = spectrum_ui::SerializePresets(spectrum_ui::ParsePresets(presetFile));
  t.coloursWritten = spectrum_ui::SerializeColours(scheme);
  t.coloursReread = spectrum_ui::SerializeColours(spectrum_ui::ParseColours(t.coloursWritten));
  t.setsWritten = spectrum_ui::SerializeSavedColours(sets);
  t.setsReread = spectrum_ui::SerializeSavedColours(spectrum_ui::ParseSavedColours(t.setsWritten));
  return t;
}

// Writes everything in the current locale first, then again while the comma-decimal locale object
// is alive. The inner block ends that object's lifetime before the comparisons. The ASSERT fails
// the test when the locale is missing rather than letting it pass with nothing checked.
TEST(SettingsFilesLocale, CommaDecimalLocaleChangesNoByte) {
  const Texts plain = WriteAndReadEveryFile();
  Texts german;
  {
    test_support::CommaDecimalLocale locale;
    ASSERT_TRUE(locale.active()) << "de_DE.UTF-8 is not installed";
    german = WriteAndReadEveryFile();
  }
  EXPECT_EQ(german.presetsWritten, plain.presetsWritten);
  EXPECT_EQ(german.presetsReread, plain.presetsReread);
  EXPECT_NE(plain.presetsReread.find("13=0.5 5=1.23457e+06"), std::string::npos);
  EXPECT_NE(plain.presetsWritten.find("0.6"), std::string::npos);
  EXPECT_EQ(german.coloursWritten, plain.coloursWritten);
  // A round trip must reproduce the first serialization exactly, so the reread texts are compared
  // with plain.coloursWritten and plain.setsWritten.
  EXPECT_EQ(german.coloursReread, plain.coloursWritten);
  EXPECT_EQ(german.setsWritten, plain.setsWritten);
  EXPECT_EQ(german.setsReread, plain.setsWritten);
}

}  // namespace
