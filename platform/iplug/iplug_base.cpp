/*
 * Implements the plug-in bases declared alongside. IPluginBase copies the configuration, applies
 * the editor size limits and then the size, and writes and reads parameter values as float64 runs
 * in index order. IPlugAPIBase adds the main-thread side. OnTimer, the idle timer's callback,
 * drains the MIDI and SysEx queues the processor fills, runs OnIdle, lets the open editor look for
 * frames, and switches the timer between its normal and resting pace. OnFrameTick lets a window's
 * frame clock drive the same timer, but only once CreateTimer has made one, and the destructor
 * stops it.
 */
#include "platform/iplug/iplug_base.h"

#include <cstring>

namespace iplug {

bool SysExData::Assign(const ISysEx& msg) {
  // Refuses a negative size, a size above the 512-byte buffer, or a nonzero size with no bytes; on
  // refusal, offset and size keep their previous values.
  if (msg.size < 0 || msg.size > kMaxSize || (msg.size > 0 && !msg.data)) return false;
  offset = msg.offset;
  size = msg.size;
  // A zero-size message copies nothing, so its data pointer may be null.
  if (msg.size > 0) std::memcpy(data, msg.data, static_cast<std::size_t>(msg.size));
  return true;
}

namespace {
// A null configuration text becomes an empty string, because constructing std::string from a null
// pointer is undefined.
std::string Text(const char* text) { return text ? text : ""; }
}  // namespace

IPluginBase::IPluginBase(int nParams, const Config& config)
    : IEditorDelegate(nParams),
      pluginName(Text(config.pluginName)),
      productName(Text(config.productName)),
      mfrName(Text(config.mfrName)),
      bundleId(Text(config.bundleID)),
      appGroupId(Text(config.appGroupID)),
      pluginVersion(config.vendorVersion),
      uniqueId(config.uniqueID),
      mfrId(config.mfrID),
      latency(config.latency),
      nPresets(config.nPresets),
      plugType(config.plugType),
      doesMidiIn(config.plugDoesMidiIn),
      doesMidiOut(config.plugDoesMidiOut),
      doesMpe(config.plugDoesMPE),
      stateChunks(config.plugDoesChunks),
      hasUi(config.plugHasUI),
      hostResize(config.plugHostResize) {
  SetEditorSizeLimits(config.plugMinWidth, config.plugMaxWidth, config.plugMinHeight,
                      config.plugMaxHeight);
  SetEditorSize(config.plugWidth, config.plugHeight);
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
  for (int i = 0; i < NParams(); ++i) chunk.Put(GetParam(i)->Value());
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int pos) {
  // A negative start position reads no value, but the reset notification below still goes out.
  bool complete = pos >= 0;
  for (int i = 0; i < NParams() && complete; ++i) {
    double value = 0.0;
    const int next = chunk.Get(&value, pos);
    if (next < 0) {
      complete = false;
      break;
    }
    GetParam(i)->Set(value);
    pos = next;
  }
  // Runs on failure as well, so values set before an early end are still announced.
  OnParamReset(kPresetRecall);
  return complete ? pos : -1;
}

void IPluginBase::DefaultParamValues() {
  for (int i = 0; i < NParams(); ++i) GetParam(i)->SetToDefault();
  OnParamReset(kReset);
}

IPlugAPIBase::IPlugAPIBase(const Config& config, EAPI api)
    : IPluginBase(config.nParams, config), pluginApi(api) {}

IPlugAPIBase::~IPlugAPIBase() { StopTimer(); }

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  IParam* param = GetParam(paramIdx);
  // When GetParam gives null, the change is dropped and OnParamChange is not called.
  if (!param) return;
  param->SetNormalized(normalizedValue);
  OnParamChange(paramIdx);
}

void IPlugAPIBase::OnTimer() {
  IMidiMsg msg;
  while (midiMsgsFromProcessor.Pop(msg)) OnMidiMsgUI(msg);
  SysExData sysex;
  while (sysExDataFromProcessor.Pop(sysex)) OnSysexMsgUI(sysex.View());
  OnIdle();
  // The idle call may have changed what the window shows, or closed it.
  IEditorView* editor = GetOpenEditor();
  if (editor) editor->LookForFrames();
  const bool resting = editor && editor->Resting();
  // The interval is reset only when the resting state changes, not on every tick; with no editor
  // open, the timer keeps the normal pace.
  if (timer && resting != timerResting) {
    timerResting = resting;
    timer->SetInterval(resting ? kRestingIdleTimerMs : kIdleTimerMs);
  }
}

void IPlugAPIBase::OnFrameTick() {
  // Without a timer the owner ticks the idle call itself.
  if (!timer) return;
  // A display faster than the timer's pace ticks it on some of its frames only.
  const auto now = std::chrono::steady_clock::now();
  // With the 20 ms pace the threshold is 15 ms. A 60 Hz frame about 16.7 ms after the last tick
  // ticks the timer, while a 120 Hz frame 8.3 ms after it only postpones it.
  if (now - lastFrameTimer < std::chrono::milliseconds(kIdleTimerMs * 3 / 4)) {
    timer->Postpone();
    return;
  }
  lastFrameTimer = now;
  // The timer's own tick, so that its owner sees every idle call it makes.
  timer->TickNow();
}

void IPlugAPIBase::CreateTimer() {
  // A second call keeps the running timer. Create gives null without a factory, and the owner then
  // calls OnTimer itself.
  if (timer) return;
  timer = Timer::Create([this] { OnTimer(); }, kIdleTimerMs);
  timerResting = false;
}

std::function<void()> IPlugAPIBase::IdleWaker() const {
  return timer ? timer->Waker() : std::function<void()>{};
}

void IPlugAPIBase::StopTimer() {
  if (timer) timer->Stop();
  timer.reset();
}

bool IPlugAPIBase::EditorResize(int width, int height) {
  // An unchanged size returns false without calling SetEditorSize.
  if (width == GetEditorWidth() && height == GetEditorHeight()) return false;
  SetEditorSize(width, height);
  return true;
}

}  // namespace iplug
