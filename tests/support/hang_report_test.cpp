/*
 * Checks the hang report written when the main thread stops beating. The watchdog notices missed
 * beats and takes several looks at all threads. Each look samples each thread's stack and formats
 * the samples into a text file in the crash folder. It also logs when the main thread answers
 * again. Helper threads and a marker function give stack samples with a known symbol.
 * DescribeFrame and FormatHangReport are checked on fixed inputs.
 */
#include "support/hang_report.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "support/app_files.h"
#include "support/kelsarn_crash.h"
#include "support/kelsarn_health.h"
#include "support/system_info.h"
#include "tests/common/temp_home.h"
#include "tests/support/health_test_util.h"

// noinline and C linkage keep the marker a separately named symbol that can appear in sampled
// frames. The empty asm with a memory clobber stops calls to it from being optimised away.
extern "C" __attribute__((noinline)) void QuelmoraHangReportTestMarker() {
  asm volatile("" ::: "memory");
}

namespace {

using namespace std::chrono_literals;

// Errors while listing are ignored, so a missing folder yields an empty result like a folder with
// no report.
std::string FindHangReport(const std::string& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    // The file name must start with the hang-report prefix and end in ".txt"; the first such file
    // found is returned.
    if (name.rfind("Quelmora-hang-", 0) == 0 && name.size() > 4 &&
        name.substr(name.size() - 4) == ".txt")
      return entry.path().string();
  }
  return {};
}

// Each log line is compared without its time stamp.
bool LogHas(const std::string& text) {
  for (const auto& line : test_support::ReadLines(kelsarn_health::LogPath()))
    if (test_support::LineText(line) == text) return true;
  return false;
}

// The lines of the first "(main)" thread block of the report.
std::vector<std::string> MainThreadFrames(const std::string& report) {
  // Frames are the non-empty lines after a heading containing " (main)". Collection stops at the
  // first blank line or the next heading.
  std::vector<std::string> frames;
  bool inMain = false;
  std::size_t begin = 0;
  while (begin < report.size()) {
    auto end = report.find('\n', begin);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(begin, end - begin);
    begin = end + 1;
    if (line.rfind("Thread ", 0) == 0) {
      if (inMain) break;
      inMain = line.find(" (main)") != std::string::npos;
    } else if (inMain && !line.empty()) {
      frames.push_back(line);
    } else if (inMain) {
      break;
    }
  }
  return frames;
}

// The watchdog runs with short times. The test thread does not beat while it polls for the report,
// so it is seen as hung. It then beats until the log says it answers again, and the watchdog is
// stopped before anything is asserted.
TEST(HangReport, ListsTheMainThreadWithASymbolisedFrameThenAnsweringAgain) {
  test_support::TempHome home;
  kelsarn_health::WatchdogOptions options;
  options.tick = 20ms;
  options.hangSeconds = 0.2;
  options.answeringSeconds = 0.1;
  options.lookInterval = 20ms;
  kelsarn_health::Start("1.11", "Nov 26 2026 21:49:35", options);
  const std::string folder = kelsarn_crash::Folder();

  // The main thread stops beating until the report is there.
  std::string report;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (report.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    report = FindHangReport(folder);
  }
  const auto answerDeadline = std::chrono::steady_clock::now() + 10s;
  while (!LogHas("main thread answering again") &&
         std::chrono::steady_clock::now() < answerDeadline) {
    kelsarn_health::Beat();
    std::this_thread::sleep_for(10ms);
  }
  kelsarn_health::Stop();

  ASSERT_FALSE(report.empty()) << "no hang report";
  EXPECT_TRUE(LogHas("main thread answering again"));
  const std::string text = kelsarn_files::ReadWholeFile(report).value_or("");
  // The seconds in the report are whole: a 0.2 s hang threshold prints as 0 s.
  EXPECT_EQ(text.rfind(kelsarn_health::Header() + "The app has not answered for 0 s.\n\n", 0), 0u);
  for (const char* look : {"===== look 1 of 3 =====\n\n", "===== look 2 of 3 =====\n\n",
                           "===== look 3 of 3 =====\n\n"})
    EXPECT_NE(text.find(look), std::string::npos) << look;

  const auto frames = MainThreadFrames(text);
  ASSERT_FALSE(frames.empty()) << text;
  // A symbolised frame line is two spaces and a two-character index, then a 16-digit address, an
  // image and an offset, then two spaces and a symbol that does not start with '?'.
  const std::regex symbolised(R"(  [ \d]\d 0x[0-9a-f]{16} \S+ \+ 0x[0-9a-f]+  [^?].*)");
  int named = 0;
  for (const auto& frame : frames) named += std::regex_match(frame, symbolised);
  EXPECT_GE(named, 1) << text;
  // No heading ends in "watchdog", so the watchdog's own thread is not sampled.
  EXPECT_EQ(text.find("watchdog\n"), std::string::npos) << "the watchdog looks at itself";
}

