/*
 * Draws the stereo spectrum module: a plot whose height is a warped frequency axis and whose width
 * is left/right level difference, filled with the cloud image the model carries, then the grid and
 * labels, then a crosshair readout under the pointer. StereoHeightOf and StereoFrequencyAt convert
 * between frequency and height, StereoPanOf and StereoDifferenceAt between level difference and
 * pan, and the cursor uses the inverse pair to read back what lies under the pointer.
 */
#include "render/stereo_spectrum_module.h"

#include <algorithm>
#include <cmath>

#include "render/meter_strip.h"
#include "render/primitives.h"
#include "render/spectrum_module.h"
#include "render/static_layer.h"
#include "render/stereo_cloud_image.h"

namespace spectrum_ui {
namespace {

// The two knot tables stay in step: kKnotHz[k] sits at height kKnotHeight[k], and both conversions
// pick their segment from them.
constexpr double kKnotHz[4] = {20, 100, 1000, 10000};
constexpr double kKnotHeight[4] = {0, 0.4, 0.75, 1.0};
constexpr double kLabelHz[9] = {30, 50, 100, 200, 500, 1000, 2000, 4000, 8000};
// Columns symmetric about the centre; the marks under the plot label them, in order, 12, 6, 6 and
// 12.
constexpr float kGridPans[4] = {-0.757891058921814f, -0.5515837669372559f, 0.5515837669372559f,
                                0.757891058921814f};

// Rounds to a whole pixel and adds half so that one-pixel lines fall on pixel centres.
float S(float z) { return std::round(z) + 0.5f; }

}  // namespace

// Non-finite input reads as 20 Hz; results are not clamped, so below 20 Hz heights go negative and
// above 10 kHz past 1. Example: 316 Hz takes segment 1, 0.4 + 0.35 * log(3.16)/log(10) ≈ 0.575.
double StereoHeightOf(double f) {
  f = std::max(std::isfinite(f) ? f : 20.0, 1e-9);
  const int k = f <= 100 ? 0 : f <= 1000 ? 1 : 2;
  return kKnotHeight[k] + (kKnotHeight[k + 1] - kKnotHeight[k]) * std::log(f / kKnotHz[k]) /
                              std::log(kKnotHz[k + 1] / kKnotHz[k]);
}

// Height held to 0..1, non-finite reading as 0, so the result stays within 20 Hz..10 kHz.
double StereoFrequencyAt(double h) {
  h = std::isfinite(h) ? std::clamp(h, 0.0, 1.0) : 0.0;
  const int k = h <= 0.4 ? 0 : h <= 0.75 ? 1 : 2;
  return kKnotHz[k] * std::pow(kKnotHz[k + 1] / kKnotHz[k],
                               (h - kKnotHeight[k]) / (kKnotHeight[k + 1] - kKnotHeight[k]));
}

// From the ratio a of the louder channel to the other, (a-1)/(a+1) is bent by the exponent 0.54;
// the sign of db is dropped. Example: 0 dB gives 0, 20 dB gives 9/11, raised to 0.54 ≈ 0.90.
double StereoPanOf(double db) {
  const double a = std::pow(10.0, std::fabs(db) / 20);
  return std::pow((a - 1) / (a + 1), 0.54);
}

double StereoDifferenceAt(double p) {
  p = std::isfinite(p) ? std::clamp(p, -1.0, 1.0) : 0.0;
  // Undoes StereoPanOf with the sign kept; holding q to ±0.9999 caps the result near ±86 dB
  // instead of infinity at the edges.
  const double q = std::clamp(std::copysign(std::pow(std::fabs(p), 1 / 0.54), p), -0.9999, 0.9999);
  return 20 * std::log10((1 + q) / (1 - q));
}

std::string StereoDifferenceText(double d) {
  // The negated test makes NaN read "C" as well.
  if (!(std::fabs(d) >= 0.5)) return "C";
  const char side = d < 0 ? 'L' : 'R';
  char text[32];
  if (std::fabs(d) > 40) {
    FormatC(text, sizeof text, "%c only", side);
  } else {
    FormatC(text, sizeof text, "%c +%.1f dB", side, std::fabs(d));
  }
  return text;
}

void StereoCloudPicture(NVGcontext* vg, const Model& m, const Rect& P, FrameResources& resources) {
  const StereoCloudImage* img = m.stereoCloudImage;
  if (img == nullptr || img->width <= 0) return;
  const int handle = img->Upload(vg, resources.stereoCloud);
  if (handle == 0) return;
  nvgBeginPath(vg);
  nvgRect(vg, P.x, P.y, P.w, P.h);
  nvgFillPaint(vg, nvgImagePattern(vg, P.x, P.y, P.w, P.h, 0, handle, 1));
  nvgFill(vg);
}

void StereoSpectrumAxes(NVGcontext* vg, const Rect& P, NVGcolor lines, NVGcolor centre,
                        NVGcolor labels) {
  nvgBeginPath(vg);
  for (double h : {0.4, 0.75}) {
    const float y = S(P.y + P.h - static_cast<float>(h) * P.h);
    nvgMoveTo(vg, P.x, y);
    nvgLineTo(vg, P.x + P.w, y);
  }
  for (float p : kGridPans) {
    const float x = S(P.x + P.w / 2 + p * P.w / 2);
    nvgMoveTo(vg, x, P.y);
    nvgLineTo(vg, x, P.y + P.h);
  }
  nvgStrokeColor(vg, lines);
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  nvgBeginPath(vg);
  nvgMoveTo(vg, S(P.x + P.w / 2), P.y);
  nvgLineTo(vg, S(P.x + P.w / 2), P.y + P.h);
  nvgStrokeColor(vg, centre);
  nvgStroke(vg);

  // All nine frequency labels are drawn once the plot is at least 176 px tall; below that only
  // 100, 1K and 8K.
  const bool all = P.h / 8 >= 22;
  char text[16];
  AxisLabels frequencyLabels{.vertical = true};
  for (double f : kLabelHz) {
    if (!all && f != 100 && f != 1000 && f != 8000) continue;
    if (f < 1000) {
      FormatC(text, sizeof text, "%.0f", f);
    } else {
      FormatC(text, sizeof text, "%.0fK", f / 1000);
    }
    AxisLabel(
        vg, frequencyLabels, P.x - 8, P.y + P.h - static_cast<float>(StereoHeightOf(f)) * P.h, text,
        {.face = kRajdhani, .size = 11, .colour = labels, .tracking = 1, .align = kAlignRight});
  }
  const float ly = P.y + P.h + 14;
  AxisLabels sides;
  AxisLabel(vg, sides, P.x, ly, "L",
            {.face = kRajdhani, .size = 11, .colour = labels, .tracking = 1});
  AxisLabel(
      vg, sides, P.x + P.w / 2, ly, "C",
      {.face = kRajdhani, .size = 11, .colour = labels, .tracking = 1, .align = kAlignCentre});
  AxisLabel(vg, sides, P.x + P.w, ly, "R",
            {.face = kRajdhani, .size = 11, .colour = labels, .tracking = 1, .align = kAlignRight});
  if (P.w >= 150) {
    constexpr double kMarks[4] = {12, 6, 6, 12};
    for (int i = 0; i < 4; ++i) {
      FormatC(text, sizeof text, "%.0f", kMarks[i]);
      Label(vg, S(P.x + P.w / 2 + kGridPans[i] * P.w / 2), ly, text,
            {.face = kRajdhani,
             .size = 9.5f,
             .colour = WithAlpha(labels, labels.a * 0.7f),
             .tracking = 0.5f,
             .align = kAlignCentre});
    }
  }
}

void StereoCursor(NVGcontext* vg, const Model& m, const Rect& P) {
  const float mx = m.mouseX, my = m.mouseY;
  // The negated tests also reject NaN sizes; the right and bottom edges count as outside.
  if (!m.plotHover || !(P.w > 0) || !(P.h > 0) || !(mx >= P.x && mx < P.x + P.w) ||
      !(my >= P.y && my < P.y + P.h))
    return;
  const double f = StereoFrequencyAt((P.y + P.h - my) / P.h);
  // Note number with A4 at 69 from the tuning reference: with 440 Hz tuning, 466.16 Hz gives about
  // 70, and the rest after rounding becomes cents.
  const double note = 12 * std::log2(f / TuningA4(m)) + 69;
  const double N = std::round(note);
  const double d = StereoDifferenceAt((mx - (P.x + P.w / 2)) / (P.w / 2));
  const std::string freq = FrequencyText(f);
  const std::string noteText =
      NoteText(static_cast<int>(N), static_cast<int>(std::round((note - N) * 100)));
  const std::string diff = StereoDifferenceText(d);

  nvgSave(vg);
  nvgIntersectScissor(vg, P.x, P.y, P.w, P.h);
  nvgBeginPath(vg);
  nvgMoveTo(vg, P.x, S(my));
  nvgLineTo(vg, P.x + P.w, S(my));
  nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 70));
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  ReadoutMarker(vg, mx, my, 10.5f);
  const ReadoutBox box = MeasureReadout(vg, {{freq.c_str(), kReadoutFrequency, 10},
                                             {noteText.c_str(), kReadoutNote},
                                             {diff.c_str(), kReadoutValue}});
  // The readout goes 32 px above the pointer unless that would leave the plot's top, then 8 px
  // below; it flips left when it would pass the right edge, and never starts left of P.x + 2.
  const float y = my - 32 < P.y ? my + 8 : my - 32;
  float x = mx + 10 + box.width > P.x + P.w ? mx - 10 - box.width : mx + 10;
  x = std::max(x, P.x + 2);
  DrawReadoutBox(vg, box, x, y, 24);
  nvgRestore(vg);
}

