/*
 * Tests the health log and the watchdog that feeds it. The HealthLog fixture starts the log in a
 * temporary home before each test and stops it afterwards, so each log begins with one start line.
 * ReadLines splits the log file into lines, and LineText gives a line without its time stamp, as
 * the comparisons show. Watch drives the watchdog's tick function by hand with injected steady and
 * wall clocks, a heartbeat and a busy marker. It collects the lines and hang reports each tick
 * returns, so the timing rules are tested without threads or waiting.
 */
#include "support/kelsarn_health.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/kelsarn_crash.h"
#include "tests/common/comma_locale.h"
#include "tests/common/temp_home.h"
#include "tests/support/health_test_util.h"

namespace {

using test_support::LineText;
using test_support::ReadLines;

constexpr std::int64_t kSecond = 1'000'000'000;

class HealthLog : public ::testing::Test {
 protected:
  void SetUp() override { kelsarn_health::Start("1.11", "Nov 26 2026 21:49:35"); }
  void TearDown() override { kelsarn_health::Stop(); }

  std::string LastText() {
    const auto lines = ReadLines(kelsarn_health::LogPath());
    return lines.empty() ? std::string() : LineText(lines.back());
  }

  test_support::TempHome home;
};

TEST_F(HealthLog, LivesInTheCrashReportFolder) {
  EXPECT_EQ(kelsarn_health::LogPath(), home.dataFolder() + "/Crash Reports/Quelmora.log");
}

TEST_F(HealthLog, StartLineNamesVersionSystemAndMemory) {
  const auto lines = ReadLines(kelsarn_health::LogPath());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  ---- )"
                                                    R"(Quelmora 1\.11 started, .+ .+ .+, )"
                                                    R"(memory \d+ MB)")))
      << lines[0];
}

TEST_F(HealthLog, HeaderNamesVersionBuildAndSupportAddress) {
  const std::string header = kelsarn_health::Header();
  EXPECT_EQ(header.rfind("KN Quelmora 1.11 (Nov 26 2026 21:49:35), standalone app, ", 0), 0u);
  EXPECT_NE(header.find("\nPlease send this file to " +
                        std::string(kelsarn_crash::kSupportAddress) + ".\n\n"),
            std::string::npos);
}

TEST_F(HealthLog, StopWritesTheQuitLine) {
  kelsarn_health::Stop();
  EXPECT_EQ(LastText(), "---- Quelmora quit");
}

TEST_F(HealthLog, LogOfExactlyOneMebibyteIsKeptAndOneByteMoreIsRotated) {
  const std::string path = kelsarn_health::LogPath();
  // Sets the log to exactly the rotation size. The next line is still appended, and only the line
  // after it, written to a log now over the size, first moves the old log to .1.
  ASSERT_EQ(::truncate(path.c_str(), kelsarn_health::kLogRotateBytes), 0);

  kelsarn_health::Log("first");
  struct stat info {};
  EXPECT_NE(::stat((path + ".1").c_str(), &info), 0) << "rotated at exactly 1 MiB";
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  const auto grown = info.st_size;
  EXPECT_GT(grown, kelsarn_health::kLogRotateBytes);

  kelsarn_health::Log("second");
  ASSERT_EQ(::stat((path + ".1").c_str(), &info), 0);
  // The rotated file is the whole previous log, including the line just added, not cut back to the
  // limit.
  EXPECT_EQ(info.st_size, grown);
  const auto lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(LineText(lines[0]), "second");
}

