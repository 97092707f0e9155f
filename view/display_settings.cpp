/*
 * Builds the spectrum display's settings for one module kind: shared defaults are set first, then
 * each case of the switch overrides what that kind takes from the model and returns.
 */
#include "view/display_settings.h"

#include <algorithm>

#include "view/view_tables.h"

namespace spectrum_ui {

spectrum::DisplaySettings DisplaySettingsOf(const Model& model, ModuleKind kind) {
  spectrum::DisplaySettings s;
  s.tilt = model.params[kSpectrumTilt];
  // The spectrogram and the stereo spectrum keep these fixed defaults; the default case replaces
  // all of them except the frequency range.
  s.minHz = 20;
  s.maxHz = 20000;
  s.peakHold = false;
  s.holdTime = 2;
  s.smoothing = 4;
  s.averageSeconds = 6;
  switch (kind) {
    case ModuleKind::Spectrogram:
      s.channel = TableAt(kSpectrogramChannel, ParamInt(model, ::kSpectrogramChannel));
      s.speed = 2;
      return s;
    case ModuleKind::StereoSpectrum:
      s.channel = 4;
      s.speed = StereoDisplaySpeed(ParamInt(model, kStereoSpectrumSpeed));
      s.maxHz = 10000;
      s.knot1Hz = 100;
      s.knot1Pos = 0.4;
      s.knot2Hz = 1000;
      s.knot2Pos = 0.75;
      return s;
    default:
      s.channel = ParamInt(model, kSpectrumChannel);
      s.speed = ParamInt(model, kSpeed);
      s.smoothing = ParamInt(model, kSmoothing);
      s.peakHold = SwitchOn(model, kPeakHold);
      s.holdTime = model.params[kHoldTime];
      // The averaging time is floored at 0.5 s, so a table entry below that, such as 0, still
      // yields 0.5.
      s.averageSeconds =
          std::max(0.5, TableAt(kSpecAverageSeconds, ParamInt(model, kSpectrumAverage)));
      return s;
  }
}

}  // namespace spectrum_ui
