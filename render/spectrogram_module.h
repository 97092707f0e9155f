#pragma once
// The scrolling spectrogram (ModuleKind::Spectrogram): the spectrum's level over the last 5 to 60
// seconds on a 20 Hz..20 kHz logarithmic axis, time running sideways (newest at the right) or as a
// waterfall (newest at the top), with frequency and time labels and a readout of frequency, note,
// level and age under the pointer. Main thread, inside the frame; the picture is the view's
// spectrogram cache, of which the drawing writes only the image handle fields.

#include <string>
#include <vector>

#include "platform/nanovg/nanovg.h"
#include "render/frame_resources.h"
#include "ui/geometry.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

inline constexpr double kSgramSeconds[4] = {5, 10, 20, 60};

// True when kSpectrogramDirection asks for the waterfall (newest at the top).
bool SpectrogramWaterfall(const Model& m);

// The time labels of a history length index (kSpectrogramTime): the seconds of each label, NOW
// first, up to and including the full length.
std::vector<double> SpectrogramTimeSteps(int timeIndex);

// What the readout shows for a pointer inside the plot.
struct SpectrogramReadout {
  double hz = 0;
  double ageSeconds = 0;
  double level = -400;
  std::string frequency;
  std::string note;
  std::string levelText;  // "%.1f dB", or "-- dB" at or below -200
  std::string age;        // "now" below 0.05 s, else "-%.1f s"
};
SpectrogramReadout SpectrogramReadoutAt(const Model& m, const Rect& plot, float mouseX,
                                        float mouseY);

void SpectrogramPicture(NVGcontext* vg, const Model& m, const Rect& plot,
                        FrameResources& resources);
void SpectrogramAxes(NVGcontext* vg, const Model& m, const Rect& plot, NVGcolor labels);
void SpectrogramCursor(NVGcontext* vg, const Model& m, const Rect& plot);
void DrawSpectrogramModule(NVGcontext* vg, const Model& m, const Layout& layout,
                           FrameResources& resources);

}  // namespace spectrum_ui
