/*
 * Supplies the link used when no stand-alone host exists: every query comes back empty or zero and
 * every request reports failure.
 */
#include "plugin/host_link.h"

namespace spectrum_plugin {
namespace {

class NoHostLink final : public HostLink {
 public:
  std::optional<HostAudioState> State() override { return std::nullopt; }
  std::vector<std::string> InputNames() override { return {}; }
  std::uint32_t InputChannels(const std::string&) override { return 0; }
  bool SelectAudioInput(const std::string&, std::uint32_t) override { return false; }
  bool TryToChangeAudio() override { return false; }
};

}  // namespace

std::unique_ptr<HostLink> MakeNoHostLink() { return std::make_unique<NoHostLink>(); }

}  // namespace spectrum_plugin
