#include "host/iplug_app_host.h"
#include "plugin/host_link.h"

namespace spectrum_plugin {
namespace {

class AppHostLink final : public HostLink {
 public:
  explicit AppHostLink(iplug::IPlugAPPHost* host) : host_(host) {}

  std::optional<HostAudioState> State() override {
    if (!host_) return std::nullopt;
    // Errors the device layer reported from its own threads join the host's text first.
    host_->CheckAudioErrors();
    HostAudioState state;
    state.running = host_->IsAudioRunning();
    state.input = host_->settings.inputDevice;
    state.firstChannel = host_->settings.firstInputChannel;
    state.streamRate = host_->streamSampleRate;
    state.error = host_->lastAudioError;
    state.inputs = host_->blocks.openedInputs;
    state.starting = host_->IsAudioStarting();
    return state;
  }
  std::vector<std::string> InputNames() override {
    return host_ ? host_->GetAudioInputNames() : std::vector<std::string>();
  }
  std::uint64_t InputListChanges() override { return host_ ? host_->InputListChanges() : 0; }
  std::uint32_t InputChannels(const std::string& device) override {
    return host_ ? host_->GetAudioInputChannels(device) : 0;
  }
  bool SelectAudioInput(const std::string& device, std::uint32_t first) override {
    return host_ && host_->SelectAudioInput(device, first);
  }
  bool TryToChangeAudio() override { return host_ && host_->TryToChangeAudio(); }

 private:
  iplug::IPlugAPPHost* host_;
};

}  // namespace

std::unique_ptr<HostLink> MakeAppHostLink(iplug::IPlugAPPHost* host) {
  return std::make_unique<AppHostLink>(host);
}

}  // namespace spectrum_plugin
