#pragma once
// The goniometer module: the stereo signal as a Lissajous figure in mid/side orientation over a
// graticule, from the glow picture or drawn as lines or dots from the queued point frames, with
// the correlation strip beside the plot and the balance strip under it. Main thread, inside the
// frame; it reads the model and the layout and keeps nothing.

#include <string>

#include "platform/nanovg/nanovg.h"
#include "render/frame_resources.h"
#include "ui/geometry.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

struct GonioGeometry {
  Rect plot;  // the square plot area
  float cx = 0;
  float cy = 0;
  float radius = 0;  // half the side minus 3
};

// The plot square, the correlation strip (upright) and the balance strip (lying) of a module.
struct StereoModuleGeometry {
  GonioGeometry gonio;
  Rect correlation;
  Rect balance;
};
StereoModuleGeometry StereoGeometry(const Rect& module);

// The balance readout: "-.-" when not valid, "C" near the centre, else the louder side and its
// lead in dB, at most 9.9.
std::string BalanceText(double balanceDb, bool valid);

// The zoom of the traces (GonioGain) held to 0..64; a gain that is not a number reads as 1.
float TraceGain(const Model& model);

// What the goniometer's shapes and texts show of its readings, as its drawer draws them: the
// readouts, the strips' markers and the zoom of the classic traces. The drawer reads those
// readings through this alone, so readings whose last bits move while all of it stays (a steady
// tone's correlation, balance and automatic zoom) draw the same picture.
struct StereoReadouts {
  std::string zoom;  // "x3.4" in the plot's corner; empty unless the zoom is automatic
  std::string correlation;  // "+1.00", or "-.--" when there is none
  bool correlationShown = false;
  bool negative = false;  // a correlation below zero takes the over colour
  float correlationAt = 0;  // the marker's share of its strip (MeterStripFraction); 0 unshown
  std::string balance;  // BalanceText
  bool balanceShown = false;
  float balanceAt = 0;
  // The classic traces' zoom (TraceGain); 0 while the glow picture is drawn instead, which is
  // made with the zoom and keyed by its own pixels.
  float traceGain = 0;
};
StereoReadouts StereoReadoutsOf(const Model& model);

void DrawStereoModule(NVGcontext* vg, const Model& model, const Layout& layout,
                      FrameResources& resources);

// Diamond, axes, half diagonals, the middle circle and the labels "M", "L", "R", "S".
void GonioGraticule(NVGcontext* vg, const GonioGeometry& g, NVGcolor line, NVGcolor label);

// The classic traces of the queued frames at zoom `gain` (TraceGain), oldest faintest; the
// newest frame also gets a glow pass when the glow colour is not transparent.
void GonioTraces(NVGcontext* vg, const Model& model, const GonioGeometry& g, float gain,
                 NVGcolor trace, NVGcolor glow, float lineWidth, float blurSize);

}  // namespace spectrum_ui
