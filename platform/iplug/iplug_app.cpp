/*
 * Runs the plug-in as a stand-alone program. The constructor connects every channel and starts the
 * timer; AppProcess wires the host's buffers and drains the MIDI queues before processing one
 * block; the factory pointer lets the host create the plug-in without linking it.
 */
#include "platform/iplug/iplug_app.h"

#include <algorithm>

namespace iplug {

IPlugAPP::IPlugAPP(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config, kAPIAPP), IPlugProcessor(config, kAPIAPP), appHost(info.pAppHost) {
  SetChannelConnections(kInput, 0, MaxNChannels(kInput), true);
  SetStreamInputs(MaxNChannels(kInput));
  SetChannelConnections(kOutput, 0, MaxNChannels(kOutput), true);
  // AppProcess always processes this many frames and ignores the frame count it is passed.
  SetBlockSize(512);
  CreateTimer();
}

IPlugAPP::~IPlugAPP() { StopTimer(); }

bool IPlugAPP::EditorResize(int width, int height) {
  // At the same size nothing is touched, and the answer is false.
  if (width == GetEditorWidth() && height == GetEditorHeight()) return false;
  WindowRect content, outer;
  if (mainWindow.readFrame && mainWindow.setOuterFrame && mainWindow.readFrame(content, outer)) {
    // Keep the decorations the window manager adds and the top-left corner where it is.
    const int frameWidth = outer.width - content.width;
    const int frameHeight = outer.height - content.height;
    mainWindow.setOuterFrame({outer.x, outer.y, width + frameWidth, height + frameHeight});
  }
  // Stored even when there is no window to resize.
  SetEditorSize(width, height);
  return true;
}

bool IPlugAPP::SendMidiMsg(const IMidiMsg& msg) {
  if (!DoesMIDIOut() || !midiOutput) return false;
  const std::uint8_t bytes[3] = {msg.status, msg.data1, msg.data2};
  midiOutput.send(midiOutput.context, bytes, sizeof bytes);
  return true;
}

bool IPlugAPP::SendSysEx(const ISysEx& msg) {
  if (!DoesMIDIOut() || !midiOutput || msg.size <= 0 || !msg.data) return false;
  midiOutput.send(midiOutput.context, msg.data, static_cast<std::size_t>(msg.size));
  return true;
}

void IPlugAPP::SetStreamInputs(int count) {
  // Clamped to the plug-in's inputs, so 5 on a two-input plug-in stores 2.
  streamInputs.store(std::clamp(count, 0, MaxNChannels(kInput)), std::memory_order_relaxed);
}

void IPlugAPP::AppProcess(double** inputs, double** outputs, int) {
  const int nIn = MaxNChannels(kInput);
  const int nOut = MaxNChannels(kOutput);
  // An instrument takes no audio input, so none of its inputs is connected.
  const int carried = IsInstrument() ? 0 : StreamInputs();
  // Channels past the stream's count are disconnected first: two inputs with a one-channel stream
  // leave channel 0 connected and channel 1 not.
  SetChannelConnections(kInput, carried, nIn - carried, false);
  SetChannelConnections(kInput, 0, carried, true);
  SetChannelConnections(kOutput, 0, nOut, true);
  AttachBuffers(kInput, 0, nIn, inputs);
  AttachBuffers(kOutput, 0, nOut, outputs);

  IMidiMsg msg;
  // Host MIDI is passed on after it is processed, while messages from the editor below are only
  // processed.
  while (midiMsgsFromCallback.Pop(msg)) {
    ProcessMidiMsg(msg);
    midiMsgsFromProcessor.Push(msg);
  }
  SysExData sysex;
  while (sysExMsgsFromCallback.Pop(sysex)) {
    ProcessSysEx(sysex.View());
    sysExDataFromProcessor.Push(sysex);
  }
  while (midiMsgsFromEditor.Pop(msg)) ProcessMidiMsg(msg);

  ProcessBuffers(0.0, GetBlockSize());
}

namespace {
// Set during static initialisation, before anything can create a host.
PlugFactory plugFactory = nullptr;
}  // namespace

void SetPlugFactory(PlugFactory make) { plugFactory = make; }

IPlugAPP* MakePlug(const InstanceInfo& info) { return plugFactory ? plugFactory(info) : nullptr; }

}  // namespace iplug
