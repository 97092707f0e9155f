#pragma once
// The grip in the window's bottom-right corner: the graphics layer's corner resizer with its own
// three diagonal strokes, and a double click that brings the window back to its default size.
// UI thread.

#include "platform/igraphics/icontrol.h"
#include "platform/nanovg/nanovg.h"

namespace spectrum_ui {

// The grip's size in points for a corner size in pixels of a scale-1 window: it keeps its
// on-screen size whatever the draw scale; scales below 0.1 (or none) count as 0.1.
float GripSize(float cornerSize, float drawScale);

// Draws the grip with its bottom-right corner at (x, y), s points across.
void DrawResizeGrip(NVGcontext* vg, float x, float y, float s, bool hover, bool resizing);

}  // namespace spectrum_ui

class ResizeGripControl : public iplug::igraphics::ICornerResizerControl {
 public:
  static constexpr int kDefaultWidth = 1100;
  static constexpr int kDefaultHeight = 640;

  using ICornerResizerControl::ICornerResizerControl;

  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
};
