#include "plugin/spectrum_analyzer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/igraphics/editor_delegate.h"
#include "plugin/editor_layout.h"
#include "plugin/parameter_init.h"
#include "plugin/remote/remote_config.h"
#include "plugin/remote/remote_frame.h"
#include "support/app_files.h"
#include "support/graphics_log.h"
#include "support/kelsarn_audiodev.h"
#include "support/kelsarn_crash.h"
#include "support/kelsarn_health.h"
#include "support/own_files.h"
#include "ui/app_paths.h"
#include "ui/version.h"

namespace {

// Parameter values stored by each older state version, in index order from 0.
int StoredParamCount(int version) {
  static constexpr int kCounts[17] = {0,  0,  0,  0,  33, 35, 37, 38, 39,
                                      41, 42, 46, 47, 48, 49, 55, 57};
  return version >= 4 && version <= 16 ? kCounts[version] : kNumParams;
}

// Channels per frame by "Channel Format": 5.1, 7.1 and 7.1.4 are measured as surround, every
// other value as stereo.
std::uint8_t FrameWidth(spectrum_ui::ChannelFormat format) {
  using spectrum_ui::ChannelFormat;
  switch (format) {
    case ChannelFormat::Surround51:
      return 6;
    case ChannelFormat::Surround71:
      return 8;
    case ChannelFormat::Surround714:
      return 12;
    case ChannelFormat::Auto:
    case ChannelFormat::Stereo:
      return 2;
  }
  return 2;
}

// The parameter value as the engine settings take it: truncated toward zero. Values are
// constrained and finite, so the conversion is defined.
int TruncatedValue(const iplug::IParam* param) {
  const double value = param ? param->Value() : 0.0;
  return std::isfinite(value) ? static_cast<int>(std::trunc(value)) : 0;
}

spectrum_ui::ModuleLayout DefaultLayout() { return spectrum_ui::ModuleLayout::Default(); }

}  // namespace

iplug::Config SpectrumAnalyzerConfig() {
  iplug::Config config;
  config.nParams = kNumParams;
  config.nPresets = 1;
  config.channelIOStr = "2-2";
  config.pluginName = kProductName;
  config.productName = kProductName;
  config.mfrName = kMakerName;
  config.vendorVersion = 0x0001000B;
  config.uniqueID = iplug::FourCharCode("Quef");
  config.mfrID = iplug::FourCharCode("Kels");
  config.latency = 0;
  config.plugDoesMidiIn = false;
  config.plugDoesMidiOut = false;
  config.plugDoesMPE = false;
  config.plugDoesChunks = true;
  config.plugType = iplug::kEffect;
  config.plugHasUI = true;
  config.plugWidth = 1100;
  config.plugHeight = 640;
  config.plugHostResize = true;
  config.plugMinWidth = SpectrumAnalyzer::kMinWidth;
  config.plugMaxWidth = SpectrumAnalyzer::kMaxWidth;
  config.plugMinHeight = SpectrumAnalyzer::kMinHeight;
  config.plugMaxHeight = SpectrumAnalyzer::kMaxHeight;
  config.bundleID = "audio.kelsarn.quelmora-free";
  config.appGroupID = "audio.kelsarn.shared";
  return config;
}

std::string SessionFile() { return kelsarn_files::AppDataPath("standalone-session-free.dat"); }

