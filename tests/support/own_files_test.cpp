/*
 * Tests how the program reads and saves its own settings files and what it logs when that goes
 * wrong. Each test starts the health log in a temporary home and provokes a failure with a FIFO, a
 * regular file where a folder belongs, or damaged text. It then counts the log lines holding the
 * message, so each trouble must be said once per file and cause rather than on every attempt.
 */
#include "support/own_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/kelsarn_health.h"
#include "tests/common/temp_home.h"
#include "tests/support/health_test_util.h"

namespace {

class OwnFiles : public ::testing::Test {
 protected:
  void SetUp() override { kelsarn_health::Start("1.11", "build"); }
  void TearDown() override { kelsarn_health::Stop(); }

  // Log lines that contain `text`.
  int LinesWith(const std::string& text) {
    int count = 0;
    for (const std::string& line : test_support::ReadLines(kelsarn_health::LogPath()))
      count += test_support::LineText(line).find(text) != std::string::npos;
    return count;
  }

  test_support::TempHome home;
};

TEST_F(OwnFiles, FailedSaveIsSaidOncePerFileAndCause) {
  const std::string a = kelsarn_files::AppDataPath("a.cfg");
  const std::string b = kelsarn_files::AppDataPath("b.cfg");
  // A FIFO at the path is not a regular file, so each save is refused. Using two files shows the
  // once-only rule is kept per file.
  ASSERT_EQ(::mkfifo(a.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(b.c_str(), 0600), 0);
  EXPECT_FALSE(kelsarn_files::SaveOwnFile(a, "1"));
  EXPECT_FALSE(kelsarn_files::SaveOwnFile(a, "2"));
  EXPECT_FALSE(kelsarn_files::SaveOwnFile(b, "1"));
  EXPECT_EQ(LinesWith("a.cfg could not be saved (it is not a regular file)"), 1);
  EXPECT_EQ(LinesWith("b.cfg could not be saved (it is not a regular file)"), 1);

  const std::string plain = kelsarn_files::AppDataPath("plain");
  ASSERT_TRUE(kelsarn_files::SaveOwnFile(plain, "a file where a folder should be"));
  // The path runs through the regular file plain, so its folder cannot be made, and the system's
  // Not a directory text ends the message.
  EXPECT_FALSE(kelsarn_files::SaveOwnFile(plain + "/c.cfg", "1"));
  EXPECT_EQ(
      LinesWith("plain/c.cfg could not be saved (its folder cannot be made: Not a directory)"), 1);

  // Once a save has worked, the same trouble is news again.
  std::filesystem::remove(a);
  // A save that works makes the next FIFO failure on a worth a line again.
  EXPECT_TRUE(kelsarn_files::SaveOwnFile(a, "3"));
  std::filesystem::remove(a);
  ASSERT_EQ(::mkfifo(a.c_str(), 0600), 0);
  EXPECT_FALSE(kelsarn_files::SaveOwnFile(a, "4"));
  EXPECT_EQ(LinesWith("a.cfg could not be saved (it is not a regular file)"), 2);
}

TEST_F(OwnFiles, UnreadableFileIsLeftAloneAndSaidOnce) {
  const std::string path = kelsarn_files::AppDataPath("colours.cfg");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(kelsarn_files::ReadOwnFile(path).has_value());
  EXPECT_FALSE(kelsarn_files::ReadOwnFile(path).has_value());
  EXPECT_EQ(
      LinesWith("colours.cfg could not be read (it is not a regular file) and is left as it is"),
      1);
  EXPECT_FALSE(kelsarn_files::ReadOwnFile(kelsarn_files::AppDataPath("missing.cfg")).has_value());
  EXPECT_EQ(LinesWith("missing.cfg"), 0) << "a file that is not there is no trouble";
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The failed read must leave the FIFO where it was.
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The damaged bytes are kept for the user before the first save replaces them: one copy, the
// latest.
TEST_F(OwnFiles, DamagedTextIsKeptAsideOnceBeforeItsSaveAndALaterOneReplacesIt) {
  const std::string path = kelsarn_files::AppDataPath("colours.cfg");
  const std::string copy = path + ".damaged";
  std::string earlier;
  // For each damaged text, the copy still holds the previous one (empty at first) until the first
  // save, which copies this one aside; the second save leaves the copy alone.
  for (const std::string damaged : {"theme=ICE\ncurve1=3E", "theme=AMBER\n\x01\x02\n"}) {
    ASSERT_TRUE(kelsarn_files::WriteFileAtomically(path, damaged));
    EXPECT_EQ(kelsarn_files::ReadOwnText(path).value_or(""), damaged);
    EXPECT_EQ(kelsarn_files::ReadWholeFile(copy).value_or(""), earlier) << "copied before a save";
    earlier = damaged;
    ASSERT_TRUE(kelsarn_files::SaveOwnFile(path, "theme=MONO\n"));
    ASSERT_TRUE(kelsarn_files::SaveOwnFile(path, "theme=ICE\n"));
    EXPECT_EQ(kelsarn_files::ReadWholeFile(copy).value_or(""), damaged);
  }
  EXPECT_EQ(LinesWith("colours.cfg is damaged (it ends in the middle of a line); what could be "
                      "read is used"),
            1);
  EXPECT_EQ(LinesWith("colours.cfg is damaged (it holds bytes that are not text)"), 1);
  EXPECT_EQ(LinesWith("the damaged colours.cfg is kept as colours.cfg.damaged"), 2);
}

TEST_F(OwnFiles, DamagedFileIsNotSavedOverWhileItCannotBeKeptAside) {
  const std::string path = kelsarn_files::AppDataPath("presets.cfg");
  ASSERT_TRUE(kelsarn_files::WriteFileAtomically(path, "cut sho"));
  // A folder at the .damaged path keeps the copy from being made, so the save is refused and the
  // cut text stays as it was.
  ASSERT_TRUE(kelsarn_files::MakeFolders(path + ".damaged/inside"));
  kelsarn_files::ReadOwnText(path);
  EXPECT_FALSE(kelsarn_files::SaveOwnFile(path, "# Quelmora presets 1\n"));
  EXPECT_EQ(kelsarn_files::ReadWholeFile(path).value_or(""), "cut sho");
  EXPECT_EQ(LinesWith("presets.cfg.damaged could not be saved (it is not a regular file)"), 1);
}

// A FIFO by the log's own name would hold every thread that logs.
TEST_F(OwnFiles, FifoAsTheHealthLogHoldsNoOne) {
  const std::string log = kelsarn_health::LogPath();
  std::filesystem::remove(log);
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  // Logging must return instead of waiting for a reader, and must leave the FIFO in place.
  kelsarn_health::Log("into a fifo");
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  std::filesystem::remove(log);
}

}  // namespace
