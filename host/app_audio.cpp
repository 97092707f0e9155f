// The host's audio stream: device look-up by name, opening and starting the input stream, the
// real-time callback and the stop handshake.

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "host/audio_back_ends.h"
#include "host/iplug_app_host.h"
#include "host/message_box.h"
#include "host/stream_closer.h"
#include "platform/audiodev/device_system.h"
#include "platform/audiodev/jack_graph.h"
#include "platform/audiodev/sound_server.h"
#include "platform/iplug/iplug_app.h"
#include "support/kelsarn_audiodev.h"
#include "support/kelsarn_health.h"

namespace iplug {
namespace {

// The audio library's answer to its callback: call again with the next buffer. A stream that is
// gone is never aborted from its callback: the library would stop it from a thread of its own,
// against the instance its closer closes.
constexpr int kCallAgain = 0;

// What the device threads tell the main thread about the open stream. One host and one stream
// per process, and the error callback of the device layer carries no pointer of ours.
StreamWatch streamWatch;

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
double CurrentRate(const AudioDevice& device) {
  const double rate = kelsarn_audiodev::NominalRate(device.name);
  if (rate > 0) return rate;
  if (device.sampleRates.size() == 1) return device.sampleRates.front();
  return 0;
}

void ProcessOneBlock(void* context, double** inputs, double** outputs, int frames) {
  static_cast<IPlugAPP*>(context)->AppProcess(inputs, outputs, frames);
}

// Ids of the sound server's devices: a source by its index, a sink by its index above this (the
// server numbers sources and sinks apart).
constexpr std::uint32_t kSinkIds = 0x80000000u;

// How long opening a sound server's stream may wait for the server's answer: less than a frame
// of the window, so a server that hangs never holds it; a server that answers takes a few ms.
constexpr std::chrono::milliseconds kServerAnswerWait{12};
// A stream the sound server has not answered for is starting for this long (PipeWire's service
// may take tens of ms), then not running, waiting for the server.
constexpr std::int64_t kAnswerGraceNs = 1'000'000'000;
constexpr const char* kWaitingForServer = "waiting for the sound server";
// A close of the audio library that has not returned for this long waits for a server that does
// not answer; an open would wait as long.
constexpr std::chrono::milliseconds kCloseHangs{250};
constexpr const char* kWaitingForLibraryServer = "waiting for the audio server to answer";

// The devices of the driver in use as the host lists them, or why there are none.
struct DeviceList {
  std::vector<AudioDevice> devices;
  std::string problem;
  // Devices the library counted but could not read (on JACK a client it could not open on a
  // busy server; on ALSA a device another program holds): what is not listed may be among them.
  std::uint32_t unread = 0;
};

AudioDevice DeviceOfLibrary(std::uint32_t id, const RtAudio::DeviceInfo& info) {
  AudioDevice device;
  device.id = id;
  device.name = ListedDeviceName(info.name);
  device.inputChannels = info.inputChannels;
  device.outputChannels = info.outputChannels;
  device.isDefaultInput = info.isDefaultInput;
  device.isDefaultOutput = info.isDefaultOutput;
  device.sampleRates.assign(info.sampleRates.begin(), info.sampleRates.end());
  return device;
}

AudioDevice DeviceOfServer(const audiodev::ServerDevice& d, bool source) {
  AudioDevice device;
  device.id = source ? d.index : kSinkIds | d.index;
  device.name = d.description;
  if (source) device.source = d.name;
  const auto channels = static_cast<std::uint32_t>(std::max(d.channels, 0));
  (source ? device.inputChannels : device.outputChannels) = channels;
  (source ? device.isDefaultInput : device.isDefaultOutput) = d.isDefault;
  // The server converts for other rates; its device's own rate is the one a stream runs at.
  if (d.rate > 0) device.sampleRates = {static_cast<std::uint32_t>(d.rate)};
  return device;
}

DeviceList ListServerDevices(const audiodev::SoundServer& server) {
  DeviceList list;
  const audiodev::ServerListing listing = server.Listing();
  if (!listing.ready) {
    list.problem = "sound server: " + listing.problem;
    return list;
  }
  for (const auto& source : listing.sources) list.devices.push_back(DeviceOfServer(source, true));
  for (const auto& sink : listing.sinks) list.devices.push_back(DeviceOfServer(sink, false));
  return list;
}

DeviceList ListLibraryDevices(RtAudio& audio) {
  DeviceList list;
  std::uint32_t count = 0;
  try {
    count = audio.getDeviceCount();
  } catch (const std::exception& e) {
    list.problem = e.what();
    std::fprintf(stderr, "audio devices: %s\n", e.what());
    return list;
  }
  for (std::uint32_t id = 0; id < count; ++id) {
    // Read once more when it failed: a busy JACK server may not make a client at once.
    auto info = InfoOf(audio, id);
    if (!info) info = InfoOf(audio, id);
    if (info)
      list.devices.push_back(DeviceOfLibrary(id, *info));
    else
      ++list.unread;
  }
  return list;
}

// A listing of the audio library's devices costs a connection per device (on JACK a client of
// its own each, which a busy server takes up to a second to make): the queries of one look at
// the devices (the page's names and channel counts, a resolve and the stream it opens, the
// probe at the start) share one listing. A listing younger than this serves again, unless a
// stream was opened or closed since (on JACK a stream's client is a device too) or the driver
// changed.
constexpr std::int64_t kListingServesNs = 250'000'000;

struct LibraryListing {
  std::mutex mutex;
  const RtAudio* audio = nullptr;  // the device object it was read through
  std::int64_t readNs = 0;
  DeviceList list;
};
LibraryListing libraryListing;

void ForgetLibraryListing() {
  std::lock_guard<std::mutex> lock(libraryListing.mutex);
  libraryListing.audio = nullptr;
}

// The listing read through `audio` that still serves, if there is one.
std::optional<DeviceList> ServingLibraryListing(const RtAudio& audio) {
  std::lock_guard<std::mutex> lock(libraryListing.mutex);
  if (libraryListing.audio != &audio || SteadyNs() - libraryListing.readNs >= kListingServesNs)
    return std::nullopt;
  return libraryListing.list;
}

DeviceList ListDevices(const IPlugAPPHost& host) {
  if (host.server) return ListServerDevices(*host.server);
  if (!host.audio) return {};
  if (auto serving = ServingLibraryListing(*host.audio)) return std::move(*serving);
  DeviceList list = ListLibraryDevices(*host.audio);
  // A listing that missed devices is not handed on: the next query reads them again.
  if (!list.problem.empty() || list.unread > 0) return list;
  std::lock_guard<std::mutex> lock(libraryListing.mutex);
  libraryListing.list = list;
  libraryListing.audio = host.audio.get();
  libraryListing.readNs = SteadyNs();
  return list;
}

const AudioDevice* FindDevice(const DeviceList& list, const std::string& name) {
  for (const AudioDevice& device : list.devices)
    if (device.name == name) return &device;
  return nullptr;
}

// The input the settings name: the sound server's source of that name when one was stored (the
// description may have changed since; the name stays), else the first input listed under the
// description (a choice by name, or a file written before source names were kept). A stored
// source that is not listed finds nothing: no other device takes its place.
const AudioDevice* FindInput(const DeviceList& list, const AppState& settings) {
  for (const AudioDevice& device : list.devices) {
    if (device.inputChannels == 0) continue;
    if (settings.inputSource.empty() ? device.name == settings.inputDevice
                                     : device.source == settings.inputSource)
      return &device;
  }
  return nullptr;
}

const AudioDevice* DefaultDevice(const DeviceList& list, bool input) {
  for (const AudioDevice& device : list.devices) {
    if (input ? device.isDefaultInput && device.inputChannels > 0
              : device.isDefaultOutput && device.outputChannels > 0)
      return &device;
  }
  return nullptr;
}

// The input the user chose is kept, listed or not: a device that is gone for now (a server
// restarting, a device unplugged) is opened again when it returns, and never replaced by another
// in settings.ini. Only settings that name no input take the server's default. What the user
// reads follows the source it names, and the source is kept beside it; `changed` tells that
// `settings` changed.
const AudioDevice* ResolveInput(const DeviceList& list, AppState& settings, bool& changed) {
  const AudioDevice* input = FindInput(list, settings);
  if (!input && settings.inputDevice.empty() && settings.inputSource.empty()) {
    input = DefaultDevice(list, true);
    if (input) changed = true;
  }
  if (input && (input->name != settings.inputDevice || input->source != settings.inputSource)) {
    settings.inputDevice = input->name;
    settings.inputSource = input->source;
    changed = true;
  }
  return input;
}

// The output is opened only for an input without channels; any listed one serves then.
const AudioDevice* ResolveOutput(const DeviceList& list, const AudioDevice* input,
                                 AppState& settings, bool& changed) {
  const AudioDevice* output = FindDevice(list, settings.outputDevice);
  if (!output || output->outputChannels == 0) {
    output = DefaultDevice(list, false);
    if (output && settings.outputDevice.empty()) {
      settings.outputDevice = output->name;
      changed = true;
    }
  }
  return output ? output : input;
}

// Why no input was found in `list` for `settings`.
std::string UnresolvedInputReason(const DeviceList& list, const AppState& settings) {
  if (!list.problem.empty()) return list.problem;
  if (list.devices.empty()) return "no audio device is listed";
  if (settings.inputDevice.empty()) return "no input device is listed";
  return "no input device named \"" + settings.inputDevice + "\"";
}

// The sound server's stream hands its samples and its end to the host's callbacks.
void DeliverRecorded(void* host, double* samples, unsigned frames) {
  IPlugAPPHost::FeedBuffer(static_cast<IPlugAPPHost*>(host), nullptr, samples, frames);
}

void RecordEnded(void*, audiodev::RecordEnd why, const char* text) {
  // The text first: the main thread that sees the loss finds the words for it waiting.
  if (text && *text) streamWatch.errors.Put(text);
  streamWatch.MarkLost(why == audiodev::RecordEnd::kSourceGone ? StreamLoss::kInputGone
                                                               : StreamLoss::kEnded);
}

// What the sound server is asked for: `in` of `source`'s channels at `rate`, delivered to the
// host's callbacks.
audiodev::RecordRequest RecordRequestOf(const audiodev::ServerDevice& source, ChannelChoice in,
                                        double rate, std::uint32_t latencyFrames,
                                        IPlugAPPHost* host) {
  audiodev::RecordRequest request;
  request.source = source.name;
  request.sourceChannels = source.channels;
  request.rate = rate;
  request.positions = source.positions;
  request.channels = in.first + in.count;
  request.latencyFrames = latencyFrames;
  request.deliver = &DeliverRecorded;
  request.ended = &RecordEnded;
  request.user = host;
  return request;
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
  const DeviceList list = ListLibraryDevices(audio);
  // A device that could not be read may be the input: only a whole listing says it is gone.
  look.answered = list.problem.empty() && !list.devices.empty() && list.unread == 0;
  if (const AudioDevice* device = FindDevice(list, input); device && device->inputChannels > 0) {
    look.listed = true;
    look.id = device->id;
  }
  return look;
}

// The ways of the audio library's back end in use, read from its row of the table.
bool WatchesInputListing(RtAudio& audio) {
  const AudioBackEnd* backEnd = BackEndOfApi(audio.getCurrentApi());
  return backEnd && backEnd->watchesInputListing;
}
bool ClosesStreamItself(RtAudio& audio) {
  const AudioBackEnd* backEnd = BackEndOfApi(audio.getCurrentApi());
  return backEnd && backEnd->closesStreamItself;
}

bool ChecksConnections(RtAudio& audio) {
  const AudioBackEnd* backEnd = BackEndOfApi(audio.getCurrentApi());
  return backEnd && backEnd->checksConnections;
}

// Whether the stream's client `client` has its `ports` input ports all connected, and only to
// the client `input`, as the server tells `graph`. A server that does not answer tells nothing:
// the stream is not taken for the input's.
bool ConnectedOnlyTo(const audiodev::JackGraph& graph, const std::string& client,
                     const std::string& input, int ports) {
  const audiodev::JackInputSources sources = graph.InputSourcesOf(client);
  return sources.answered && sources.ports == ports && sources.unconnected == 0 &&
         sources.clients == std::vector<std::string>{input};
}

// Hands a stream of the audio library to a closer of its own; nothing of it reaches the host
// any more.
void HandOver(std::unique_ptr<LibraryStream> stream) {
  if (!stream) return;
  stream->gate.Shut();
  const bool closesItself = ClosesStreamItself(stream->audio);
  CloseOnItsOwn(std::move(stream), closesItself);
}

}  // namespace

bool IPlugAPPHost::TryToChangeAudioDriverType() {
  CloseAudio();
  ForgetLibraryListing();
  audio.reset();
  server.reset();
  if (noIO) return true;
  const AudioBackEnd* backEnd = BackEndOfDriver(settings.driverType);
  if (!backEnd) return false;
  if (!backEnd->api) {
    server = std::make_unique<audiodev::SoundServer>(kAudioClientName);
    // The devices are listed from the start; a server that does not answer holds it no longer.
    server->AwaitFirstAnswer(std::chrono::milliseconds(1500));
    return true;
  }
  const RtAudio::Api api = *backEnd->api;
  try {
    auto created = std::make_unique<RtAudio>(api);
    // RtAudio falls back to another back end when the one asked for is not built in.
    if (created->getCurrentApi() != api) {
      std::fprintf(stderr, "audio: the %s back end is not available\n",
                   RtAudio::getApiDisplayName(api).c_str());
      return false;
    }
    audio = std::move(created);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio: %s\n", e.what());
    return false;
  }
  return true;
}

bool IPlugAPPHost::HasAudio() const { return audio || server; }

void IPlugAPPHost::ProbeAudioIO() {
  inputDevices.clear();
  outputDevices.clear();
  for (const AudioDevice& device : ListDevices(*this).devices) {
    if (device.inputChannels > 0) inputDevices.push_back(device.id);
    if (device.outputChannels > 0) outputDevices.push_back(device.id);
    if (device.isDefaultInput) defaultInputDevice = device.id;
    if (device.isDefaultOutput) defaultOutputDevice = device.id;
  }
}

std::optional<AudioDevice> IPlugAPPHost::GetAudioDevice(std::uint32_t id) const {
  // Without a listing that serves, the one device is read rather than every one.
  if (audio && !ServingLibraryListing(*audio)) {
    const auto info = InfoOf(*audio, id);
    if (info) return DeviceOfLibrary(id, *info);
    return std::nullopt;
  }
  for (AudioDevice& device : ListDevices(*this).devices)
    if (device.id == id) return std::move(device);
  return std::nullopt;
}

std::string IPlugAPPHost::GetAudioDeviceName(std::uint32_t id) const {
  const auto device = GetAudioDevice(id);
  return device ? device->name : std::string();
}

std::optional<std::uint32_t> IPlugAPPHost::GetAudioDeviceID(const std::string& name) const {
  const DeviceList list = ListDevices(*this);
  const AudioDevice* device = FindDevice(list, name);
  if (!device) return std::nullopt;
  return device->id;
}

std::vector<std::string> IPlugAPPHost::GetAudioInputNames() const {
  // A list read now: ids of an earlier probe may stand for other devices since (the audio
  // library renumbers its devices whenever it lists them again).
  std::vector<std::string> names;
  for (const AudioDevice& device : ListDevices(*this).devices)
    if (device.inputChannels > 0) names.push_back(device.name);
  return names;
}

std::uint64_t IPlugAPPHost::InputListChanges() const { return server ? server->Changes() : 0; }

std::uint32_t IPlugAPPHost::GetAudioInputChannels(const std::string& name) const {
  const DeviceList list = ListDevices(*this);
  for (const AudioDevice& device : list.devices)
    if (device.inputChannels > 0 && device.name == name) return device.inputChannels;
  return 0;
}

bool IPlugAPPHost::SelectAudioInput(const std::string& name, std::uint32_t first) {
  // Another input is chosen by what the user reads: the source listed under it is kept beside
  // it. The same one keeps its source (a channel pair of it chosen, or the same entry again).
  if (name != settings.inputDevice) {
    AppState chosen;
    chosen.inputDevice = name;
    const DeviceList list = ListDevices(*this);
    const AudioDevice* input = FindInput(list, chosen);
    settings.inputSource = input ? input->source : std::string();
  }
  settings.inputDevice = name;
  settings.firstInputChannel = first == 0 ? 1 : first;
  settings.secondInputChannel = settings.firstInputChannel + 1;
  UpdateINI();
  return TryToChangeAudio();
}

bool IPlugAPPHost::IsStreamRunningOnDevice() const {
  if (server) {
    // A stream the server answers for runs: PipeWire's service confirms it once it is linked,
    // tens of ms later, and a stream that never delivers is found silent like any other.
    const audiodev::RecordState state = server->Record();
    return state == audiodev::RecordState::kOpening || state == audiodev::RecordState::kRunning;
  }
  return stream && stream->audio.isStreamRunning();
}

bool IPlugAPPHost::IsAudioStarting() const {
  return streamStarted && streamOpening && server &&
         server->Record() == audiodev::RecordState::kAsked && SteadyNs() - askedNs < kAnswerGraceNs;
}

bool IPlugAPPHost::IsAudioRunning() const {
  // A stream found lost runs no more for us, even while the device layer has not stopped it.
  return streamStarted && IsStreamRunningOnDevice();
}

bool IPlugAPPHost::TryToChangeAudio(EUnresolvedDevices unresolved) {
  if (noIO) return true;
  if (!HasAudio() || exiting.load()) return false;
  // What looks at the old listing found does not hold for what is resolved now.
  inputWatch.Forget();
  inputAbsent = false;

  // A server that came back since is not waited for until the connection's next attempt.
  if (server) server->ConnectNow(kServerAnswerWait);
  // A server that does not answer the close of the last stream would hold an open as long, here:
  // where the listing is looked at off this thread, the watch opens the input once a look finds
  // it listed.
  if (audio && WatchesInputListing(*audio) && ClosesRunning(kCloseHangs) > 0) {
    CloseAudio();
    lastAudioError = kWaitingForLibraryServer;
    recovering = true;
    return false;
  }
  // One look at the devices for both directions: they are resolved against the same list.
  const DeviceList list = ListDevices(*this);
  bool changed = false;
  const AudioDevice* input = ResolveInput(list, settings, changed);
  const AudioDevice* output = ResolveOutput(list, input, settings, changed);
  if (changed) UpdateINI();
  if (!input) {
    NoteUnresolvedInput(UnresolvedInputReason(list, settings), unresolved);
    return false;
  }
  loggedDeviceProblem.clear();
  bool started = false;
  if (server) {
    // The listed source itself is opened: its name, rate and channel map come with it.
    CloseAudio();
    CheckAudioErrors();  // anything left from the stream just closed
    lastReopenNs = SteadyNs();
    started = OpenServerStream(*input, settings.bufferSize);
  } else {
    started = InitAudio(input->id, output->id, settings.sampleRate, settings.bufferSize);
  }
  recovering = !started;
  return started;
}

void IPlugAPPHost::NoteUnresolvedInput(const std::string& reason, EUnresolvedDevices unresolved) {
  // The box, the audio page and the health log give the same reason, the log once per reason.
  lastAudioError = reason;
  if (lastAudioError != loggedDeviceProblem) {
    kelsarn_health::Log("audio devices not found: %s", lastAudioError.c_str());
    loggedDeviceProblem = lastAudioError;
  }
  if (unresolved == kAskToCheckSettings)
    PostMessageBox("Please check the audio settings: " + lastAudioError + ".", "Error");
  // A stream that runs is left as it is; without one, the input is tried again.
  recovering = !streamStarted;
}

bool IPlugAPPHost::InitAudio(std::uint32_t inputId, std::uint32_t outputId,
                             std::uint32_t sampleRate, std::uint32_t bufferSize) {
  CloseAudio();
  if (!HasAudio()) return false;
  CheckAudioErrors();  // anything left from the stream just closed
  lastReopenNs = SteadyNs();
  if (server) {
    const auto input = GetAudioDevice(inputId);
    if (!input || input->source.empty()) {
      lastAudioError = "the input is no longer listed";
      return false;
    }
    return OpenServerStream(*input, bufferSize);
  }
  return OpenLibraryStream(inputId, outputId, sampleRate, bufferSize);
}

bool IPlugAPPHost::OpenLibraryStream(std::uint32_t inputId, std::uint32_t outputId,
                                     std::uint32_t sampleRate, std::uint32_t bufferSize) {
  // One listing serves both (and the resolve just before, when there was one).
  std::optional<AudioDevice> input = GetAudioDevice(inputId);
  for (int attempt = 1;; ++attempt) {
    const LibraryOpen opened = OpenLibraryStreamOnce(input, outputId, sampleRate, bufferSize);
    if (opened != LibraryOpen::kOtherDevice) return opened == LibraryOpen::kRunning;
    if (attempt == kOpenAttempts) {
      lastAudioError = "another client was connected in the input's place";
      return false;
    }
    // The listing moved under the open: the input is found by its name in a listing read now.
    ForgetLibraryListing();
    const DeviceList list = ListDevices(*this);
    const AudioDevice* again = FindDevice(list, input->name);
    if (!again || again->inputChannels == 0) {
      lastAudioError = "the input is no longer listed";
      return false;
    }
    input = *again;
  }
}

IPlugAPPHost::LibraryOpen IPlugAPPHost::OpenLibraryStreamOnce(
    const std::optional<AudioDevice>& inputInfo, std::uint32_t outputId, std::uint32_t sampleRate,
    std::uint32_t bufferSize) {
  const std::uint32_t inputChannels = inputInfo ? inputInfo->inputChannels : 0;
  // The output is opened only for an input without channels.
  const auto outputInfo =
      inputChannels > 0 ? std::optional<AudioDevice>() : GetAudioDevice(outputId);
  const std::uint32_t outputChannels = outputInfo ? outputInfo->outputChannels : 0;
  const ChannelChoice in =
      ChooseChannels(inputChannels, settings.firstInputChannel, plug->MaxNChannels(kInput));
  ChannelChoice out =
      ChooseChannels(outputChannels, settings.firstOutputChannel, plug->MaxNChannels(kOutput));
  if (in.count > 0) out.count = 0;  // an input-only stream whenever there is input

  double rate = sampleRate;
  if (inputChannels > 0) {
    if (const double current = CurrentRate(*inputInfo); current > 0) {
      rate = current;
      settings.sampleRate = static_cast<std::uint32_t>(current);
    }
  }
  PrepareStream(in.count, out.count, 0, rate, bufferSize);

  // The stream gets an instance of the library of its own: one closed earlier may still be
  // closing on its instance. Whatever fails below hands the instance to a closer too, since
  // even a stream half opened may have to wait for its server to go.
  std::unique_ptr<LibraryStream> opened;
  try {
    opened = std::make_unique<LibraryStream>(audio->getCurrentApi());
  } catch (const std::exception& e) {
    lastAudioError = e.what();
    return LibraryOpen::kFailed;
  }
  opened->host = this;
  opened->outputChannels = in.count > 0 ? 0 : out.count;
  // Where the library may connect the stream to another device than the one it names, the
  // stream measures nothing until the server has told what it is connected to; its client has a
  // name no other holds, so that it is told apart from every other.
  const bool checked = in.count > 0 && ChecksConnections(opened->audio);
  opened->admitted.store(!checked);
  std::optional<audiodev::JackGraph> graph;
  if (checked) graph.emplace();
  const std::string client =
      graph ? graph->FreeClientName(kAudioClientName) : std::string(kAudioClientName);
  if (client.empty()) {
    lastAudioError = "the JACK server does not answer";
    return LibraryOpen::kFailed;
  }
  if (!OpenAndStart(opened, inputInfo ? inputInfo->id : 0, in, outputId, out, rate, client))
    return LibraryOpen::kFailed;
  if (graph && !ConnectedOnlyTo(*graph, client, inputInfo->name, in.count)) {
    HandOver(std::move(opened));
    return LibraryOpen::kOtherDevice;
  }
  opened->admitted.store(true);
  stream = std::move(opened);
  ForgetLibraryListing();  // on JACK the stream's client is a device of its own
  NoteStreamStarted();
  return LibraryOpen::kRunning;
}

bool IPlugAPPHost::OpenAndStart(std::unique_ptr<LibraryStream>& opened, std::uint32_t inputId,
                                ChannelChoice in, std::uint32_t outputId, ChannelChoice out,
                                double rate, const std::string& client) {
  RtAudio::StreamParameters inputParams{inputId, static_cast<unsigned>(in.count),
                                        static_cast<unsigned>(in.first)};
  RtAudio::StreamParameters outputParams{outputId, static_cast<unsigned>(out.count),
                                         static_cast<unsigned>(out.first)};
  RtAudio::StreamOptions options;
  options.flags = RTAUDIO_NONINTERLEAVED;
  options.streamName = client;
  RtAudio& library = opened->audio;
  auto errorCallback = [](RtAudioError::Type type, const std::string& text) {
    ErrorCallback(static_cast<int>(type), text);
  };
  unsigned int frames = bufferFrames;
  if (beforeLibraryOpen) beforeLibraryOpen();
  try {
    const RoutedNotices routed(*opened);
    library.openStream(out.count > 0 ? &outputParams : nullptr,
                       in.count > 0 ? &inputParams : nullptr, RTAUDIO_FLOAT64,
                       static_cast<unsigned>(rate), &frames, &AudioCallback, opened.get(), &options,
                       errorCallback);
  } catch (const std::exception& e) {
    return FailOpen(std::move(opened), e.what());
  }
  if (!library.isStreamOpen())
    return FailOpen(std::move(opened), "The audio stream could not be opened.");
  bufferFrames = frames;
  unsigned actual = 0;
  try {
    actual = library.getStreamSampleRate();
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
    library.startStream();
  } catch (const std::exception& e) {
    return FailOpen(std::move(opened), e.what());
  }
  if (!library.isStreamRunning())
    return FailOpen(std::move(opened), "The audio stream could not be started.");
  return true;
}

bool IPlugAPPHost::FailOpen(std::unique_ptr<LibraryStream> opened, const std::string& fallback) {
  const std::optional<std::string> said = TakeAudioError();
  lastAudioError = said ? *said : fallback;
  HandOver(std::move(opened));
  return false;
}

void IPlugAPPHost::PrepareStream(int inputs, int outputs, int inputOffset, double rate,
                                 std::uint32_t bufferSize) {
  // Only offered sizes reach the device layer: 0 frames would make it call back without pause.
  if (!IsOfferedBufferSize(bufferSize)) bufferSize = AppState().bufferSize;
  bufferFrames = bufferSize;
  streamSampleRate = rate;
  audioEnding.store(false);
  audioDone.store(false);
  Prepare(blocks, inputs, outputs, plug->MaxNChannels(kInput), plug->MaxNChannels(kOutput));
  blocks.inputChannelOffset = inputOffset;
  blocks.outputChannelOffset = 0;
  plug->SetBlockSize(kHostBlockFrames);
  plug->SetStreamInputs(blocks.openedInputs);
  plug->SetSampleRate(rate);
  plug->OnReset();
}

void IPlugAPPHost::NoteStreamStarted() {
  lastAudioError.clear();
  activeSettings = settings;
  streamStarted = true;
  lastReportedError.clear();
  streamError.clear();
  streamWatch.Started(SteadyNs());
}

bool IPlugAPPHost::OpenServerStream(const AudioDevice& input, std::uint32_t bufferSize) {
  const audiodev::ServerListing listing = server->Listing();
  const audiodev::ServerDevice* source = nullptr;
  for (const auto& s : listing.sources)
    if (s.name == input.source) source = &s;
  if (!source) {
    lastAudioError = listing.ready ? std::string("the input is no longer listed")
                                   : "sound server: " + listing.problem;
    return false;
  }
  const ChannelChoice in = ChooseChannels(static_cast<std::uint32_t>(std::max(source->channels, 0)),
                                          settings.firstInputChannel, plug->MaxNChannels(kInput));
  if (in.count == 0 || source->rate <= 0) {
    lastAudioError = "the input has no channels";
    return false;
  }
  // The stream runs at the source's own rate: the server converts nothing, and the rate the
  // stream reports is the source's.
  const double rate = source->rate;
  settings.sampleRate = static_cast<std::uint32_t>(rate);
  // The stream hands on the source's channels from its first; the chosen ones are taken in the
  // callback.
  PrepareStream(in.count, 0, in.first, rate, bufferSize);
  const audiodev::RecordRequest request = RecordRequestOf(*source, in, rate, bufferFrames, this);
  streamWatch.Restart(streamSampleRate, SteadyNs());
  std::string problem;
  if (!server->OpenRecord(request, problem)) {
    lastAudioError = problem;
    return false;
  }
  // Running once the server answers for it, which takes a few ms; a server that does not answer
  // at once is waited for by WatchStream, never here.
  const audiodev::RecordState state = server->AwaitRecord(kServerAnswerWait);
  streamOpening = state == audiodev::RecordState::kAsked;
  askedNs = SteadyNs();
  NoteStreamStarted();
  if (state == audiodev::RecordState::kEnded) {
    // Gone between the listing and the stream (a source unloaded that moment): a loss like any.
    WatchStream();
    return false;
  }
  return true;
}

void IPlugAPPHost::StopStream() {
  // A lost stream's callback feeds nothing already, and may never come again.
  if (!stream || streamWatch.Lost() != StreamLoss::kNone) return;
  RtAudio& library = stream->audio;
  if (!library.isStreamOpen() || !library.isStreamRunning()) return;
  WaitForFadeOut(
      audioEnding, audioDone, [&library] { return library.isStreamRunning(); },
      FadeOutBound(bufferFrames, streamSampleRate));
}

void IPlugAPPHost::CloseAudio() {
  streamStarted = false;
  streamOpening = false;
  if (server) {
    // Ended at once, under the connection's lock: no delivery runs once it returns, and no
    // answer of the server is waited for.
    if (server->Record() != audiodev::RecordState::kClosed) {
      audioEnding.store(true);
      server->CloseRecord();
      audioDone.store(true);
    }
    return;
  }
  if (!stream) return;
  ForgetLibraryListing();  // on JACK the stream's client was a device of its own
  StopStream();
  // Stopping and closing may wait inside the library for a server that does not answer (libjack
  // for a synchronous JACK server that waits for a client that died): the closer waits, not the
  // window.
  HandOver(std::move(stream));
}

std::optional<std::string> IPlugAPPHost::TakeAudioError() {
  std::optional<std::string> error = streamWatch.errors.Take();
  if (!error || error->empty()) return std::nullopt;
  // A lost server makes the device layer repeat one error: it is reported once.
  if (*error != lastReportedError) {
    kelsarn_health::Log("audio device error: %s", error->c_str());
    std::fprintf(stderr, "audio device error: %s\n", error->c_str());
    lastReportedError = *error;
  }
  return error;
}

bool IPlugAPPHost::CheckAudioErrors() {
  std::optional<std::string> error = TakeAudioError();
  if (!error) return false;
  if (streamStarted) streamError = *error;
  // A lost stream's device thread may still speak until its closer stops it: while the stream
  // waits to be opened again, the reason it was lost for stays the reason shown.
  if (streamStarted || !recovering) lastAudioError = std::move(*error);
  return true;
}

void IPlugAPPHost::WatchStream() {
  if (noIO || !HasAudio() || exiting.load()) return;
  CheckAudioErrors();
  const std::int64_t now = SteadyNs();
  if (streamStarted) {
    StreamLoss loss = streamWatch.Lost();
    streamWatch.TakeDeliveries(now);
    // A stream the sound server has not answered for yet is waited for: the server either
    // answers (it runs or it ends), or its connection ends, which ends the stream too. Opening
    // it again meanwhile would only ask the same server once more.
    const bool opening = server && server->Record() == audiodev::RecordState::kAsked;
    if (loss == StreamLoss::kNone && !opening) {
      if (!IsStreamRunningOnDevice()) {
        // The device layer notes why before it stops the stream: a reason noted since counts.
        loss = streamWatch.Lost();
        if (loss == StreamLoss::kNone) loss = StreamLoss::kStopped;
      } else if (streamWatch.Silent(now)) {
        loss = StreamLoss::kSilent;
      }
    }
    if (loss != StreamLoss::kNone) {
      LoseStream(loss);
      return;
    }
    if (streamOpening && !opening) {
      // The server answered for the stream at last; its silence counts from now.
      streamOpening = false;
      streamWatch.CountSilenceFrom(now);
      if (lastAudioError == kWaitingForServer) lastAudioError.clear();
    } else if (streamOpening && now - askedNs >= kAnswerGraceNs && lastAudioError.empty()) {
      lastAudioError = kWaitingForServer;
    }
    WatchInputListing(now);
    return;
  }
  if (!recovering) return;
  // A close of an earlier stream that has not returned tells of a server that may not answer:
  // opening through the library now could wait as long, here. On a back end whose listing is
  // looked at off this thread, a look that finds the input listed tells that the server answers
  // again, and the input is opened at once; on the others, the close is waited for.
  const bool closing = audio && ClosesRunning() > 0;
  if (closing && !WatchesInputListing(*audio)) return;
  // The library's own close of a stream whose server ended is waited for on every back end: it
  // waits for no server, and a look or an open meanwhile would make a client of the library
  // under it.
  if (LibraryClosesRunning() > 0) return;
  // An input that went away while its server stayed is opened again once a look finds it back,
  // at once; meanwhile nothing is tried, and the reason given stays that it is not listed.
  bool listedAgain = false;
  if (inputAbsent || closing) {
    const std::optional<InputLook> look = WatchInputListing(now);
    // Only a look that answered and found the input brings it back: one still under way, or
    // one the server did not answer, tells nothing new.
    if (!(look && look->answered && look->listed)) return;
    listedAgain = true;
  }
  if (!listedAgain && now - lastReopenNs < kReopenEveryNs) return;
  kelsarn_health::BusyMark busy("audio stream reopen");
  // An input that a fresh read no longer finds is absent again (the look that found it may be a
  // moment old): the reason given stays, and the next look decides.
  if (!listedAgain || (!ReopenListedInput() && !inputAbsent)) TryToChangeAudio(kNoteOnly);
  lastReopenNs = SteadyNs();
}

bool IPlugAPPHost::ReopenListedInput() {
  // The look found the input under this id a moment ago; it is read once more, so that a device
  // that took its id since is never opened in its place. Reading every device instead, as a
  // full resolve does, costs a connection (on JACK a client) per device.
  if (!audio || !listedInputId) return false;
  const auto info = InfoOf(*audio, *listedInputId);
  if (!info || info->inputChannels == 0 || ListedDeviceName(info->name) != settings.inputDevice) {
    inputAbsent = true;
    listedInputId.reset();
    return false;
  }
  inputWatch.Forget();
  inputAbsent = false;
  loggedDeviceProblem.clear();
  const bool started =
      InitAudio(*listedInputId, *listedInputId, settings.sampleRate, settings.bufferSize);
  recovering = !started;
  return started;
}

std::optional<InputLook> IPlugAPPHost::WatchInputListing(std::int64_t now) {
  if (!audio || !WatchesInputListing(*audio)) return std::nullopt;
  // While the stream runs, a look is made only when it has recorded nothing but zeros for a while
  // and still delivers: our ports read zeros once the client is gone. A look opens a client of
  // its own on the server, and one open while the audio library closes a stream whose server
  // ended has taken the library down; a stream that stopped delivering is the stream watch's.
  const bool mayLook =
      !streamStarted ||
      (streamWatch.DeliveredWithin(kDeliveringNs, now) &&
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
  if (!look) return look;
  // A server that does not answer is the stream's watch to notice; the reopening asks it again.
  inputAbsent = look->answered && !look->listed;
  listedInputId = look->listed ? std::optional<std::uint32_t>(look->id) : std::nullopt;
  if (inputAbsent && streamStarted) LoseStream(StreamLoss::kInputGone);
  return look;
}

void IPlugAPPHost::LoseStream(StreamLoss loss) {
  // The device thread stops feeding the analysis with its next buffer and asks the device layer
  // to stop calling back.
  streamWatch.MarkLost(loss);
  CheckAudioErrors();
  // The device layer's own words say more than ours when it gave any.
  const std::string said = loss == StreamLoss::kEnded ? streamError : std::string();
  lastAudioError = LossReason(loss, streamWatch.SilenceLimit());
  if (!said.empty()) lastAudioError += " (" + said + ")";
  std::fprintf(stderr, "audio not running: %s\n", lastAudioError.c_str());
  streamStarted = false;
  recovering = true;
  lastReopenNs = SteadyNs();
  // A device thread that waits inside the device layer for a server that hangs holds the
  // stream's lock, and stopping the stream waits as long: its closer does, not this thread.
  CloseAudio();
}

int IPlugAPPHost::AudioCallback(void* output, void* input, unsigned int frames, double,
                                unsigned int, void* user) {
  auto* stream = static_cast<LibraryStream*>(user);
  NoteCallbackThread(stream->gate);
  // Not yet admitted: what the stream is connected to is still being asked. Handed to its
  // closer: the host may already feed another stream, or be gone.
  if (!stream->admitted.load(std::memory_order_acquire) || !stream->gate.Enter()) {
    if (output)
      std::fill_n(static_cast<double*>(output),
                  static_cast<std::size_t>(stream->outputChannels) * frames, 0.0);
    return kCallAgain;
  }
  FeedBuffer(stream->host, static_cast<double*>(output), static_cast<double*>(input), frames);
  stream->gate.Leave();
  return kCallAgain;
}

void IPlugAPPHost::FeedBuffer(IPlugAPPHost* host, double* output, double* input, unsigned frames) {
  const std::int64_t now = SteadyNs();
  streamWatch.buffers.fetch_add(1, std::memory_order_relaxed);
  if (streamWatch.Lost() == StreamLoss::kNone && !streamWatch.Admit(frames, now))
    streamWatch.MarkLost(StreamLoss::kTooFast);
  const std::size_t deviceChannels =
      static_cast<std::size_t>(host->blocks.openedInputs + host->blocks.inputChannelOffset);
  if (input && HoldsASample(input, deviceChannels * frames))
    streamWatch.lastSampleNs.store(now, std::memory_order_relaxed);
  if (streamWatch.Lost() != StreamLoss::kNone) {
    // A buffer of a stream that is gone is not measured: it repeats the last one. The main
    // thread hands the stream to its closer at its next look.
    if (output) {
      const int channels = host->blocks.openedOutputs + host->blocks.outputChannelOffset;
      std::fill_n(output, static_cast<std::size_t>(channels) * frames, 0.0);
    }
    host->audioDone.store(true, std::memory_order_release);
    return;
  }
  CutIntoBlocks(host->blocks, output, input, frames, host->audioEnding, host->audioDone,
                &ProcessOneBlock, host->plug.get());
}

void IPlugAPPHost::ErrorCallback(int type, const std::string& text) {
  // A stream handed to its closer says nothing more: its words would be taken for the open
  // stream's, and might end it.
  if (IsClosedStreamsThread()) return;
  // Never wait here: the device layer calls from its own threads, the real-time one included.
  // The text goes to the main thread, which reports it.
  // The text first: the main thread that sees the loss finds the words for it waiting.
  streamWatch.errors.Put(text);
  if (IsStreamLost(type, text)) streamWatch.MarkLost(StreamLoss::kEnded);
}

}  // namespace iplug
