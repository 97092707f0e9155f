// Every file the program saves, damaged each way a user's disk damages files. A file the program
// cannot read is left exactly as it is through a start, a save and a quit; one it reads but
// cannot use is kept aside as "<name>.damaged" before its first save replaces it; the health log
// says which. A link is written through when it leads to a file of the user's. A full disk is
// said on standard error for every file whose save it stops.
//
// Each run happens in a child process, as the user "nobody" when the test runs as root: root
// reads every file whatever its permissions, and each run starts with fresh process-wide state.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/iplug_app_host.h"
#include "host/main_window.h"
#include "platform/window/window_frame.h"
#include "plugin/remote/remote_config.h"
#include "plugin/spectrum_analyzer.h"
#include "support/app_files.h"
#include "support/kelsarn_health.h"
#include "tests/common/other_user.h"
#include "tests/common/temp_home.h"
#include "ui/app_paths.h"
#include "ui/colour_scheme.h"
#include "ui/presets.h"
#include "ui/saved_colours.h"

namespace {

using namespace std::string_literals;

// One file of the program and how a run of the program reads it, saves it and quits: what the
// program does with it from its start to its end, with the user changing something in between.
struct ProgramFile {
  const char* name;
  std::size_t maxBytes;
  void (*run)();
};

void SessionRun() {
  SpectrumAnalyzer plug({});
  plug.GetParam(0)->Set(plug.GetParam(0)->GetMax());
  plug.SaveSession();
  plug.OnUIClose();
}

void SettingsRun() {
  iplug::IPlugAPPHost* host = iplug::IPlugAPPHost::Create();
  host->noIO = true;
  host->Init();
  host->SelectAudioInput("Other In", 3);
  host->UpdateINI();
  iplug::IPlugAPPHost::sInstance.reset();
}

void UserDefaultsRun() {
  const window::DefaultsFile file = iplug::UserDefaultsFile();
  const std::string name = window::FrameAutosaveName(iplug::kBundleID);
  window::LoadWindowDefaults(file, name);
  window::StoreWindowFrame(file, name, {40, 30, 900, 600});
  window::StoreFullScreen(file, name, false);
}

void ColoursRun() {
  spectrum_ui::ColourScheme scheme = spectrum_ui::LoadColours(spectrum_ui::DefaultColourFile());
  scheme.ApplyTheme(2);
  spectrum_ui::SaveColours(spectrum_ui::DefaultColourFile(), scheme);
}

void PresetsRun() {
  auto presets = spectrum_ui::LoadPresets(spectrum_ui::DefaultPresetFile());
  spectrum_ui::Preset preset;
  preset.name = "Mine";
  preset.layout = spectrum_ui::ModuleLayout::Default();
  preset.params = {{3, 2.0}};
  presets.push_back(preset);
  spectrum_ui::SavePresets(spectrum_ui::DefaultPresetFile(), presets);
}

void SavedColoursRun() {
  auto sets = spectrum_ui::LoadSavedColours(spectrum_ui::DefaultSavedColoursFile());
  spectrum_ui::SavedColours set;
  set.name = "Warm";
  set.group = 1;
  spectrum_ui::StoreSavedColours(sets, set);
  spectrum_ui::SaveSavedColours(spectrum_ui::DefaultSavedColoursFile(), sets);
}

void RemoteRun() {
  spectrum_ui::RemoteConfig config =
      spectrum_ui::LoadRemoteConfig(spectrum_ui::DefaultRemoteFile());
  config.enabled = !config.enabled;
  spectrum_ui::SaveRemoteConfig(spectrum_ui::DefaultRemoteFile(), config);
}

constexpr std::size_t kMiB = std::size_t{1} << 20;
const ProgramFile kFiles[] = {
    {"standalone-session-free.dat", SpectrumAnalyzer::kMaxSessionBytes, SessionRun},
    {"settings.ini", kMiB, SettingsRun},
    {"user-defaults.ini", iplug::kMaxUserDefaultsBytes, UserDefaultsRun},
    {"colours.cfg", kMiB, ColoursRun},
    {"presets.cfg", kMiB, PresetsRun},
    {"my-colours.cfg", kMiB, SavedColoursRun},
    {"remote.cfg", 64 * 1024, RemoteRun},
};

// The file's name as a test's name may have it.
std::string TestNameOf(const ProgramFile& file) {
  std::string name = file.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// A run of the program with the health log open, as the program has it.
int RunWithLog(void (*run)()) {
  kelsarn_health::Start("test", "build");
  run();
  kelsarn_health::Stop();
  return 0;
}

// What each file holds after a run of the program on a fresh data folder.
const std::map<std::string, std::string>& Samples() {
  static const std::map<std::string, std::string> samples = [] {
    std::map<std::string, std::string> out;
    test_support::TempHome scratch;
    for (const ProgramFile& file : kFiles) {
      test_support::RunAsTheUser([&file] { return RunWithLog(file.run); }, false);
      out[file.name] =
          kelsarn_files::ReadWholeFile(scratch.dataFolder() + "/" + file.name).value_or("");
    }
    return out;
  }();
  return samples;
}

std::string FileText(const std::string& path) {
  return kelsarn_files::ReadWholeFile(path, std::size_t{8} << 20).value_or("");
}

void Write(const std::string& path, const std::string& bytes, mode_t mode) {
  ASSERT_TRUE(kelsarn_files::WriteFileAtomically(path, bytes)) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Gives the folder and everything in it to the user RunAsTheUser runs as.
void HandToTheUser(const std::string& folder) {
  if (!test_support::RunsAsRoot()) return;
  ::lchown(folder.c_str(), test_support::kNobody, test_support::kNobody);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    ::lchown(entry.path().c_str(), test_support::kNobody, test_support::kNobody);
}

// A directory entry as a user would compare it: its kind, permissions, owner and bytes, or where
// it leads.
struct Entry {
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  std::string bytes;
  std::string leadsTo;
  bool operator==(const Entry&) const = default;
};

Entry Look(const std::string& path) {
  Entry entry;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return entry;
  entry.exists = true;
  entry.mode = info.st_mode;
  entry.owner = info.st_uid;
  if (S_ISLNK(info.st_mode)) {
    entry.leadsTo = std::filesystem::read_symlink(path).string();
  } else if (S_ISREG(info.st_mode)) {
    entry.bytes = FileText(path);
  }
  return entry;
}

std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp") != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

enum class Outcome { kLeftAsItIs, kKeptAsDamaged };

struct Damage {
  const char* name;
  Outcome outcome;
  const char* said;  // the reason a file that cannot be read gives in its log line
};

const Damage kDamages[] = {
    {"NoPermission", Outcome::kLeftAsItIs, "Permission denied"},
    {"ForeignOwner", Outcome::kLeftAsItIs, "Permission denied"},
    {"OverTheSizeLimit", Outcome::kLeftAsItIs, "it is larger than"},
    {"DanglingLink", Outcome::kLeftAsItIs, "it is a link to nothing"},
    {"LinkToAnUnreadableFile", Outcome::kLeftAsItIs, "Permission denied"},
    {"Truncated", Outcome::kKeptAsDamaged, ""},
    {"Garbage", Outcome::kKeptAsDamaged, ""},
};

const std::string kGarbage = "\x89\x00\xff\xfe\x07 not a file of ours \x00\x01\xc3\x28 end"s;

class DamagedProgramFile : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  const ProgramFile& file() const { return kFiles[std::get<0>(GetParam())]; }
  const Damage& damage() const { return kDamages[std::get<1>(GetParam())]; }
  std::string path() const { return home.dataFolder() + "/" + file().name; }
  std::string log() const { return FileText(home.dataFolder() + "/Crash Reports/Quelmora.log"); }

  // Damages the file as named; the bytes its path then reads as (empty for no file).
  std::string MakeDamage() {
    const std::string sample = Samples().at(file().name);
    EXPECT_FALSE(sample.empty());
    const std::string name = damage().name;
    const std::string elsewhere = home.path() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(home.dataFolder());
    HandToTheUser(home.path());
    const uid_t user = test_support::RunsAsRoot() ? test_support::kNobody : ::geteuid();
    if (name == "NoPermission") {
      Write(path(), sample, 0);
      ::chown(path().c_str(), user, user);
    } else if (name == "ForeignOwner") {
      // Root's, as a run under sudo leaves it.
      Write(path(), sample, 0600);
    } else if (name == "OverTheSizeLimit") {
      Write(path(), sample + std::string(file().maxBytes + 1 - sample.size(), '#'), 0600);
      ::chown(path().c_str(), user, user);
    } else if (name == "DanglingLink") {
      std::filesystem::create_symlink(elsewhere + "/gone", path());
      ::lchown(path().c_str(), user, user);
    } else if (name == "LinkToAnUnreadableFile") {
      Write(elsewhere + "/secret", sample, test_support::RunsAsRoot() ? 0600 : 0);
      std::filesystem::create_symlink(elsewhere + "/secret", path());
      ::lchown(path().c_str(), user, user);
    } else {
      std::string bytes = kGarbage;
      if (name == "Truncated") {
        bytes = sample.substr(0, sample.size() / 2);
        while (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
      }
      Write(path(), bytes, 0600);
      ::chown(path().c_str(), user, user);
      return bytes;
    }
    return {};
  }

  test_support::TempHome home;
};

TEST_P(DamagedProgramFile, IsLeftAsItIsOrKeptAsideAndSaid) {
  if (std::string(damage().name) == "ForeignOwner" && !test_support::RunsAsRoot())
    GTEST_SKIP() << "a file of another owner can only be made by root";
  const std::string damaged = MakeDamage();
  const Entry before = Look(path());
  const Entry targetBefore = Look(home.path() + "/elsewhere/secret");

  const int exit = test_support::RunAsTheUser([this] { return RunWithLog(file().run); });
  if (exit == test_support::kCouldNotBecomeNobody) GTEST_SKIP() << "root could not become nobody";
  ASSERT_EQ(exit, 0);

  const std::string name = file().name;
  const std::string log = this->log();
  EXPECT_EQ(TemporaryFilesIn(home.path()), std::vector<std::string>{});
  if (damage().outcome == Outcome::kLeftAsItIs) {
    EXPECT_TRUE(Look(path()) == before) << "the file was changed";
    EXPECT_TRUE(Look(home.path() + "/elsewhere/secret") == targetBefore) << "its target changed";
    EXPECT_FALSE(std::filesystem::exists(path() + ".damaged"));
    EXPECT_NE(log.find(name + " could not be read (" + damage().said), std::string::npos) << log;
    EXPECT_NE(log.find(") and is left as it is; "), std::string::npos) << log;
  } else {
    EXPECT_EQ(Look(path() + ".damaged").bytes, damaged);
    EXPECT_NE(log.find(name + " is damaged ("), std::string::npos) << log;
    EXPECT_NE(log.find("the damaged " + name + " is kept as " + name + ".damaged"),
              std::string::npos)
        << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFileEveryDamage, DamagedProgramFile,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kFiles))),
                       ::testing::Range(0, static_cast<int>(std::size(kDamages)))),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
      return TestNameOf(kFiles[std::get<0>(info.param)]) + "_" +
             kDamages[std::get<1>(info.param)].name;
    });

