#pragma once
// The phase correlation module (ModuleKind::Phase): the correlation between left and right per
// frequency band from 20 Hz to 20 kHz, as a filled curve over 120 twelfth-octave bands or as 31
// third-octave bars, with the lowest-value hold, the scrolling history picture under the plot, a
// summary with a strip meter in the title row and a readout under the pointer. Main thread,
// inside the frame; it fills and uploads the view's phase history picture and keeps nothing.

#include <string>

#include "engine/phase_meter.h"
#include "platform/nanovg/nanovg.h"
#include "render/frame_resources.h"
#include "ui/colour_scheme.h"
#include "ui/geometry.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

inline constexpr double kPhaseHistorySeconds[4] = {0, 5, 10, 30};

// The colour of a correlation: In phase from 0.5 up, blending to Wide at 0, to Out of phase at
// -0.3 and below.
Rgb PhaseColour(const PaletteView& palette, float c);

// Bar k (0..30) is centred at 20 x 2^(k/3) Hz.
double PhaseBarCentre(int k);

// A bar's values from its bands: the correlation (1 for a band without power), the level in dB
// and the lowest held value.
struct PhaseBarValues {
  double correlation = 1;
  double level = -200;
  double lowest = 1;
};
PhaseBarValues PhaseBarOf(const spectrum::PhaseMeter& meter, int k);

// The readout's frequency and values for a pointer at x over the plot: snapped to the bar's
// centre in bars mode, the band under it in curve mode.
struct PhaseReadout {
  double hz = 20;
  double correlation = 1;
  double lowest = 1;
  std::string frequency;  // "%.2f kHz" from 1 kHz, else "%.0f Hz"
  std::string value;      // "%+.2f"
  std::string mono;       // "MONO CANCELS" or "MONO %+.1f dB"
  std::string low;        // "LOW %+.2f"
};
PhaseReadout PhaseReadoutAt(const spectrum::PhaseMeter& meter, const Rect& plot, float x,
                            bool bars);
std::string PhaseMonoText(double c);

void PhaseFreqLabels(NVGcontext* vg, const Rect& plot, float y, NVGcolor colour, float size);
void PhaseCursor(NVGcontext* vg, const Model& m, const Rect& plot, const Rect& history,
                 const PaletteView& palette);
void DrawPhaseModule(NVGcontext* vg, const Model& m, const Layout& layout,
                     FrameResources& resources);

}  // namespace spectrum_ui