SpectrumAnalyzer::SpectrumAnalyzer(const iplug::InstanceInfo& info, RemoteConfigUse remoteConfig,
                                   std::unique_ptr<spectrum_plugin::HostLink> link)
    : IPlugAPP(info, SpectrumAnalyzerConfig()),
      worker(std::make_unique<spectrum::AnalysisWorker>()),
      layout(DefaultLayout()),
      steadyNow(&spectrum_plugin::SteadyNowNs),
      lastSessionSave(std::chrono::steady_clock::now()),
      hostLink(link ? std::move(link) : spectrum_plugin::MakeNoHostLink()) {
  // News of the analysis ticks the idle timer at once, so that a window resting on a live input
  // (its idle calls slowed down) shows it without waiting for the next tick.
  worker->setNewsListener(IdleWaker());
  kelsarn_crash::Install(spectrum_ui::kVersionText, kBuildDate);
  kelsarn_health::Start(spectrum_ui::kVersionText, kBuildDate);
  kelsarn_audiodev::KeepRunningInBackground();
  poller = std::make_shared<DevicePoller>();
  DevicePoller::Start(poller);
  spectrum_plugin::InitParameters(*this);
  HandEngineSettings();
  if (remoteConfig == RemoteConfigUse::kFollow &&
      spectrum_ui::LoadRemoteConfig(spectrum_ui::DefaultRemoteFile()).enabled)
    SetRemoteDisplay(true);
  kelsarn_sysaudio::Create();  // an empty hook; its answer is of no use here
  RestoreSession();
  makeGraphicsFunc = [this] {
    iplug::igraphics::IGraphics* g = iplug::igraphics::MakeGraphics(*this, 1100, 640, 60, 1.0f);
    // One log for the process: its throttle outlives the windows that report to it.
    static kelsarn_health::GraphicsLog graphicsLog;
    if (g)
      g->SetFrameEvents({[] { graphicsLog.NoFreeSurface(); }, [] { graphicsLog.FrameSkipped(); }});
    return g;
  };
  layoutFunc = [this](iplug::igraphics::IGraphics* g) { LayoutAnalyzerEditor(*this, *g); };
}

SpectrumAnalyzer::~SpectrumAnalyzer() {
  worker->setNewsListener(nullptr);
  StopTimer();
  // A window still open goes while the plug-in it shows still exists.
  ReleaseOpenEditor();
  // Its streams build frames from the worker and the parameters, so it ends first.
  if (remoteServer) remoteServer->Stop();
  kelsarn_sysaudio::Destroy();
  // A query blocked in a driver keeps the thread, and through it the poller, alive after us.
  poller->Finish(spectrum_plugin::kPollerStopLimit);
  kelsarn_health::Stop();
  remoteServer.reset();
  {
    std::lock_guard<std::mutex> lock(layoutMutex);
    layout = {};
  }
  worker.reset();  // joins the analysis thread before the bases go
}

void SpectrumAnalyzer::HandEngineSettings() {
  OnParamChange(kStereoModulesShow);
  OnParamChange(kChannelFormat);
  OnParamChange(kFftSize);
}

void SpectrumAnalyzer::OnParamChange(int paramIdx) {
  const int value = TruncatedValue(GetParam(paramIdx));
  switch (paramIdx) {
    case kStereoModulesShow:
      worker->setStereoSource(std::clamp(value, 0, 2));
      break;
    case kChannelFormat:
      channelFormat.store(value, std::memory_order_relaxed);
      break;
    case kFftSize:
      worker->setFftSize(kFftSizes[std::clamp(value, 0, 3)]);
      break;
    default:
      break;
  }
}

void SpectrumAnalyzer::OnReset() { worker->requestReset(); }

void SpectrumAnalyzer::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  if (nFrames <= 0) return;
  sampleCounter.fetch_add(static_cast<std::uint64_t>(nFrames), std::memory_order_relaxed);
  const int nIn = std::min(NChannelsConnected(iplug::kInput), MaxNChannels(iplug::kInput));
  const int nOut = MaxNChannels(iplug::kOutput);
  const float rate = static_cast<float>(GetSampleRate());
  const std::uint8_t width = FrameWidth(
      static_cast<spectrum_ui::ChannelFormat>(channelFormat.load(std::memory_order_relaxed)));

  for (int i = 0; i < nFrames; ++i) {
    spectrum::InputFrame frame;
    float* s = frame.samples;
    if (nIn == 1) {
      s[0] = s[1] = static_cast<float>(inputs[0][i]);
    } else {
      const int used = std::min<int>(nIn, width);
      for (int j = 0; j < used; ++j) s[j] = static_cast<float>(inputs[j][i]);
    }
    for (int c = 0; c < nOut; ++c) outputs[c][i] = 0.0;
    frame.sampleRate = rate;
    frame.channels = width;
    worker->stamp(frame);
    worker->push(frame);
  }
}

