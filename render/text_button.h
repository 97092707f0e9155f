#pragma once
// The text button of the settings pages and the loudness module: a rounded box with a centred
// label, lit while hovered. Main thread; it sets renderer state and leaves it set.

#include "platform/nanovg/nanovg.h"
#include "ui/geometry.h"

namespace spectrum_ui {

// `accent` outlines a button at rest in the accent colour (the page's main action).
void DrawTextButton(NVGcontext* vg, const Rect& r, const char* text, bool hovered, bool accent);

}  // namespace spectrum_ui
