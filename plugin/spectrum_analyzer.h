#pragma once
// The analyser plug-in: one instance per process, built by the stand-alone host. It owns the
// analysis worker and the module layout, defines the 62 parameters, feeds the engine from the
// audio callback, and keeps the whole state in the session file.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/analysis_worker.h"
#include "platform/iplug/iplug_app.h"
#include "plugin/device_control.h"
#include "plugin/device_poller.h"
#include "plugin/host_link.h"
#include "plugin/remote/remote_server.h"
#include "ui/module_layout.h"
#include "ui/parameters.h"
#include "ui/remote_status.h"

inline constexpr const char* kProductName = "KN Quelmora Free";
inline constexpr const char* kMakerName = "Kelsarn Audio";
inline constexpr const char* kBuildDate = "Nov 26 2026 21:49:35";
inline constexpr int kStateVersion = 17;
// FFT length by the value of "FFT Size".
inline constexpr std::size_t kFftSizes[4] = {4096, 8192, 16384, 32768};

// The framework configuration of the plug-in.
iplug::Config SpectrumAnalyzerConfig();

// The session file in the data folder; empty without one.
std::string SessionFile();

class SpectrumAnalyzer final : public iplug::IPlugAPP {
 public:
  using DeviceInfo = spectrum_plugin::DeviceInfo;
  using DevicePoller = spectrum_plugin::DevicePoller;
  using AudioInputStatus = spectrum_plugin::AudioInputStatus;
  using AudioLogState = spectrum_plugin::AudioLogState;

  using RemoteStatus = spectrum_ui::RemoteStatus;

  static constexpr int kMinWidth = 900, kMaxWidth = 2600, kMinHeight = 540, kMaxHeight = 1600;
  // The only draw scale the program sets: its window opens at it, and the grip resizes the
  // window without scaling it. A stored scale other than this was not written by the program;
  // one as large as 8 would have every frame draw hundreds of megabytes of pixels.
  static constexpr float kDrawScale = 1.0f;
  // A session file above this size is not ours: it is treated as unreadable.
  static constexpr std::size_t kMaxSessionBytes = std::size_t{1} << 20;
  static constexpr std::chrono::seconds kSessionSaveInterval{10};

  // Whether construction follows remote.cfg, switching the remote display on when it says so.
  // Probes ignore it: they serve only a port of their own and leave the user's display alone.
  enum class RemoteConfigUse { kFollow, kIgnore };

  // Main thread. Restores the session file when there is one. `link` is the link to the host
  // that made the plug-in (the factory of plugin/make_plug.cpp gives it); none finds no host.
  explicit SpectrumAnalyzer(const iplug::InstanceInfo& info,
                            RemoteConfigUse remoteConfig = RemoteConfigUse::kFollow,
                            std::unique_ptr<spectrum_plugin::HostLink> link = nullptr);
  ~SpectrumAnalyzer() override;

  // Main thread: the interface closes; the session is saved.
  void OnUIClose() override;
  // Main thread: hands FFT size, channel format and stereo source to the engine.
  void OnParamChange(int paramIdx) override;
  // Main thread.
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  // Main thread. Reads a state chunk of any version 1..17 at pos; the position after it, or -1.
  int UnserializeState(const iplug::IByteChunk& chunk, int pos) override;
  // Main thread, every 20 ms.
  void OnIdle() override;
  // Audio thread: every input frame into the analysis ring; every output silenced.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  // Main thread: processing (re)starts; every measurement restarts.
  void OnReset() override;

  // Main thread: replaces the layout by a copy of the given one.
  void WriteLayout(const spectrum_ui::ModuleLayout& newLayout);
  // Any thread: a copy of the layout, taken under layoutMutex.
  spectrum_ui::ModuleLayout ReadLayout() const;
  // Any thread: whether the layout's tree is `root`, compared under layoutMutex without a copy.
  bool LayoutRootIs(const spectrum_ui::LayoutNode& root) const;
  // Main thread: writes the current state to the session file.
  void SaveSession();

  // Any thread: a copy of the device poller's latest result.
  DeviceInfo ReadDeviceInfo() const;
  // Main thread, at most once a second, followed by FollowDeviceRate(false): the audio input's
  // state for the interface; asks the poller for the current input.
  AudioInputStatus ReadAudioInput(bool listInputs);
  // Main thread, cheap enough for every frame: counts the changes to the host's device list
  // that its sound server announced (0 for a driver that announces none).
  std::uint64_t InputListChanges() const;
  // Main thread: the user's choices.
  void SelectAudioInput(const std::string& device, int firstChannel);
  void SelectClock(int index);
  void SelectRate(double hz);
  // Main thread: reopens the stream when the device's rate no longer matches it, writes the
  // audio-state lines and measures the rate at which samples arrive.
  void FollowDeviceRate(bool force);
  // Main thread: switches the remote display on (a server on the port of remote.cfg, recorded
  // there as enabled) or off (the server stopped; recorded as disabled when it was enabled).
  void SetRemoteDisplay(bool on);
  // Main thread, while the remote page is shown.
  RemoteStatus ReadRemote() const;
  // Main thread: one remote frame, named with the port of the running server.
  std::string RemoteFrame() const;
  // Any thread: one remote frame named with the given serving port. The server calls this one,
  // so building a frame never reads the server member that the main thread replaces.
  std::string RemoteFrame(std::int32_t servingPort) const;