void SpectrumAnalyzer::WriteLayout(const spectrum_ui::ModuleLayout& newLayout) {
  spectrum_ui::ModuleLayout copy = newLayout;
  std::lock_guard<std::mutex> lock(layoutMutex);
  layout = std::move(copy);
}

spectrum_ui::ModuleLayout SpectrumAnalyzer::ReadLayout() const {
  std::lock_guard<std::mutex> lock(layoutMutex);
  return layout;
}

bool SpectrumAnalyzer::LayoutRootIs(const spectrum_ui::LayoutNode& root) const {
  std::lock_guard<std::mutex> lock(layoutMutex);
  return layout.root == root;
}

bool SpectrumAnalyzer::SerializeState(iplug::IByteChunk& chunk) const {
  chunk.Put(static_cast<std::int32_t>(kStateVersion));
  SerializeEditorSize(chunk);
  const std::string text = ReadLayout().Serialize();
  chunk.Put(static_cast<std::int32_t>(text.size()));
  chunk.PutBytes(text.data(), static_cast<int>(text.size()));
  return SerializeParams(chunk);
}

void SpectrumAnalyzer::SetAllDefaults() {
  for (int i = 0; i < NParams(); ++i) GetParam(i)->SetToDefault();
}

bool SpectrumAnalyzer::ReadParamValues(const iplug::IByteChunk& chunk, std::int64_t pos, int first,
                                       int count) {
  for (int i = first; i < first + count; ++i, pos += 8) {
    double value = 0.0;
    if (!chunk.Fits(pos, 8) || chunk.Get(&value, static_cast<int>(pos)) < 0) return false;
    GetParam(i)->Set(value);  // constrained; a value that is not finite becomes the default
  }
  return true;
}

void SpectrumAnalyzer::ApplyStoredEditorSize(const iplug::IByteChunk& chunk, int pos) {
  iplug::EditorSize size;
  float storedScale = 0.0f;
  if (ReadEditorSize(chunk, pos, size) < 0 || chunk.Get(&storedScale, pos + 8) < 0) return;
  if (GetOpenEditor()) {
    // The open window is resized from the idle call, outside whatever is reading the state; it
    // keeps its scale.
    if (size.width > 0) {
      pendingEditorWidth.exchange(size.width);
      pendingEditorHeight.exchange(size.height);
    }
    return;
  }
  if (size.width > 0) SetEditorSize(size.width, size.height);
  if (storedScale == kDrawScale) {
    SetEditorScale(storedScale);
  } else {
    SetEditorScale(kDrawScale);
    kelsarn_health::Log("stored window scale %g is not one the program sets; scale %g is used",
                        static_cast<double>(storedScale), static_cast<double>(kDrawScale));
  }
}

int SpectrumAnalyzer::UnserializeState(const iplug::IByteChunk& chunk, int pos) {
  std::int32_t version = 0;
  if (pos < 0 || chunk.Get(&version, pos) < 0) return -1;
  if (version < 1 || version > kStateVersion) return -1;
  if (version <= 2) return ReadOldestState(chunk, pos, version);

  if (!chunk.Fits(pos, 16)) return -1;
  ApplyStoredEditorSize(chunk, pos + 4);
  if (version == 3) return ReadVersion3State(chunk, pos);
  return ReadLayoutState(chunk, pos, version);
}

int SpectrumAnalyzer::ReadOldestState(const iplug::IByteChunk& chunk, int pos, int version) {
  std::int32_t records = 0;
  if (!chunk.Fits(pos, 8) || chunk.Get(&records, pos + 4) < 0) return -1;
  if (records < 0 || records > 24) return -1;
  const std::int64_t values = static_cast<std::int64_t>(pos) + 8 + (version == 2 ? 44 : 0) +
                              static_cast<std::int64_t>(records) * (version == 1 ? 20 : 64);
  if (!chunk.Fits(values, 3 * 8)) return -1;
  SetAllDefaults();
  ReadParamValues(chunk, values, 0, 3);
  WriteLayout(DefaultLayout());
  OnParamReset(iplug::kPresetRecall);
  return static_cast<int>(values + 3 * 8);
}

