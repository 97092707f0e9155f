#pragma once
// The VU meter module: one or two analogue-style meters, each on its own face, in the classic
// look (an arc scale with a needle) or the horizon look (a coloured arc band with a lit trail and
// a glowing pointer). Main thread, inside the frame; it reads the model and the layout and keeps
// nothing.

#include "platform/nanovg/nanovg.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// One face: the pivot of the scale, the radius of its arc and the face's meter size, from which
// every other measure of the face is scaled.
struct VuGeometry {
  float cx = 0;
  float cy = 0;
  float radius = 0;
  float size = 0;
};

// Needle position of a reading v (dB relative to 0 VU): 10^((v - 3) / 20), at most 1.05 (the end
// stop), 0 (the rest) for a reading that is not finite.
double VuPosition(double v);
// Needle angle of a position, radians clockwise from straight up.
double VuAngle(double position);
// The same direction as a renderer arc angle (clockwise from the +x axis).
inline double VuArcAngle(double position) { return VuAngle(position) - 1.5707963267948966; }

// The colour of a reading in the horizon look: blue, cyan, orange, then the red zone colour.
NVGcolor VuHorizonColour(double v, NVGcolor red);

// The face geometry for a face rectangle.
VuGeometry VuFaceGeometry(const Rect& face);

// Short caption (top left of the face) and long caption (under it) of meter 0 or 1 for a "VU
// Channels" value (limited to 0..2).
struct VuName {
  const char* shortName;
  const char* longName;
};
VuName VuNameOf(int channels, int meter);

void DrawVuModule(NVGcontext* vg, const Model& model, const Layout& layout);

// The classic scale: arc, red zone, ticks and labels in `face`. `unused` is always false.
void DrawVuScale(NVGcontext* vg, const VuGeometry& g, NVGcolor scale, NVGcolor red, bool unused,
                 const char* face);

// The horizon face for reading v with its smoothed needle position.
void DrawVuHorizon(NVGcontext* vg, const VuGeometry& g, double v, float needle, NVGcolor scale,
                   NVGcolor red);

}  // namespace spectrum_ui