// A named helper thread spinning in the marker. Its thread id is ready when the constructor
// returns, because the constructor waits for ready.
struct HelperThread {
  std::atomic<bool> ready{false}, done{false};
  pid_t tid = 0;
  std::thread thread;

  HelperThread(const char* name, bool blockSignals) {
    thread = std::thread([this, name, blockSignals] {
      ::pthread_setname_np(::pthread_self(), name);
      // With every blockable signal blocked, a signal-driven stack sample cannot reach this
      // thread.
      if (blockSignals) {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
      }
      tid = kelsarn_system::CurrentThreadId();
      ready = true;
      while (!done) {
        QuelmoraHangReportTestMarker();
        std::this_thread::sleep_for(1ms);
      }
    });
    while (!ready) std::this_thread::sleep_for(1ms);
  }
  // Setting done ends the loop so the join cannot wait forever.
  ~HelperThread() {
    done = true;
    thread.join();
  }
};

// Returns the first sampled thread with this name, or nullptr.
const kelsarn_health::ThreadSample* Find(const kelsarn_health::HangLook& look, const char* name) {
  for (int i = 0; i < look.threadCount; ++i)
    if (std::string(look.threads[i].name) == name) return &look.threads[i];
  return nullptr;
}

TEST(HangReport, ThreadThatBlocksSignalsIsListedWithoutFramesAndDoesNotStallTheLook) {
  ASSERT_TRUE(kelsarn_health::InstallStackSampler());
  HelperThread blocker("blocker", true);
  HelperThread worker("worker", false);
  static kelsarn_health::HangLook look;
  const auto started = std::chrono::steady_clock::now();
  // The worker is passed as the main thread, so it should be marked isMain. The 2000 ms budget is
  // a ceiling for the whole look.
  kelsarn_health::TakeLook(look, worker.tid, 2000ms);
  // Finishing well under the budget shows that the blocked thread did not hold the look for its
  // full time.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);

  const auto* blocked = Find(look, "blocker");
  ASSERT_NE(blocked, nullptr);
  EXPECT_EQ(blocked->frameCount, 0);
  EXPECT_FALSE(blocked->isMain);
  const auto* answered = Find(look, "worker");
  ASSERT_NE(answered, nullptr);
  EXPECT_TRUE(answered->isMain);
  EXPECT_GT(answered->frameCount, 1);
  const auto self = kelsarn_system::CurrentThreadId();
  // The thread that takes the look does not appear in it.
  EXPECT_EQ(Find(look, kelsarn_system::ThreadName(self).c_str()), nullptr);
}

TEST(HangReport, FrameLineNamesImageOffsetAndSymbolOrAQuestionMark) {
  const auto marker = reinterpret_cast<std::uint64_t>(&QuelmoraHangReportTestMarker);
  // Frame lines right-align the index in four characters, then give a 16-digit address, the image
  // name and offset, and the symbol.
  const std::string named = kelsarn_health::DescribeFrame(3, marker, false);
  EXPECT_TRUE(std::regex_match(
      named, std::regex(R"(   3 0x[0-9a-f]{16} support_health_hang_test \+ 0x[0-9a-f]+  )"
                        R"(QuelmoraHangReportTestMarker\n)")))
      << named;
  // An address that cannot be resolved prints only "?" after the address.
  EXPECT_EQ(kelsarn_health::DescribeFrame(12, 0x10, true), "  12 0x0000000000000010 ?\n");
}

TEST(HangReport, ThreadHeadingsCarryIndexMainMarkAndName) {
  static kelsarn_health::HangLook look;
  look.threadCount = 2;
  look.threads[0] = {};
  look.threads[0].isMain = true;
  std::strcpy(look.threads[0].name, "quelmora");
  look.threads[1] = {};
  look.threads[1].frameCount = 1;
  look.threads[1].frames[0] = 0x10;
  // 15.4 seconds prints as 15 s. The main thread's heading carries "(main)" and its name. An
  // unnamed thread gets just its index. Each thread block ends with a blank line, even when it has
  // no frames.
  const std::string text = kelsarn_health::FormatHangReport("HEADER\n\n", 15.4, &look, 1);
  EXPECT_EQ(text,
            "HEADER\n\nThe app has not answered for 15 s.\n\n===== look 1 of 1 =====\n\n"
            "Thread 0 (main) quelmora\n\nThread 1\n   0 0x0000000000000010 ?\n\n");
}

}  // namespace