std::string FileTestName(const ::testing::TestParamInfo<int>& info) {
  return TestNameOf(kFiles[info.param]);
}

// When the file was last written, in seconds since 1970.
time_t WrittenAt(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtim.tv_sec : 0;
}

class LinkedProgramFile : public ::testing::TestWithParam<int> {
 protected:
  const ProgramFile& file() const { return kFiles[GetParam()]; }
  std::string path() const { return home.dataFolder() + "/" + file().name; }
  test_support::TempHome home;
};

// A user who keeps a file elsewhere (in a synchronised folder, say) and links it into the data
// folder keeps the link.
TEST_P(LinkedProgramFile, IsWrittenThroughToAFileOfTheUsersAndStaysALink) {
  const std::string target = home.path() + "/elsewhere/" + file().name;
  std::filesystem::create_directories(home.dataFolder());
  Write(target, Samples().at(file().name), 0600);
  std::filesystem::create_symlink(target, path());
  HandToTheUser(home.path());
  // Written long ago, so that a save shows however alike the bytes are.
  const timespec longAgo[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), longAgo, 0), 0);

  const int exit = test_support::RunAsTheUser([this] { return RunWithLog(file().run); });
  if (exit == test_support::kCouldNotBecomeNobody) GTEST_SKIP() << "root could not become nobody";
  ASSERT_EQ(exit, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(path()));
  EXPECT_EQ(std::filesystem::read_symlink(path()).string(), target);
  EXPECT_GT(WrittenAt(target), 1000) << "the target was not saved";
  EXPECT_FALSE(Look(target).bytes.empty());
  EXPECT_EQ(TemporaryFilesIn(home.path()), std::vector<std::string>{});
}

