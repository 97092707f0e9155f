/*
 * Checks the app-data file helpers. These locate the data folder from the environment, replace
 * files atomically through a temporary file beside the target, and clean up temporary files left
 * by writers that ended. They also read whole files with a size limit and report in words why a
 * read or write failed. Each test runs inside a TempHome, which gives it a temporary home folder.
 */
#include "support/app_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/common/temp_home.h"

namespace {

using kelsarn_files::AppDataFolder;
using kelsarn_files::ReadWholeFile;
using kelsarn_files::WriteFileAtomically;

// The folder is XDG_DATA_HOME with the app's own subfolders appended, but only when that variable
// is an absolute path. Otherwise it is built under HOME.
TEST(AppFiles, DataFolderFollowsXdgThenHome) {
  test_support::TempHome home;
  EXPECT_EQ(AppDataFolder(), home.dataFolder());
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(AppDataFolder(), "/srv/data/Kelsarn Audio/KN Quelmora Free");
  ::setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
  EXPECT_EQ(AppDataFolder(), home.dataFolder());
  ::unsetenv("XDG_DATA_HOME");
  // HOME is saved first and restored at the end. The EXPECT checks between do not abort, so the
  // restore always runs.
  const std::string saved = home.path();
  ::unsetenv("HOME");
  EXPECT_EQ(AppDataFolder(), "");
  EXPECT_EQ(kelsarn_files::AppDataPath("colours.cfg"), "");
  // Without HOME there is no folder or path, and a write to the resulting empty path fails rather
  // than landing in the working folder.
  EXPECT_FALSE(WriteFileAtomically(kelsarn_files::AppDataPath("x"), "data"));
  ::setenv("HOME", saved.c_str(), 1);
}

// The second write replaces the first. Missing folders are created with mode 0700, so only the
// owner can enter them.
TEST(AppFiles, AtomicWriteCreatesPrivateFoldersAndReplacesTheFile) {
  test_support::TempHome home;
  const std::string path = kelsarn_files::AppDataPath("a.cfg");
  ASSERT_TRUE(WriteFileAtomically(path, "first"));
  ASSERT_TRUE(WriteFileAtomically(path, "second"));
  EXPECT_EQ(ReadWholeFile(path).value_or("?"), "second");
  struct stat st {};
  ASSERT_EQ(::stat(AppDataFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(AppDataFolder())) {
    (void)entry;
    ++files;
  }
  // Exactly one entry remains after two writes, so the temporary file used for each replacement
  // has been renamed or removed.
  EXPECT_EQ(files, 1);
}

TEST(AppFiles, FailedWriteLeavesTheOldFileIntact) {
  // The write is made to fail in a different way under root, because root bypasses the read-only
  // folder used below.
  if (::geteuid() == 0) {
    // Root ignores folder permissions; a path through a regular file still cannot be written.
    test_support::TempHome home;
    const std::string path = kelsarn_files::AppDataPath("a.cfg");
    ASSERT_TRUE(WriteFileAtomically(path, "old"));
    EXPECT_FALSE(WriteFileAtomically(path + "/inside", "new"));
    EXPECT_EQ(ReadWholeFile(path).value_or("?"), "old");
    return;
  }
  test_support::TempHome home;
  const std::string path = kelsarn_files::AppDataPath("a.cfg");
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  ::chmod(AppDataFolder().c_str(), 0500);
  // With the folder at 0500, the temporary file cannot be created, so the write fails before the
  // old file is touched. Write permission is restored before reading back.
  EXPECT_FALSE(WriteFileAtomically(path, "new"));
  ::chmod(AppDataFolder().c_str(), 0700);
  EXPECT_EQ(ReadWholeFile(path).value_or("?"), "old");
}

// The id of a process that has ended (and was reaped), as a crashed writer leaves it.
pid_t EndedProcess() {
  // The child exits at once and the parent reaps it, so the returned id names no running process.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Only regular files named "<name>.tmp<pid>-<digits>" are removed, and only when the pid is not
// this process and not running. Self, pid 1, a missing or non-numeric suffix, an empty base name
// and a folder are all kept.
TEST(AppFiles, TemporaryFilesOfEndedWritersAreRemovedAndNothingElse) {
  test_support::TempHome home;
  const std::string folder = AppDataFolder();
  ASSERT_TRUE(kelsarn_files::MakeFolders(folder));
  const std::string dead = std::to_string(EndedProcess());
  const std::string self = std::to_string(::getpid());
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {"settings.ini.tmp" + dead + "-0", true},
      {"standalone-session-free.dat.tmp" + dead + "-17", true},
      {"settings.ini.tmp" + self + "-3", false},  // this process may be writing it now
      {"settings.ini.tmp1-0", false},             // a process that runs
      {"settings.ini", false},
      {"notes.tmp" + dead, false},
      {"notes.tmp" + dead + "-", false},
      {"notes.tmp" + dead + "-x", false},
      {".tmp" + dead + "-0", false},
  };
  for (const auto& c : cases) std::ofstream(folder + "/" + c.name) << "x";
  std::filesystem::create_directory(folder + "/kept.tmp" + dead + "-1");
  // The return value counts files removed: the two dead-writer names, and no others.
  EXPECT_EQ(kelsarn_files::RemoveStaleTemporaryFiles(folder), 2);
  for (const auto& c : cases)
    EXPECT_NE(std::filesystem::exists(folder + "/" + c.name), c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/kept.tmp" + dead + "-1"));
  // A folder that does not exist yields 0 rather than an error.
  EXPECT_EQ(kelsarn_files::RemoveStaleTemporaryFiles(home.path() + "/missing"), 0);
}

// By default a write is private: the file gets 0600 whatever the umask, here 022. With
// kFollowUmask the mode is 0666 minus the umask: 022 gives 0644, 002 gives 0664 and 077 gives
// 0600. The original umask is put back at the end.
TEST(AppFiles, PrivateFilesAre0600AndFilesForTheUserFollowTheUmask) {
  test_support::TempHome home;
  const std::string path = home.path() + "/file";
  const mode_t saved = ::umask(022);
  ASSERT_TRUE(WriteFileAtomically(path, "a"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    ::umask(mask);
    ASSERT_TRUE(WriteFileAtomically(path, "b", kelsarn_files::FileAccess::kFollowUmask));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
  }
  ::umask(saved);
}

TEST(AppFiles, ReadRefusesMissingAndOversizedFiles) {
  test_support::TempHome home;
  const std::string path = home.path() + "/big";
  // A missing file gives no value. The size limit is inclusive: a 100-byte file reads with a limit
  // of 100 and is refused with 99.
  EXPECT_FALSE(ReadWholeFile(path).has_value());
  std::ofstream(path) << std::string(100, 'x');
  EXPECT_EQ(ReadWholeFile(path, 100).value_or("").size(), 100u);
  EXPECT_FALSE(ReadWholeFile(path, 99).has_value());
}

// What stands where a file belongs and is not a regular file is never read from (a FIFO would
// hold the reader until someone writes) and never replaced; the reason is given.
TEST(AppFiles, WhatIsNotARegularFileIsNeitherReadNorReplaced) {
  test_support::TempHome home;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  // The "device" case is a symbolic link to /dev/zero. lstat below checks that the link itself is
  // left in place, not followed and overwritten.
  const Case cases[] = {
      {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"folder",
       [](const std::string& path) { std::filesystem::create_directories(path + "/in"); }},
      {"device",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = home.path() + "/" + c.name;
    c.make(path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    const kelsarn_files::FileText read = kelsarn_files::ReadFileText(path);
    EXPECT_FALSE(read.text.has_value());
    EXPECT_EQ(read.whyUnreadable, "it is not a regular file");
    std::string why;
    EXPECT_FALSE(WriteFileAtomically(path, "new", kelsarn_files::FileAccess::kPrivate, &why));
    EXPECT_EQ(why, "it is not a regular file");
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    // Same inode and mode afterwards means the entry was neither replaced through a rename nor
    // changed.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

TEST(AppFiles, ReadAndWriteSayWhyTheyFailed) {
  test_support::TempHome home;
  const std::string missing = home.path() + "/missing";
  // A missing file leaves whyUnreadable empty, so callers can tell "not there" apart from "there
  // but unusable".
  EXPECT_EQ(kelsarn_files::ReadFileText(missing).whyUnreadable, "") << "missing is not unreadable";
  std::filesystem::create_symlink(missing, home.path() + "/dangling");
  // A dangling link gets its own reason instead of being treated as missing.
  EXPECT_EQ(kelsarn_files::ReadFileText(home.path() + "/dangling").whyUnreadable,
            "it is a link to nothing");
  std::ofstream(home.path() + "/big") << std::string(2048, 'x');
  EXPECT_EQ(kelsarn_files::ReadFileText(home.path() + "/big", 1024).whyUnreadable,
            "it is larger than 1 KiB");
  std::ofstream(home.path() + "/plain") << "text";
  std::string why;
  EXPECT_FALSE(WriteFileAtomically(home.path() + "/plain/inside", "x",
                                   kelsarn_files::FileAccess::kPrivate, &why));
  // The folder cannot be created because its parent "plain" is a regular file. The reason ends
  // with the system's error text.
  EXPECT_EQ(why, "its folder cannot be made: Not a directory");
}

}  // namespace
