#pragma once
// What a click on the AUDIO INPUT tab asks of the plug-in core. The page shows a copy of the
// audio record made up to a second ago; by the time of the click the device may be gone, or offer
// other rates, so every choice is checked against what is there now before anything is asked of
// the device or the host. Main thread; the device calls go through the plug-in core's bounded,
// busy-marked calls, and nothing here holds a lock while they run.

#include "ui/hit_test.h"
#include "ui/model.h"

class SpectrumAnalyzer;

namespace spectrum_ui {

enum class AudioChoice {
  Made,      // handed to the plug-in core
  Ignored,   // not a choice of the page as shown (an index outside its lists, another hit kind)
  Vanished,  // the device is no longer listed
  Refused,   // the device does not offer that rate (any more)
};

// Carries out a click of kind AudioDevice, ChannelPair, SampleRate or ClockSource made on the page
// that showed `shown`.
AudioChoice ChooseAudio(SpectrumAnalyzer& plug, const Model::AudioIn& shown, const Hit& hit);

}  // namespace spectrum_ui