TEST_F(HealthLog, RotationReplacesAnOlderRotatedFile) {
  const std::string path = kelsarn_health::LogPath();
  // An older .1 is put there first; afterwards .1 has exactly the rotated log's size, so it was
  // replaced and not appended to.
  std::ofstream(path + ".1") << "old\n";
  ASSERT_EQ(::truncate(path.c_str(), kelsarn_health::kLogRotateBytes + 1), 0);
  kelsarn_health::Log("fresh");
  struct stat info {};
  ASSERT_EQ(::stat((path + ".1").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, kelsarn_health::kLogRotateBytes + 1);
}

TEST_F(HealthLog, LongTextIsCutTo1023Characters) {
  kelsarn_health::Log("%s", std::string(2000, 'x').c_str());
  EXPECT_EQ(LastText(), std::string(1023, 'x'));
}

TEST_F(HealthLog, CutNeverSplitsACharacter) {
  // 1022 one-byte characters plus a two-byte one make 1024 bytes. The last character would end
  // past 1023, so it is dropped whole.
  kelsarn_health::Log("%s", (std::string(1022, 'a') + "\xc3\xa9").c_str());
  EXPECT_EQ(LastText(), std::string(1022, 'a'));
}

TEST_F(HealthLog, EightThreadsLoggingAtOnceWriteOnlyWholeLines) {
  constexpr int kThreads = 8, kLines = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) kelsarn_health::Log("thread %d line %d", t, i);
    });
  }
  for (auto& thread : threads) thread.join();

  const auto lines = ReadLines(kelsarn_health::LogPath());
  // The count is one start line plus every logged line; the set below then shows that none was
  // lost or repeated.
  ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
  // A whole line is a time stamp followed by exactly one thread's text, so no two writes were
  // mixed.
  const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  thread \d line \d+)");
  std::set<std::string> seen;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], whole)) << lines[i];
    seen.insert(LineText(lines[i]));
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST_F(HealthLog, ControlCharactersInOutsideTextCannotForgeLines) {
  const char* hostile[] = {
      "dev\n2026-01-01 00:00:00  ---- Quelmora quit",
      "dev\r2026-01-01 00:00:00  forged",
      "dev\x1b[2Jcleared\x7f",
      "dev\xc2\x85next line",      // U+0085
      "dev\xe2\x80\xa8separator",  // U+2028
  };
  for (const char* text : hostile) {
    const auto before = ReadLines(kelsarn_health::LogPath()).size();
    kelsarn_health::Log("device name %s", text);
    const auto lines = ReadLines(kelsarn_health::LogPath());
    // Exactly one new line per call: a line break inside the argument must not start a line of its
    // own.
    ASSERT_EQ(lines.size(), before + 1) << text;
    const std::string written = LineText(lines.back());
    // The first hostile character becomes ?, and no byte below 0x20 may be left anywhere in the
    // line.
    EXPECT_EQ(written.rfind("device name dev?", 0), 0u) << written;
    for (const char c : written) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << text;
  }
}

TEST_F(HealthLog, OutsideTextIsNeverUsedAsAFormat) {
  const std::string outside = "%n%s%s%x%99999999d";
  kelsarn_health::Log("name %s", outside.c_str());
  // The directives in the argument come out as plain characters, unchanged.
  EXPECT_EQ(LastText(), "name " + outside);
}

TEST(HealthLogWithoutHome, RunsAndWritesNothing) {
  test_support::TempHome home;
  ::unsetenv("HOME");
  kelsarn_health::Start("1.11", "build");
  EXPECT_EQ(kelsarn_health::LogPath(), "");
  kelsarn_health::Log("nowhere");
  kelsarn_health::Stop();
  struct stat info {};
  EXPECT_NE(::stat((home.dataFolder()).c_str(), &info), 0);
}

