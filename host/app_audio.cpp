// The host's audio stream: device look-up by name, opening and starting the input stream, the
// real-time callback and the stop handshake.

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "host/iplug_app_host.h"
#include "host/message_box.h"
#include "platform/audiodev/device_system.h"
#include "plugin/bounded_device_call.h"
#include "plugin/spectrum_analyzer.h"
#include "support/kelsarn_audiodev.h"
#include "support/kelsarn_health.h"

namespace iplug {
namespace {

// Errors the device layer reports from its own threads, collected for the main thread.
// The text lives in a fixed buffer, so that reporting never allocates on the device's thread.
std::mutex pendingErrorMutex;
char pendingError[512] = {};  // guarded by pendingErrorMutex; empty when none waits

std::optional<RtAudio::Api> ApiOfDriver(std::uint32_t driverType) {
  switch (driverType) {
    case kDriverPulseAudio:
      return RtAudio::LINUX_PULSE;
    case kDriverAlsa:
      return RtAudio::LINUX_ALSA;
    case kDriverJack:
      return RtAudio::UNIX_JACK;
    default:
      return std::nullopt;
  }
}

std::optional<RtAudio::DeviceInfo> InfoOf(RtAudio& audio, std::uint32_t id) {
  try {
    RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
    if (!info.probed) return std::nullopt;
    return info;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio device %u: %s\n", id, e.what());
    return std::nullopt;
  }
}

// The device's current rate as the operating system reports it; a device that only offers one
// rate (a JACK server) runs at that one. The device functions know devices by their listed name.
double CurrentRate(const RtAudio::DeviceInfo& info) {
  const double rate = kelsarn_audiodev::NominalRate(ListedDeviceName(info.name));
  if (rate > 0) return rate;
  if (info.sampleRates.size() == 1) return info.sampleRates.front();
  return 0;
}

void ProcessOneBlock(void* context, double** inputs, double** outputs, int frames) {
  static_cast<SpectrumAnalyzer*>(context)->AppProcess(inputs, outputs, frames);
}

// Whether the sound server answers now; none when it does, else why not. The check runs as the
// other main-thread device calls do: on a thread of its own, marked busy, waited for at most 2 s,
// so a server that is stopped or hangs never freezes the window.
std::optional<std::string> SoundServerProblem() {
  if (!spectrum_plugin::IsDeviceCallSlotFree())
    return std::string("an earlier device call has not returned");
  const auto answer = spectrum_plugin::CallDeviceBounded(
      "sound server check", [] { return audiodev::SoundServerProblem(); });
  if (!answer) return std::string("the sound server does not answer");
  return *answer;
}

// The audio object's devices as its sound server has them now, by device id; an entry is none
// for a device that could not be read. Empty without an audio object, or with `problem` set when
// the server does not answer.
struct DeviceList {
  std::vector<std::optional<RtAudio::DeviceInfo>> devices;
  std::string problem;
};

DeviceList ListDevices(RtAudio* audio) {
  DeviceList list;
  if (!audio) return list;
  // The audio library's PulseAudio back end keeps its last device list, for every object of it,
  // when the server cannot be reached: it would go on listing the devices of a server that is
  // gone. So the server is asked first, and without an answer there are no devices.
  if (audio->getCurrentApi() == RtAudio::LINUX_PULSE) {
    if (auto problem = SoundServerProblem()) {
      list.problem = "sound server: " + *problem;
      return list;
    }
  }
  std::uint32_t count = 0;
  try {
    count = audio->getDeviceCount();
  } catch (const std::exception& e) {
    list.problem = e.what();
    std::fprintf(stderr, "audio devices: %s\n", e.what());
    return list;
  }
  for (std::uint32_t id = 0; id < count; ++id) list.devices.push_back(InfoOf(*audio, id));
  return list;
}

std::optional<std::uint32_t> FindDevice(const DeviceList& list, const std::string& name) {
  for (std::uint32_t id = 0; id < list.devices.size(); ++id) {
    const auto& info = list.devices[id];
    if (info && ListedDeviceName(info->name) == name) return id;
  }
  return std::nullopt;
}

}  // namespace

bool IPlugAPPHost::TryToChangeAudioDriverType() {
  if (audio) {
    CloseAudio();
    audio.reset();
  }
  if (noIO) return true;
  const auto api = ApiOfDriver(settings.driverType);
  if (!api) return false;
  try {
    auto created = std::make_unique<RtAudio>(*api);
    // RtAudio falls back to another back end when the one asked for is not built in.
    if (created->getCurrentApi() != *api) {
      std::fprintf(stderr, "audio: the %s back end is not available\n",
                   RtAudio::getApiDisplayName(*api).c_str());
      return false;
    }
    audio = std::move(created);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio: %s\n", e.what());
    return false;
  }
  return true;
}

void IPlugAPPHost::ProbeAudioIO() {
  inputDevices.clear();
  outputDevices.clear();
  if (!audio) return;
  const DeviceList list = ListDevices(audio.get());
  for (std::uint32_t id = 0; id < list.devices.size(); ++id) {
    const auto& info = list.devices[id];
    if (!info) continue;
    if (info->inputChannels > 0) inputDevices.push_back(id);
    if (info->outputChannels > 0) outputDevices.push_back(id);
    if (info->isDefaultInput) defaultInputDevice = id;
    if (info->isDefaultOutput) defaultOutputDevice = id;
  }
}

std::string IPlugAPPHost::GetAudioDeviceName(std::uint32_t id) const {
  if (!audio) return {};
  const auto info = InfoOf(*audio, id);
  return info ? ListedDeviceName(info->name) : std::string();
}

std::optional<std::uint32_t> IPlugAPPHost::GetAudioDeviceID(const std::string& name) const {
  return FindDevice(ListDevices(audio.get()), name);
}

std::vector<std::string> IPlugAPPHost::GetAudioInputNames() const {
  // A list read now: ids of an earlier probe may stand for other devices since (the audio
  // library renumbers its devices whenever it lists them again).
  std::vector<std::string> names;
  for (const auto& info : ListDevices(audio.get()).devices)
    if (info && info->inputChannels > 0) names.push_back(ListedDeviceName(info->name));
  return names;
}

std::uint32_t IPlugAPPHost::GetAudioInputChannels(const std::string& name) const {
  const DeviceList list = ListDevices(audio.get());
  const auto id = FindDevice(list, name);
  return id ? list.devices[*id]->inputChannels : 0;
}

bool IPlugAPPHost::SelectAudioInput(const std::string& name, std::uint32_t first) {
  settings.inputDevice = name;
  settings.firstInputChannel = first == 0 ? 1 : first;
  settings.secondInputChannel = settings.firstInputChannel + 1;
  UpdateINI();
  return TryToChangeAudio();
}

bool IPlugAPPHost::IsAudioRunning() const { return audio && audio->isStreamRunning(); }

bool IPlugAPPHost::TryToChangeAudio(EUnresolvedDevices unresolved) {
  if (noIO) return true;
  if (!audio || exiting.load()) return false;
  bool changed = false;

  // One look at the devices for both directions: they are resolved against the same list.
  const DeviceList list = ListDevices(audio.get());
  // A default from an earlier probe only stands for a device that is still listed.
  auto listed = [&list](std::optional<std::uint32_t> id) {
    return id && *id < list.devices.size() && list.devices[*id] ? id : std::nullopt;
  };
  auto nameOf = [&list](std::uint32_t id) { return ListedDeviceName(list.devices[id]->name); };

  std::optional<std::uint32_t> inputId = FindDevice(list, settings.inputDevice);
  if (!inputId && listed(defaultInputDevice)) {
    inputId = defaultInputDevice;
    if (!inputDevices.empty()) settings.inputDevice = nameOf(*inputId);
    changed = true;
  }
  std::optional<std::uint32_t> outputId = FindDevice(list, settings.outputDevice);
  if (!outputId && listed(defaultOutputDevice)) {
    outputId = defaultOutputDevice;
    if (!outputDevices.empty()) settings.outputDevice = nameOf(*outputId);
    changed = true;
  }
  if (changed) UpdateINI();
  if (!inputId || !outputId) {
    // The box names no reason; the audio page and the health log do, the log once per reason.
    lastAudioError = !list.problem.empty()  ? list.problem
                     : list.devices.empty() ? std::string("no audio device is listed")
                     : !inputId ? "no input device named \"" + settings.inputDevice + "\""
                                : "no output device named \"" + settings.outputDevice + "\"";
    if (lastAudioError != loggedDeviceProblem) {
      kelsarn_health::Log("audio devices not found: %s", lastAudioError.c_str());
      loggedDeviceProblem = lastAudioError;
    }
    if (unresolved == kAskToCheckSettings)
      PostMessageBox("Please check the audio settings", "Error");
    return false;
  }
  loggedDeviceProblem.clear();
  return InitAudio(*inputId, *outputId, settings.sampleRate, settings.bufferSize);
}

bool IPlugAPPHost::InitAudio(std::uint32_t inputId, std::uint32_t outputId,
                             std::uint32_t sampleRate, std::uint32_t bufferSize) {
  CloseAudio();
  if (!audio) return false;
  CheckAudioErrors();  // anything left from the stream just closed

  const auto inputInfo = InfoOf(*audio, inputId);
  const auto outputInfo = InfoOf(*audio, outputId);
  const std::uint32_t inputChannels = inputInfo ? inputInfo->inputChannels : 0;
  const std::uint32_t outputChannels = outputInfo ? outputInfo->outputChannels : 0;
  const int pluginInputs = plug->MaxNChannels(kInput);
  const int pluginOutputs = plug->MaxNChannels(kOutput);

  const ChannelChoice in = ChooseChannels(inputChannels, settings.firstInputChannel, pluginInputs);
  ChannelChoice out = ChooseChannels(outputChannels, settings.firstOutputChannel, pluginOutputs);
  if (in.count > 0) out.count = 0;  // an input-only stream whenever there is input

  double rate = sampleRate;
  if (inputChannels > 0) {
    if (const double current = CurrentRate(*inputInfo); current > 0) {
      rate = current;
      settings.sampleRate = static_cast<std::uint32_t>(current);
    }
  }
  // Only offered sizes reach the device layer: 0 frames would make it call back without pause.
  if (!IsOfferedBufferSize(bufferSize)) bufferSize = AppState().bufferSize;

  bufferFrames = bufferSize;
  streamSampleRate = rate;
  audioEnding.store(false);
  audioDone.store(false);
  Prepare(blocks, in.count, out.count, pluginInputs, pluginOutputs);
  // The sound server cannot open at a channel offset: open from its first channel and take the
  // chosen ones in the callback.
  const bool fromFirstChannel = audio->getCurrentApi() == RtAudio::LINUX_PULSE;
  blocks.inputChannelOffset = fromFirstChannel ? in.first : 0;
  blocks.outputChannelOffset = fromFirstChannel ? out.first : 0;

  plug->SetBlockSize(kHostBlockFrames);
  plug->SetStreamInputs(blocks.openedInputs);
  plug->SetSampleRate(rate);
  plug->OnReset();

  RtAudio::StreamParameters inputParams, outputParams;
  inputParams.deviceId = inputId;
  inputParams.nChannels = static_cast<unsigned>(in.count + blocks.inputChannelOffset);
  inputParams.firstChannel = fromFirstChannel ? 0 : static_cast<unsigned>(in.first);
  outputParams.deviceId = outputId;
  outputParams.nChannels = static_cast<unsigned>(out.count + blocks.outputChannelOffset);
  outputParams.firstChannel = fromFirstChannel ? 0 : static_cast<unsigned>(out.first);
  RtAudio::StreamOptions options;
  options.flags = RTAUDIO_NONINTERLEAVED;
  options.streamName = "KN Quelmora Free";
  unsigned int frames = bufferFrames;
  auto errorCallback = [](RtAudioError::Type type, const std::string& text) {
    ErrorCallback(static_cast<int>(type), text);
  };
  try {
    audio->openStream(out.count > 0 ? &outputParams : nullptr,
                      in.count > 0 ? &inputParams : nullptr, RTAUDIO_FLOAT64,
                      static_cast<unsigned>(rate), &frames, &AudioCallback, this, &options,
                      errorCallback);
  } catch (const std::exception& e) {
    lastAudioError = e.what();
    if (audio->isStreamOpen()) audio->closeStream();
    return false;
  }
  if (!audio->isStreamOpen()) {
    if (!CheckAudioErrors()) lastAudioError = "The audio stream could not be opened.";
    return false;
  }
  bufferFrames = frames;

  unsigned actual = 0;
  try {
    actual = audio->getStreamSampleRate();
  } catch (const std::exception&) {
    actual = 0;
  }
  if (actual != 0 && actual != static_cast<unsigned>(rate)) {
    settings.sampleRate = actual;
    streamSampleRate = actual;
    plug->SetSampleRate(actual);
    plug->OnReset();
  }

  try {
    audio->startStream();
  } catch (const std::exception& e) {
    lastAudioError = e.what();
    return false;
  }
  if (!audio->isStreamRunning()) {
    if (!CheckAudioErrors()) lastAudioError = "The audio stream could not be started.";
    return false;
  }
  lastAudioError.clear();
  activeSettings = settings;
  return true;
}

void IPlugAPPHost::StopStream() {
  if (!audio || !audio->isStreamOpen() || !audio->isStreamRunning()) return;
  WaitForFadeOut(
      audioEnding, audioDone, [this] { return audio->isStreamRunning(); },
      FadeOutBound(bufferFrames, streamSampleRate));
  try {
    if (audio->isStreamRunning()) audio->abortStream();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio: %s\n", e.what());
  }
}

void IPlugAPPHost::CloseAudio() {
  if (!audio || !audio->isStreamOpen()) return;
  StopStream();
  try {
    audio->closeStream();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio: %s\n", e.what());
  }
}

bool IPlugAPPHost::CheckAudioErrors() {
  std::string error;
  {
    std::lock_guard<std::mutex> lock(pendingErrorMutex);
    error = pendingError;
    pendingError[0] = '\0';
  }
  if (error.empty()) return false;
  lastAudioError = std::move(error);
  return true;
}

int IPlugAPPHost::AudioCallback(void* output, void* input, unsigned int frames, double,
                                unsigned int, void* user) {
  auto* host = static_cast<IPlugAPPHost*>(user);
  CutIntoBlocks(host->blocks, static_cast<double*>(output), static_cast<double*>(input), frames,
                host->audioEnding, host->audioDone, &ProcessOneBlock, host->plug.get());
  return 0;
}

void IPlugAPPHost::ErrorCallback(int, const std::string& text) {
  // Never wait here: the device layer may call from its real-time thread. A report that finds
  // the slot busy still reaches the standard error stream.
  std::unique_lock<std::mutex> lock(pendingErrorMutex, std::try_to_lock);
  if (lock.owns_lock()) {
    // A lost server makes the device layer repeat one error in a tight loop: say it once until
    // the main thread has taken it. Kept: the longest prefix that fits and ends on a character
    // boundary.
    std::size_t length = std::min(text.size(), sizeof(pendingError) - 1);
    while (length > 0 && length < text.size() && (text[length] & 0xC0) == 0x80) --length;
    const std::string_view kept(text.data(), length);
    if (kept == std::string_view(pendingError)) return;
    kept.copy(pendingError, length);
    pendingError[length] = '\0';
    lock.unlock();
  }
  std::fprintf(stderr, "\nerrorCallback: %s\n\n", text.c_str());
}

}  // namespace iplug
