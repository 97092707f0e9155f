#pragma once
// The AUDIO INPUT tab of the global settings page: the input device, the channel pair, the
// device's rate and clock source, and plain sentences on whether audio arrives and what to do when
// it does not. Drawn from the model's audio record (a copy the view refreshes) and the frame's
// layout; nothing is kept between frames. Main thread, inside the frame.

#include <string>

#include "platform/nanovg/nanovg.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

void DrawAudioTab(NVGcontext* vg, const Model& model, const Layout& layout);

// The label of the pair button k for a device of `channels` inputs: "1/2", or "3" for a last
// channel without a partner.
std::string PairLabel(int k, int channels);

// A rate button's label in kHz: "48", "44.1".
std::string RateLabel(double hz);

// The line of channel names under the pair buttons for the hovered pair (-1: none, then the
// current pair); empty when there is nothing to show.
std::string ChannelNamesLine(const Model::AudioIn& audio, int hoveredPair);

// The audio library's error as shown: without its "RtApi...: " prefix.
std::string ShownAudioError(const std::string& error);

// The status sentence at the bottom of the page; only "Signal OK." is drawn muted, the others
// in the warning colour.
std::string AudioStatusText(const Model::AudioIn& audio, bool rateButtons);

}  // namespace spectrum_ui
