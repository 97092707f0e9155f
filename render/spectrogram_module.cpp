/*
 * Draws the spectrogram module: a header with the channel and range, the plot background, the
 * scrolling picture, frequency and time labels, and a crosshair readout under the pointer.
 * DrawSpectrogramModule calls them in that order, so labels and cursor lie over the picture. The
 * spectrogram image is a ring of columns in which writeColumn is the oldest and writeColumn - 1
 * the newest; both the picture and the readout map time through it. The direction parameter swaps
 * the axes: sideways puts frequency up the side and time leftward from the right edge, the
 * waterfall puts frequency across and time downward from the top.
 */
#include "render/spectrogram_module.h"

#include <algorithm>
#include <cmath>

#include "render/primitives.h"
#include "render/spectrogram_image.h"
#include "render/spectrum_module.h"
#include "render/static_layer.h"

namespace spectrum_ui {
namespace {

// Indexed by the channel parameter clamped to 0..4 in DrawSpectrogramModule.
constexpr const char* kChans[5] = {"MID", "SIDE", "LEFT", "RIGHT", "STEREO"};
// Each label sits at log(f/20)/log(1000) along the axis, so 20 Hz maps to 0, 20 kHz to 1, and 1000
// Hz to about 0.566.
constexpr double kFreqLabels[8] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};

// Clamped so the result can always index kSgramSeconds.
int TimeIndex(const Model& m) { return std::clamp(ParamInt(m, kSpectrogramTime), 0, 3); }

float Round(float v) { return std::round(v); }

// Half-open on the right and bottom; a rect without area contains no point.
bool Inside(const Rect& P, float x, float y) {
  return P.w > 0 && P.h > 0 && x >= P.x && x < P.x + P.w && y >= P.y && y < P.y + P.h;
}

}  // namespace

bool SpectrogramWaterfall(const Model& m) {
  return ParamChoice<kSpectrogramDirection>(m) == SpectrogramDirection::Waterfall;
}

// The label spacing grows with the length: 1 s for 5 s, 5 s for 10 and 20 s, 15 s for 60 s; index
// 2 gives 0, 5, 10, 15, 20. The small margin keeps the full length as the last label.
std::vector<double> SpectrogramTimeSteps(int index) {
  index = std::clamp(index, 0, 3);
  const double S = kSgramSeconds[index];
  const double step = index <= 0 ? 1 : index <= 2 ? 5 : 15;
  std::vector<double> steps;
  for (double t = 0; t <= S + 0.000001; t += step) steps.push_back(t);
  return steps;
}

// tf is the fraction along the frequency axis and ta the fraction back in time, each clamped to
// 0..1; w and h are at least 1 so an empty plot cannot divide by zero.
SpectrogramReadout SpectrogramReadoutAt(const Model& m, const Rect& P, float mx, float my) {
  SpectrogramReadout r;
  const bool waterfall = SpectrogramWaterfall(m);
  const float w = std::max(P.w, 1.0f), h = std::max(P.h, 1.0f);
  const double tf = std::clamp(waterfall ? (mx - P.x) / w : (P.y + P.h - my) / h, 0.0f, 1.0f);
  const double ta = std::clamp(waterfall ? (my - P.y) / h : (P.x + P.w - mx) / w, 0.0f, 1.0f);
  // Logarithmic from 20 Hz to 20 kHz: tf = 0.5 gives about 632 Hz.
  r.hz = 20 * std::pow(1000.0, tf);
  r.ageSeconds = ta * kSgramSeconds[TimeIndex(m)];
  // Note 69 is A4 at the current tuning; the rounded note picks the name and the remainder gives
  // cents, so 440 Hz at A4 = 440 reads as note 69, +0 cents.
  const double note = 12 * std::log2(r.hz / TuningA4(m)) + 69;
  const double N = std::round(note);
  r.frequency = FrequencyText(r.hz);
  r.note = NoteText(static_cast<int>(N), static_cast<int>(std::round((note - N) * 100)));
  const SpectrogramImage* img = m.spectrogramImage;
  // The level is read only when the buffer holds width * height values; otherwise it stays at its
  // default of -400 and shows as "-- dB".
  if (img != nullptr && img->width > 0 && img->height > 0 &&
      img->levels.size() >= static_cast<size_t>(img->width) * img->height) {
    const int W = img->width, H = img->height;
    // Row 0 holds the highest frequency: with H = 256, tf = 1 gives row 0 and tf = 0 gives row
    // 255.
    const int row = std::clamp(static_cast<int>(std::round((H - 1) * (1 - tf))), 0, H - 1);
    const int c = std::clamp(static_cast<int>(std::round((W - 1) * ta)), 0, W - 1);
    // c counts columns back from the newest, writeColumn - 1; the second modulo lifts a negative
    // C++ remainder into range, so W = 512, writeColumn = 3, c = 10 gives -8 and then column 504.
    const int column = (((img->writeColumn - 1 - c) % W) + W) % W;
    r.level = img->levels[static_cast<size_t>(row) * W + column];
  }
  char text[32];
  if (std::isfinite(r.level) && r.level > -200) {
    FormatC(text, sizeof text, "%.1f dB", r.level);
    r.levelText = text;
  } else {
    r.levelText = "-- dB";
  }
  if (r.ageSeconds < 0.05) {
    r.age = "now";
  } else {
    FormatC(text, sizeof text, "-%.1f s", r.ageSeconds);
    r.age = text;
  }
  return r;
}

