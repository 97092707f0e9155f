#include "host/iplug_app_host.h"

#include <rtaudio/RtAudio.h>
#include <rtmidi/RtMidi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/iplug_app.h"
#include "host/message_box.h"
#include "platform/audiodev/sound_server.h"
#include "support/app_files.h"
#include "support/kelsarn_crash.h"
#include "support/kelsarn_health.h"
#include "support/own_files.h"

namespace iplug {
namespace {

constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

// settings.ini's text. Without it, `whyUnreadable` says why when a file is there all the same:
// such a file is the user's and is never replaced by our defaults. Empty when there is none.
std::optional<std::string> ReadSettingsFile(const std::string& path, std::string& whyUnreadable) {
  kelsarn_files::FileText read = kelsarn_files::ReadFileText(path, kMaxSettingsBytes);
  whyUnreadable = std::move(read.whyUnreadable);
  return std::move(read.text);
}

// On stderr and in the health log: the user may wonder where the settings went.
void ReportUnreadableSettings(const std::string& path, const std::string& why,
                              const char* consequence) {
  std::fprintf(stderr, "settings.ini could not be read (%s) and is left as it is; %s: %s\n",
               why.c_str(), consequence, path.c_str());
  kelsarn_health::Log("settings.ini could not be read (%s) and is left as it is; %s", why.c_str(),
                      consequence);
}

}  // namespace

std::unique_ptr<IPlugAPPHost> IPlugAPPHost::sInstance;

IPlugAPPHost::IPlugAPPHost() {
  InstanceInfo info;
  info.pAppHost = this;
  plug.reset(MakePlug(info));
  if (!plug) {
    // Only a program linked without its plug-in gets here: say so rather than fail later.
    std::fprintf(stderr, "Quelmora: no plug-in was linked into this program\n");
    std::abort();
  }
}

IPlugAPPHost* IPlugAPPHost::Create() {
  std::unique_ptr<IPlugAPPHost> host(new IPlugAPPHost());
  sInstance.swap(host);
  host.reset();  // the earlier host, if any
  return sInstance.get();
}

IPlugAPPHost::~IPlugAPPHost() {
  exiting.store(true);
  CloseAudio();
  if (midiIn) {
    try {
      midiIn->cancelCallback();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "MIDI: %s\n", e.what());
    }
  }
  if (midiOut) {
    if (plug) plug->SetHostMidiOutput({});
    try {
      midiOut->closePort();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "MIDI: %s\n", e.what());
    }
  }
  midiOut.reset();
  midiIn.reset();
  audio.reset();
  server.reset();
  plug.reset();
}

bool IPlugAPPHost::Init() {
  plug->SetHost("standalone", plug->GetPluginVersion());
  if (!InitState()) return false;
  TryToChangeAudioDriverType();
  ProbeAudioIO();
  NameDefaultDevices();
  InitMidi();
  ProbeMidiIO();
  SelectMIDIDevice(kInput, settings.midiInputPort);
  SelectMIDIDevice(kOutput, settings.midiOutputPort);
  plug->OnParamReset(kReset);
  plug->SetActive(true);
  return true;
}

bool IPlugAPPHost::InitState() {
  settingsPath.clear();
  const std::string folder = kelsarn_files::AppDataFolder();
  if (folder.empty()) return false;
  std::error_code error;
  const bool existed = std::filesystem::is_directory(folder, error);
  if (!kelsarn_files::MakeFolders(folder)) {
    // Nothing can be kept, but the analyser still measures: it runs on defaults, with audio.
    const std::string why = std::strerror(errno);
    std::fprintf(stderr, "The data folder cannot be used (%s): %s\n", why.c_str(), folder.c_str());
    PostMessageBox("The data folder cannot be used (" + why + "):\n" + folder +
                       "\n\nSettings, colours and the session are not kept.",
                   "Error");
    return true;
  }
  settingsPath = folder + "/" + kSettingsFileName;
  const int stale = kelsarn_files::RemoveStaleTemporaryFiles(folder) +
                    kelsarn_files::RemoveStaleTemporaryFiles(kelsarn_crash::Folder());
  if (stale > 0)
    kelsarn_health::Log("removed %d temporary file(s) of saves a crash interrupted", stale);
  if (existed) {
    std::string whyUnreadable;
    if (const auto text = ReadSettingsFile(settingsPath, whyUnreadable)) {
      settings = ReadAppState(*text);
    } else if (!whyUnreadable.empty()) {
      ReportUnreadableSettings(settingsPath, whyUnreadable,
                               "the program runs on default audio and MIDI settings");
      settingsUnreadable = true;
      return true;
    }
  }
  UpdateINI();
  return true;
}

void IPlugAPPHost::NameDefaultDevices() {
  bool named = false;
  if (settings.inputDevice.empty() && settings.inputSource.empty() && defaultInputDevice) {
    if (const auto device = GetAudioDevice(*defaultInputDevice)) {
      settings.inputDevice = device->name;
      settings.inputSource = device->source;
      named = !settings.inputDevice.empty();
    }
  }
  if (settings.outputDevice.empty() && defaultOutputDevice) {
    settings.outputDevice = GetAudioDeviceName(*defaultOutputDevice);
    named = named || !settings.outputDevice.empty();
  }
  if (named) UpdateINI();
}

void IPlugAPPHost::UpdateINI() {
  if (settingsPath.empty()) return;
  std::string whyUnreadable;
  const auto previous = ReadSettingsFile(settingsPath, whyUnreadable);
  // Writing over a file that could not be read would lose whatever the user keeps in it.
  if (!whyUnreadable.empty()) {
    if (!settingsUnreadable)
      ReportUnreadableSettings(settingsPath, whyUnreadable, "changed settings are not saved");
    settingsUnreadable = true;
    return;
  }
  settingsUnreadable = false;
  const std::string text = WriteAppState(settings, previous ? *previous : std::string());
  if (!kelsarn_files::SaveOwnFile(settingsPath, text))
    std::fprintf(stderr, "settings.ini could not be written: %s\n", settingsPath.c_str());
}

}  // namespace iplug
