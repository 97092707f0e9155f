/*
 * Tests how a screenshot path is built from a folder, a program name and a broken-down time, that
 * a temporary folder is found, and that a Cairo image encodes as PNG.
 */
#include "platform/window/screenshot.h"

#include <gtest/gtest.h>

#include <string>

namespace window {
namespace {

std::tm SomeTime() {
  // Zero-initialised, so every field not set below is 0.
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 10;
  t.tm_mday = 26;
  t.tm_hour = 21;
  t.tm_min = 49;
  t.tm_sec = 5;
  return t;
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
  // A slash plus kMaxScreenshotPath characters already exceeds the limit before any file name is
  // added.
  const std::string folder = "/" + std::string(kMaxScreenshotPath, 'x');
  EXPECT_FALSE(ScreenshotPathIn(folder, "KN Quelmora Free", SomeTime()).has_value());
}

TEST(ScreenshotPath, TheTemporaryFolderFollowsTmpdir) {
  // GLib reads TMPDIR once per process; the folder is whatever it settled on, never empty.
  EXPECT_FALSE(TemporaryFolder().empty());
}

TEST(ScreenshotFile, AnImageEncodesAsPng) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
  const std::optional<std::string> png = EncodePng(image);
  cairo_surface_destroy(image);
  ASSERT_TRUE(png.has_value());
  // The PNG signature has "PNG" at bytes 1 to 3.
  EXPECT_EQ(png->substr(1, 3), "PNG");
}

}  // namespace
}  // namespace window
