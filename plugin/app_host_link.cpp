/*
 * Adapts a stand-alone host to the HostLink interface by forwarding each call to it. With a null
 * host, every call answers as if there were no host: no state, no names, zero counts and false.
 * State folds in the errors the device layer reported, then copies the host's settings and stream
 * fields into one HostAudioState.
 */
#include "host/iplug_app_host.h"
#include "plugin/host_link.h"

namespace spectrum_plugin {
namespace {

class AppHostLink final : public HostLink {
 public:
  explicit AppHostLink(iplug::IPlugAPPHost* host) : host(host) {}

  std::optional<HostAudioState> State() override {
    if (!host) return std::nullopt;
    // Errors the device layer reported from its own threads join the host's text first.
    host->CheckAudioErrors();
    HostAudioState state;
    state.running = host->IsAudioRunning();
    state.input = host->settings.inputDevice;
    state.firstChannel = host->settings.firstInputChannel;
    state.streamRate = host->streamSampleRate;
    // Read after CheckAudioErrors, so the text already holds errors raised on the device layer's
    // threads.
    state.error = host->lastAudioError;
    state.inputs = host->blocks.openedInputs;
    state.starting = host->IsAudioStarting();
    return state;
  }
  std::vector<std::string> InputNames() override {
    return host ? host->GetAudioInputNames() : std::vector<std::string>();
  }
  std::uint64_t InputListChanges() override { return host ? host->InputListChanges() : 0; }
  std::uint32_t InputChannels(const std::string& device) override {
    return host ? host->GetAudioInputChannels(device) : 0;
  }
  bool SelectAudioInput(const std::string& device, std::uint32_t first) override {
    // The && short-circuits: with no host nothing is selected and the result is false.
    return host && host->SelectAudioInput(device, first);
  }
  bool TryToChangeAudio() override { return host && host->TryToChangeAudio(); }

 private:
  iplug::IPlugAPPHost* host;
};

}  // namespace

std::unique_ptr<HostLink> MakeAppHostLink(iplug::IPlugAPPHost* host) {
  return std::make_unique<AppHostLink>(host);
}

}  // namespace spectrum_plugin
