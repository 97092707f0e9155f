#pragma once
// The surround module (ModuleKind::Surround): one level bar per input channel (falling peak and RMS
// in three colour zones), each channel's true peak under its bar and a correlation strip per
// channel pair, for stereo, 5.1, 7.1 and 7.1.4. Main thread, inside the frame; it reads the model's
// meter record and keeps nothing.

#include "platform/nanovg/nanovg.h"
#include "ui/geometry.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// What the meter record shows: the channel count, the layout (0 stereo .. 3 for 7.1.4) and the
// number of pairs. No surround measurement reads as stereo; a count above 12 is held to 12 and a
// layout outside 0..3 to the nearest.
struct SurroundShape {
  int channels = 2;
  int format = 0;
  int pairs = 1;
};
SurroundShape SurroundShapeOf(const MeterData& meters);

// The module's rectangles for a shape: bars (empty when the module leaves them no height),
// the label line, the pair cells.
struct SurroundGeometry {
  int columns = 1;     // pair columns
  float pairArea = 0;  // height of the pair rows
  Rect barArea;        // the bars' common area; h <= 0 draws no bars, scale or labels
  float slot = 0;      // slot width per channel
  float barWidth = 0;
  float labelLine = 0;  // names at +8, true peaks at +26
  float cellWidth = 0;  // pair cell width
};
SurroundGeometry SurroundGeometryOf(const Rect& module, const SurroundShape& shape);

// Bar k of the geometry.
Rect SurroundBar(const SurroundGeometry& g, int k);

// The scale step in dB: 3 for a range up to 36 dB, else 6.
double SurroundScaleStep(double rangeDb);

void DrawSurroundModule(NVGcontext* vg, const Model& model, const Layout& layout);

}  // namespace spectrum_ui