// A link into a folder that is not the user's is not followed: the save replaces the link.
TEST_P(LinkedProgramFile, LeadingIntoAFolderOfAnotherUserIsReplacedAndItsTargetLeftAlone) {
  std::string target = (std::filesystem::temp_directory_path() / "quelmora-target-XXXXXX").string();
  const int fd = ::mkstemp(target.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  struct TargetRemoval {
    std::string path;
    ~TargetRemoval() { std::filesystem::remove(path); }
  } removal{target};
  struct stat folder {};
  ASSERT_EQ(::stat(kelsarn_files::FolderOf(target).c_str(), &folder), 0);
  const uid_t user = test_support::RunsAsRoot() ? test_support::kNobody : ::geteuid();
  if (folder.st_uid == user) GTEST_SKIP() << "the temporary folder is the user's own";
  Write(target, Samples().at(file().name), 0644);
  std::filesystem::create_directories(home.dataFolder());
  std::filesystem::create_symlink(target, path());
  HandToTheUser(home.path());
  const Entry before = Look(target);

  const int exit = test_support::RunAsTheUser([this] { return RunWithLog(file().run); });
  if (exit == test_support::kCouldNotBecomeNobody) GTEST_SKIP() << "root could not become nobody";
  ASSERT_EQ(exit, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path())));
  EXPECT_TRUE(Look(target) == before) << "the file of another user was changed";
}

