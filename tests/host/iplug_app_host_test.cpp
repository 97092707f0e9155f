/*
 * Tests IPlugAPPHost, the standalone host, against a temporary home, so each test gets its own
 * data folder and settings.ini. Most tests start the host in no-I/O mode, where settings are read
 * and rewritten but no device is opened. TearDown resets the single instance, so each test starts
 * with a fresh host. The tests cover how settings.ini is created, read, rewritten or left alone,
 * and how MIDI bytes from the device callback become queued messages. They also cover how message
 * boxes wait while one is open, and how the stream watch judges device errors, buffer rate and
 * silence.
 */
#include "host/iplug_app_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/message_box.h"
#include "plugin/spectrum_analyzer.h"
#include "support/kelsarn_health.h"
#include "tests/common/no_write_access.h"
#include "tests/common/temp_home.h"

namespace {

using iplug::IPlugAPPHost;

// A missing or unreadable file gives an empty string, since nothing is copied from a stream that
// failed to open.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  // Parent folders are made first, so a test can write into a data folder that does not exist yet.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A host in no-I/O mode: settings are read and written, no device is opened.
IPlugAPPHost* StartWithoutDevices() {
  // Create makes the new host the one sInstance holds. noIO must be set before Init, since Init is
  // what opens devices.
  IPlugAPPHost* host = IPlugAPPHost::Create();
  host->noIO = true;
  return host;
}

class HostTest : public ::testing::Test {
 protected:
  // Resetting the single instance after each test keeps one test's host out of the next.
  void TearDown() override { IPlugAPPHost::sInstance.reset(); }
  test_support::TempHome home;
  std::string settingsFile() const { return home.dataFolder() + "/settings.ini"; }
};

TEST_F(HostTest, FirstStartWritesEveryKeyIntoAPrivateFolder) {
  IPlugAPPHost* host = StartWithoutDevices();
  ASSERT_TRUE(host->Init());
  EXPECT_EQ(host->settingsPath, settingsFile());
  EXPECT_EQ(ReadFile(settingsFile()), iplug::WriteAppState(iplug::AppState()));
  // A first start writes the MIDI ports as off.
  EXPECT_NE(ReadFile(settingsFile()).find("[midi]\nindev=off\noutdev=off\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(home.dataFolder().c_str(), &info), 0);
  // After the file-type bits are masked off, only the owner may read, write or enter the data
  // folder.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(HostTest, SettingsAreReadAndRewrittenInNoIoMode) {
  // The buffer=0 and sr=1 values are expected back as 512 and 44100, and the missing MIDI output
  // key as "no output".
  WriteFile(settingsFile(), "[audio]\nindev=Studio In\nbuffer=0\nsr=1\n[midi]\nindev=Keys 1\n");
  IPlugAPPHost* host = StartWithoutDevices();
  ASSERT_TRUE(host->Init());
  EXPECT_EQ(host->settings.inputDevice, "Studio In");
  EXPECT_EQ(host->settings.bufferSize, 512u);
  EXPECT_EQ(host->settings.sampleRate, 44100u);
  EXPECT_EQ(host->settings.midiInputPort, "Keys 1");  // no MIDI object: the name survives
  EXPECT_EQ(host->settings.midiOutputPort, "no output");
  EXPECT_FALSE(host->HasAudio());
  EXPECT_FALSE(host->midiIn);
  // Standalone, the plugin sees the host name "standalone" and its own version as the host's.
  EXPECT_EQ(host->plug->GetHostName(), "standalone");
  EXPECT_EQ(host->plug->GetHostVersion(), host->plug->GetPluginVersion());
  EXPECT_TRUE(host->plug->IsActive());
  const std::string text = ReadFile(settingsFile());
  EXPECT_NE(text.find("buffer=512\n"), std::string::npos);
  EXPECT_NE(text.find("[midi]\nindev=Keys 1\n"), std::string::npos);
}

// The file is rewritten at every start: the notes a user wrote into it stay where they stand.
TEST_F(HostTest, CommentLinesOfTheUserStayInPlaceAcrossAStart) {
  // The file mixes # and ; notes before, inside and after the sections.
  WriteFile(settingsFile(),
            "# set up for the studio\n[audio]\n; the desk's own interface\nindev=Desk In\n"
            "buffer=256\n[midi]\n# no keyboard yet\nindev=off\n; end of my notes\n");
  IPlugAPPHost* host = StartWithoutDevices();
  ASSERT_TRUE(host->Init());
  // Changing the input makes the host write new values, so the notes must survive a real rewrite,
  // not only the copy made at start.
  host->SelectAudioInput("Other In", 3);
  host->UpdateINI();
  IPlugAPPHost::sInstance.reset();
  const std::string text = ReadFile(settingsFile());
  // rfind with position 0 tests whether the text starts with the given prefix.
  EXPECT_EQ(text.rfind("# set up for the studio\n[audio]\n; the desk's own interface\nindev=", 0),
            0u)
      << text;
  EXPECT_NE(text.find("[midi]\n# no keyboard yet\nindev=off\n"), std::string::npos) << text;
  // 18 is the length of "; end of my notes\n", so the user's last note must still end the file.
  EXPECT_EQ(text.substr(text.size() - 18), "; end of my notes\n") << text;
}

TEST_F(HostTest, UnwritableFolderChangesNothing) {
  const std::string original = "[audio]\nindev=Old\nbuffer=7\n";
  WriteFile(settingsFile(), original);
  // Readable by all, writable by the owner only: the host below may read but never write.
  for (std::filesystem::path p = home.dataFolder(); p.string().size() >= home.path().size();
       p = p.parent_path())
    ::chmod(p.c_str(), 0755);
  ::chmod(settingsFile().c_str(), 0644);
  // The lambda runs without write rights to the data folder, and its bool comes back as kTrue or
  // kFalse. kCouldNotDropRights means the test could not be run.
  const auto result = test_support::RunWithoutWriteAccess(home.dataFolder(), [] {
    IPlugAPPHost* host = StartWithoutDevices();
    const bool read = host->Init() && host->settings.inputDevice == "Old";
    host->SelectAudioInput("New", 3);
    IPlugAPPHost::sInstance.reset();
    return read;
  });
  ASSERT_NE(result, test_support::NoWriteResult::kCouldNotDropRights);
  EXPECT_EQ(result, test_support::NoWriteResult::kTrue) << "the settings were not read";
  EXPECT_EQ(ReadFile(settingsFile()), original);
  std::size_t files = 0;
  // Exactly one regular file must remain, so the failed save leaves no temporary file behind.
  for (const auto& entry : std::filesystem::directory_iterator(home.dataFolder()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// A settings.ini the host cannot read is the user's all the same: it is left as it is, the
// program runs on defaults, and the reason is given on stderr and in the health log.
TEST_F(HostTest, SettingsFileThatCannotBeReadIsNeverOverwritten) {
  const std::string keep = "[audio]\nindev=Studio In\nbuffer=128\n";
  // Each case makes settings.ini unreadable in one way and names the reason expected on stderr.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"larger than 1 MiB",
       [&](const std::string& path) {
         // The 1 << 20 semicolons alone push the file past 1 MiB.
         WriteFile(path, keep + "[notes]\n" + std::string(std::size_t{1} << 20, ';') + "\n");
       },
       "larger than 1 MiB"},
      {"a folder",
       [](const std::string& path) { std::filesystem::create_directories(path + "/inside"); },
       "not a regular file"},
      {"a link to nothing",
       [](const std::string& path) { std::filesystem::create_symlink(path + ".gone", path); },
       "link to nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no data folder, settings file or log left by the previous case, since
    // the data folder lives under the .local tree removed here.
    std::filesystem::remove_all(home.path() + "/.local");
    std::filesystem::create_directories(home.dataFolder());
    c.make(settingsFile());
    // symlink_status does not follow links, so a dangling link counts as a link, and its type must
    // be the same after the run.
    const auto status = std::filesystem::symlink_status(settingsFile()).type();
    const std::string before =
        std::filesystem::is_regular_file(settingsFile()) ? ReadFile(settingsFile()) : std::string();
    testing::internal::CaptureStderr();
    IPlugAPPHost* host = StartWithoutDevices();
    const bool started = host->Init();
    host->SelectAudioInput("Other In", 3);
    host->UpdateINI();
    const std::string log = ReadFile(kelsarn_health::LogPath());
    IPlugAPPHost::sInstance.reset();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(started);
    EXPECT_EQ(std::filesystem::symlink_status(settingsFile()).type(), status);
    if (!before.empty()) {
      EXPECT_TRUE(ReadFile(settingsFile()) == before) << "the file was changed";
    }
    std::size_t said = 0;
    // Init, SelectAudioInput and UpdateINI all run, yet the read failure must be told exactly
    // once.
    for (auto at = errors.find("settings.ini could not be read"); at != std::string::npos;
         at = errors.find("settings.ini could not be read", at + 1))
      ++said;
    EXPECT_EQ(said, 1u) << errors;
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    EXPECT_NE(errors.find("runs on default audio and MIDI settings"), std::string::npos);
    EXPECT_NE(log.find("settings.ini could not be read"), std::string::npos) << log;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.dataFolder()))
      files += entry.path().filename().string().rfind("settings.ini", 0) == 0;
    EXPECT_EQ(files, 1u) << "no temporary file is left beside it";
  }
}

// Keys of another version, a hundred thousand of them: the user's settings are read and every
// key survives the rewrite (the speed is bench/host/settings_file_bench's).
TEST_F(HostTest, SettingsFileOfAHundredThousandKeysIsReadAndKeptWhole) {
  std::string text = "[audio]\nindev=Studio In\nbuffer=128\n[cache]\n";
  // Lines kN=0 take 5 to 9 bytes; for N from 0 to 99999 they come to 888,890 bytes, under the 1
  // MiB limit asserted below.
  for (int i = 0; i < 100000; ++i) text += "k" + std::to_string(i) + "=0\n";
  ASSERT_LT(text.size(), std::size_t{1} << 20);
  WriteFile(settingsFile(), text);
  IPlugAPPHost* host = StartWithoutDevices();
  ASSERT_TRUE(host->Init());
  EXPECT_EQ(host->settings.inputDevice, "Studio In");
  EXPECT_EQ(host->settings.bufferSize, 128u);
  const std::string written = ReadFile(settingsFile());
  EXPECT_NE(written.find("\nk0=0\n"), std::string::npos);
  EXPECT_NE(written.find("\nk99999=0\n"), std::string::npos);
  // sr was missing from the file, so the rewrite adds its default.
  EXPECT_NE(written.find("sr=44100\n"), std::string::npos);
}

// Saves a crash interrupted leave their temporary files under names no later save reuses.
TEST_F(HostTest, StartUpRemovesTemporaryFilesOfInterruptedSaves) {
  // The child exits at once and is reaped, so its pid names no running process. Files with the
  // suffix .tmp<pid>-0 then look like the leftovers of a save that crashed.
  const pid_t crashed = ::fork();
  if (crashed == 0) ::_exit(0);
  ::waitpid(crashed, nullptr, 0);
  const std::string suffix = ".tmp" + std::to_string(crashed) + "-0";
  const std::string reports = home.dataFolder() + "/Crash Reports";
  const std::string files[] = {settingsFile() + suffix,
                               home.dataFolder() + "/standalone-session-free.dat" + suffix,
                               reports + "/Quelmora-hang-2026-11-26_21-49-05.txt" + suffix};
  // The three leftovers lie in the data folder and in its Crash Reports subfolder; Init must
  // remove all three and log the count.
  for (const std::string& file : files) WriteFile(file, "half");
  IPlugAPPHost* host = StartWithoutDevices();
  ASSERT_TRUE(host->Init());
  for (const std::string& file : files) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  EXPECT_NE(ReadFile(kelsarn_health::LogPath()).find("removed 3 temporary file(s)"),
            std::string::npos);
}

// The analyser runs on defaults when its folder cannot be made (the stream opening is
// host_stream_test's); the file in the folder's place is left as it is.
TEST_F(HostTest, ProductFolderThatCannotBeMadeIsSaidAndChangesNothing) {
  const std::string maker = std::filesystem::path(home.dataFolder()).parent_path().string();
  std::filesystem::create_directories(maker);
  // A file takes the data folder's path, so making the folder fails with "Not a directory".
  WriteFile(home.dataFolder(), "not a folder");  // the product folder's name is taken by a file
  testing::internal::CaptureStderr();
  IPlugAPPHost* host = StartWithoutDevices();
  const bool started = host->Init();
  host->SelectAudioInput("Other In", 3);
  host->UpdateINI();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(started);
  EXPECT_TRUE(host->plug->IsActive());
  // An empty settingsPath means no settings file is used at all.
  EXPECT_TRUE(host->settingsPath.empty());
  EXPECT_NE(errors.find("The data folder cannot be used (Not a directory): " + home.dataFolder()),
            std::string::npos)
      << errors;
  EXPECT_EQ(ReadFile(home.dataFolder()), "not a folder");
}

// The health log lies in its own folder, which stays writable here: it names each file that
// could not be saved, once however often the save fails.
TEST_F(HostTest, ReadOnlyDataFolderNamesEachUnsavedFileInTheHealthLog) {
  const std::string reports = home.dataFolder() + "/Crash Reports";
  std::filesystem::create_directories(reports);
  // Opens the folders from the data folder up to the temporary home for reading, so the user
  // without rights can still reach them.
  for (std::filesystem::path p = home.dataFolder(); p.string().size() >= home.path().size();
       p = p.parent_path())
    ::chmod(p.c_str(), 0755);
  // As root the code runs as "nobody", who may write the log's folder but not the data folder.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(reports.c_str(), 65534, 65534), 0);
  }
  const auto result = test_support::RunWithoutWriteAccess(home.dataFolder(), [] {
    IPlugAPPHost* host = StartWithoutDevices();
    const bool started = host->Init();
    host->UpdateINI();
    // Two saves that both fail must put the failure in the log only once.
    AnalyzerOf(*host->plug).SaveSession();
    AnalyzerOf(*host->plug).SaveSession();
    IPlugAPPHost::sInstance.reset();
    return started;
  });
  ASSERT_NE(result, test_support::NoWriteResult::kCouldNotDropRights);
  EXPECT_EQ(result, test_support::NoWriteResult::kTrue);
  const std::string log = ReadFile(reports + "/Quelmora.log");
  for (const char* file : {"settings.ini", "standalone-session-free.dat"}) {
    const std::string line = std::string(file) + " could not be saved (Permission denied)";
    const auto first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    // The second search starts just past the first match, so any later copy of the line is found.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "said twice: " << log;
  }
  // No settings file may appear in the read-only folder.
  EXPECT_FALSE(std::filesystem::exists(home.dataFolder() + "/settings.ini"));
}

TEST_F(HostTest, WithoutHomeNothingIsReadOrWrittenAndNoDeviceIsOpened) {
  // The value is copied into a string, because the pointer getenv returns may become invalid once
  // the variable is unset.
  const char* saved = ::getenv("HOME");
  const std::string savedHome = saved ? saved : "";
  ::unsetenv("HOME");
  IPlugAPPHost* host = IPlugAPPHost::Create();
  const bool started = host->Init();
  ::setenv("HOME", savedHome.c_str(), 1);
  // Without HOME, Init fails, the plugin stays inactive and no settings path is set.
  EXPECT_FALSE(started);
  EXPECT_FALSE(host->plug->IsActive());
  EXPECT_TRUE(host->settingsPath.empty());
  EXPECT_FALSE(host->HasAudio());
  EXPECT_TRUE(host->GetAudioInputNames().empty());
  // Changing audio is refused here, unlike in no-I/O mode, where it succeeds without a device.
  EXPECT_FALSE(host->TryToChangeAudio());
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(HostTest, NoIoModeAnswersTheProgramInterfaceNeutrally) {
  IPlugAPPHost* host = StartWithoutDevices();
  ASSERT_TRUE(host->Init());
  // In no-I/O mode every device query gives an empty or zero answer, and only driver 0 can be
  // selected.
  EXPECT_TRUE(host->TryToChangeAudio());
  EXPECT_TRUE(host->GetAudioInputNames().empty());
  EXPECT_EQ(host->GetAudioInputChannels("default"), 0u);
  EXPECT_EQ(host->GetAudioDeviceName(0), "");
  EXPECT_FALSE(host->IsAudioRunning());
  EXPECT_TRUE(host->SelectAudioDriver(0));
  EXPECT_FALSE(host->SelectAudioDriver(1));
}

TEST_F(HostTest, SelectingAnInputStoresThePair) {
  IPlugAPPHost* host = StartWithoutDevices();
  ASSERT_TRUE(host->Init());
  EXPECT_TRUE(host->SelectAudioInput("HDA Intel PCH,0", 0));
  EXPECT_EQ(host->settings.firstInputChannel, 1u);
  EXPECT_EQ(host->settings.secondInputChannel, 2u);
  host->SelectAudioInput("HDA Intel PCH,0", 7);
  EXPECT_EQ(host->settings.secondInputChannel, 8u);
  // SelectAudioInput writes the file itself: nothing calls UpdateINI before this read.
  const std::string text = ReadFile(settingsFile());
  EXPECT_NE(text.find("indev=HDA Intel PCH,0\n"), std::string::npos);
  EXPECT_NE(text.find("in1=7\nin2=8\n"), std::string::npos);
}

TEST_F(HostTest, UnknownDriverTypeLeavesTheHostWithoutAudio) {
  // driver=9 is an unknown type: audio stays off, but the value survives in the settings.
  WriteFile(settingsFile(), "[audio]\ndriver=9\n");
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());  // MIDI may be missing too: that is not a failure
  EXPECT_FALSE(host->HasAudio());
  EXPECT_FALSE(host->TryToChangeAudio());
  EXPECT_TRUE(host->GetAudioInputNames().empty());
  EXPECT_EQ(host->settings.driverType, 9u);
}

TEST_F(HostTest, MachineWithoutSequencerRunsWithMidiSwitchedOff) {
  // Skipped where a sequencer device exists, since MIDI would then open.
  if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has a sequencer";
  WriteFile(settingsFile(), "[audio]\ndriver=9\n[midi]\nindev=virtual input\n");
  IPlugAPPHost* host = IPlugAPPHost::Create();
  testing::internal::CaptureStderr();
  const bool started = host->Init();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(started);
  EXPECT_FALSE(host->midiIn);
  EXPECT_FALSE(host->midiOut);
  EXPECT_TRUE(host->midiInputNames.empty());
  EXPECT_NE(errors.find("MIDI"), std::string::npos);
}

TEST_F(HostTest, SecondHostReplacesTheFirst) {
  IPlugAPPHost* first = IPlugAPPHost::Create();
  ASSERT_NE(first, nullptr);
  IPlugAPPHost* second = IPlugAPPHost::Create();
  // sInstance holds the latest host, and that host's plugin points back to it.
  EXPECT_EQ(IPlugAPPHost::sInstance.get(), second);
  ASSERT_TRUE(second->plug);
  EXPECT_EQ(second->plug->GetAppHost(), second);
}

// Gives size bytes of 0x11 with the first byte replaced. A size of 0 gives an empty vector with no
// first byte written.
std::vector<unsigned char> Bytes(std::size_t size, unsigned char first) {
  std::vector<unsigned char> message(size, 0x11);
  if (size > 0) message[0] = first;
  return message;
}

TEST_F(HostTest, FortyShortMessagesDeliverTheFirst32InOrder) {
  IPlugAPPHost* host = StartWithoutDevices();
  // The queue keeps the first 32 of the 40 note messages and drops the later ones, so the notes
  // come out as 0 to 31 in order.
  for (int i = 0; i < 40; ++i) {
    std::vector<unsigned char> message = {0x90, static_cast<unsigned char>(i), 100};
    // The delta time 0.0 becomes offset 0 on every queued message.
    IPlugAPPHost::MIDICallback(0.0, &message, host);
  }
  iplug::IMidiMsg msg;
  std::vector<int> notes;
  while (host->plug->midiMsgsFromCallback.Pop(msg)) {
    EXPECT_EQ(msg.status, 0x90);
    EXPECT_EQ(msg.offset, 0);
    notes.push_back(msg.data1);
  }
  ASSERT_EQ(notes.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(notes[i], i);
}

TEST_F(HostTest, ShortMessagesFillMissingDataBytesWithZero) {
  IPlugAPPHost* host = StartWithoutDevices();
  // One-byte and two-byte messages: the data bytes missing from each must come out as 0.
  std::vector<unsigned char> one = {0xF8}, two = {0xC0, 5};
  IPlugAPPHost::MIDICallback(0.0, &one, host);
  IPlugAPPHost::MIDICallback(0.0, &two, host);
  iplug::IMidiMsg msg;
  ASSERT_TRUE(host->plug->midiMsgsFromCallback.Pop(msg));
  EXPECT_EQ(msg.status, 0xF8);
  EXPECT_EQ(msg.data1, 0);
  EXPECT_EQ(msg.data2, 0);
  ASSERT_TRUE(host->plug->midiMsgsFromCallback.Pop(msg));
  EXPECT_EQ(msg.data1, 5);
  EXPECT_EQ(msg.data2, 0);
}

TEST_F(HostTest, SysExUpTo512BytesIsKeptLongerIsDropped) {
  IPlugAPPHost* host = StartWithoutDevices();
  // 4 and 512 bytes are kept and 513 and 600 are dropped, so 512 is the largest SysEx the queue
  // accepts.
  for (std::size_t size : {4u, 512u, 513u, 600u}) {
    std::vector<unsigned char> message = Bytes(size, 0xF0);
    // Ending with 0xF7 makes each one a complete SysEx from 0xF0 to 0xF7.
    message.back() = 0xF7;
    IPlugAPPHost::MIDICallback(0.0, &message, host);
  }
  iplug::SysExData sysex;
  std::vector<int> sizes;
  while (host->plug->sysExMsgsFromCallback.Pop(sysex)) {
    sizes.push_back(sysex.size);
    EXPECT_EQ(sysex.data[0], 0xF0);
    EXPECT_EQ(sysex.data[sysex.size - 1], 0xF7);
  }
  EXPECT_EQ(sizes, (std::vector<int>{4, 512}));
}

TEST_F(HostTest, NothingIsQueuedOrStartedAfterExit) {
  IPlugAPPHost* host = StartWithoutDevices();
  // Once exiting is set, the callback queues nothing; this holds for a note, a SysEx, an empty
  // message and a null pointer alike.
  host->exiting = true;
  std::vector<unsigned char> note = {0x90, 60, 100}, sysex = Bytes(8, 0xF0), empty;
  IPlugAPPHost::MIDICallback(0.0, &note, host);
  IPlugAPPHost::MIDICallback(0.0, &sysex, host);
  IPlugAPPHost::MIDICallback(0.0, &empty, host);
  IPlugAPPHost::MIDICallback(0.0, nullptr, host);
  EXPECT_EQ(host->plug->midiMsgsFromCallback.ElementsAvailable(), 0u);
  EXPECT_EQ(host->plug->sysExMsgsFromCallback.ElementsAvailable(), 0u);
  // noIO is cleared so that the refusal must come from exiting: in no-I/O mode, changing audio
  // succeeds.
  host->noIO = false;
  EXPECT_FALSE(host->TryToChangeAudio());
}

// Records the boxes shown and keeps each one's close call for the test to press.
struct BoxScreen {
  // Each box is recorded as "title: text", with " [Yes/No]" added for a question. Only the latest
  // close call is kept, and the destructor puts back the default poster.
  BoxScreen() {
    iplug::SetMessageBoxPoster([this](const std::string& text, const std::string& title,
                                      iplug::BoxButtons buttons, std::function<void(bool)> closed) {
      shown.push_back(title + ": " + text +
                      (buttons == iplug::BoxButtons::YesNo ? " [Yes/No]" : ""));
      close = std::move(closed);
    });
  }
  ~BoxScreen() { iplug::SetMessageBoxPoster({}); }
  // Closes the open box; the next one waiting is shown from inside.
  void Press(bool yes = false) {
    // The call is moved out and cleared before it runs, because closing may show the next box at
    // once. That box stores its own close call, which clearing afterwards would erase.
    auto closing = std::move(close);
    close = nullptr;
    ASSERT_TRUE(closing);
    closing(yes);
  }
  std::vector<std::string> shown;
  std::function<void(bool)> close;
};

TEST(MessageBox, BoxesAskedForWhileOneIsOpenAreShownOneAfterAnother) {
  BoxScreen screen;
  std::vector<bool> answers;
  EXPECT_TRUE(iplug::PostMessageBox("Kelsarn Audio", "KN Quelmora Free"));
  EXPECT_TRUE(iplug::PostMessageBox("Failed to save screenshot", "Error"));
  EXPECT_TRUE(iplug::AskYesNo("Open it?", "Screenshot Saved",
                              [&answers](bool yes) { answers.push_back(yes); }));
  // While the first box is open, the two others wait unseen.
  EXPECT_EQ(screen.shown, std::vector<std::string>{"KN Quelmora Free: Kelsarn Audio"});
  screen.Press();
  screen.Press();
  // After two presses the question is open, so a box is still pending.
  EXPECT_TRUE(iplug::IsMessageBoxPending());
  screen.Press(true);
  EXPECT_FALSE(iplug::IsMessageBoxPending());
  EXPECT_EQ(screen.shown, (std::vector<std::string>{"KN Quelmora Free: Kelsarn Audio",
                                                    "Error: Failed to save screenshot",
                                                    "Screenshot Saved: Open it? [Yes/No]"}));
  EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST(MessageBox, TheSameBoxIsNotAskedForTwiceAndTheQueueIsBounded) {
  BoxScreen screen;
  EXPECT_TRUE(iplug::PostMessageBox("Please check the audio settings", "Error"));
  // The same box is refused while it is still open or waiting.
  EXPECT_FALSE(iplug::PostMessageBox("Please check the audio settings", "Error"));
  // The first box is open, so these kMaxWaitingBoxes boxes fill the waiting queue exactly.
  for (int i = 0; i < iplug::kMaxWaitingBoxes; ++i)
    EXPECT_TRUE(iplug::PostMessageBox("Box " + std::to_string(i), "Error"));
  testing::internal::CaptureStderr();
  bool answered = false, yes = true;
  // With the queue full, the question is refused at once: AskYesNo returns false, writes its text
  // to stderr and answers no.
  EXPECT_FALSE(iplug::AskYesNo("One too many", "Question", [&](bool y) {
    answered = true;
    yes = y;
  }));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("One too many"), std::string::npos);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(yes);
  // kMaxWaitingBoxes + 1 presses close the open box and every waiting one.
  for (int i = 0; i <= iplug::kMaxWaitingBoxes; ++i) screen.Press();
  EXPECT_EQ(screen.shown.size(), static_cast<std::size_t>(iplug::kMaxWaitingBoxes) + 1);
  EXPECT_FALSE(iplug::IsMessageBoxPending());
  // Once it is closed, the same box may be asked for again.
  EXPECT_TRUE(iplug::PostMessageBox("Please check the audio settings", "Error"));
}

TEST(MessageBox, DefaultGoesToStandardError) {
  // An empty poster restores the default, which writes "title: text" and a newline to stderr and
  // keeps nothing pending.
  iplug::SetMessageBoxPoster({});
  testing::internal::CaptureStderr();
  EXPECT_TRUE(iplug::PostMessageBox("Please check the audio settings", "Error"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Please check the audio settings\n");
  EXPECT_FALSE(iplug::IsMessageBoxPending());
}

}  // namespace

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one byte past each match, so overlapping occurrences are counted too.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(HostTest, ADeviceErrorIsReportedOnceByTheMainThread) {
  IPlugAPPHost* host = StartWithoutDevices();
  testing::internal::CaptureStderr();
  // The device thread only hands the text over: it writes nothing itself.
  for (int i = 0; i < 1000; ++i) IPlugAPPHost::ErrorCallback(0, "audio read error");
  IPlugAPPHost::ErrorCallback(0, "another error");
  // Nothing is written on the calling thread; the text waits for CheckAudioErrors.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  // Of the 1001 errors, the first one is kept and written once.
  EXPECT_TRUE(host->CheckAudioErrors());
  EXPECT_EQ(host->lastAudioError, "audio read error");  // the first one tells why
  // With no new error since the last check, the check returns false.
  EXPECT_FALSE(host->CheckAudioErrors());
  IPlugAPPHost::ErrorCallback(0, "audio read error");
  // The check still reports the repeat, but the Count below shows its text is not written a second
  // time.
  EXPECT_TRUE(host->CheckAudioErrors());  // the same again is not reported again
  IPlugAPPHost::ErrorCallback(0, "another error");
  EXPECT_TRUE(host->CheckAudioErrors());
  EXPECT_EQ(host->lastAudioError, "another error");
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(written, "audio device error: audio read error\n"), 1);
  EXPECT_EQ(Count(written, "audio device error: another error\n"), 1);
}

TEST_F(HostTest, ALongDeviceErrorIsCutOnACharacterBoundary) {
  IPlugAPPHost* host = StartWithoutDevices();
  std::string text = "xy";
  while (text.size() < 2000) text += "\xC3\xA9";  // é, two bytes each: byte 511 continues one
  IPlugAPPHost::ErrorCallback(0, text);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(host->CheckAudioErrors());
  testing::internal::GetCapturedStderr();
  // "xy" fills bytes 0 and 1, so each é starts at an even byte. Byte 510 starts an é and byte 511
  // ends it, and the kept text stops before that é at 510 bytes, leaving no half character.
  EXPECT_EQ(host->lastAudioError.size(), 510u);
  EXPECT_EQ(host->lastAudioError, text.substr(0, 510));
  EXPECT_FALSE(host->CheckAudioErrors());
}

TEST(StreamWatch, ErrorsOfALostConnectionOrDeviceEndTheStream) {
  struct Case {
    int type;
    const char* text;
    bool lost;
  };
  const Case cases[] = {
      {0, "RtApiPulse::callbackEvent: audio read error, Connection terminated.", true},
      {0, "RtApiPulse::callbackEvent: audio read error, Entity killed.", true},
      {0, "RtApiAlsa::callbackEvent: audio read error, No such device.", true},
      {0, "RtApiAlsa::callbackEvent: error preparing device after overrun, Broken pipe.", false},
      // An ALSA device of type pulse whose server ended; a suspended device; a short read.
      {0, "RtApiAlsa::callbackEvent: audio read error, Input/output error.", true},
      {0, "RtApiAlsa::callbackEvent: error preparing device after overrun, Input/output error.",
       true},
      {0, "RtApiAlsa::callbackEvent: audio read error, Streams pipe error.", true},
      {0, "RtApiAlsa::callbackEvent: audio read error, File descriptor in bad state.", true},
      {0, "RtApiAlsa::callbackEvent: audio read error, Unknown error 257.", false},
      {1, "a debugging note", false},
      {9, "RtApiAlsa::callbackEvent: error starting input stream", true},  // the library aborts
  };
  // Per the table, a lost connection, a missing device and an input/output error end the stream,
  // as do type 9 errors. Broken pipe after an overrun, unknown error 257 and type 1 notes do not.
  for (const Case& c : cases) EXPECT_EQ(iplug::IsStreamLost(c.type, c.text), c.lost) << c.text;
}

// Feeds the guard buffers of 512 frames, `gapNs` apart, for `seconds` of the computer's time;
// the number of buffers it refused.
int Refused(iplug::RateGuard& guard, std::int64_t& now, std::int64_t gapNs, double seconds) {
  // now is advanced in place, so each later call continues the same timeline.
  int refused = 0;
  for (std::int64_t end = now + static_cast<std::int64_t>(seconds * 1e9); now < end; now += gapNs)
    refused += guard.Admit(512, now) ? 0 : 1;
  return refused;
}

TEST(StreamWatch, BurstsPassAndARepeatedBufferDoesNot) {
  iplug::RateGuard guard;
  std::int64_t now = 1'000'000'000;
  guard.Restart(48000, now);
  // 512 frames at 48000 Hz take 10,666,666 ns after integer division.
  const std::int64_t steady = 512 * 1'000'000'000LL / 48000;
  // A minute of a steady stream, 0.5 % fast.
  EXPECT_EQ(Refused(guard, now, steady * 995 / 1000, 60), 0);
  // A source that hands over two seconds at once after two silent ones.
  now += 2'000'000'000;
  // 2.0 * 48000 / 512 is 187.5 buffers, fed 10 µs apart over 1.875 ms. That is two seconds of
  // audio in one burst after two silent seconds, and none of it may be refused.
  EXPECT_EQ(Refused(guard, now, 10'000, 2.0 * 48000 / 512 * 10'000 / 1e9), 0);
  // The same buffer again and again, as fast as the device layer can: refused within the
  // allowance of one long burst.
  EXPECT_GT(Refused(guard, now, 10'000, 3.0 * 48000 / 512 * 10'000 / 1e9), 0);
}

TEST(StreamWatch, ASourceThatDeliversSecondsAtATimeIsNotTakenForSilence) {
  constexpr std::int64_t s = 1'000'000'000;
  struct Case {
    const char* name;
    std::int64_t longestWait, silence;
    bool lost;
  };
  // The cases bound SilenceLimitNs: a 10 ms rhythm gives a limit above 1 s and at most 2.02 s. A 2
  // s rhythm, and -1 (no buffer yet), give a limit above 2.1 s and at most 4.1 s. A one-minute
  // rhythm still gives at most 6.1 s.
  const Case cases[] = {
      {"steady stream, 2 s without a buffer", s / 100, 2 * s + s / 50, true},
      {"steady stream, a late buffer", s / 100, s, false},
      {"a source that delivers every 2 s, waiting its rhythm", 2 * s, 2 * s + s / 10, false},
      {"the same source, silent twice its rhythm", 2 * s, 4 * s + s / 10, true},
      {"a rhythm of a minute is no latency", 60 * s, 6 * s + s / 10, true},
      {"before the first buffer, 2 s", -1, 2 * s + s / 10, false},
      {"before the first buffer, 4 s", -1, 4 * s + s / 10, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.silence >= iplug::SilenceLimitNs(c.longestWait), c.lost) << c.name;
}

// The main thread's looks at a stream: buffers arrive `rhythm` apart for `delivering`, then none;
// the looks come every 50 ms, as the host's clock ticks them. The silence the watch finds first,
// and the text it gives for the loss.
TEST(StreamWatch, TheMainThreadsLooksJudgeTheSilenceByTheStreamsOwnRhythm) {
  constexpr std::int64_t ms = 1'000'000;
  struct Case {
    const char* name;
    std::int64_t rhythm, delivering, lostAfter;  // lostAfter: since the last buffer; 0: never
    const char* reason;
  };
  const Case cases[] = {
      {"a steady stream that stops", 10 * ms, 3000 * ms, 2050 * ms, "no samples for 2 s"},
      {"a source with a second's latency", 1000 * ms, 5000 * ms, 3000 * ms, "no samples for 3 s"},
      {"a stream that never delivers", 0, 0, 4000 * ms, "no samples for 4 s"},
      {"a steady stream that goes on", 10 * ms, 30000 * ms, 0, ""},
  };
  for (const Case& c : cases) {
    iplug::StreamWatch watch;
    std::int64_t now = 1000 * ms;
    const std::int64_t start = now;
    watch.Restart(48000, now);
    watch.Started(now);
    // lastBuffer starts at the start, so for a stream that never delivers, the silence counts from
    // the start.
    std::int64_t lastBuffer = now, nextBuffer = now + c.rhythm;
    std::int64_t lostAfter = 0;
    for (; now < start + 30000 * ms; now += 50 * ms) {
      // Every buffer due by this look is delivered, but none after the delivering span ends.
      while (c.rhythm > 0 && nextBuffer <= now && nextBuffer <= start + c.delivering) {
        watch.buffers.fetch_add(1);
        lastBuffer = nextBuffer;
        nextBuffer += c.rhythm;
      }
      // Deliveries are taken before Silent is asked, as the host's clock tick does.
      watch.TakeDeliveries(now);
      // The case that never stops ends after 25 s with lostAfter still 0, which means never lost.
      if (c.delivering >= 30000 * ms && now - start > 25000 * ms) break;
      if (watch.Silent(now)) {
        lostAfter = now - lastBuffer;
        break;
      }
    }
    // Looks every 50 ms see a buffer up to 50 ms late, and the silence up to 50 ms late too.
    EXPECT_GE(lostAfter, c.lostAfter - 50 * ms) << c.name;
    EXPECT_LE(lostAfter, c.lostAfter + 100 * ms) << c.name;
    const std::string reason =
        lostAfter > 0 ? iplug::LossReason(iplug::StreamLoss::kSilent, watch.SilenceLimit()) : "";
    EXPECT_EQ(reason, c.reason) << c.name;
  }
}

TEST(StreamWatch, EveryLossHasItsText) {
  constexpr std::int64_t s = 1'000'000'000;
  EXPECT_EQ(iplug::LossReason(iplug::StreamLoss::kNone, 2 * s), "");
  // A limit of 2.02 s is given in whole seconds, as 2 s.
  EXPECT_EQ(iplug::LossReason(iplug::StreamLoss::kSilent, 2 * s + s / 50), "no samples for 2 s");
  EXPECT_EQ(iplug::LossReason(iplug::StreamLoss::kSilent, 4 * s), "no samples for 4 s");
  EXPECT_EQ(iplug::LossReason(iplug::StreamLoss::kInputGone, 2 * s),
            "the input is no longer listed");
}

}  // namespace
