#include "platform/iplug/iplug_base.h"

#include <cstring>

namespace iplug {

bool SysExData::Assign(const ISysEx& msg) {
  if (msg.mSize < 0 || msg.mSize > kMaxSize || (msg.mSize > 0 && !msg.mData)) return false;
  mOffset = msg.mOffset;
  mSize = msg.mSize;
  if (msg.mSize > 0) std::memcpy(mData, msg.mData, static_cast<std::size_t>(msg.mSize));
  return true;
}

namespace {
std::string Text(const char* text) { return text ? text : ""; }
}  // namespace

IPluginBase::IPluginBase(int nParams, const Config& config)
    : IEditorDelegate(nParams),
      mPluginName(Text(config.pluginName)),
      mProductName(Text(config.productName)),
      mMfrName(Text(config.mfrName)),
      mBundleID(Text(config.bundleID)),
      mAppGroupID(Text(config.appGroupID)),
      mVersion(config.vendorVersion),
      mUniqueID(config.uniqueID),
      mMfrID(config.mfrID),
      mLatency(config.latency),
      mNPresets(config.nPresets),
      mPlugType(config.plugType),
      mDoesMIDIIn(config.plugDoesMidiIn),
      mDoesMIDIOut(config.plugDoesMidiOut),
      mDoesMPE(config.plugDoesMPE),
      mStateChunks(config.plugDoesChunks),
      mHasUI(config.plugHasUI),
      mHostResize(config.plugHostResize) {
  SetEditorSizeLimits(config.plugMinWidth, config.plugMaxWidth, config.plugMinHeight,
                      config.plugMaxHeight);
  SetEditorSize(config.plugWidth, config.plugHeight);
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
  for (int i = 0; i < NParams(); ++i) chunk.Put(GetParam(i)->Value());
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int pos) {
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
  OnParamReset(kPresetRecall);
  return complete ? pos : -1;
}

void IPluginBase::DefaultParamValues() {
  for (int i = 0; i < NParams(); ++i) GetParam(i)->SetToDefault();
  OnParamReset(kReset);
}

IPlugAPIBase::IPlugAPIBase(const Config& config, EAPI api)
    : IPluginBase(config.nParams, config), mAPI(api) {}

IPlugAPIBase::~IPlugAPIBase() { StopTimer(); }

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  OnParamChange(paramIdx);
}

void IPlugAPIBase::OnTimer() {
  IMidiMsg msg;
  while (mMidiMsgsFromProcessor.Pop(msg)) OnMidiMsgUI(msg);
  SysExData sysex;
  while (mSysExDataFromProcessor.Pop(sysex)) OnSysexMsgUI(sysex.View());
  OnIdle();
  // The idle call may have changed what the window shows, or closed it.
  IEditorView* editor = GetOpenEditor();
  if (editor) editor->LookForFrames();
  const bool resting = editor && editor->Resting();
  if (mTimer && resting != mTimerResting) {
    mTimerResting = resting;
    mTimer->SetInterval(resting ? kRestingIdleTimerMs : kIdleTimerMs);
  }
}

void IPlugAPIBase::OnFrameTick() {
  // Without a timer the owner ticks the idle call itself.
  if (!mTimer) return;
  // A display faster than the timer's pace ticks it on some of its frames only.
  const auto now = std::chrono::steady_clock::now();
  if (now - mLastFrameTimer < std::chrono::milliseconds(kIdleTimerMs * 3 / 4)) {
    mTimer->Postpone();
    return;
  }
  mLastFrameTimer = now;
  // The timer's own tick, so that its owner sees every idle call it makes.
  mTimer->TickNow();
}

void IPlugAPIBase::CreateTimer() {
  if (mTimer) return;
  mTimer = Timer::Create([this] { OnTimer(); }, kIdleTimerMs);
  mTimerResting = false;
}

std::function<void()> IPlugAPIBase::IdleWaker() const {
  return mTimer ? mTimer->Waker() : std::function<void()>{};
}

void IPlugAPIBase::StopTimer() {
  if (mTimer) mTimer->Stop();
  mTimer.reset();
}

bool IPlugAPIBase::EditorResize(int width, int height) {
  if (width == GetEditorWidth() && height == GetEditorHeight()) return false;
  SetEditorSize(width, height);
  return true;
}

}  // namespace iplug
