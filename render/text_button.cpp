/*
 * Draws a rounded button with a centred, tracked label. Hover lightens the fill and turns the
 * outline and text accent, while accent alone only tints the resting outline. The stroke width and
 * colour stay set afterwards.
 */
#include "render/text_button.h"

#include "render/primitives.h"

namespace spectrum_ui {

void DrawTextButton(NVGcontext* vg, const Rect& r, const char* text, bool hovered, bool accent) {
  RoundRect(vg, r, 6);
  nvgFillColor(vg, hovered ? nvgRGB(44, 46, 50) : nvgRGB(32, 34, 38));
  nvgFill(vg);
  nvgStrokeWidth(vg, 1.4f);
  if (hovered) {
    nvgStrokeColor(vg, WithAlphaByte(kAccent, 230));
  } else if (accent) {
    nvgStrokeColor(vg, WithAlphaByte(kAccent, 150));
  } else {
    nvgStrokeColor(vg, kOutline);
  }
  nvgStroke(vg);
  Label(vg, r.x + r.w / 2, r.y + r.h / 2 + 0.5f, text,
        {.size = 15,
         .colour = hovered ? kAccent : kTextActive,
         .tracking = 2,
         .align = kAlignCentre});
}

}  // namespace spectrum_ui
