#include "host/iplug_app_host.h"

#include <rtaudio/RtAudio.h>
#include <rtmidi/RtMidi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/message_box.h"
#include "host/stream_closer.h"
#include "platform/audiodev/sound_server.h"
#include "platform/iplug/iplug_app.h"
#include "support/app_files.h"
#include "support/kelsarn_crash.h"
#include "support/kelsarn_health.h"
#include "support/own_files.h"

namespace iplug {
namespace {

constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;
// The end of the host waits this long for streams that still close: one left inside the device
// library at the process's end is never destroyed under it, but its server is better told.
constexpr std::chrono::milliseconds kClosesWait{2000};

// settings.ini's text, when it can be read. One that cannot is the user's all the same: it is
// never replaced by our defaults, and the reason is given once, with `meanwhile`.
std::optional<std::string> ReadSettingsFile(const std::string& path, std::string_view meanwhile) {
  return kelsarn_files::ReadOwnText(path, kMaxSettingsBytes, meanwhile);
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
  if (watchTimer) watchTimer->Stop();
  watchTimer.reset();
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
  AwaitCloses(kClosesWait);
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
  // The stream's watch runs on the host's own clock, whatever the plug-in's window does; without
  // devices there is nothing to watch, and a program left alone then wakes only for its window.
  if (!noIO) watchTimer = Timer::Create([this] { WatchStream(); }, kWatchEveryMs);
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
    const auto text = ReadSettingsFile(
        settingsPath, "the program runs on default audio and MIDI settings and does not save them");
    if (text) settings = ReadAppState(*text);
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
  // Read again so that what the file holds besides our keys survives the rewrite. A file this
  // run could not read is not saved over: SaveOwnFile refuses it.
  const auto previous = ReadSettingsFile(settingsPath, "changed settings are not saved");
  kelsarn_files::SaveOwnFile(settingsPath, WriteAppState(settings, previous.value_or("")));
}

}  // namespace iplug