  // Main thread: replaces the link to the host (tests drive a stand-in stream through it).
  void SetHostLink(std::unique_ptr<spectrum_plugin::HostLink> link);

  std::unique_ptr<spectrum::AnalysisWorker> worker;
  // An editor size restored while the interface is open, applied by OnIdle.
  std::atomic<std::int32_t> pendingEditorWidth{0};
  std::atomic<std::int32_t> pendingEditorHeight{0};
  // Value of "Channel Format"; read by the audio thread.
  std::atomic<std::int32_t> channelFormat{0};
  mutable std::mutex layoutMutex;
  spectrum_ui::ModuleLayout layout;  // guarded by layoutMutex
  // The remote display's server; exists only while the display is switched on. Main thread.
  std::unique_ptr<spectrum::RemoteServer> remoteServer;
  // Frames built so far; frames from several threads get distinct numbers.
  mutable std::atomic<std::uint64_t> remoteSequence{0};
  // The audio state remote frames carry: written by the main thread when the host's state
  // changes, read by the server's thread. Without a host the analysis is fed by whoever made
  // the plug-in (a probe, a test), and counts as running.
  struct RemoteAudioState {
    bool running = true;
    std::string reason;  // why the stream does not run; empty while it runs
  };
  mutable std::mutex remoteAudioMutex;
  RemoteAudioState remoteAudio;  // guarded by remoteAudioMutex
  // Samples received by the audio entry; the audio thread adds, the main thread reads.
  std::atomic<std::uint64_t> sampleCounter{0};
  // Rate measurement: the counter and the time at the last window, the stream rate it was
  // taken for, the last measured rate, and the rate reported while a mismatch is reported.
  std::uint64_t lastCount = 0;
  std::optional<std::int64_t> lastTime;  // steady-clock ns
  double lastStreamRate = 0;
  double lastMeasured = 0;
  double reportedRate = 0;
  AudioLogState audioLog;
  // Channel count of the current input device, as last listed.
  std::int32_t inputChannels = 0;
  // Steady-clock ns of the last reopen for the device's rate; none yet.
  std::optional<std::int64_t> lastReopen;
  std::int32_t mismatchCount = 0;
  std::shared_ptr<DevicePoller> poller;
  std::int64_t lastPollerGeneration = 0;
  // A clock-source choice whose device call did not run or did not return in time, tried again
  // from OnIdle once no device call runs any more; a later choice replaces it.
  struct PendingClock {
    std::string device;
    int index = 0;
    int attempts = 0;        // device calls that could not be made or did not answer
    bool announced = false;  // the "clock source chosen" line is written
  };
  std::optional<PendingClock> pendingClock;
  // Main thread, from OnIdle: the pending clock-source choice, once no device call runs.
  void RetryPendingClock();
  // Main thread, from OnIdle: writes the host's audio state to the health log as soon as it
  // changes, with or without a window. The host watches its stream on its own clock.
  void LogAudioState();
  // The steady clock in ns for the device control; tests put a clock of their own here.
  std::function<std::int64_t()> steadyNow;
  std::chrono::steady_clock::time_point lastSessionSave;

 private:
  // Device control, main thread.
  void FollowChangedDevice();
  // One attempt at setting the clock source of a choice; keeps it pending when the device call
  // could not be made or did not return in time.
  void TrySelectClock(PendingClock choice);
  void ReopenForDeviceRate(const spectrum_plugin::HostAudioState& state, double deviceRate);
  void WriteAudioState(const spectrum_plugin::HostAudioState& state);
  void MeasureArrivalRate(const spectrum_plugin::HostAudioState& state);

  std::unique_ptr<spectrum_plugin::HostLink> hostLink;

  // The three settings the engine takes from the parameters.
  void HandEngineSettings();
  // Main thread, from the constructor.
  void RestoreSession();
  void ApplyStoredEditorSize(const iplug::IByteChunk& chunk, int pos);
  void SetAllDefaults();
  // The parts of the reader by version; pos is the chunk's start, the version already checked.
  int ReadOldestState(const iplug::IByteChunk& chunk, int pos, int version);
  int ReadVersion3State(const iplug::IByteChunk& chunk, int pos);
  int ReadLayoutState(const iplug::IByteChunk& chunk, int pos, int version);
  // Reads count values into parameters 0..count-1; false at the first that does not fit.
  bool ReadParamValues(const iplug::IByteChunk& chunk, std::int64_t pos, int first, int count);
};

// The plug-in a host runs, for the callers that know the host runs this one (the program, the
// probes and tests that build the two together); the host itself knows only the base class.
inline SpectrumAnalyzer& AnalyzerOf(iplug::IPlugAPP& plug) {
  return static_cast<SpectrumAnalyzer&>(plug);
}
