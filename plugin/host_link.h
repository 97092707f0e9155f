#pragma once
// The stand-alone host as the device control sees it: the state of its audio stream and the few
// requests the plug-in makes of it. The host runs on the main thread, so does everything here.
// Tests put a stand-in in its place to drive a stream that runs at any rate.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace iplug {
class IPlugAPPHost;
}

namespace spectrum_plugin {

struct HostAudioState {
  bool running = false;            // an audio object exists and its stream runs
  std::string input;               // input device of the host's settings
  std::uint32_t firstChannel = 1;  // first input channel, 1-based
  double streamRate = 0;           // rate of the host's stream
  std::string error;               // the host's last audio error text
  int inputs = 2;                  // channels the stream measures; one is measured as mono
  bool starting = false;           // just asked of the server, which has not answered yet
};

class HostLink {
 public:
  virtual ~HostLink() = default;
  // Main thread. None without a host.
  virtual std::optional<HostAudioState> State() = 0;
  virtual std::vector<std::string> InputNames() = 0;
  // Counts the changes to the input list that the sound server announced; cheap.
  virtual std::uint64_t InputListChanges() { return 0; }
  virtual std::uint32_t InputChannels(const std::string& device) = 0;
  // Stores the choice, rewrites the host settings and reopens the stream.
  virtual bool SelectAudioInput(const std::string& device, std::uint32_t first) = 0;
  // Reopens the stream at the device's current rate. A message box it needs is posted to the
  // main loop by the host, never opened from here.
  virtual bool TryToChangeAudio() = 0;
};

// A link that finds no host: no state, no inputs, every request refused.
std::unique_ptr<HostLink> MakeNoHostLink();

// The link to the stand-alone host that made the plug-in; a null host finds no host. Defined with
// the factory the host calls (plugin_factory), so that the plug-in library never reaches into
// the host object.
std::unique_ptr<HostLink> MakeAppHostLink(iplug::IPlugAPPHost* host);

}  // namespace spectrum_plugin
