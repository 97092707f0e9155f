#pragma once
// The level meter module: left and right as segmented bars (a wide RMS strip beside a narrow
// peak strip), a dB scale with crest brackets between them, hold markers, clip lights, the
// readout panel (true peak, RMS, crest factor) and RESET. Its geometry is the one the window
// geometry and hit testing use, so RESET and the peak chips are hit where they are drawn. Main
// thread, inside the frame; it keeps nothing.

#include "platform/nanovg/nanovg.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// The scale floor in dB for "Level Range": -24 .. -96.
double LevelFloor(const Model& model);

// The scale's label step in dB (5, 10 or 20) for a bar `length` points long.
double LevelScaleStep(double floor, float length, bool wide);

// The two strips of a bar `thickness` points thick: the peak strip at least 5 thick, 3 points
// apart from the RMS strip, which is what is left (zero or less when the bar is too thin).
struct LevelStrips {
  float rms = 0;
  float peak = 0;
};
LevelStrips LevelStripThickness(float thickness);

// Colour of the crest factor readout: the over colour at 8 dB and below, fading to the hold colour
// at 9 dB and to the curve colour at 10 dB; the hint colour when there is none.
NVGcolor CrestColour(double crest, NVGcolor curve, NVGcolor hold, NVGcolor over);

void DrawLevelModule(NVGcontext* vg, const Model& model, const Layout& layout);

}  // namespace spectrum_ui
