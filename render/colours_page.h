#pragma once
// A module's COLOURS page: the module light switch, the module's look and, for the five modules
// that own a colour group, the group's five colours with quick colours, an HSV picker, the saved
// colour sets and a reset to the theme. Drawn from the model's copy of the colour scheme and the
// editor state into the frame's layout; the clicks are the view's. Main thread, inside the frame.

#include "platform/nanovg/nanovg.h"
#include "ui/colour_scheme.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

void DrawModuleColours(NVGcontext* vg, const Model& model, const Layout& layout);

// The look a module shows now: visible light where its colour-mode parameter asks for it, else
// the look of its theme; -1 for a theme without a look of its own.
int CurrentLook(const Model& model, ModuleKind kind);

// Whether the module's 25 colours differ from those of its theme.
bool HasOwnColours(const ColourScheme& scheme, ModuleKind kind);

// The fully saturated, full-value colour of hue h (turns; any real number).
Rgb HueColour(float h);

}  // namespace spectrum_ui
