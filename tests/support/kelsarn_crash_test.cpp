/*
 * Crashes child processes on purpose and checks the report each one leaves behind. Each Crash
 * helper turns off core dumps, installs the reporter with a fixed version and build text, and then
 * faults by a null write or an abort. The death-test macros run that helper in a forked child. The
 * parent then looks in the crash folder for the one file whose name fits the report pattern and
 * compares its text with the formatted header and signal lines. The fixture's temporary home gives
 * each test its own data folder.
 */
#include "support/kelsarn_crash.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/app_files.h"
#include "tests/common/temp_home.h"

namespace {

// Zero soft and hard limits keep the children's deliberate crashes from writing core dumps; the
// result of the call is not checked.
void NoCoreFiles() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

// A real fault, not one the undefined-behaviour checker of a sanitizer build would stop first.
__attribute__((no_sanitize("undefined"))) void WriteThroughNull() {
  // Volatile on both levels makes the compiler really load the null pointer and store through it,
  // instead of treating the write as undefined and dropping it.
  volatile int* volatile target = nullptr;
  *target = 1;
}

void CrashByNullWrite() {
  NoCoreFiles();
  kelsarn_crash::Install("1.11", "Nov 26 2026 21:49:35");
  WriteThroughNull();
}

void CrashByAbort() {
  NoCoreFiles();
  kelsarn_crash::Install("1.11", "Nov 26 2026 21:49:35");
  std::abort();
}

void CrashWithTheFolderGone() {
  NoCoreFiles();
  kelsarn_crash::Install("1.11", "Nov 26 2026 21:49:35");
  // The folder is removed after Install, so the handler meets no folder when the fault comes.
  std::filesystem::remove_all(kelsarn_crash::Folder());
  WriteThroughNull();
}

void CrashOnTwoThreadsAtOnce() {
  NoCoreFiles();
  kelsarn_crash::Install("1.11", "Nov 26 2026 21:49:35");
  std::atomic<int> waiting{0};
  auto crash = [&waiting](bool viaAbort) {
    // Each thread counts itself in and spins until both are there, so the fault and the abort come
    // as close together as the scheduler allows.
    waiting.fetch_add(1);
    while (waiting.load() < 2) {
    }
    if (viaAbort) std::abort();
    WriteThroughNull();
  };
  std::thread a(crash, false), b(crash, true);
  a.join();
  b.join();
}

std::vector<std::string> Reports(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ignored;
  const std::regex name(R"(Quelmora-crash-\d+\.txt)");
  // With the error-code overload a missing folder gives an empty range rather than an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    if (std::regex_match(entry.path().filename().string(), name))
      found.push_back(entry.path().string());
  return found;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Searching again from at + 1 counts overlapping matches: "aa" in "aaa" is found at 0 and at 1,
  // giving 2.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

  std::string OnlyReport() {
    const auto reports = Reports(kelsarn_crash::Folder());
    EXPECT_EQ(reports.size(), 1u);
    // EXPECT_EQ does not return, so this line keeps reports[0] from being read when the count is
    // wrong.
    if (reports.size() != 1) return {};
    return kelsarn_files::ReadWholeFile(reports[0]).value_or("");
  }

  test_support::TempHome home;
};

TEST_F(CrashReport, FolderIsCrashReportsInTheDataFolder) {
  EXPECT_EQ(kelsarn_crash::Folder(), home.dataFolder() + "/Crash Reports");
}

TEST_F(CrashReport, NullWriteLeavesAReportNamingSigsegvAndAddressZero) {
  EXPECT_EXIT(CrashByNullWrite(), ::testing::KilledBySignal(SIGSEGV), "");
  const std::string text = OnlyReport();
  const std::string expectedStart =
      kelsarn_crash::FormatHeader("1.11", "Nov 26 2026 21:49:35") +
      "SIGSEGV (invalid memory access)\naddress: 0x0\n\ncall stack:\n";
  // rfind from position 0 returns 0 only when the text starts with expectedStart.
  EXPECT_EQ(text.rfind(expectedStart, 0), 0u) << text;
  EXPECT_GT(text.size(), expectedStart.size()) << "no call stack";
}

TEST_F(CrashReport, AbortNamesSigabrtWithNoFaultAddress) {
  EXPECT_EXIT(CrashByAbort(), ::testing::KilledBySignal(SIGABRT), "");
  const std::string text = OnlyReport();
  EXPECT_NE(text.find("\n\nSIGABRT (abort)\naddress: 0x0\n\ncall stack:\n"), std::string::npos)
      << text;
}

TEST_F(CrashReport, MissingFolderAtCrashTimeStillEndsByTheSignal) {
  EXPECT_EXIT(CrashWithTheFolderGone(), ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_FALSE(std::filesystem::exists(kelsarn_crash::Folder()));
}

TEST_F(CrashReport, TwoThreadsCrashingAtOnceWriteOneReport) {
  const auto endedBySegvOrAbort = [](int status) {
    return WIFSIGNALED(status) && (WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGABRT);
  };
  for (int round = 0; round < 8; ++round) {
    // Clearing the folder each round lets OnlyReport see this round's file alone.
    std::filesystem::remove_all(kelsarn_crash::Folder());
    EXPECT_EXIT(CrashOnTwoThreadsAtOnce(), endedBySegvOrAbort, "");
    const std::string text = OnlyReport();
    EXPECT_EQ(Count(text, "KN Quelmora 1.11"), 1u) << text;
    EXPECT_EQ(Count(text, "call stack:"), 1u) << text;
    EXPECT_EQ(Count(text, "SIGSEGV (") + Count(text, "SIGABRT ("), 1u) << text;
  }
}

TEST(CrashReportWithoutHome, InstallsNothingAndTheCrashIsTheDefault) {
  GTEST_FLAG_SET(death_test_style, "fast");
  test_support::TempHome home;
  ::unsetenv("HOME");
  EXPECT_EQ(kelsarn_crash::Folder(), "");
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own handler stays in place and ends the process with its exit code.
  EXPECT_DEATH(CrashByNullWrite(), "");
#else
  EXPECT_EXIT(CrashByNullWrite(), ::testing::KilledBySignal(SIGSEGV), "");
#endif
}

TEST(CrashReportHeader, NamesVersionBuildSystemArchitectureAndSupportAddress) {
  const std::string header = kelsarn_crash::FormatHeader("1.11", "Nov 26 2026 21:49:35");
  EXPECT_TRUE(std::regex_match(
      header, std::regex(R"(KN Quelmora 1\.11 \(Nov 26 2026 21:49:35\), standalone app, .+ \S+\n)"
                         R"(Please send this file to [^\n]+@[^\n]+\.\n\n)")))
      << header;
}

}  // namespace
