#pragma once
// The static layer as the drawers see it. A frame's window frame and each module's panel,
// grids, scales and titles depend only on the layout, size, scale, theme and settings; the
// renderer keeps their pictures and copies them in while those stay the same (see
// platform/nanovg/nanovg_layer.h). The frame opens a static part around the window frame and
// around each module; a module drawer marks with BeginLiveDrawing where its drawing starts to
// depend on anything else (readings, the pointer, animations). Everything a drawer draws before
// the mark must depend on nothing else: a readout or hover highlight drawn before it would be
// copied stale. Static things drawn after live ones stay live.

#include "platform/nanovg/nanovg_layer.h"
#include "ui/geometry.h"
#include "ui/module_kind.h"

namespace spectrum_ui {

// The static parts of a window: the frame, then one per module kind.
inline constexpr int kFramePart = 0;
inline constexpr int ModulePart(ModuleKind kind) { return 1 + KindNumber(kind); }

// A static part of its own within the spectrum module: the piano keyboard under the plot, which
// shows the note under the pointer too.
inline constexpr int kKeyboardPart = ModulePart(kAllModuleKinds.back()) + 1;

// Opens static part `part` over `area` (window points); `inputs`: a hash of what its drawing
// reads beyond the window's static inputs (0: nothing).
inline void BeginStaticDrawing(NVGcontext* vg, int part, const Rect& area,
                               unsigned long long inputs = 0) {
  nvgBeginStaticWith(vg, part, area.x, area.y, area.w, area.h, inputs);
}

// Ends the open static part: from here on the drawing is live.
inline void BeginLiveDrawing(NVGcontext* vg) { nvgBeginLive(vg); }

}  // namespace spectrum_ui
