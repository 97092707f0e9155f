#include "platform/window/window_frame.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/common/comma_locale.h"
#include "tests/common/temp_home.h"

namespace window {
namespace {

const std::string kName = FrameAutosaveName("com.example.App");

TEST(WindowFrame, NamesAreBuiltFromTheBundleIdentifier) {
  EXPECT_EQ(kName, "com.example.App.mainWindow");
  EXPECT_EQ(FullScreenKey(kName), "com.example.App.mainWindow.fullScreen");
}

TEST(WindowFrame, FrameAndFullScreenStateReadBackAsWritten) {
  const std::string text =
      UpdateWindowDefaults("", kName, WindowFrame{-20, 40, 1100, 665}, true);
  const WindowDefaults read = ParseWindowDefaults(text, kName);
  ASSERT_TRUE(read.frame.has_value());
  EXPECT_EQ(*read.frame, (WindowFrame{-20, 40, 1100, 665}));
  EXPECT_TRUE(read.fullScreen);
}

TEST(WindowFrame, UpdatingOneValueKeepsTheOthersAndForeignKeys) {
  std::string text = "[UserDefaults]\nsomething.else=7\n[Other]\nkey=value\n";
  text = UpdateWindowDefaults(text, kName, WindowFrame{1, 2, 300, 400}, std::nullopt);
  text = UpdateWindowDefaults(text, kName, std::nullopt, true);
  text = UpdateWindowDefaults(text, kName, std::nullopt, false);
  const WindowDefaults read = ParseWindowDefaults(text, kName);
  EXPECT_EQ(read.frame, (WindowFrame{1, 2, 300, 400}));
  EXPECT_FALSE(read.fullScreen);
  EXPECT_NE(text.find("something.else=7"), std::string::npos);
  EXPECT_NE(text.find("[Other]"), std::string::npos);
}

TEST(WindowFrame, DamagedOrUnusableValuesReadAsNothingStored) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"empty", ""},
      {"not a key file", "\x01\x02 garbage ]]] ["},
      {"three numbers", "[UserDefaults]\ncom.example.App.mainWindow=1;2;3;\n"},
      {"zero width", "[UserDefaults]\ncom.example.App.mainWindow=1;2;0;400;\n"},
      {"huge height", "[UserDefaults]\ncom.example.App.mainWindow=1;2;300;999999;\n"},
      {"far away", "[UserDefaults]\ncom.example.App.mainWindow=9999999;2;300;400;\n"},
      {"words", "[UserDefaults]\ncom.example.App.mainWindow=a;b;c;d;\n"},
  };
  for (const auto& c : cases) {
    const WindowDefaults read = ParseWindowDefaults(c.text, kName);
    EXPECT_FALSE(read.frame.has_value()) << c.name;
    EXPECT_FALSE(read.fullScreen) << c.name;
  }
  EXPECT_FALSE(ParseWindowDefaults(
                   "[UserDefaults]\ncom.example.App.mainWindow.fullScreen=perhaps\n", kName)
                   .fullScreen);
}

TEST(WindowFrame, ACommaDecimalLocaleChangesNothing) {
  const std::string reference = UpdateWindowDefaults("", kName, WindowFrame{5, 6, 1234, 987}, true);
  test_support::CommaDecimalLocale locale;
  ASSERT_TRUE(locale.active()) << "de_DE.UTF-8 is not installed";
  const std::string text = UpdateWindowDefaults("", kName, WindowFrame{5, 6, 1234, 987}, true);
  const WindowDefaults read = ParseWindowDefaults(text, kName);
  EXPECT_EQ(text, reference);
  EXPECT_EQ(read.frame, (WindowFrame{5, 6, 1234, 987}));
}

TEST(WindowFrame, StoredValuesLandInTheDataFolder) {
  test_support::TempHome home;
  EXPECT_EQ(UserDefaultsPath(), home.dataFolder() + "/user-defaults.ini");
  ASSERT_TRUE(StoreWindowFrame(kName, {10, 20, 900, 600}));
  ASSERT_TRUE(StoreFullScreen(kName, true));
  const WindowDefaults read = LoadWindowDefaults(kName);
  EXPECT_EQ(read.frame, (WindowFrame{10, 20, 900, 600}));
  EXPECT_TRUE(read.fullScreen);
}

TEST(WindowFrame, WithoutAHomeNothingIsStored) {
  test_support::TempHome home;
  ::unsetenv("HOME");
  EXPECT_FALSE(StoreFullScreen(kName, true));
  EXPECT_FALSE(LoadWindowDefaults(kName).fullScreen);
}

}  // namespace
}  // namespace window
