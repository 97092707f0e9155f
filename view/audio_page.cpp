#include "view/audio_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plugin/spectrum_analyzer.h"
#include "support/kelsarn_health.h"
#include "support/utf8_text.h"

namespace spectrum_ui {
namespace {

template <class List>
bool Holds(const List& list, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// Pairs a device of `channels` inputs offers: the last one may hold a single channel.
int PairCount(int channels) { return channels > 0 ? (channels + 1) / 2 : 0; }

}  // namespace

AudioChoice ChooseAudio(SpectrumAnalyzer& plug, const Model::AudioIn& shown, const Hit& hit) {
  switch (hit.kind) {
    case HitKind::AudioDevice: {
      if (!Holds(shown.inputs, hit.index)) return AudioChoice::Ignored;
      const std::string& device = shown.inputs[static_cast<std::size_t>(hit.index)];
      // The list the page shows can be a second old: a device unplugged since must not be
      // written into the host's settings as the input.
      const std::vector<std::string> now = plug.ReadAudioInput(true).inputs;
      if (std::find(now.begin(), now.end(), device) == now.end()) {
        kelsarn_health::Log("input not chosen: %s is no longer listed",
                            kelsarn_text::PrintableText(device).c_str());
        return AudioChoice::Vanished;
      }
      plug.SelectAudioInput(device, 1);
      return AudioChoice::Made;
    }
    case HitKind::ChannelPair:
      if (hit.index < 0 || hit.index >= PairCount(shown.channels) || shown.input.empty())
        return AudioChoice::Ignored;
      plug.SelectAudioInput(shown.input, 2 * hit.index + 1);
      return AudioChoice::Made;
    case HitKind::SampleRate: {
      if (!Holds(shown.rates, hit.index)) return AudioChoice::Ignored;
      const double rate = shown.rates[static_cast<std::size_t>(hit.index)];
      // The poller's latest look at the device, without a device call of its own.
      const SpectrumAnalyzer::DeviceInfo info = plug.ReadDeviceInfo();
      if (info.device == shown.input) {
        const bool offered = std::any_of(info.rates.begin(), info.rates.end(),
                                         [rate](double r) { return std::fabs(r - rate) < 0.5; });
        if (!offered) {
          kelsarn_health::Log("device rate not chosen: %s does not offer %.0f Hz",
                              kelsarn_text::PrintableText(shown.input).c_str(), rate);
          return AudioChoice::Refused;
        }
      }
      plug.SelectRate(rate);
      return AudioChoice::Made;
    }
    case HitKind::ClockSource:
      if (!Holds(shown.clockNames, hit.index)) return AudioChoice::Ignored;
      plug.SelectClock(hit.index);
      return AudioChoice::Made;
    default:
      return AudioChoice::Ignored;
  }
}

}  // namespace spectrum_ui
