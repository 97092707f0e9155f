#include "platform/iplug/iplug_app.h"

#include <algorithm>

namespace iplug {

IPlugAPP::IPlugAPP(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config, kAPIAPP), IPlugProcessor(config, kAPIAPP), mAppHost(info.pAppHost) {
  SetChannelConnections(kInput, 0, MaxNChannels(kInput), true);
  SetStreamInputs(MaxNChannels(kInput));
  SetChannelConnections(kOutput, 0, MaxNChannels(kOutput), true);
  SetBlockSize(512);
  CreateTimer();
}

IPlugAPP::~IPlugAPP() { StopTimer(); }

bool IPlugAPP::EditorResize(int width, int height) {
  if (width == GetEditorWidth() && height == GetEditorHeight()) return false;
  WindowRect content, outer;
  if (mMainWindow.readFrame && mMainWindow.setOuterFrame && mMainWindow.readFrame(content, outer)) {
    // Keep the decorations the window manager adds and the top-left corner where it is.
    const int frameWidth = outer.width - content.width;
    const int frameHeight = outer.height - content.height;
    mMainWindow.setOuterFrame({outer.x, outer.y, width + frameWidth, height + frameHeight});
  }
  SetEditorSize(width, height);
  return true;
}

bool IPlugAPP::SendMidiMsg(const IMidiMsg& msg) {
  if (!DoesMIDIOut() || !mMidiOutput) return false;
  const std::uint8_t bytes[3] = {msg.mStatus, msg.mData1, msg.mData2};
  mMidiOutput.send(mMidiOutput.context, bytes, sizeof bytes);
  return true;
}

bool IPlugAPP::SendSysEx(const ISysEx& msg) {
  if (!DoesMIDIOut() || !mMidiOutput || msg.mSize <= 0 || !msg.mData) return false;
  mMidiOutput.send(mMidiOutput.context, msg.mData, static_cast<std::size_t>(msg.mSize));
  return true;
}

void IPlugAPP::SetStreamInputs(int count) {
  mStreamInputs.store(std::clamp(count, 0, MaxNChannels(kInput)), std::memory_order_relaxed);
}

void IPlugAPP::AppProcess(double** inputs, double** outputs, int) {
  const int nIn = MaxNChannels(kInput);
  const int nOut = MaxNChannels(kOutput);
  const int carried = IsInstrument() ? 0 : StreamInputs();
  SetChannelConnections(kInput, carried, nIn - carried, false);
  SetChannelConnections(kInput, 0, carried, true);
  SetChannelConnections(kOutput, 0, nOut, true);
  AttachBuffers(kInput, 0, nIn, inputs);
  AttachBuffers(kOutput, 0, nOut, outputs);

  IMidiMsg msg;
  while (mMidiMsgsFromCallback.Pop(msg)) {
    ProcessMidiMsg(msg);
    mMidiMsgsFromProcessor.Push(msg);
  }
  SysExData sysex;
  while (mSysExMsgsFromCallback.Pop(sysex)) {
    ProcessSysEx(sysex.View());
    mSysExDataFromProcessor.Push(sysex);
  }
  while (mMidiMsgsFromEditor.Pop(msg)) ProcessMidiMsg(msg);

  ProcessBuffers(0.0, GetBlockSize());
}

namespace {
// Set during static initialisation, before anything can create a host.
PlugFactory plugFactory = nullptr;
}  // namespace

void SetPlugFactory(PlugFactory make) { plugFactory = make; }

IPlugAPP* MakePlug(const InstanceInfo& info) { return plugFactory ? plugFactory(info) : nullptr; }

}  // namespace iplug
