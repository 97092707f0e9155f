#pragma once
// The drawing of the grip in the window's bottom-right corner: three diagonal strokes that keep
// their on-screen size whatever the draw scale. The control that owns it is the editor's
// (plugin/editor_layout.h). Main thread; it sets renderer state and leaves it set.

#include "platform/nanovg/nanovg.h"

namespace spectrum_ui {

// The grip's size in points for a corner size in pixels of a scale-1 window: it keeps its
// on-screen size whatever the draw scale; scales below 0.1 (or none) count as 0.1.
float GripSize(float cornerSize, float drawScale);

// Draws the grip with its bottom-right corner at (x, y), s points across.
void DrawResizeGrip(NVGcontext* vg, float x, float y, float s, bool hover, bool resizing);

}  // namespace spectrum_ui
