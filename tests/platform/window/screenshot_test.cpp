#include "platform/window/screenshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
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
      {"/var/my \"tmp\" dir",
       "/var/my \"tmp\" dir/KN Quelmora Free_screenshot_20261126_214905.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScreenshotPathIn(c.folder, "KN Quelmora Free", SomeTime()), c.expected) << c.folder;
}

TEST(ScreenshotPath, ATooLongFolderGivesNoPathInsteadOfACutOne) {
  const std::string folder = "/" + std::string(kMaxScreenshotPath, 'x');
  EXPECT_FALSE(ScreenshotPathIn(folder, "KN Quelmora Free", SomeTime()).has_value());
}

TEST(ScreenshotPath, TheTemporaryFolderFollowsTmpdir) {
  // GLib reads TMPDIR once per process, so each case asks a fresh copy of this program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test_support::TempHome home;
  const std::string folder = home.path() + "/my tmp";
  std::filesystem::create_directory(folder);
  const struct {
    const char* name;
    const char* tmpdir;
    std::string expected;
  } cases[] = {
      {"TMPDIR set", folder.c_str(), folder},
      {"TMPDIR empty", "", "/tmp"},
      {"TMPDIR unset", nullptr, "/tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          if (c.tmpdir) {
            ::setenv("TMPDIR", c.tmpdir, 1);
          } else {
            ::unsetenv("TMPDIR");
          }
          std::exit(TemporaryFolder() == c.expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.name;
  }
}

TEST(ScreenshotFile, PngBytesAreWrittenWhole) {
  test_support::TempHome home;
  const std::string path = home.path() + "/shot.png";
  const ScreenshotResult result = WritePngFile(path, "\x89PNG bytes");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ReadFile(path), "\x89PNG bytes");
}

// A screenshot is the user's file, not the program's private state.
TEST(ScreenshotFile, TheFileIsCreatedWithThePermissionsTheUmaskAllows) {
  test_support::TempHome home;
  const std::string path = home.path() + "/shot.png";
  const mode_t saved = ::umask(0);
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    ::umask(mask);
    ASSERT_TRUE(WritePngFile(path, "png").ok);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
  }
  ::umask(saved);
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
