// The host's audio stream: device look-up by name, opening and starting the input stream, the
// real-time callback and the stop handshake.

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/iplug_app.h"
#include "host/iplug_app_host.h"
#include "host/message_box.h"
#include "platform/audiodev/device_system.h"
#include "support/bounded_device_call.h"
#include "support/kelsarn_audiodev.h"
#include "support/kelsarn_health.h"

namespace iplug {
namespace {

// What the device threads tell the main thread about the open stream. One host and one stream
// per process, and the error callback of the device layer carries no pointer of ours.
StreamWatch streamWatch;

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
  static_cast<IPlugAPP*>(context)->AppProcess(inputs, outputs, frames);
}

// Whether the sound server answers now; none when it does, else why not. The check runs as the
// other main-thread device calls do: on a thread of its own, marked busy, waited for at most 2 s,
// so a server that is stopped or hangs never freezes the window.
std::optional<std::string> SoundServerProblem() {
  if (!kelsarn_audiodev::IsDeviceCallSlotFree())
    return std::string("an earlier device call has not returned");
  const auto answer = kelsarn_audiodev::CallDeviceBounded(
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

// A look at the device list of `api` through a device object of its own (the host's may be
// opening or closing a stream meanwhile): whether `input` is listed, its id at the last look read
// first, so that a look usually reads one device instead of every one. Quiet: a server that is
// gone is the stream's watch to report, not every look's.
InputLook LookForInput(RtAudio::Api api, const std::string& input, std::uint32_t hint) {
  InputLook look;
  RtAudio audio(api);
  audio.showWarnings(false);
  try {
    const RtAudio::DeviceInfo info = audio.getDeviceInfo(hint);
    if (info.probed && info.inputChannels > 0 && ListedDeviceName(info.name) == input) {
      look.answered = look.listed = true;
      look.id = hint;
      return look;
    }
  } catch (const std::exception&) {
    // The hint is no device any more: the whole list tells.
  }
  const DeviceList list = ListDevices(&audio);
  look.answered = list.problem.empty() && !list.devices.empty();
  if (const auto id = FindDevice(list, input); id && list.devices[*id]->inputChannels > 0) {
    look.listed = true;
    look.id = *id;
  }
  return look;
}

// Whether the host looks at its input's listing itself: a JACK stream goes on running when the
// client it records goes away, so nothing else would tell.
bool WatchesInputListing(RtAudio& audio) { return audio.getCurrentApi() == RtAudio::UNIX_JACK; }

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

bool IPlugAPPHost::IsAudioRunning() const {
  // A stream found lost runs no more for us, even while the device layer has not stopped it.
  return audio && streamStarted && audio->isStreamRunning();
}

bool IPlugAPPHost::TryToChangeAudio(EUnresolvedDevices unresolved) {
  if (noIO) return true;
  if (!audio || exiting.load()) return false;
  bool changed = false;
  // What looks at the old listing found does not hold for what is resolved now.
  inputWatch.Forget();
  inputAbsent = false;

  // One look at the devices for both directions: they are resolved against the same list.
  const DeviceList list = ListDevices(audio.get());
  auto nameOf = [&list](std::uint32_t id) { return ListedDeviceName(list.devices[id]->name); };
  auto defaultOf = [&list](bool input) -> std::optional<std::uint32_t> {
    for (std::uint32_t id = 0; id < list.devices.size(); ++id) {
      const auto& info = list.devices[id];
      if (info && (input ? info->isDefaultInput && info->inputChannels > 0
                         : info->isDefaultOutput && info->outputChannels > 0))
        return id;
    }
    return std::nullopt;
  };

  // The input the user chose is kept, listed or not: a device that is gone for now (a server
  // restarting, a device unplugged) is opened again when it returns, and never replaced by
  // another in settings.ini. Only settings that name no input take the server's default.
  std::optional<std::uint32_t> inputId = FindDevice(list, settings.inputDevice);
  if (!inputId && settings.inputDevice.empty()) {
    inputId = defaultOf(true);
    if (inputId) {
      settings.inputDevice = nameOf(*inputId);
      changed = true;
    }
  }
  // The output is opened only for an input without channels; any listed one serves then.
  std::optional<std::uint32_t> outputId = FindDevice(list, settings.outputDevice);
  if (!outputId) {
    outputId = defaultOf(false);
    if (outputId && settings.outputDevice.empty()) {
      settings.outputDevice = nameOf(*outputId);
      changed = true;
    }
  }
  if (!outputId) outputId = inputId;
  if (changed) UpdateINI();
  if (!inputId) {
    // The box, the audio page and the health log give the same reason, the log once per reason.
    lastAudioError = !list.problem.empty()  ? list.problem
                     : list.devices.empty() ? std::string("no audio device is listed")
                     : settings.inputDevice.empty()
                         ? std::string("no input device is listed")
                         : "no input device named \"" + settings.inputDevice + "\"";
    if (lastAudioError != loggedDeviceProblem) {
      kelsarn_health::Log("audio devices not found: %s", lastAudioError.c_str());
      loggedDeviceProblem = lastAudioError;
    }
    if (unresolved == kAskToCheckSettings)
      PostMessageBox("Please check the audio settings: " + lastAudioError + ".", "Error");
    // A stream that runs is left as it is; without one, the input is tried again.
    recovering = !streamStarted;
    return false;
  }
  loggedDeviceProblem.clear();
  const bool started =
      InitAudio(*inputId, *outputId, settings.sampleRate, settings.bufferSize);
  recovering = !started;
  return started;
}

bool IPlugAPPHost::InitAudio(std::uint32_t inputId, std::uint32_t outputId,
                             std::uint32_t sampleRate, std::uint32_t bufferSize) {
  CloseAudio();
  if (!audio) return false;
  CheckAudioErrors();  // anything left from the stream just closed
  lastReopenNs = SteadyNs();

  const auto inputInfo = InfoOf(*audio, inputId);
  const std::uint32_t inputChannels = inputInfo ? inputInfo->inputChannels : 0;
  // The output is opened only for an input without channels, so only then is it read (reading a
  // device costs a connection to the server: on JACK a client of its own).
  const auto outputInfo =
      inputChannels > 0 ? std::optional<RtAudio::DeviceInfo>() : InfoOf(*audio, outputId);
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

  streamWatch.Restart(streamSampleRate, SteadyNs());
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
  streamStarted = true;
  lastBuffers = 0;
  lastProgressNs = SteadyNs();
  longestWaitNs = -1;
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
  streamStarted = false;
  lostStreamOpen = false;
  if (!audio || !audio->isStreamOpen()) return;
  StopStream();
  if (audio->getCurrentApi() == RtAudio::UNIX_JACK) {
    // RtAudio's JACK layer may close the stream itself, from a thread of its own, when the
    // client's shutdown notice arrives while the stream still counts as running (also while it
    // is being stopped). Two closes of one client at once deadlock inside libjack, so that
    // thread is given time to finish first.
    for (int i = 0; i < 20 && audio->isStreamOpen(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!audio->isStreamOpen()) return;
  }
  try {
    audio->closeStream();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio: %s\n", e.what());
  }
}

bool IPlugAPPHost::CheckAudioErrors() {
  std::optional<std::string> error = streamWatch.errors.Take();
  if (!error || error->empty()) return false;
  // A lost server makes the device layer repeat one error: it is reported once.
  if (*error != lastReportedError) {
    kelsarn_health::Log("audio device error: %s", error->c_str());
    std::fprintf(stderr, "audio device error: %s\n", error->c_str());
    lastReportedError = *error;
  }
  lastAudioError = std::move(*error);
  return true;
}

void IPlugAPPHost::WatchStream() {
  if (noIO || !audio || exiting.load()) return;
  CheckAudioErrors();
  const std::int64_t now = SteadyNs();
  if (streamStarted) {
    StreamLoss loss = streamWatch.Lost();
    const std::uint64_t buffers = streamWatch.buffers.load(std::memory_order_relaxed);
    if (buffers != lastBuffers) {
      if (lastBuffers != 0) longestWaitNs = std::max(longestWaitNs, now - lastProgressNs);
      else longestWaitNs = 0;
      lastBuffers = buffers;
      lastProgressNs = now;
    }
    if (loss == StreamLoss::kNone) {
      if (!audio->isStreamRunning()) {
        loss = StreamLoss::kStopped;
      } else if (now - lastProgressNs >= SilenceLimitNs(longestWaitNs)) {
        loss = StreamLoss::kSilent;
      }
    }
    if (loss != StreamLoss::kNone) {
      LoseStream(loss);
      return;
    }
    WatchInputListing(now);
    return;
  }
  if (lostStreamOpen && !CloseLostStream()) return;
  if (!recovering) return;
  // An input that went away while its server stayed is opened again once a look finds it back,
  // at once; meanwhile nothing is tried, and the reason given stays that it is not listed.
  bool listedAgain = false;
  if (inputAbsent) {
    WatchInputListing(now);
    if (inputAbsent) return;
    listedAgain = true;
  }
  if (!listedAgain && now - lastReopenNs < kReopenEveryNs) return;
  // Bounded like the other device calls of this thread: the server is asked first, for at
  // most 2 s, and a server that does not answer ends the attempt.
  kelsarn_health::BusyMark busy("audio stream reopen");
  if (!listedAgain || !ReopenListedInput()) TryToChangeAudio(kNoteOnly);
  lastReopenNs = SteadyNs();
}

bool IPlugAPPHost::ReopenListedInput() {
  // The look found the input under this id a moment ago; it is read once more, so that a device
  // that took its id since is never opened in its place. Reading every device instead, as a
  // full resolve does, costs a connection (on JACK a client) per device.
  if (!listedInputId) return false;
  const auto info = InfoOf(*audio, *listedInputId);
  if (!info || info->inputChannels == 0 || ListedDeviceName(info->name) != settings.inputDevice)
    return false;
  inputWatch.Forget();
  inputAbsent = false;
  loggedDeviceProblem.clear();
  const bool started =
      InitAudio(*listedInputId, *listedInputId, settings.sampleRate, settings.bufferSize);
  recovering = !started;
  return started;
}

void IPlugAPPHost::WatchInputListing(std::int64_t now) {
  if (!WatchesInputListing(*audio)) return;
  // While the stream runs, a look is made only when it has recorded nothing but zeros for a while
  // and still delivers: our ports read zeros once the client is gone. A look opens a client of
  // its own on the server, and one open while the audio library closes a stream whose server
  // ended has taken the library down; a stream that stopped delivering is the stream watch's.
  const bool mayLook =
      !streamStarted ||
      (now - lastProgressNs < kDeliveringNs &&
       now - streamWatch.lastSampleNs.load(std::memory_order_relaxed) >= kZerosBeforeLookNs);
  const RtAudio::Api api = audio->getCurrentApi();
  if (mayLook) {
    inputWatch.Look(
        settings.inputDevice,
        [api](const std::string& input, std::uint32_t hint) {
          return LookForInput(api, input, hint);
        },
        now);
  }
  const std::optional<InputLook> look = inputWatch.Take();
  if (!look) return;
  // A server that does not answer is the stream's watch to notice; the reopening asks it again.
  inputAbsent = look->answered && !look->listed;
  listedInputId = look->listed ? std::optional<std::uint32_t>(look->id) : std::nullopt;
  if (inputAbsent && streamStarted) LoseStream(StreamLoss::kInputGone);
}

void IPlugAPPHost::LoseInput() {
  if (!streamStarted || !audio || audio->getCurrentApi() != RtAudio::LINUX_PULSE) return;
  LoseStream(StreamLoss::kInputGone);
}

void IPlugAPPHost::LoseStream(StreamLoss loss) {
  // The device thread stops feeding the analysis with its next buffer and asks the device layer
  // to stop calling back.
  streamWatch.MarkLost(loss);
  CheckAudioErrors();
  // The device layer's own words say more than ours when it gave any.
  const std::string said = loss == StreamLoss::kEnded ? lastReportedError : std::string();
  lastAudioError = LossReason(loss);
  if (!said.empty()) lastAudioError += " (" + said + ")";
  std::fprintf(stderr, "audio not running: %s\n", lastAudioError.c_str());
  streamStarted = false;
  recovering = true;
  lastReopenNs = SteadyNs();
  lostStreamOpen = true;
  CloseLostStream();
}

bool IPlugAPPHost::CloseLostStream() {
  // A device thread that waits inside the device layer for a server that hangs holds the
  // stream's lock: stopping it from here would wait as long. So the stream is closed once the
  // device layer has stopped it, which it does after our callback asked it to.
  if (audio && audio->isStreamOpen() && audio->isStreamRunning()) return false;
  lostStreamOpen = false;
  CloseAudio();
  return true;
}

int IPlugAPPHost::AudioCallback(void* output, void* input, unsigned int frames, double,
                                unsigned int, void* user) {
  auto* host = static_cast<IPlugAPPHost*>(user);
  const std::int64_t now = SteadyNs();
  streamWatch.buffers.fetch_add(1, std::memory_order_relaxed);
  if (streamWatch.Lost() == StreamLoss::kNone && !streamWatch.Admit(frames, now))
    streamWatch.MarkLost(StreamLoss::kTooFast);
  const std::size_t deviceChannels =
      static_cast<std::size_t>(host->blocks.openedInputs + host->blocks.inputChannelOffset);
  if (input && HoldsASample(static_cast<const double*>(input), deviceChannels * frames))
    streamWatch.lastSampleNs.store(now, std::memory_order_relaxed);
  if (streamWatch.Lost() != StreamLoss::kNone) {
    // A buffer of a stream that is gone is not measured: it repeats the last one. The device
    // layer is asked to stop calling back; the main thread closes the stream.
    if (output) {
      const int channels = host->blocks.openedOutputs + host->blocks.outputChannelOffset;
      std::fill_n(static_cast<double*>(output), static_cast<std::size_t>(channels) * frames, 0.0);
    }
    host->audioDone.store(true, std::memory_order_release);
    return 2;
  }
  CutIntoBlocks(host->blocks, static_cast<double*>(output), static_cast<double*>(input), frames,
                host->audioEnding, host->audioDone, &ProcessOneBlock, host->plug.get());
  return 0;
}

void IPlugAPPHost::ErrorCallback(int type, const std::string& text) {
  // Never wait here: the device layer calls from its own threads, the real-time one included.
  // The text goes to the main thread, which reports it.
  // The text first: the main thread that sees the loss finds the words for it waiting.
  streamWatch.errors.Put(text);
  if (IsStreamLost(type, text)) streamWatch.MarkLost(StreamLoss::kEnded);
}

}  // namespace iplug
