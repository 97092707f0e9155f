#pragma once
// The goniometer module: the stereo signal as a Lissajous figure in mid/side orientation over a
// graticule, from the glow picture or drawn as lines or dots from the queued point frames, with
// the correlation strip beside the plot and the balance strip under it. Main thread, inside the
// frame; it reads the model and the layout and keeps nothing.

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

void DrawStereoModule(NVGcontext* vg, const Model& model, const Layout& layout,
                      FrameResources& resources);

// Diamond, axes, half diagonals, the middle circle and the labels "M", "L", "R", "S".
void GonioGraticule(NVGcontext* vg, const GonioGeometry& g, NVGcolor line, NVGcolor label);

// The classic traces of the queued frames, oldest faintest; the newest frame also gets a glow
// pass when the glow colour is not transparent.
void GonioTraces(NVGcontext* vg, const Model& model, const GonioGeometry& g, NVGcolor trace,
                 NVGcolor glow, float lineWidth, float blurSize);

}  // namespace spectrum_ui
