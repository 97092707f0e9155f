/*
 * Tests the system information helpers. It covers reading os-release text into a name and version,
 * resident memory and machine architecture, and the calling thread's id, name and blocked signals
 * as the per-thread queries report them.
 */
#include "support/system_info.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <string>

namespace {

TEST(SystemInfo, OsReleaseGivesNameAndVersionWithQuotesRemoved) {
  struct Case {
    const char* label;
    const char* text;
    const char* name;
    const char* version;
  };
  // Missing keys keep the fallbacks Linux and ?. Single and double quotes are removed with
  // backslash escapes undone, an escape byte becomes a space, and a trailing carriage return is
  // dropped.
  const Case cases[] = {
      {"debian",
       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
       "VERSION_ID=\"12\"\n",
       "Debian GNU/Linux", "12"},
      {"bare values", "NAME=Fedora\nVERSION_ID=39\n", "Fedora", "39"},
      {"single quotes and escapes", "NAME='Arch Linux'\nVERSION_ID=\"a\\\"b\"\n", "Arch Linux",
       "a\"b"},
      {"missing keys keep fallbacks", "ID=arch\n", "Linux", "?"},
      {"empty text", "", "Linux", "?"},
      {"control characters cleaned", "NAME=\"Bad\x1bName\"\nVERSION_ID=1\r\n", "Bad Name", "1"},
  };
  for (const Case& c : cases) {
    const kelsarn_system::OsRelease os = kelsarn_system::ParseOsRelease(c.text);
    EXPECT_EQ(os.name, c.name) << c.label;
    EXPECT_EQ(os.version, c.version) << c.label;
  }
}

TEST(SystemInfo, OverlongOsNameIsCutTo63Bytes) {
  const std::string text = "NAME=" + std::string(500, 'n') + "\n";
  EXPECT_EQ(kelsarn_system::ParseOsRelease(text).name.size(), 63u);
}

TEST(SystemInfo, ResidentMemoryAndArchitectureAreKnown) {
  EXPECT_GT(kelsarn_system::ResidentMiB(), 0.0);
  EXPECT_NE(kelsarn_system::MachineArchitecture(), "?");
}

TEST(SystemInfo, ThreadListHoldsTheCallingThreadUnderItsName) {
  ::pthread_setname_np(::pthread_self(), "sysinfo-test");
  const pid_t self = kelsarn_system::CurrentThreadId();
  const auto ids = kelsarn_system::ProcessThreadIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), self), ids.end());
  EXPECT_EQ(kelsarn_system::ThreadName(self), "sysinfo-test");
}

TEST(SystemInfo, BlockedSignalIsSeenInTheThreadsMask) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  ::pthread_sigmask(SIG_BLOCK, &block, &old);
  const pid_t self = kelsarn_system::CurrentThreadId();
  EXPECT_TRUE(kelsarn_system::ThreadBlocksSignal(self, SIGUSR2));
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_FALSE(kelsarn_system::ThreadBlocksSignal(self, SIGUSR2));
}

}  // namespace