void SpectrogramPicture(NVGcontext* vg, const Model& m, const Rect& P, FrameResources& resources) {
  const SpectrogramImage* img = m.spectrogramImage;
  // Without an image or a plot with area nothing is drawn, not even the strips' upload.
  if (img == nullptr || img->width <= 0 || !(P.w > 0) || !(P.h > 0)) return;
  const bool waterfall = SpectrogramWaterfall(m);
  // Only the strips whose columns changed are handed over; the waterfall draws from the cache's
  // turned copy, so the renderer never turns the whole picture in a frame.
  SpectrogramImage::Strips& set =
      waterfall ? resources.spectrogramTurnedStrips : resources.spectrogramStrips;
  // When the upload reports failure the plot keeps only the background drawn before this.
  if (!img->UploadStrips(vg, waterfall, set)) return;
  const int W = img->width;
  const int newest = std::clamp(img->writeColumn, 0, W - 1);
  const float length = waterfall ? P.h : P.w;
  // Pixels per image column along the time axis; a 600-pixel plot over 1200 columns gives 0.5.
  const float s = length / static_cast<float>(W);
  nvgSave(vg);
  nvgIntersectScissor(vg, P.x, P.y, P.w, P.h);
  // Strips meet seamlessly only without anti-aliasing: with it, each shared edge would be
  // covered twice by half and let the plot show through.
  nvgShapeAntiAlias(vg, 0);
  const int count = static_cast<int>(set.image.size());
  for (int i = 0; i < count; ++i) {
    const int handle = set.image[static_cast<size_t>(i)];
    // A zero handle means the strip has no image, so it is left out.
    if (handle == 0) continue;
    const int c0 = i * SpectrogramImage::kStripColumns;
    // The last strip is shorter when W is not a multiple of kStripColumns.
    const int c1 = std::min(c0 + SpectrogramImage::kStripColumns, W);
    // Where along the time axis the strip starts: sideways the oldest column (writeColumn) is
    // at the left edge, the waterfall has the newest at the top.
    const int o = waterfall ? ((newest - c1) % W + W) % W : ((c0 - newest) % W + W) % W;
    // A strip that runs past the end of the ring is drawn a second time shifted back by W, and the
    // scissor keeps the visible part of each copy: with W = 1000, o = 980 and 64 columns, the
    // copies cover columns 980..1044 and -20..44.
    for (int wrap = 0; wrap < 2; ++wrap) {
      if (wrap == 1 && o + (c1 - c0) <= W) break;
      const float a = static_cast<float>(o - wrap * W) * s;
      const float span = static_cast<float>(c1 - c0) * s;
      const Rect r = waterfall ? Rect{P.x, P.y + a, P.w, span} : Rect{P.x + a, P.y, span, P.h};
      nvgBeginPath(vg);
      nvgRect(vg, r.x, r.y, r.w, r.h);
      nvgFillPaint(vg, nvgImagePattern(vg, r.x, r.y, r.w, r.h, 0, handle, 1));
      nvgFill(vg);
    }
  }
  // Anti-aliasing is switched back on for what is drawn after the picture.
  nvgShapeAntiAlias(vg, 1);
  nvgRestore(vg);
}

