#pragma once
// The oscilloscope module (ModuleKind::Scope): the newest input samples of two channels (left and
// right, or mid and side) as min/max envelopes over a grid, with an optional rising-edge trigger on
// the first channel, a legend in the title row and the span, trigger state and automatic gain under
// the plot. Main thread, inside the frame; it reads the model and the layout and keeps nothing.

#include <string>

#include "platform/nanovg/nanovg.h"
#include "ui/geometry.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// The plot of a module rectangle: 16 in from the sides, 40 below the top, at least 30 high.
Rect ScopePlot(const Rect& module);

// Which samples the traces show: `start` and `length` in the sample vectors, whether the trigger
// found a rising zero crossing, and the span shown in milliseconds.
struct ScopeWindow {
  int start = 0;
  int length = 0;
  bool triggered = false;
  double spanMs = 20;
};
// The requested span (2..80 ms) turned into a window over `first` (the first channel) of `n`
// samples at `sampleRate`; fewer than 64 samples give an empty window with the requested span.
ScopeWindow ScopeWindowOf(const float* first, int n, double requestedMs, double sampleRate,
                          bool trigger);

// The status text under the plot: "20 MS", then "  |  TRIG" or "  |  FREE" with the trigger on,
// then "  |  x2.0" when the gain is above 1.05.
std::string ScopeStatusText(double spanMs, bool trigger, bool triggered, float gain);

// Both traces, the second channel first; reports whether the trigger fired and the span shown.
void ScopeTraces(NVGcontext* vg, const Model& model, const Rect& plot, NVGcolor first,
                 NVGcolor second, NVGcolor glow, float width, bool& triggered, double& spanMs);

void DrawScopeModule(NVGcontext* vg, const Model& model, const Layout& layout);

}  // namespace spectrum_ui
