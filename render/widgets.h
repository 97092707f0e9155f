#pragma once
// The controls every settings page is built from (with the text button of text_button.h):
// segmented choices, switches, steppers and radio rows, plus the text a parameter row shows for its
// value. Drawn from the arguments alone; nothing is kept between frames. Main thread, inside the
// frame.

#include <string>

#include "platform/nanovg/nanovg.h"
#include "render/text_button.h"
#include "ui/geometry.h"
#include "ui/setting_widgets.h"

namespace spectrum_ui {

// `count` equal cells; `selected` and `hovered` are cell numbers, -1 for none.
void DrawSegmented(NVGcontext* vg, const Rect& r, const char* const* labels, int count,
                   int selected, int hovered, float fontSize);

// An on/off switch.
void DrawToggle(NVGcontext* vg, const Rect& r, bool on, bool hovered);

// A value between a minus and a plus button; hoverPart -1 minus, +1 plus, 0 neither.
void DrawStepper(NVGcontext* vg, const Rect& r, const char* text, int hoverPart);

// A radio-style list row.
void DrawChoiceRow(NVGcontext* vg, const Rect& r, const char* text, bool selected, bool hovered);

// The value text of a row: its option label when it has labels, else the value printed with the
// row's format ("%.1f" without one) with a decimal point whatever the process locale, cut to 31
// bytes on a code-point boundary.
std::string FormatValue(const WidgetDef& w, double value);

}  // namespace spectrum_ui
