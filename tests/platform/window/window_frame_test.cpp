/*
 * Tests how the main window's frame and full-screen flag are stored in a key file. Key names come
 * from an identifier. UpdateWindowDefaults rewrites the text and keeps foreign keys, while
 * ParseWindowDefaults reads the values back and treats damaged or implausible ones as nothing
 * stored. The Store and Load functions go through a DefaultsFile whose read, write and damaged
 * callbacks the program supplies; MemoryFile supplies them over a map.
 */
#include "platform/window/window_frame.h"

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/comma_locale.h"

namespace window {
namespace {

const std::string kName = FrameAutosaveName("com.example.App");

TEST(WindowFrame, NamesAreBuiltFromTheBundleIdentifier) {
  EXPECT_EQ(kName, "com.example.App.mainWindow");
  EXPECT_EQ(FullScreenKey(kName), "com.example.App.mainWindow.fullScreen");
}

TEST(WindowFrame, FrameAndFullScreenStateReadBackAsWritten) {
  // Empty text starts a new file; a negative x is kept as a valid position.
  const std::string text = UpdateWindowDefaults("", kName, WindowFrame{-20, 40, 1100, 665}, true);
  const WindowDefaults read = ParseWindowDefaults(text, kName);
  ASSERT_TRUE(read.frame.has_value());
  EXPECT_EQ(*read.frame, (WindowFrame{-20, 40, 1100, 665}));
  EXPECT_TRUE(read.fullScreen);
}

TEST(WindowFrame, UpdatingOneValueKeepsTheOthersAndForeignKeys) {
  std::string text = "[UserDefaults]\nsomething.else=7\n[Other]\nkey=value\n";
  // std::nullopt leaves that value as it was, so each of the three updates changes only one value.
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
  // Every case must yield no frame and a full-screen flag of false.
  for (const auto& c : cases) {
    const WindowDefaults read = ParseWindowDefaults(c.text, kName);
    EXPECT_FALSE(read.frame.has_value()) << c.name;
    EXPECT_FALSE(read.fullScreen) << c.name;
  }
  // A flag that is neither true nor false reads as false.
  EXPECT_FALSE(
      ParseWindowDefaults("[UserDefaults]\ncom.example.App.mainWindow.fullScreen=perhaps\n", kName)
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

// A key file the test keeps in memory.
struct MemoryFile {
  // Maps each path to the text stored at it.
  std::map<std::string, std::string> files;
  DefaultsFile At(const std::string& path) {
    DefaultsFile file;
    file.path = path;
    // The lambdas capture this, so a DefaultsFile must not outlive its MemoryFile; a missing path
    // reads as std::nullopt, like an absent file.
    file.read = [this](const std::string& p) -> std::optional<std::string> {
      const auto found = files.find(p);
      if (found == files.end()) return std::nullopt;
      return found->second;
    };
    file.write = [this](const std::string& p, const std::string& text) {
      files[p] = text;
      // Every write succeeds.
      return true;
    };
    return file;
  }
};

TEST(WindowFrame, StoredValuesGoThroughTheFileTheProgramHandsIn) {
  MemoryFile memory;
  const DefaultsFile file = memory.At("/defaults.ini");
  ASSERT_TRUE(StoreWindowFrame(file, kName, {10, 20, 900, 600}));
  ASSERT_TRUE(StoreFullScreen(file, kName, true));
  // Both stores wrote to the single path handed in.
  ASSERT_EQ(memory.files.size(), 1u);
  EXPECT_EQ(memory.files.begin()->first, "/defaults.ini");
  const WindowDefaults read = LoadWindowDefaults(file, kName);
  EXPECT_EQ(read.frame, (WindowFrame{10, 20, 900, 600}));
  EXPECT_TRUE(read.fullScreen);
}

// A text that is no key file is replaced by the next store: the program is told first, so that
// it can keep the text aside.
TEST(WindowFrame, ATextThatIsNoKeyFileIsToldBeforeItIsReplaced) {
  MemoryFile memory;
  DefaultsFile file = memory.At("/defaults.ini");
  const std::string damaged = "[UserDefaults]\nno key file at all\n";
  memory.files["/defaults.ini"] = damaged;
  std::vector<std::string> told;
  // Records the path, the text passed, and what the map holds at that moment; the two texts are
  // equal only if the program is told before the write.
  file.damaged = [&](const std::string& path, const std::string& text) {
    told.push_back(path + ": " + text + " / " + memory.files[path]);
  };
  EXPECT_FALSE(LoadWindowDefaults(file, kName).frame);
  ASSERT_TRUE(StoreFullScreen(file, kName, true));
  // The load tells once, and the store tells again before it writes.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], "/defaults.ini: " + damaged + " / " + damaged)
      << "told before the store replaced it";
  // By now the store has written a key file, so this load tells nothing more.
  EXPECT_TRUE(LoadWindowDefaults(file, kName).fullScreen);
  EXPECT_EQ(told.size(), 2u) << "a key file is no damage";
}

TEST(WindowFrame, WithoutAPathNothingIsStored) {
  MemoryFile memory;
  // With an empty path, storing fails, and the map stays empty.
  const DefaultsFile file = memory.At("");
  EXPECT_FALSE(StoreFullScreen(file, kName, true));
  EXPECT_FALSE(LoadWindowDefaults(file, kName).fullScreen);
  EXPECT_TRUE(memory.files.empty());
}

}  // namespace
}  // namespace window
