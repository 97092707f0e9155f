#pragma once
// The stereo spectrum (ModuleKind::StereoSpectrum): for every frequency row, where the sound sits
// between left and right, as the view's stereo cloud picture over a grid of frequency rows and
// level-difference columns, with a readout of frequency, note and left/right difference under the
// pointer. Main thread, inside the frame; of the cloud cache the drawing writes only the image
// handle fields.

#include <string>

#include "platform/nanovg/nanovg.h"
#include "render/frame_resources.h"
#include "ui/geometry.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// The warped frequency axis: 20 Hz at 0, 100 Hz at 0.4, 1 kHz at 0.75, 10 kHz at 1, logarithmic
// between the knots; and back.
double StereoHeightOf(double hz);
double StereoFrequencyAt(double heightFraction);

// Where a level difference of `db` (the louder channel above the other) sits across the plot,
// 0 (centre) .. 1 (edge); and the difference of a pan position -1..+1 (negative: left louder).
double StereoPanOf(double db);
double StereoDifferenceAt(double pan);

// The readout's difference text: "C", "L +6.0 dB", "R only".
std::string StereoDifferenceText(double db);

void StereoCloudPicture(NVGcontext* vg, const Model& m, const Rect& plot,
                        FrameResources& resources);
void StereoSpectrumAxes(NVGcontext* vg, const Rect& plot, NVGcolor lines, NVGcolor centre,
                        NVGcolor labels);
void StereoCursor(NVGcontext* vg, const Model& m, const Rect& plot);
void DrawStereoSpectrumModule(NVGcontext* vg, const Model& m, const Layout& layout,
                              FrameResources& resources);

}  // namespace spectrum_ui
