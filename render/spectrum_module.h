#pragma once
// The real-time spectrum module (ModuleKind::Spectrum): a 20 Hz to 20 kHz plot on a logarithmic
// axis with a decibel scale, up to two smoothed curves, the fill under the main curve, the peak
// hold, the long-term average, the legend of curve toggles, the piano keyboard with its button, the
// AVG button and the cursor readout. Main thread, once per frame for a placed spectrum module; it
// reads the frame's model and layout and the model's spectrum display, and changes nothing but
// the drawing context.

#include <array>
#include <string>
#include <vector>

#include "platform/nanovg/nanovg.h"
#include "render/spectrum_paints.h"
#include "ui/geometry.h"

namespace spectrum_ui {

struct Model;
struct Layout;

// The spectrum plot's axes, shared with the keyboard (which reads only the rectangle).
struct Axis {
  Rect rect;
  double minDb = -90;
  double maxDb = 6;
};

// The twelve pitch-class names, C first.
const char* NoteName(int note);
// The octave shown with a note name: note 60 is C4, 69 is A4.
int NoteOctave(int note);

// The axis of the module: the plot, and minus the display range (kDisplayRange, limited to
// 30..160 dB) up to +6 dB.
Axis SpectrumAxis(const Model& m, const Layout& L);

// X of a frequency on the plot: 20 Hz at the left edge, 20 kHz at the right edge.
float FrequencyX(const Axis& axis, double hz);
// Y of a level: clamped to the scale, so out-of-range levels sit on the top or bottom edge;
// a level that is not a number sits on the bottom edge.
float LevelY(const Axis& axis, double db);

// The scale's grid step in dB for the axis: 24 above a range of 100 dB, else 12.
double LevelGridStep(const Axis& axis);

// The tuning of A4 in Hz: kTuningA4 limited to 400..480, 440 when it is not a number.
double TuningA4(const Model& m);

// What the cursor readout shows for a pointer inside the plot.
struct SpectrumReadout {
  double hz = 0;
  int note = -1;  // nearest MIDI note
  int cents = 0;
  double db = 0;          // the level under the pointer (not the curve's)
  std::string frequency;  // "%.0f Hz" below 1 kHz, else "%.2f kHz"
  std::string noteText;   // name, octave and cents: "A4 +0"
  std::string level;      // "%.1f dB"
};
SpectrumReadout ReadoutAt(const Axis& axis, double a4, float mouseX, float mouseY);
std::string FrequencyText(double hz);
std::string NoteText(int note, int cents);
// The mark of a plot readout at (x, y): a soft white halo of `radius` around a dot a third as
// wide.
void ReadoutMarker(NVGcontext* vg, float x, float y, float radius);

// One weight per column: 1 up to 150 Hz, falling to 0.35 at 600 Hz and above, so the coarse
// bass columns are smoothed more than the treble.
std::vector<float> SmoothingWeights(size_t n);
// The points of n column levels spread evenly across the plot. Values beyond `values` (a short
// vector) and values that are not numbers sit on the bottom edge.
CurvePoints ColumnPoints(const Axis& axis, const std::vector<float>& values, size_t n);
// Two passes of the weighted three-point smoothing; the end points and every x stay.
void SmoothPoints(CurvePoints& points, const std::vector<float>& weights);
// The power mean over a window of n/120 (at least 2) columns each side, skipping values at or
// below -200; -200 where nothing counted.
std::vector<float> AverageLevels(const std::vector<float>& average);

// The column data of one frame as the module draws it: the curves (count: how many the channel
// setting draws, hidden ones left empty), the peak hold and the average, in points on the plot.
struct SpectrumCurves {
  std::array<CurvePoints, 2> curve;
  int count = 1;
  CurvePoints peak;
  CurvePoints average;
};
// The curves DrawSpectrumModule draws from the model's spectrum display: all it turns the
// display's levels into. Main thread.
SpectrumCurves SpectrumCurvesOf(const Model& m, const Layout& L);

// Main thread: draws the whole module into the layout's spectrum rectangles.
void DrawSpectrumModule(NVGcontext* vg, const Model& m, const Layout& L);

}  // namespace spectrum_ui