// Frequency labels go under the plot for the waterfall and left of it sideways; time labels take
// the other edge, and each set has its own AxisLabels.
void SpectrogramAxes(NVGcontext* vg, const Model& m, const Rect& P, NVGcolor colour) {
  const bool waterfall = SpectrogramWaterfall(m);
  char text[16];
  AxisLabels frequencyLabels{.vertical = !waterfall};
  for (double f : kFreqLabels) {
    const float t = static_cast<float>(std::log(f / 20) / std::log(1000.0));
    if (f < 1000) {
      FormatC(text, sizeof text, "%.0f", f);
    } else {
      FormatC(text, sizeof text, "%.0fK", f / 1000);
    }
    if (waterfall) {
      AxisLabel(
          vg, frequencyLabels, P.x + t * P.w, P.y + P.h + 13, text,
          {.face = kRajdhani, .size = 11, .colour = colour, .tracking = 1, .align = kAlignCentre});
    } else {
      AxisLabel(
          vg, frequencyLabels, P.x - 8, P.y + P.h - t * P.h, text,
          {.face = kRajdhani, .size = 11, .colour = colour, .tracking = 1, .align = kAlignRight});
    }
  }
  const int index = TimeIndex(m);
  const double S = kSgramSeconds[index];
  AxisLabels timeLabels{.vertical = waterfall};
  for (double t : SpectrogramTimeSteps(index)) {
    // Time zero is labelled NOW, every other step as seconds ago.
    if (t == 0) {
      FormatC(text, sizeof text, "NOW");
    } else {
      FormatC(text, sizeof text, "-%.0fs", t);
    }
    const float frac = static_cast<float>(t / S);
    if (waterfall) {
      // The waterfall pins NOW 6 pixels below the top and drops other labels within 10 pixels of
      // the bottom.
      const float y = t == 0 ? P.y + 6 : P.y + frac * P.h;
      if (t != 0 && y >= P.y + P.h - 10) continue;
      AxisLabel(vg, timeLabels, P.x - 8, y, text,
                {.size = 11, .colour = colour, .tracking = 1, .align = kAlignRight});
    } else {
      // Sideways, time runs leftward from the right edge; labels within 16 pixels of the left edge
      // are dropped, and NOW is right-aligned so it stays over the plot.
      const float x = P.x + P.w - frac * P.w;
      if (t != 0 && x <= P.x + 16) continue;
      AxisLabel(vg, timeLabels, x, P.y + P.h + 13, text,
                {.size = 11,
                 .colour = colour,
                 .tracking = 1,
                 .align = t == 0 ? kAlignRight : kAlignCentre});
    }
  }
}

void SpectrogramCursor(NVGcontext* vg, const Model& m, const Rect& P) {
  const float mx = m.mouseX, my = m.mouseY;
  // Only while the plot is hovered and the pointer is inside it.
  if (!m.plotHover || !Inside(P, mx, my)) return;
  const SpectrogramReadout r = SpectrogramReadoutAt(m, P, mx, my);
  nvgSave(vg);
  nvgIntersectScissor(vg, P.x, P.y, P.w, P.h);
  nvgBeginPath(vg);
  // The half-pixel offset centres each one-pixel line on a pixel row or column.
  nvgMoveTo(vg, P.x, Round(my) + 0.5f);
  nvgLineTo(vg, P.x + P.w, Round(my) + 0.5f);
  nvgMoveTo(vg, Round(mx) + 0.5f, P.y);
  nvgLineTo(vg, Round(mx) + 0.5f, P.y + P.h);
  nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 60));
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  ReadoutMarker(vg, mx, my, 10.5f);

  const ReadoutBox box = MeasureReadout(vg, {{r.frequency.c_str(), kReadoutFrequency, 10},
                                             {r.note.c_str(), kReadoutNote},
                                             {r.levelText.c_str(), kReadoutValue.In(kTextActive)},
                                             {r.age.c_str(), kReadoutValue}});
  // The box sits 32 pixels above the pointer unless that crosses the plot's top, then 8 below.
  const float y = my - 32 < P.y ? my + 8 : my - 32;
  // It flips to the left of the pointer when it would pass the right edge, and is then held at
  // least 2 pixels inside the left edge.
  float x = mx + 10 + box.width > P.x + P.w ? mx - 10 - box.width : mx + 10;
  x = std::max(x, P.x + 2);
  DrawReadoutBox(vg, box, x, y, 24);
  nvgRestore(vg);
}

void DrawSpectrogramModule(NVGcontext* vg, const Model& m, const Layout& layout,
                           FrameResources& resources) {
  const Rect& M = layout.moduleRect[ModuleKind::Spectrogram];
  // A module without area draws nothing.
  if (!(M.w > 0) || !(M.h > 0)) return;
  ModuleHeader(vg, M, m.colours.surfaceLight, ModuleInfoOf(ModuleKind::Spectrogram).title);
  char info[48];
  // A range that is not a finite number is shown as 0.
  const double range =
      std::isfinite(m.params[kSpectrogramRange]) ? m.params[kSpectrogramRange] : 0.0;
  FormatC(info, sizeof info, "%s  |  %.0f DB",
          kChans[std::clamp(ParamInt(m, kSpectrogramChannel), 0, 4)], range);
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 11);
  // The info text, starting 200 pixels into the module, is drawn only when it ends more than 10
  // pixels before the gear button.
  if (layout.gearButton[ModuleKind::Spectrogram].x - 10 > M.x + 200 + TrackedWidth(vg, info, 2)) {
    Label(vg, M.x + 200, M.y + 23, info, {.size = 11, .colour = kTextHint, .tracking = 2});
  }
  const Rect& P = layout.spectrogramPlot;
  if (!(P.w > 0) || !(P.h > 0)) return;
  RoundRect(vg, P, 3);
  nvgFillColor(vg, kPlotBackground);
  nvgFill(vg);
  BeginLiveDrawing(vg);
  SpectrogramPicture(vg, m, P, resources);
  SpectrogramAxes(vg, m, P, kTextHint);
  SpectrogramCursor(vg, m, P);
}

}  // namespace spectrum_ui
