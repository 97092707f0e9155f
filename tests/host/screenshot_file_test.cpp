// Writing a screenshot file, and the window frame's key file in the data folder.

#include "host/screenshot_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/main_window.h"
#include "platform/window/screenshot.h"
#include "platform/window/window_frame.h"
#include "tests/common/temp_home.h"

namespace iplug {
namespace {

using window::kMaxScreenshotPath;

// Opens in binary mode and reads every byte; a file that cannot be opened reads as an empty
// string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ScreenshotFile, PngBytesAreWrittenWhole) {
  test_support::TempHome home;
  const std::string path = home.path() + "/shot.png";
  // The bytes need not form a real image: the test checks only that they land in the file
  // unchanged.
  const ScreenshotResult result = WritePngFile(path, "\x89PNG bytes");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ReadFile(path), "\x89PNG bytes");
}

// The link's target must keep its text while the path itself becomes a regular file holding the
// new bytes.
TEST(ScreenshotFile, AnExistingSymbolicLinkIsReplacedNotFollowed) {
  test_support::TempHome home;
  const std::string target = home.path() + "/precious.txt";
  std::ofstream(target) << "precious";
  const std::string path = home.path() + "/shot.png";
  std::filesystem::create_symlink(target, path);
  ASSERT_TRUE(WritePngFile(path, "png").ok);
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadFile(target), "precious");
  EXPECT_EQ(ReadFile(path), "png");
}

// Each case must fail with a non-empty reason. The "too long" path is kMaxScreenshotPath letters
// plus the home folder, a slash and ".png", so it always exceeds the limit.
TEST(ScreenshotFile, BadPathsFailWithAReasonAndWriteNothing) {
  test_support::TempHome home;
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"empty", ""},
      {"missing folder", home.path() + "/missing/shot.png"},
      {"a folder", home.path() + "/"},
      {"too long", home.path() + "/" + std::string(kMaxScreenshotPath, 'y') + ".png"},
  };
  for (const auto& c : cases) {
    const ScreenshotResult result = WritePngFile(c.path, "png");
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_FALSE(result.error.empty()) << c.name;
  }
  // A failed write must not create the folder the path names.
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/missing"));
}

// Built once from kBundleID and shared by both UserDefaults tests as the key of the stored window
// frame.
const std::string kName = window::FrameAutosaveName(kBundleID);

TEST(UserDefaults, TheWindowFrameLandsInTheDataFolder) {
  test_support::TempHome home;
  const window::DefaultsFile file = UserDefaultsFile();
  EXPECT_EQ(file.path, home.dataFolder() + "/user-defaults.ini");
  // The frame and the full-screen flag go into one file. Reading it back through a fresh
  // UserDefaultsFile() shows that both survive together, the size stored as "900;600".
  ASSERT_TRUE(window::StoreWindowFrame(file, kName, {10, 20, 900, 600}));
  ASSERT_TRUE(window::StoreFullScreen(file, kName, true));
  EXPECT_NE(ReadFile(file.path).find("900;600"), std::string::npos);
  const window::WindowDefaults read = window::LoadWindowDefaults(UserDefaultsFile(), kName);
  EXPECT_EQ(read.frame, (window::WindowFrame{10, 20, 900, 600}));
  EXPECT_TRUE(read.fullScreen);
}

TEST(UserDefaults, WithoutAHomeNothingIsStored) {
  test_support::TempHome home;
  ::unsetenv("HOME");
  // With HOME unset the defaults file has an empty path, so storing fails and loading gives a flag
  // that is not full screen.
  const window::DefaultsFile file = UserDefaultsFile();
  EXPECT_TRUE(file.path.empty());
  EXPECT_FALSE(window::StoreFullScreen(file, kName, true));
  EXPECT_FALSE(window::LoadWindowDefaults(file, kName).fullScreen);
}

}  // namespace
}  // namespace iplug