int SpectrumAnalyzer::ReadVersion3State(const iplug::IByteChunk& chunk, int pos) {
  const std::int64_t start = pos;
  SetAllDefaults();
  if (!ReadParamValues(chunk, start + 16, 0, 12)) return -1;
  double selector = 0.0;
  if (!chunk.Fits(start + 112, 8) || chunk.Get(&selector, static_cast<int>(start + 112)) < 0)
    return -1;
  if (!ReadParamValues(chunk, start + 120, 12, 7)) return -1;

  // Compared as a double so that a NaN selector never reaches an integer conversion.
  const double rounded = std::round(selector);
  spectrum_ui::ModuleLayout chosen;
  using spectrum_ui::ModuleKind;
  if (rounded == 1.0) {
    chosen.Add(ModuleKind::Loudness);
  } else if (rounded == 2.0) {
    chosen.Add(ModuleKind::Spectrum);
    chosen.Add(ModuleKind::Loudness);
  } else {
    chosen.Add(ModuleKind::Spectrum);
  }
  if (spectrum_ui::ModuleLayout::Count(chosen.root) == 0) chosen = DefaultLayout();
  WriteLayout(chosen);
  OnParamReset(iplug::kPresetRecall);
  return static_cast<int>(start + 176);
}

int SpectrumAnalyzer::ReadLayoutState(const iplug::IByteChunk& chunk, int pos, int version) {
  const std::int64_t start = pos;
  std::int32_t length = 0;
  if (!chunk.Fits(start, 20) || chunk.Get(&length, static_cast<int>(start + 16)) < 0) return -1;
  // A length that is negative or runs past the chunk cannot be a layout of ours.
  const std::int64_t end = start + 20 + static_cast<std::int64_t>(length);
  if (length < 0 || !chunk.Fits(start + 20, length)) return -1;

  std::string_view text =
      chunk.AsText().substr(static_cast<std::size_t>(start + 20), static_cast<std::size_t>(length));
  text = text.substr(0, text.find('\0'));
  spectrum_ui::ModuleLayout restored = DefaultLayout();
  spectrum_ui::ModuleLayout::Parse(text, restored);
  WriteLayout(restored);

  if (version == kStateVersion) return UnserializeParams(chunk, static_cast<int>(end));

  const int count = StoredParamCount(version);
  SetAllDefaults();
  int read = 0;
  while (read < count && ReadParamValues(chunk, end + 8 * read, read, 1)) ++read;
  // Version 16 was also written with one value fewer; such a chunk ends right after it.
  const bool shortVersion16 = version == 16 && read == count - 1;
  if (read < count && !shortVersion16) return -1;
  OnParamReset(iplug::kPresetRecall);
  return static_cast<int>(end + 8 * read);
}

void SpectrumAnalyzer::RestoreSession() {
  const std::string path = SessionFile();
  if (path.empty()) return;
  const std::optional<std::string> bytes = kelsarn_files::ReadOwnFile(path, kMaxSessionBytes);
  if (!bytes || bytes->empty()) return;
  iplug::IByteChunk chunk;
  chunk.PutBytes(bytes->data(), static_cast<int>(bytes->size()));
  if (UnserializeState(chunk, 0) < 0) {
    kelsarn_files::KeepDamagedOwnFile(path, *bytes, "its state could not be read",
                                      "the default layout and parameters are used");
    SetAllDefaults();
    WriteLayout(DefaultLayout());
  }
  HandEngineSettings();
}

void SpectrumAnalyzer::SaveSession() {
  const std::string path = SessionFile();
  if (path.empty()) return;
  iplug::IByteChunk chunk;
  if (!SerializeState(chunk)) return;
  // A failed write keeps the previous session file whole.
  kelsarn_files::SaveOwnFile(path, chunk.AsText());
}

