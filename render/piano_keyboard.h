#pragma once
// The piano keyboard strip under the spectrum plot, whose keys line up with the plot's
// logarithmic axis for the chosen tuning, and the spectrum module's two small buttons: the key
// button that switches the keyboard and the AVG pill that switches the average curve. Main
// thread, inside the spectrum module drawer.

#include "platform/nanovg/nanovg.h"
#include "render/spectrum_module.h"
#include "ui/colour_scheme.h"
#include "ui/geometry.h"

namespace spectrum_ui {

// Notes from first - 1 to last + 1 are drawn: first holds 20 Hz, last 20 kHz.
struct KeyRange {
  int first = 0;
  int last = 0;
};
KeyRange KeyboardRange(double a4);

double NoteHz(double a4, int note);
bool IsBlackKey(int note);
// The rectangle of a key in the strip (before the strip's clip), white or black.
Rect KeyRect(const Axis& axis, const Rect& strip, double a4, int note);
// The lowest and highest note whose key shows inside the strip.
KeyRange VisibleKeys(const Axis& axis, const Rect& strip, double a4);

// hoveredNote -1 (or 0) highlights nothing.
void DrawKeyboard(NVGcontext* vg, const Axis& axis, const Rect& strip, double a4, int hoveredNote,
                  Rgb accent);
void DrawKeyButton(NVGcontext* vg, const Rect& r, bool on, bool hovered, Rgb accent);
// Draws nothing when the layout gives the button no width.
void DrawAvgButton(NVGcontext* vg, const Rect& r, bool on, bool hovered, Rgb accent);

}  // namespace spectrum_ui