TEST(HealthLogDeathTest, ExitWhileTheWatchdogRunsEndsNormally) {
  test_support::TempHome home;
  // Exiting with code 3 while the watchdog runs must end the child with that code, without hanging
  // or crashing it.
  EXPECT_EXIT(
      {
        kelsarn_health::Start("test", "build");
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
}

TEST_F(HealthLog, StartWhileRunningDoesNothing) {
  kelsarn_health::Start("9.99", "other");
  const auto lines = ReadLines(kelsarn_health::LogPath());
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(HealthLog, LogFolderCommandWithTheEditorClosedCreatesTheFolderAndOpensNothing) {
  const std::string folder = kelsarn_crash::Folder();
  std::filesystem::remove_all(folder);
  // A null opener stands for the editor being closed: the folder is still made and the menu line
  // is logged.
  AppShowLogFolder(nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(LastText(), "log folder opened from the menu");
}

TEST_F(HealthLog, LogFolderCommandHandsTheFolderToTheOpener) {
  std::vector<std::string> opened;
  AppShowLogFolder([&](const std::string& what) { opened.push_back(what); });
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], home.dataFolder() + "/Crash Reports");
}

TEST(HealthLogWithoutHome, LogFolderCommandDoesNothing) {
  test_support::TempHome home;
  ::unsetenv("HOME");
  bool opened = false;
  AppShowLogFolder([&](const std::string&) { opened = true; });
  EXPECT_FALSE(opened);
}

// The watchdog's decisions, driven by an injected clock.
struct Watch {
  kelsarn_health::WatchdogOptions options;
  std::int64_t now = 1000 * kSecond;
  // Wall clock in milliseconds, moved separately so that a sleep can be modelled as a wall jump
  // beside a small steady step.
  std::int64_t wallMs = 1'700'000'000'000;
  // Last main-thread heartbeat; setting it to now stands for the main thread answering.
  std::int64_t beat = now;
  // A busySince of zero means no device call is running, as the tests that end a call show.
  std::int64_t busySince = 0;
  const char* busyWhat = nullptr;
  kelsarn_health::WatchdogState state = kelsarn_health::NewWatchdogState(now, wallMs);
  std::vector<std::string> lines;
  int reports = 0;

  // One tick after `seconds` of both clocks.
  void Tick(double seconds = 1.0) { Tick(seconds, seconds); }
  void Tick(double steadySeconds, double wallSeconds) {
    now += static_cast<std::int64_t>(steadySeconds * 1e9);
    wallMs += static_cast<std::int64_t>(wallSeconds * 1e3);
    kelsarn_health::WatchdogInput input;
    input.steadyNs = now;
    input.wallMs = wallMs;
    input.beatNs = beat;
    input.busySinceNs = busySince;
    input.busyWhat = busyWhat;
    input.residentMiB = 35;
    const auto out = kelsarn_health::WatchdogTick(state, input, options);
    // On restartBeat the heartbeat moves to now, so the time the process was stopped does not
    // count toward a hang.
    if (out.restartBeat) beat = now;
    lines.insert(lines.end(), out.lines.begin(), out.lines.end());
    if (out.writeHangReport) ++reports;
  }
  void TickBeating(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      Tick();
      beat = now;
    }
  }
};

double SecondsIn(const std::string& line, const std::string& prefix) {
  EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  // stod reads the number just after the prefix and ignores the text that follows it.
  return std::stod(line.substr(prefix.size()));
}

TEST(Watchdog, HangGivesOneLineAndOneReportThenAnsweringAgain) {
  Watch w;
  // Forty silent seconds give exactly one line, at the tick whose age lies in (15, 16] s, and no
  // repeat while the hang lasts.
  for (int i = 0; i < 40; ++i) w.Tick();
  ASSERT_EQ(w.lines.size(), 1u);
  const double age = SecondsIn(w.lines[0], "main thread not answering for ");
  EXPECT_GT(age, 15.0);
  EXPECT_LE(age, 16.0);
  EXPECT_TRUE(std::regex_match(w.lines[0], std::regex(R"(.* \d+\.\d{6} s, writing a hang report)")))
      << w.lines[0];
  EXPECT_EQ(w.reports, 1);

  w.beat = w.now;
  w.Tick();
  ASSERT_EQ(w.lines.size(), 2u);
  EXPECT_EQ(w.lines[1], "main thread answering again");
}

TEST(Watchdog, SixHangsGiveFiveReports) {
  Watch w;
  for (int hang = 0; hang < 6; ++hang) {
    // Seventeen silent ticks pass the hang age, and one beating tick ends the hang. Six hangs give
    // five reports, and the sixth line ends in " s" with no report.
    for (int i = 0; i < 17; ++i) w.Tick();
    w.TickBeating(1);
  }
  EXPECT_EQ(w.reports, 5);
  std::vector<std::string> hangLines;
  for (const auto& line : w.lines)
    if (line.rfind("main thread not answering", 0) == 0) hangLines.push_back(line);
  ASSERT_EQ(hangLines.size(), 6u);
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(hangLines[i].find(", writing a hang report"), std::string::npos) << i;
  EXPECT_EQ(hangLines[5].find(", writing"), std::string::npos);
  EXPECT_EQ(hangLines[5].substr(hangLines[5].size() - 2), " s");
}

TEST(Watchdog, WallClockJumpGivesTheSleepLineAndNoHang) {
  Watch w;
  w.TickBeating(3);
  // The wall clock jumps an hour while the steady clock moves 1 s. This gives one stopped line and
  // no hang report, and the three silent ticks after it stay short of the hang age.
  w.Tick(1.0, 3600.0);
  for (int i = 0; i < 3; ++i) w.Tick();
  w.beat = w.now;
  w.TickBeating(3);
  ASSERT_EQ(w.lines.size(), 1u);
  EXPECT_EQ(w.lines[0], "app was stopped for 3600.000000 s (computer asleep?)");
  EXPECT_EQ(w.reports, 0);
}

TEST(Watchdog, LongSteadyGapRestartsTheHeartbeatAge) {
  Watch w;
  w.options.statusSeconds = 1e9;
  // Here the steady clock itself jumps an hour. It gives the stopped line instead of a hang, and
  // the huge statusSeconds keeps status lines out of the count.
  w.Tick(3600.0, 3600.0);
  ASSERT_EQ(w.lines.size(), 1u);
  EXPECT_EQ(w.lines[0].rfind("app was stopped for 3600.", 0), 0u);
  EXPECT_EQ(w.reports, 0);
}

TEST(Watchdog, StuckDeviceCallIsReportedOnceAndItsReturnOnce) {
  Watch w;
  w.busyWhat = "reading device rates";
  w.busySince = w.now;
  // The heartbeat keeps beating, so only the stuck-call rule can speak: once, at a call age in
  // (10, 11] s.
  for (int i = 0; i < 20; ++i) {
    w.Tick();
    w.beat = w.now;
  }
  ASSERT_EQ(w.lines.size(), 1u);
  const double busy = SecondsIn(w.lines[0], "reading device rates has not returned for ");
  EXPECT_GT(busy, 10.0);
  EXPECT_LE(busy, 11.0);
  EXPECT_EQ(w.lines[0].substr(w.lines[0].size() - 2), " s");

  w.busySince = 0;
  w.TickBeating(3);
  ASSERT_EQ(w.lines.size(), 2u);
  EXPECT_EQ(w.lines[1], "device call returned");
}

TEST(Watchdog, ShortDeviceCallsSayNothing) {
  Watch w;
  for (int i = 0; i < 30; ++i) {
    // Calls that begin and end every other second never reach the stuck-call age.
    w.busySince = i % 2 ? 0 : w.now;
    w.TickBeating(1);
  }
  EXPECT_TRUE(w.lines.empty());
}

TEST(Watchdog, StuckCallWithoutTextIsADeviceCall) {
  Watch w;
  w.busySince = w.now;
  for (int i = 0; i < 12; ++i) w.TickBeating(1);
  ASSERT_EQ(w.lines.size(), 1u);
  // With no busyWhat the text falls back to "device call".
  EXPECT_EQ(w.lines[0].rfind("device call has not returned for ", 0), 0u);
}

TEST(Watchdog, ReportedCallReplacedBetweenTicksStillGetsItsReturnLine) {
  Watch w;
  w.busySince = w.now;
  for (int i = 0; i < 12; ++i) w.TickBeating(1);
  ASSERT_EQ(w.lines.size(), 1u);
  // busySince is never zero at a tick, yet a start later than the reported call's tells the
  // watchdog that call ended. The return line comes, and the new call is timed from its own start.
  w.busySince = w.now + kSecond / 2;  // ended and a new call began within one tick
  w.TickBeating(1);
  ASSERT_EQ(w.lines.size(), 2u);
  EXPECT_EQ(w.lines[1], "device call returned");
  for (int i = 0; i < 12; ++i) w.TickBeating(1);
  ASSERT_EQ(w.lines.size(), 3u);
  EXPECT_EQ(w.lines[2].rfind("device call has not returned for ", 0), 0u);
}

TEST(Watchdog, StatusLineEveryTenMinutes) {
  Watch w;
  // After 1199 s only the 600 s line exists; second 1200 brings the next one. The 35 MB is the
  // residentMiB the driver passes.
  w.TickBeating(1199);
  ASSERT_EQ(w.lines.size(), 1u);
  EXPECT_EQ(w.lines[0], "running for 10 min, memory 35 MB");
  w.TickBeating(1);
  ASSERT_EQ(w.lines.size(), 2u);
  EXPECT_EQ(w.lines[1], "running for 20 min, memory 35 MB");
}

TEST(Watchdog, SecondsAreWrittenWithSixDecimalsInAnyLocale) {
  // Switches to a decimal-comma locale; FormatSeconds must still write a point and six decimals.
  test_support::CommaDecimalLocale locale;
  ASSERT_TRUE(locale.active()) << "de_DE.UTF-8 is not installed";
  EXPECT_EQ(kelsarn_health::FormatSeconds(16.002113), "16.002113");
  EXPECT_EQ(kelsarn_health::FormatSeconds(3600.0), "3600.000000");
}

}  // namespace
