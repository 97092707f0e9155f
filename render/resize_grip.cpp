/*
 * Works out the corner grip's size so it keeps its on-screen size, then strokes its three diagonal
 * lines in grey, or in cyan while hovered or resizing.
 */
#include "render/resize_grip.h"

#include <initializer_list>

namespace spectrum_ui {

float GripSize(float cornerSize, float drawScale) {
  // max() would pass a NaN scale through; the comparison below does not.
  const float scale = drawScale >= 0.1f ? drawScale : 0.1f;
  return cornerSize / scale;
}

void DrawResizeGrip(NVGcontext* vg, float x, float y, float s, bool hover, bool resizing) {
  NVGcolor colour = nvgRGBA(150, 153, 158, 150);
  if (resizing) {
    colour = nvgRGBA(62, 232, 242, 255);
  } else if (hover) {
    colour = nvgRGBA(62, 232, 242, 200);
  }
  nvgLineCap(vg, NVG_ROUND);
  nvgStrokeWidth(vg, 0.07f * s);
  nvgStrokeColor(vg, colour);
  // Each k sets one stroke's reach: for s = 10 the first runs from (x - 2.7, y - 1.2) to (x - 1.2,
  // y - 2.7).
  for (const float k : {0.27f, 0.49f, 0.71f}) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, x - k * s, y - 0.12f * s);
    nvgLineTo(vg, x - 0.12f * s, y - k * s);
    nvgStroke(vg);
  }
  nvgLineCap(vg, NVG_BUTT);
}

}  // namespace spectrum_ui
