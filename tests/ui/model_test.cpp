/*
 * Unit tests of the window Model. They cover the values a fresh Model starts with and how
 * RemoteStatus builds its URL. They also cover how AudioIn decides that the selected clock is not
 * the internal one, which setting rows WidgetShown exposes on the global and per-module pages, and
 * how ParamInt turns a stored parameter into an int. Each test builds its own Model, so no state
 * passes between tests.
 */
#include "ui/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "tests/common/comma_locale.h"
#include "tests/ui/module_kinds.h"
#include "ui/setting_widgets.h"
#include "ui/settings_text.h"

namespace spectrum_ui {
namespace {

// Kinds 0, 4 and 3 must each be found somewhere in the default tree.
TEST(Model, FreshModelDescribesTheDefaultWindow) {
  const Model model;
  EXPECT_EQ(model.width, 1100);
  EXPECT_EQ(model.height, 640);
  EXPECT_EQ(model.layout.Serialize(), ModuleLayout::Default().Serialize());
  EXPECT_NE(ModuleLayout::Find(model.layout.root, MK(0)), nullptr);
  EXPECT_NE(ModuleLayout::Find(model.layout.root, MK(4)), nullptr);
  EXPECT_NE(ModuleLayout::Find(model.layout.root, MK(3)), nullptr);
  EXPECT_EQ(model.layout.maximised, std::nullopt);
  EXPECT_EQ(model.hover.kind, HitKind::None);
  EXPECT_EQ(model.hover.index, -1);
  EXPECT_EQ(model.hover.value, 0);
  EXPECT_EQ(model.loudness.momentary, -INFINITY);
  EXPECT_EQ(model.loudness.integrated, -INFINITY);
  // NaN never compares equal, so these readings are checked with isnan rather than EXPECT_EQ.
  EXPECT_TRUE(std::isnan(model.loudness.range));
  EXPECT_TRUE(std::isnan(model.meters.crest[0]));
  EXPECT_EQ(model.settingsModule, std::nullopt);
  EXPECT_EQ(model.audio.firstChannel, 1);
  EXPECT_EQ(std::string(model.versionLabel), "v1.11");
}

// The URL stays empty unless both address and port are set; clearing the address alone empties it
// again.
TEST(Model, RemoteUrlNeedsAnAddressAndAPort) {
  RemoteStatus remote;
  EXPECT_EQ(remote.Url(), "");
  remote.address = "192.168.1.20";
  EXPECT_EQ(remote.Url(), "");
  remote.port = 8470;
  EXPECT_EQ(remote.Url(), "http://192.168.1.20:8470");
  remote.address.clear();
  EXPECT_EQ(remote.Url(), "");
}

TEST(Model, OutsideClockNamesOnlyASelectedNonInternalClock) {
  struct Case {
    std::vector<std::string> names;
    int current;
    const char* expected;
  };
  // An internal name in either letter case gives null, and the second entry gives its own name.
  // Indexes -1 and 2 fall outside the list, and an empty list gives null too.
  const Case cases[] = {
      {{"Internal", "Word Clock"}, 0, nullptr},      {{"INTERNAL CLOCK", "Word Clock"}, 0, nullptr},
      {{"Internal", "Word Clock"}, 1, "Word Clock"}, {{"Internal", "Word Clock"}, -1, nullptr},
      {{"Internal", "Word Clock"}, 2, nullptr},      {{}, 0, nullptr},
  };
  for (const Case& c : cases) {
    Model::AudioIn audio;
    audio.clockNames = c.names;
    audio.currentClock = c.current;
    const char* got = audio.OutsideClock();
    if (c.expected) {
      ASSERT_NE(got, nullptr) << c.current;
      EXPECT_EQ(std::string(got), c.expected);
    } else {
      EXPECT_EQ(got, nullptr) << c.current;
    }
  }
}

// GTK sets the process locale from the environment; under Turkish rules std::tolower leaves "I"
// as it is, which would make "INTERNAL" pass for an outside clock.
TEST(Model, OutsideClockFoldsLetterCaseAlikeInEveryLocale) {
  // If tr_TR cannot be set, de_DE is tried instead, so the test still runs under a non-C locale;
  // it fails only when neither is installed.
  test_support::ScopedLocale turkish("tr_TR.UTF-8");
  std::optional<test_support::CommaDecimalLocale> german;
  if (!turkish.active()) german.emplace();
  ASSERT_TRUE(turkish.active() || german->active()) << "neither tr_TR nor de_DE is installed";
  EXPECT_EQ(Lower("INTERNAL CLOCK"), "internal clock");
  Model::AudioIn audio;
  audio.clockNames = {"INTERNAL CLOCK", "Intern", "WORD CLOCK"};
  // Both the upper-case name and the short spelling must count as internal even under this locale.
  for (int clock : {0, 1}) {
    audio.currentClock = clock;
    EXPECT_EQ(audio.OutsideClock(), nullptr) << audio.clockNames[static_cast<size_t>(clock)];
  }
  audio.currentClock = 2;
  ASSERT_NE(audio.OutsideClock(), nullptr);
  EXPECT_EQ(std::string(audio.OutsideClock()), "WORD CLOCK");
}

// Each tab shows just the rows whose tab field equals it; an index one past the last row is shown
// on none.
TEST(Model, GlobalPageShowsExactlyTheRowsOfTheOpenTab) {
  Model model;
  const auto& rows = SettingWidgets();
  for (int tab = 0; tab < kSettingsTabs; ++tab) {
    model.settingsTab = *SettingsTabOf(tab);
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(model.WidgetShown(r), rows[r].tab == model.settingsTab)
          << "tab " << tab << " row " << r;
    }
  }
  EXPECT_FALSE(model.WidgetShown(rows.size()));
}

// With a module page open the tab is ignored: row r is shown exactly when WidgetBelongs holds for
// that row and kind 0.
TEST(Model, ModulePageShowsItsRowsWhateverTheTab) {
  Model model;
  model.settingsModule = ModuleKind::Spectrum;
  model.settingsTab = SettingsTab::Level;
  const auto& rows = SettingWidgets();
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(model.WidgetShown(r), WidgetBelongs(rows[r], MK(0))) << "row " << r;
  }
}

TEST(Model, ParamIntRoundsHalvesAwayAndGuardsBadValues) {
  Model model;
  struct Case {
    double value;
    int expected;
  };
  // 2.5 and -2.5 round away from zero to 3 and -3, NaN and infinity read as 0, and 1e300 is
  // clamped to 1000000000.
  const Case cases[] = {{2.5, 3}, {-2.5, -3},    {1.49, 1},
                        {NAN, 0}, {INFINITY, 0}, {1e300, 1000000000}};
  for (const Case& c : cases) {
    model.params[kPianoKeyboard] = c.value;
    EXPECT_EQ(ParamInt(model, kPianoKeyboard), c.expected) << c.value;
  }
  // Parameter indexes below 0 or equal to kNumParams read as 0.
  EXPECT_EQ(ParamInt(model, -1), 0);
  EXPECT_EQ(ParamInt(model, kNumParams), 0);
}

}  // namespace
}  // namespace spectrum_ui
