/*
 * Tests the standalone session file that the analyser reads when it is constructed and writes
 * through SaveSession, OnUIClose and OnIdle. Each test makes a TempHome first, and the session
 * file lives in its data folder. A test that prepares a file must write it before constructing the
 * plug, because the file is read only at construction. Missing, empty, broken, oversized and
 * non-regular files all leave every default in force. Some of these cases are also reported in the
 * health log under Crash Reports, and the tests count the matching lines there to check how often
 * each message appears.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "plugin/spectrum_analyzer.h"
#include "support/app_files.h"
#include "tests/plugin/analyzer_fixture.h"
#include "tests/support/health_test_util.h"

namespace {

using plugin_test::LayoutOf;
using plugin_test::NonDefault;
using plugin_test::SessionBytes;

// Tests read and write the session file at this path directly; SessionFileLivesInTheDataFolder
// checks that SessionFile() returns the same path.
std::string SessionPath(const test_support::TempHome& home) {
  return home.dataFolder() + "/standalone-session-free.dat";
}

// Regular files only: the health log keeps its own sub-folder beside the session.
int FilesIn(const std::string& folder) {
  // A count of 1 after a save means only the session file is there, so no temporary file from the
  // atomic write was left behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files += entry.is_regular_file();
  return files;
}

// A fatal assertion here only leaves this helper, so the calling test goes on even if the write
// failed.
void WriteSession(const test_support::TempHome& home, const std::string& bytes) {
  ASSERT_TRUE(kelsarn_files::WriteFileAtomically(SessionPath(home), bytes));
}

// A session whose every parameter differs from its default, with a layout of its own.
std::string ChangedSession() {
  SpectrumAnalyzer plug({});
  // NonDefault gives each index a value other than its default, so a restored value can be told
  // apart from a default one parameter by parameter.
  for (int i = 0; i < kNumParams; ++i) plug.GetParam(i)->Set(NonDefault(plug, i));
  plug.WriteLayout(LayoutOf({2, 5}));
  iplug::IByteChunk chunk;
  // The chunk text is exactly what a saved session holds;
  // SaveWritesTheStateChunkAndLeavesNoTemporaryFile compares the file's bytes with this same
  // serialization.
  plug.SerializeState(chunk);
  return std::string(chunk.AsText());
}

// The worker's FFT size is checked as well as the parameters, to show that the defaults reached
// the engine and not only the parameter objects.
void ExpectDefaults(const SpectrumAnalyzer& plug, const char* what) {
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plug.GetParam(i)->Value(), plug.GetParam(i)->GetDefault()) << what << " " << i;
  EXPECT_EQ(plug.ReadLayout().Serialize(), LayoutOf({0, 4, 3}).Serialize()) << what;
  EXPECT_EQ(plug.worker->fftSizeInForce(), 16384u) << what;
}

// The changed session puts FFT size 32768, channel format 4 and stereo source 2 into force, so
// construction must both load the chunk and pass the parameters on to the worker.
TEST(Session, ConstructionRestoresTheSavedSessionAndHandsTheEngineItsSettings) {
  test_support::TempHome home;
  WriteSession(home, ChangedSession());
  SpectrumAnalyzer plug({});
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(plug.GetParam(i)->Value(), NonDefault(plug, i));
  EXPECT_EQ(plug.ReadLayout().Serialize(), LayoutOf({2, 5}).Serialize());
  EXPECT_EQ(plug.worker->fftSizeInForce(), 32768u);
  EXPECT_EQ(plug.channelFormat.load(), 4);
  EXPECT_EQ(plug.worker->stereoSourceInForce(), 2);
}

// The first plug is destroyed in the inner scope before the empty file is written. The last check
// shows that reading an empty file does not rewrite it.
TEST(Session, MissingOrEmptyFileChangesNothing) {
  test_support::TempHome home;
  {
    SpectrumAnalyzer plug({});
    ExpectDefaults(plug, "missing");
  }
  WriteSession(home, "");
  SpectrumAnalyzer plug({});
  ExpectDefaults(plug, "empty");
  EXPECT_EQ(SessionBytes(home), "");
}

TEST(Session, BrokenFileRestoresEveryDefaultAndTheDefaultLayout) {
  test_support::TempHome home;
  const std::string good = ChangedSession();
  // Three kinds of damage: the last three bytes cut off, text that is no chunk at all, and the
  // first four bytes replaced while the rest is kept.
  const std::string broken[] = {good.substr(0, good.size() - 3), "garbage that is no chunk",
                                std::string("\x12\0\0\0", 4) + good.substr(4)};
  for (const std::string& bytes : broken) {
    WriteSession(home, bytes);
    SpectrumAnalyzer plug({});
    ExpectDefaults(plug, "broken");
  }
}

// An empty file is no damage (nothing is lost when it is saved over), but it is said: the user's
// layout did not come back.
TEST(Session, EmptyFileIsSaidAndNoCopyOfItIsKept) {
  test_support::TempHome home;
  WriteSession(home, "");
  {
    SpectrumAnalyzer plug({});
    plug.SaveSession();
  }
  // No ".damaged" copy is made of an empty file, and the save replaces it with real content.
  EXPECT_FALSE(std::filesystem::exists(SessionPath(home) + ".damaged"));
  EXPECT_NE(SessionBytes(home), "");
  // The message must be logged exactly once, not once for the read and again for the save.
  int said = 0;
  for (const std::string& line :
       test_support::ReadLines(home.dataFolder() + "/Crash Reports/Quelmora.log"))
    said += line.find("standalone-session-free.dat is empty; the defaults are used") !=
            std::string::npos;
  EXPECT_EQ(said, 1);
}

TEST(Session, FileLargerThanOneMebibyteIsUnreadable) {
  test_support::TempHome home;
  std::string big = ChangedSession();
  // The size is 1 MiB plus one byte. The valid chunk stays at the front, padded with zeros, so
  // only the size can make the file unreadable.
  big.resize((std::size_t{1} << 20) + 1, '\0');
  WriteSession(home, big);
  SpectrumAnalyzer plug({});
  ExpectDefaults(plug, "oversized");
}

TEST(Session, SaveWritesTheStateChunkAndLeavesNoTemporaryFile) {
  test_support::TempHome home;
  std::string expected;
  {
    SpectrumAnalyzer plug({});
    plug.GetParam(kTuningA4)->Set(432.0);
    plug.SaveSession();
    iplug::IByteChunk chunk;
    plug.SerializeState(chunk);
    expected = std::string(chunk.AsText());
  }
  EXPECT_EQ(SessionBytes(home), expected);
  // Only the session file remains after the plug is destroyed; the check comes after the scope
  // closes.
  EXPECT_EQ(FilesIn(home.dataFolder()), 1);
  SpectrumAnalyzer again({});
  EXPECT_EQ(again.GetParam(kTuningA4)->Value(), 432.0);
}

TEST(Session, FailedSaveLeavesThePreviousSessionIntact) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  plug.SaveSession();
  const std::string before = SessionBytes(home);
  ASSERT_FALSE(before.empty());

  // A file-size limit below the chunk's size makes the write itself fail, even for root.
  plug.GetParam(kTuningA4)->Set(450.0);
  struct rlimit old {};
  // The current limits are saved so they can be restored after the failing save.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit tiny = old;
  tiny.rlim_cur = 100;
  // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the test
  // process.
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  plug.SaveSession();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);

  // The old bytes survive, so the save replaces the file only after a complete write, and the
  // count of 1 shows the failed temporary file was removed.
  EXPECT_EQ(SessionBytes(home), before);
  EXPECT_EQ(FilesIn(home.dataFolder()), 1);
}

TEST(Session, InterfaceClosingSavesTheSession) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  plug.GetParam(kGlow)->Set(2);
  // Closing the interface must save the session, and a second instance reads kGlow back as 2.
  plug.OnUIClose();
  EXPECT_FALSE(SessionBytes(home).empty());
  SpectrumAnalyzer again({});
  EXPECT_EQ(again.GetParam(kGlow)->Value(), 2.0);
}

TEST(Session, IdleSavesOnlyAfterTenSeconds) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  // Right after construction lastSessionSave is recent, so idle does not save. Moving it back 11
  // seconds passes the ten-second interval, and the next idle saves and sets lastSessionSave to
  // the present time.
  plug.OnIdle();
  EXPECT_EQ(SessionBytes(home), "");
  plug.lastSessionSave -= std::chrono::seconds(11);
  const auto before = std::chrono::steady_clock::now();
  plug.OnIdle();
  EXPECT_FALSE(SessionBytes(home).empty());
  EXPECT_GE(plug.lastSessionSave, before);
}

TEST(Session, WithoutHomeNothingIsReadOrWritten) {
  test_support::TempHome home;
  ::unsetenv("HOME");
  EXPECT_EQ(SessionFile(), "");
  SpectrumAnalyzer plug({});
  plug.SaveSession();
  ExpectDefaults(plug, "no home");
  ::setenv("HOME", home.path().c_str(), 1);
  EXPECT_FALSE(std::filesystem::exists(home.dataFolder()));
}

TEST(Session, SessionFileLivesInTheDataFolder) {
  test_support::TempHome home;
  EXPECT_EQ(SessionFile(), SessionPath(home));
}

// The program opens its window at scale 1 and resizes without scaling, so any other stored scale
// is damage: at 8 every frame would draw hundreds of megabytes. The size is kept, the scale is
// the default, and the next save writes it back.
TEST(Session, StoredScaleTheProgramNeverSetsOpensAtTheDefaultScale) {
  // Too large, zero, negative, 2 (a valid number the program never sets), NaN and infinity: each
  // must open at scale 1 with the stored size kept.
  const float cases[] = {8.0f,
                         1e30f,
                         0.0f,
                         -1.0f,
                         2.0f,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
  for (const float scale : cases) {
    SCOPED_TRACE(scale);
    // Each case gets a fresh home, so its log starts with no lines about the scale.
    test_support::TempHome home;
    const std::string bytes = plugin_test::SessionWithScale(1400, 800, scale);
    WriteSession(home, bytes);
    SpectrumAnalyzer plug({});
    EXPECT_EQ(plug.GetEditorScale(), 1.0f);
    EXPECT_EQ(plug.GetEditorWidth(), 1400);
    EXPECT_EQ(plug.GetEditorHeight(), 800);
    int said = 0;
    for (const std::string& line :
         test_support::ReadLines(home.dataFolder() + "/Crash Reports/Quelmora.log"))
      said += line.find("stored window scale") != std::string::npos;
    EXPECT_EQ(said, 1);
    plug.SaveSession();
    float saved = 0.0f;
    // The test reads the saved scale as four raw bytes at offset 12 of the chunk and expects 1.
    std::memcpy(&saved, SessionBytes(home).data() + 12, 4);
    EXPECT_EQ(saved, 1.0f);
  }
}

TEST(Session, StoredScaleOfOneSaysNothing) {
  test_support::TempHome home;
  {
    SpectrumAnalyzer plug({});
    // This first plug saves a session with scale 1, which the second plug then opens.
    plug.SaveSession();
  }
  SpectrumAnalyzer plug({});
  EXPECT_EQ(plug.GetEditorScale(), 1.0f);
  for (const std::string& line :
       test_support::ReadLines(home.dataFolder() + "/Crash Reports/Quelmora.log"))
    EXPECT_EQ(line.find("stored window scale"), std::string::npos) << line;
}

// Whatever stands where the session file belongs and is not a regular file (a FIFO would hold
// start-up in open() for good) is neither read nor replaced.
TEST(Session, FifoAsTheSessionFileIsNeitherReadNorReplaced) {
  test_support::TempHome home;
  // mkfifo does not create parent folders, so the data folder must exist first.
  ASSERT_TRUE(kelsarn_files::MakeFolders(home.dataFolder()));
  ASSERT_EQ(::mkfifo(SessionPath(home).c_str(), 0600), 0);
  {
    SpectrumAnalyzer plug({});
    ExpectDefaults(plug, "fifo");
    // Two saves, yet no "could not be saved" line is expected: a file this run could not read
    // turns saving off, and the one read message says so.
    plug.SaveSession();
    plug.SaveSession();
  }
  // The FIFO is still in place after the plug is destroyed.
  EXPECT_TRUE(std::filesystem::is_fifo(SessionPath(home)));
  // One line says both: a file this run could not read is not saved by it.
  int read = 0, saved = 0;
  for (const std::string& line :
       test_support::ReadLines(home.dataFolder() + "/Crash Reports/Quelmora.log")) {
    read += line.find(
                "standalone-session-free.dat could not be read (it is not a regular file) "
                "and is left as it is; this run does not save it") != std::string::npos;
    saved += line.find("standalone-session-free.dat could not be saved") != std::string::npos;
  }
  EXPECT_EQ(read, 1);
  EXPECT_EQ(saved, 0);
}

}  // namespace