INSTANTIATE_TEST_SUITE_P(EveryFile, LinkedProgramFile,
                         ::testing::Range(0, static_cast<int>(std::size(kFiles))), FileTestName);

// What a full disk answers every write.
ssize_t FullDiskWrite(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

// The data folder on a small file system of its own, filled up; visible to this process only,
// so that the mount ends with it. False when no file system can be mounted here.
bool MountAFullDataFolder(const std::string& folder) {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k,mode=0700") != 0)
    return false;
  for (const ProgramFile& file : kFiles)
    kelsarn_files::WriteFileAtomically(folder + "/" + file.name, Samples().at(file.name));
  kelsarn_files::MakeFolders(folder + "/Crash Reports");
  const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  static const char block[4096] = {};
  for (std::size_t size = sizeof block; size > 0; size /= 2)
    while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
    }
  ::close(fd);
  return true;
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The disk fills while the program runs: nothing changes, and each file whose save fails is said
// once on standard error (and in the health log, when the log's disk is another one).
TEST(ProgramFilesOnAFullDisk, EveryFailedSaveIsSaidOncePerFileAndCause) {
  test_support::TempHome home;
  Samples();
  const std::string data = home.dataFolder();
  const std::string errors = home.path() + "/errors.txt";
  const std::string problems = home.path() + "/problems.txt";
  const std::string way = home.path() + "/way.txt";
  ASSERT_TRUE(kelsarn_files::MakeFolders(data));
  const int exit = test_support::RunAsTheUser(
      [&] {
        const bool mounted = MountAFullDataFolder(data);
        kelsarn_files::WriteFileAtomically(way, mounted ? "tmpfs" : "injected");
        if (!mounted) {
          for (const ProgramFile& file : kFiles)
            kelsarn_files::WriteFileAtomically(data + "/" + file.name, Samples().at(file.name));
          kelsarn_files::ReplaceWriteCall(FullDiskWrite);
        }
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        for (const ProgramFile& file : kFiles) RunWithLog(file.run);
        // Checked here: only this process sees the mounted folder.
        std::string found;
        for (const ProgramFile& file : kFiles)
          if (FileText(data + "/" + file.name) != Samples().at(file.name))
            found += std::string(file.name) + " changed\n";
        for (const std::string& temporary : TemporaryFilesIn(data)) found += temporary + "\n";
        kelsarn_files::ReplaceWriteCall(nullptr);
        kelsarn_files::WriteFileAtomically(problems, found);
        return 0;
      },
      false);
  ASSERT_EQ(exit, 0);
  const std::string how = FileText(way);
  RecordProperty("full_disk", how);
  EXPECT_EQ(FileText(problems), "");
  // Each line starts with the file's name: in standard error after a line break, in the log
  // after its time stamp.
  const std::string said = "\n" + FileText(errors);
  const std::string log = FileText(data + "/Crash Reports/Quelmora.log");
  for (const ProgramFile& file : kFiles) {
    const std::string line =
        std::string(file.name) + " could not be saved (No space left on device)";
    EXPECT_EQ(Count(said, "\n" + line), 1) << line << said;
    if (how == "injected") {
      EXPECT_EQ(Count(log, "  " + line), 1) << line << "\n" << log;
    }
  }
}

}  // namespace
