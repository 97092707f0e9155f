// The host's MIDI ports on the ALSA sequencer and the hand-over of incoming messages to the
// plug-in's queues.

#include <rtmidi/RtMidi.h>

#include <cstdio>
#include <cstring>

#include "platform/iplug/iplug_app.h"
#include "host/iplug_app_host.h"

namespace iplug {
namespace {

// Passed to the RtMidiIn constructor as its input queue size limit.
constexpr unsigned kMidiQueueLimit = 100;

void PrintMidiError(RtMidiError::Type, const std::string& text, void*) {
  std::fprintf(stderr, "MIDI: %s\n", text.c_str());
}

// Matches the output hook given to the plug-in in InitMidi, where context is the RtMidiOut. A send
// error is printed, not thrown, so the plug-in's call always returns normally.
void SendToMidiOutput(void* context, const std::uint8_t* bytes, std::size_t size) {
  try {
    static_cast<RtMidiOut*>(context)->sendMessage(bytes, size);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "MIDI: %s\n", e.what());
  }
}

// If RtMidi throws partway through, the names gathered up to that point are still returned, so the
// list may be short or empty.
template <typename Port>
std::vector<std::string> PortNames(Port& port) {
  std::vector<std::string> names;
  try {
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(port.getPortName(i));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "MIDI: %s\n", e.what());
  }
  return names;
}

}  // namespace

// Returns false only when the input client cannot be created, and then both ports are cleared.
// With noIO nothing is created and the result is true.
bool IPlugAPPHost::InitMidi() {
  if (noIO) return true;
  try {
    midiIn = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "RtMidi Input Client", kMidiQueueLimit);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "MIDI: %s; the MIDI ports stay off\n", e.what());
    midiIn.reset();
    midiOut.reset();
    return false;
  }
  try {
    midiOut = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "RtMidi Output Client");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "MIDI: %s; the MIDI output stays off\n", e.what());
    midiOut.reset();
    return true;
  }
  // Later failures (a port that vanished) are reported here instead of thrown.
  midiIn->setErrorCallback(&PrintMidiError, nullptr);
  midiOut->setErrorCallback(&PrintMidiError, nullptr);
  // Incoming messages go to MIDICallback with this host as user data, so the host must outlive
  // midiIn.
  midiIn->setCallback(&MIDICallback, this);
  // The arguments are sysex, timing and active sensing: sysex and active sensing pass through, and
  // timing messages are dropped.
  midiIn->ignoreTypes(false, true, false);
  // The plug-in gets a non-owning pointer to midiOut together with SendToMidiOutput.
  plug->SetHostMidiOutput({midiOut.get(), &SendToMidiOutput});
  return true;
}

// Each list starts with "off" and the virtual entry, so a name's index matches the number
// GetMIDIPortNumber returns. Entries are appended to what the lists already hold.
void IPlugAPPHost::ProbeMidiIO() {
  if (!midiIn || !midiOut) return;
  midiInputNames.push_back("off");
  midiInputNames.push_back("virtual input");
  for (std::string& name : PortNames(*midiIn)) midiInputNames.push_back(std::move(name));
  midiOutputNames.push_back("off");
  midiOutputNames.push_back("virtual output");
  for (std::string& name : PortNames(*midiOut)) midiOutputNames.push_back(std::move(name));
}

// Port names are read again from RtMidi on each call, so a port that has vanished since probing
// gives -1. Example: with live ports "A" and "B", the name "B" maps to 2 + 1 = 3.
int IPlugAPPHost::GetMIDIPortNumber(ERoute route, const std::string& name) const {
  if (name == "off") return 0;
  if (name == (route == kInput ? "virtual input" : "virtual output")) return 1;
  std::vector<std::string> ports;
  if (route == kInput && midiIn) ports = PortNames(*midiIn);
  if (route == kOutput && midiOut) ports = PortNames(*midiOut);
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (ports[i] == name) return 2 + static_cast<int>(i);
  return -1;
}

bool IPlugAPPHost::SelectMIDIDevice(ERoute route, const std::string& name) {
  // Both pointers are converted to the common RtMidi base so that one conditional expression can
  // pick either route.
  RtMidi* port = route == kInput ? static_cast<RtMidi*>(midiIn.get()) : midiOut.get();
  if (!port) return false;
  int number = GetMIDIPortNumber(route, name);
  // If the name is unknown, the stored setting is reset to "off", written to the INI, and the port
  // is left closed.
  if (number == -1) {
    (route == kInput ? settings.midiInputPort : settings.midiOutputPort) = "off";
    UpdateINI();
    number = 0;
  }
  try {
    // The current connection is always closed first, so choosing "off" (number 0) just
    // disconnects.
    port->closePort();
    if (number == 1) {
      port->openVirtualPort((route == kInput ? "To " : "From ") +
                            std::string(kVirtualMidiPortName));
    } else if (number > 1) {
      port->openPort(static_cast<unsigned>(number - 2),
                     route == kInput ? "RtMidi Input" : "RtMidi Output");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "MIDI: %s\n", e.what());
  }
  // The result is true even when opening the port threw. It is false only when the route has no
  // port object.
  return true;
}

// Runs on RtMidi's input thread. Messages that arrive once exiting is set, or before plug exists,
// are dropped.
void IPlugAPPHost::MIDICallback(double, std::vector<unsigned char>* message, void* user) {
  auto* host = static_cast<IPlugAPPHost*>(user);
  if (!host || !message || message->empty() || host->exiting.load()) return;
  if (!host->plug) return;
  const std::size_t size = message->size();
  const unsigned char* bytes = message->data();
  // A message of up to three bytes is stored as a short message, and any missing data bytes become
  // 0. Example: the program change [0xC0, 5] gives data1 = 5 and data2 = 0.
  if (size <= 3) {
    IMidiMsg msg;
    msg.offset = 0;
    msg.status = bytes[0];
    msg.data1 = size > 1 ? bytes[1] : 0;
    msg.data2 = size > 2 ? bytes[2] : 0;
    host->plug->midiMsgsFromCallback.Push(msg);
  } else if (size <= static_cast<std::size_t>(SysExData::kMaxSize)) {
    SysExData sysex;
    sysex.offset = 0;
    sysex.size = static_cast<std::int32_t>(size);
    std::memcpy(sysex.data, bytes, size);
    host->plug->sysExMsgsFromCallback.Push(sysex);
  }
}

}  // namespace iplug