void SpectrumAnalyzer::OnIdle() {
  kelsarn_health::Beat();
  const auto now = std::chrono::steady_clock::now();
  if (now - lastSessionSave > kSessionSaveInterval) {
    lastSessionSave = now;
    SaveSession();
  }
  const std::int32_t width = pendingEditorWidth.exchange(0);
  const std::int32_t height = pendingEditorHeight.exchange(0);
  if (width > 0 && height > 0) {
    if (iplug::IEditorView* editor = GetOpenEditor())
      editor->Resize(width, height, editor->GetDrawScale(), true);
  }
  RetryPendingClock();
  LogAudioState();
}

void SpectrumAnalyzer::OnUIClose() { SaveSession(); }

void SpectrumAnalyzer::SetRemoteDisplay(bool on) {
  const std::string path = spectrum_ui::DefaultRemoteFile();
  spectrum_ui::RemoteConfig config = spectrum_ui::LoadRemoteConfig(path);
  // The old server is stopped and joined before the member changes, so no thread of it is
  // still running while another takes its place.
  if (remoteServer) {
    remoteServer->Stop();
    remoteServer.reset();
  }
  if (!on) {
    if (config.enabled) {
      config.enabled = false;
      spectrum_ui::SaveRemoteConfig(path, config);
    }
    return;
  }
  // The user's choice is recorded whether or not the port can be opened: a port in use now is
  // tried again while the display stays on, and the status text says why nothing is served.
  if (!config.enabled) {
    config.enabled = true;
    spectrum_ui::SaveRemoteConfig(path, config);
  }
  remoteServer = std::make_unique<spectrum::RemoteServer>(
      config.port, [this](std::int32_t port) { return RemoteFrame(port); });
}

SpectrumAnalyzer::RemoteStatus SpectrumAnalyzer::ReadRemote() const {
  RemoteStatus status;
  if (!remoteServer) return status;
  status.port = remoteServer->port.load();
  status.clients = remoteServer->clients.load();
  status.running = status.port != 0;
  status.serverText = remoteServer->StatusText();
  // The address may change with the network; asking for it costs a socket, so at most every 5 s.
  static std::string address;
  static std::optional<std::chrono::steady_clock::time_point> refreshed;
  const auto now = std::chrono::steady_clock::now();
  if (!refreshed || now - *refreshed > std::chrono::seconds(5)) {
    address = spectrum::RemoteServer::LocalAddress();
    refreshed = now;
  }
  status.address = address;
  static const std::string localName = spectrum::RemoteServer::LocalName();
  status.localName = localName;
  return status;
}

std::string SpectrumAnalyzer::RemoteFrame() const {
  return RemoteFrame(remoteServer ? remoteServer->port.load() : 0);
}

std::string SpectrumAnalyzer::RemoteFrame(std::int32_t servingPort) const {
  const auto value = [this](int index) { return GetParam(index)->Value(); };
  spectrum::RemoteSettings settings;
  settings.tilt = value(kSpectrumTilt);
  settings.range = value(kDisplayRange);
  settings.speed = TruncatedValue(GetParam(kSpeed));
  const int target = std::clamp(TruncatedValue(GetParam(kLoudnessTarget)), 0, 5);
  settings.targetShort = std::string(kLoudTargets[target].shortName);
  settings.target = target < kCustomLoudTarget ? kLoudTargets[target].lufs : value(kCustomTarget);
  settings.tpLimit = value(kTruePeakLimit);
  settings.vuRef = value(kVuReference);
  settings.name =
      spectrum::RemoteServer::HostName() + " \xC2\xB7 App :" + std::to_string(servingPort);
  {
    std::lock_guard<std::mutex> lock(remoteAudioMutex);
    settings.running = remoteAudio.running;
    settings.reason = remoteAudio.reason;
  }

  spectrum::LoudnessHistoryCopy history;
  worker->copyHistory(60, 120, history);
  const spectrum::Snapshot snapshot = worker->copySnapshot();
  const std::uint64_t sequence = remoteSequence.fetch_add(1) + 1;
  return spectrum::RemoteFrameJson(snapshot, history.trace, history.maxMomentary,
                                   history.maxShortTerm, settings, sequence);
}
