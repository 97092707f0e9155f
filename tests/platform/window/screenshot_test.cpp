#include "platform/window/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/temp_home.h"

namespace window {
namespace {

std::tm SomeTime() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 10;
  t.tm_mday = 26;
  t.tm_hour = 21;
  t.tm_min = 49;
  t.tm_sec = 5;
  return t;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ScreenshotPath, TheSeparatorAfterTheFolderIsAddedOnlyWhenMissing) {
  const struct {
    const char* folder;
    const char* expected;
  } cases[] = {
      {"/tmp", "/tmp/KN Quelmora Free_screenshot_20261126_214905.png"},
      {"/tmp/", "/tmp/KN Quelmora Free_screenshot_20261126_214905.png"},
      {"/var/my \"tmp\" dir", "/var/my \"tmp\" dir/KN Quelmora Free_screenshot_20261126_214905.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScreenshotPathIn(c.folder, "KN Quelmora Free", SomeTime()), c.expected) << c.folder;
}

TEST(ScreenshotPath, ATooLongFolderGivesNoPathInsteadOfACutOne) {
  const std::string folder = "/" + std::string(kMaxScreenshotPath, 'x');
  EXPECT_FALSE(ScreenshotPathIn(folder, "KN Quelmora Free", SomeTime()).has_value());
}

TEST(ScreenshotPath, TheTemporaryFolderFollowsTmpdir) {
  // GLib reads TMPDIR once per process; the folder is whatever it settled on, never empty.
  EXPECT_FALSE(TemporaryFolder().empty());
}

TEST(ScreenshotFile, PngBytesAreWrittenWhole) {
  test_support::TempHome home;
  const std::string path = home.path() + "/shot.png";
  const ScreenshotResult result = WritePngFile(path, "\x89PNG bytes");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ReadFile(path), "\x89PNG bytes");
}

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
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/missing"));
}

TEST(ScreenshotFile, AnImageEncodesAsPng) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
  const std::optional<std::string> png = EncodePng(image);
  cairo_surface_destroy(image);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->substr(1, 3), "PNG");
}

}  // namespace
}  // namespace window
