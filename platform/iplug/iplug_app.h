#pragma once
// The stand-alone plug-in base as the host runs it: the framework's API and processor bases
// joined, the two queues through which the host's MIDI thread hands MIDI and SysEx to the audio
// thread, the main-window resize for the editor, MIDI output to the host, and one block of
// processing per call from the host's audio callback.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/iplug/iplug_base.h"
#include "platform/iplug/iplug_processor.h"

namespace iplug {

// A window rectangle in screen coordinates (origin top left, y down).
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The host's main window as the wrapper resizes it; the host's window code fills it in while
// the window exists. Main thread.
struct HostMainWindow {
  // The content (client) and outer (with decorations) rectangles; false without a window.
  std::function<bool(WindowRect& content, WindowRect& outer)> readFrame;
  // Moves and sizes the window to the given outer rectangle.
  std::function<void(const WindowRect& outer)> setOuterFrame;
};

// The host's MIDI output object, as a plain callable so that sending allocates nothing.
struct HostMidiOutput {
  void* context = nullptr;
  void (*send)(void* context, const std::uint8_t* bytes, std::size_t size) = nullptr;
  explicit operator bool() const { return send != nullptr; }
};

class IPlugAPP : public IPlugAPIBase, public IPlugProcessor {
 public:
  static constexpr int kMidiQueueSize = 32;
  static constexpr int kSysExQueueSize = 4;

  // Main thread.
  IPlugAPP(const InstanceInfo& info, const Config& config);
  ~IPlugAPP() override;

  IPlugAPPHost* GetAppHost() const { return appHost; }

  // Main thread: the host attaches its window and MIDI output (and detaches them with empty ones).
  void SetHostMainWindow(HostMainWindow window) { mainWindow = std::move(window); }
  void SetHostMidiOutput(HostMidiOutput output) { midiOutput = output; }

  // Main thread: resizes the main window so that its content area is width by height.
  bool EditorResize(int width, int height) override;
  // Audio or main thread: to the host's MIDI output, when the plug-in sends MIDI and one exists.
  bool SendMidiMsg(const IMidiMsg& msg) override;
  bool SendSysEx(const ISysEx& msg) override;
  // Main thread (interface).
  void SendSysexMsgFromUI(const ISysEx& msg) override { SendSysEx(msg); }

  // Main thread, while no stream runs: the input channels the host's stream carries (0 to all
  // of the plug-in's). A one-channel device is one connected input, which the plug-in measures
  // as mono, not a pair with a silent second channel. All of them until the host says otherwise.
  void SetStreamInputs(int count);
  int StreamInputs() const { return streamInputs.load(std::memory_order_relaxed); }

  // Audio thread: one block of the plug-in's block size for the host's audio callback.
  void AppProcess(double** inputs, double** outputs, int nFrames);

  // Filled by the host's MIDI thread (the one producer), drained by AppProcess.
  IPlugQueue<IMidiMsg> midiMsgsFromCallback{kMidiQueueSize};
  IPlugQueue<SysExData> sysExMsgsFromCallback{kSysExQueueSize};

 private:
  IPlugAPPHost* appHost = nullptr;
  std::atomic<int> streamInputs{0};
  HostMainWindow mainWindow;
  HostMidiOutput midiOutput;
};

// The host knows the plug-in it runs only through this base class and a factory that the program
// sets before main: the program and each test that runs the host with the plug-in link the file
// that sets it (plugin/make_plug.cpp), so that the host library never links the plug-in.
using PlugFactory = IPlugAPP* (*)(const InstanceInfo& info);
void SetPlugFactory(PlugFactory make);
// Main thread: the plug-in from the factory; none in a program built without it (the host then
// stops with a message).
IPlugAPP* MakePlug(const InstanceInfo& info);

}  // namespace iplug
