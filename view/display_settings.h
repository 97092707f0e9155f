#pragma once
// What each spectrum-shaped module asks of the spectrum display: one place for the spectrum,
// the spectrogram and the stereo spectrum, so that what they share (the tilt, the frequency
// range) is read once. Main (UI) thread, from the view's update step.

#include "engine/spectrum_display.h"
#include "ui/model.h"
#include "ui/module_kind.h"

namespace spectrum_ui {

// The spectrum follows its own parameters; the spectrogram and the stereo spectrum draw a fixed,
// fast and smoothed curve and take only their channel and speed from theirs, the stereo spectrum
// on its own 20 Hz to 10 kHz axis. The other kinds draw no spectrum and get the spectrum's.
spectrum::DisplaySettings DisplaySettingsOf(const Model& model, ModuleKind kind);

}  // namespace spectrum_ui