void DrawStereoSpectrumModule(NVGcontext* vg, const Model& m, const Layout& layout,
                              FrameResources& resources) {
  const Rect& M = layout.moduleRect[ModuleKind::StereoSpectrum];
  // Negated tests so that NaN sizes also stop drawing.
  if (!(M.w > 0) || !(M.h > 0)) return;
  ModuleHeader(vg, M, m.colours.surfaceLight, ModuleInfoOf(ModuleKind::StereoSpectrum).title);
  const Rect& P = layout.stereoSpectrumPlot;
  if (!(P.w > 0) || !(P.h > 0)) return;
  RoundRect(vg, P, 3);
  nvgFillColor(vg, kPlotBackground);
  nvgFill(vg);
  BeginLiveDrawing(vg);
  // The cloud is clipped to the plot and the clip restored before the axes, whose labels lie
  // outside it.
  nvgSave(vg);
  nvgIntersectScissor(vg, P.x, P.y, P.w, P.h);
  StereoCloudPicture(vg, m, P, resources);
  nvgRestore(vg);
  const Rgb grid = PaletteOf(m.colours, ModuleKind::StereoSpectrum)[kSlotGrid];
  StereoSpectrumAxes(vg, P, RgbColour(grid, 30), RgbColour(grid, 70), kTextHint);
  StereoCursor(vg, m, P);
}

}  // namespace spectrum_ui
