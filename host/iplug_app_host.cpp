#include "host/iplug_app_host.h"

#include <rtaudio/RtAudio.h>
#include <rtmidi/RtMidi.h>

#include <cstdio>
#include <filesystem>

#include "plugin/spectrum_analyzer.h"
#include "support/app_files.h"

namespace iplug {

std::unique_ptr<IPlugAPPHost> IPlugAPPHost::sInstance;

IPlugAPPHost::IPlugAPPHost() {
  InstanceInfo info;
  info.pAppHost = this;
  plug.reset(MakePlug(info));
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
  if (!kelsarn_files::MakeFolders(folder)) return false;
  settingsPath = folder + "/" + kSettingsFileName;
  if (existed) {
    if (const auto text = kelsarn_files::ReadWholeFile(settingsPath))
      settings = ReadAppState(*text);
  }
  UpdateINI();
  return true;
}

void IPlugAPPHost::NameDefaultDevices() {
  bool named = false;
  if (settings.inputDevice.empty() && defaultInputDevice) {
    settings.inputDevice = GetAudioDeviceName(*defaultInputDevice);
    named = !settings.inputDevice.empty();
  }
  if (settings.outputDevice.empty() && defaultOutputDevice) {
    settings.outputDevice = GetAudioDeviceName(*defaultOutputDevice);
    named = named || !settings.outputDevice.empty();
  }
  if (named) UpdateINI();
}

void IPlugAPPHost::UpdateINI() {
  if (settingsPath.empty()) return;
  const auto previous = kelsarn_files::ReadWholeFile(settingsPath);
  const std::string text = WriteAppState(settings, previous ? *previous : std::string());
  if (!kelsarn_files::WriteFileAtomically(settingsPath, text))
    std::fprintf(stderr, "settings.ini could not be written: %s\n", settingsPath.c_str());
}

}  // namespace iplug
