#pragma once
// The plug-in bases: IPluginBase (configuration and parameter state) and IPlugAPIBase (what an
// API wrapper adds: parameter changes from the interface, the idle timer, MIDI and SysEx to and
// from the editor, editor resizing).

#include <chrono>
#include <memory>
#include <string>

#include "platform/iplug/ieditor_delegate.h"
#include "platform/iplug/iplug_queue.h"
#include "platform/iplug/itimer.h"

namespace iplug {

class IPluginBase : public IEditorDelegate {
 public:
  IPluginBase(int nParams, const Config& config);

  const std::string& GetPluginName() const { return pluginName; }
  const std::string& GetProductName() const { return productName; }
  const std::string& GetMfrName() const { return mfrName; }
  const std::string& GetBundleID() const { return bundleId; }
  const std::string& GetAppGroupID() const { return appGroupId; }
  int GetPluginVersion() const { return pluginVersion; }
  int GetUniqueID() const { return uniqueId; }
  int GetMfrID() const { return mfrId; }
  int GetLatency() const { return latency; }
  int NPresets() const { return nPresets; }
  bool DoesMIDIIn() const { return doesMidiIn; }
  bool DoesMIDIOut() const { return doesMidiOut; }
  bool DoesMPE() const { return doesMpe; }
  bool DoesStateChunks() const { return stateChunks; }
  bool IsInstrument() const { return plugType == kInstrument; }
  bool HasUI() const { return hasUi; }
  bool GetHostResizeEnabled() const { return hostResize; }

  // Main thread: the host says who it is (for a stand-alone program "standalone" and the
  // plug-in's own version).
  void SetHost(const char* name, int version) {
    hostName = name ? name : "";
    hostVersion = version;
  }
  const std::string& GetHostName() const { return hostName; }
  int GetHostVersion() const { return hostVersion; }

  // Appends every parameter's value as a float64, in index order.
  bool SerializeParams(IByteChunk& chunk) const;
  // Reads float64 values from pos in index order and sets each (constrained), stopping at the
  // first incomplete one; then notifies a preset-recall reset. The position after the last value,
  // or -1 when the chunk ended early (values read before keep their new values).
  int UnserializeParams(const IByteChunk& chunk, int pos);

  // The plug-in's whole state; by default its parameters.
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  virtual int UnserializeState(const IByteChunk& chunk, int pos) {
    return UnserializeParams(chunk, pos);
  }

  // Main thread: every parameter back to its default, then a reset notification.
  void DefaultParamValues();

 private:
  std::string pluginName, productName, mfrName, bundleId, appGroupId, hostName;
  int hostVersion = 0;
  int pluginVersion, uniqueId, mfrId, latency, nPresets, plugType;
  bool doesMidiIn, doesMidiOut, doesMpe, stateChunks, hasUi, hostResize;
};

class IPlugAPIBase : public IPluginBase {
 public:
  static constexpr int kIdleTimerMs = 20;
  // The idle calls' pace while the window rests (see IEditorView::Resting): still twice for
  // every look at a missing input, four times a second.
  static constexpr int kRestingIdleTimerMs = 125;
  static constexpr int kQueueSize = 32;

  IPlugAPIBase(const Config& config, EAPI api);
  ~IPlugAPIBase() override;

  EAPI GetAPI() const { return pluginApi; }

  // Main thread (interface): maps a normalised value through the parameter's shape, stores it
  // constrained and calls OnParamChange before returning.
  void SendParameterValueFromUI(int paramIdx, double normalizedValue);

  // Main thread, every 20 ms from the framework's timer.
  virtual void OnIdle() {}
  // Main thread: one tick of the idle timer (the timer's callback; headless owners call it).
  void OnTimer();
  // Main thread: starts the idle timer when the window layer provides timers.
  void CreateTimer();
  void StopTimer();
  // Main thread. A call any thread may make that ticks the idle timer at once on the main thread
  // (see Timer::Waker); empty without a timer.
  std::function<void()> IdleWaker() const;
  // While a window's frame clock ticks, the idle timer ticks on its frames (at least as often
  // as its own pace) and waits otherwise: the main loop then wakes once a frame, not twice.
  void OnFrameTick() override;

  // Main thread: resizes the editor's host window to width by height; false when unchanged.
  virtual bool EditorResize(int width, int height);
  // Audio or main thread: MIDI and SysEx to the host's output; false when not sent.
  virtual bool SendMidiMsg(const IMidiMsg& msg) { (void)msg; return false; }
  virtual bool SendSysEx(const ISysEx& msg) { (void)msg; return false; }
  // Main thread (interface).
  virtual void SendSysexMsgFromUI(const ISysEx& msg) { (void)msg; }
  void SendMidiMsgFromUI(const IMidiMsg& msg) { midiMsgsFromEditor.Push(msg); }

  // Main thread: MIDI and SysEx the processor passed on to the editor, delivered by OnTimer.
  virtual void OnMidiMsgUI(const IMidiMsg& msg) { (void)msg; }
  virtual void OnSysexMsgUI(const ISysEx& msg) { (void)msg; }

 protected:
  IPlugQueue<IMidiMsg> midiMsgsFromEditor{kQueueSize};
  IPlugQueue<IMidiMsg> midiMsgsFromProcessor{kQueueSize};
  IPlugQueue<SysExData> sysExDataFromProcessor{kQueueSize};

 private:
  EAPI pluginApi;
  std::unique_ptr<Timer> timer;
  std::chrono::steady_clock::time_point lastFrameTimer{};
  // The idle timer runs at the resting pace.
  bool timerResting = false;
};

}  // namespace iplug
