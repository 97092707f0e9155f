/*
 * Draws the surround meter module: a bar per channel over a dB scale, each channel's name and true
 * peak beneath it, and a correlation strip per channel pair. DrawSurroundModule derives a
 * SurroundShape from the meter record and turns it, with the module rectangle, into a
 * SurroundGeometry. It bundles both with the palette, floor, true-peak limit and RMS offset into a
 * SurroundLook, which the three drawers only read. F must be set before they run, because Y maps
 * every level through it. A record with zero channels is drawn as stereo from the two-sided
 * fields.
 */
#include "render/surround_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/analysis_records.h"
#include "render/meter_strip.h"
#include "render/primitives.h"
#include "render/static_layer.h"

namespace spectrum_ui {
namespace {

// SurroundShapeOf holds any larger channel count to this, so the per-channel arrays are read at
// indices 0..11 at most.
constexpr int kMaxChannels = 12;
constexpr const char* kFormatChips[4] = {"STEREO", "5.1", "7.1", "7.1.4"};
constexpr NVGcolor kLfeColour = FixedColour(150, 153, 160);
constexpr NVGcolor kTrough = FixedColour(13, 14, 17);

spectrum::ChannelFormat FormatOf(int format) {
  return static_cast<spectrum::ChannelFormat>(format);
}

}  // namespace

// A zero channel count keeps the defaults (2 channels, format 0, 1 pair). Otherwise a count of 16
// becomes 12 and a format of 7 becomes 3, and the library's pair count is held to 6.
SurroundShape SurroundShapeOf(const MeterData& meters) {
  SurroundShape s;
  if (meters.channels == 0) return s;
  s.channels = static_cast<int>(std::min<std::uint64_t>(meters.channels, kMaxChannels));
  s.format = std::clamp(meters.format, 0, 3);
  s.pairs = std::min(static_cast<int>(spectrum::PairCount(FormatOf(s.format))), 6);
  return s;
}

// Example: a 600 x 300 module with 8 channels and 4 pairs gets 2 columns (568 > 420), 2 pair rows
// and pairArea 54. barArea is then 538 wide and 134 high, with slot 67.25 and barWidth clamp(39,
// 8, 26) = 26, and the label line sits 6 below the bars' bottom edge.
SurroundGeometry SurroundGeometryOf(const Rect& M, const SurroundShape& shape) {
  SurroundGeometry g;
  const int pairs = std::max(shape.pairs, 1);
  g.columns = (M.w - 32 > 420 && pairs >= 2) ? 2 : 1;
  const int rows = (pairs + g.columns - 1) / g.columns;
  g.pairArea = rows * 24.0f + 6;
  g.barArea = {M.x + 46, M.y + 52, M.w - 62, M.h - 112 - g.pairArea};
  g.slot = g.barArea.w / std::max(shape.channels, 1);
  g.barWidth = std::clamp(0.58f * g.slot, 8.0f, 26.0f);
  g.labelLine = M.y + M.h - 54 - g.pairArea;
  g.cellWidth = (M.w - 32 - (g.columns - 1) * 24.0f) / g.columns;
  return g;
}

Rect SurroundBar(const SurroundGeometry& g, int k) {
  return {g.barArea.x + g.slot * (k + 0.5f) - g.barWidth / 2, g.barArea.y, g.barWidth, g.barArea.h};
}

// A 36 dB range gets a line every 3 dB (13 lines); a 60 dB range gets one every 6 dB (11 lines).
double SurroundScaleStep(double rangeDb) { return rangeDb <= 36 ? 3 : 6; }

namespace {

// The channel format's chip after the title, when it fits.
void DrawFormatChip(NVGcontext* vg, const Rect& M, float titleW, const char* chip) {
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 10);
  // The chip is placed 12 past the title width the header reported, and it is drawn only when its
  // right edge stays inside the module.
  const float chipX = M.x + 22 + titleW + 12;
  const float chipW = TrackedWidth(vg, chip, 1.4f) + 12;
  if (chipX + chipW <= M.x + M.w) {
    RoundRect(vg, {chipX, M.y + 15.5f, chipW, 15}, 3);
    nvgStrokeColor(vg, WithAlphaByte(kAccent, 150));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
    Label(vg, chipX + 6, M.y + 23.5f, chip, {.size = 10, .colour = kAccent, .tracking = 1.4f});
  }
}

// What the bars and the pair strips share: the module, its geometry and channels, the scheme
// and the scale.
struct SurroundLook {
  Rect M;
  PaletteView pal;
  // DrawSurroundBars and DrawPairStrips dereference this, so it must point at the meter record
  // before they run.
  const MeterData* d = nullptr;
  SurroundShape shape;
  bool stereo = false;
  SurroundGeometry g;
  double F = -60;  // the scale's floor
  double tpLimit = -1;
  double rmsOffset = 0;

  // Maps dB to a y in the bar area: 0 dB and above go to the top, F and below to the bottom. With
  // F = -60, A.y = 100 and A.h = 120, -15 dB lands at 130.
  float Y(double v) const {
    const Rect& A = g.barArea;
    return static_cast<float>(A.y + A.h * (0 - std::clamp(v, F, 0.0)) / (0 - F));
  }
};

// The dB scale left of the bars and its faint lines across them.
void DrawSurroundScale(NVGcontext* vg, const SurroundLook& k, double range) {
  const Rect& M = k.M;
  const Rect& A = k.g.barArea;
  const double step = SurroundScaleStep(range);
  // Screen y of the last numbered line. A line gets a number only when it is at least 13 px below
  // that, so with 120 px for 60 dB (12 px per 6 dB step) every line is drawn but only every other
  // one is numbered.
  float lastLabelled = -1e9f;
  for (int i = 0;; ++i) {
    const double v = -step * i;
    if (v < k.F - 1e-9) break;
    const float yv = k.Y(v);
    if (yv - lastLabelled >= 13) {
      char text[16];
      FormatC(text, sizeof text, "%.0f", TidyZero(v, 0));
      Label(vg, M.x + 29, yv, text,
            {.face = kRajdhani, .size = 11, .colour = kTextHint, .align = kAlignCentre});
      lastLabelled = yv;
    }
    nvgBeginPath(vg);
    nvgRect(vg, M.x + 46, yv - 0.5f, A.w, 1);
    nvgFillColor(vg, nvgRGBA(255, 255, 255, 8));
    nvgFill(vg);
  }
}

// A bar lit up to `v` in its zones: the channel's colour, hold from -7 dB, over from -1 dB.
void PaintSurroundBar(NVGcontext* vg, const SurroundLook& k, const Rect& r, double v, NVGcolor c,
                      float alpha) {
  if (!std::isfinite(v) || v <= k.F) return;
  struct Zone {
    double from, to;
    NVGcolor colour;
  };
  // Each zone runs from its start up to the level, capped at its own top. For v = -4 the first
  // zone is full, the second runs from -7 to -4, and the third gets a negative height and is
  // skipped.
  const Zone zones[3] = {{k.F, std::min(v, -7.0), c},
                         {-7, std::min(v, -1.0), RgbColour(k.pal[kSlotHold])},
                         {-1, std::min(v, 0.0), RgbColour(k.pal[kSlotOver])}};
  for (const Zone& z : zones) {
    const float top = k.Y(z.to);
    const float h = k.Y(z.from) - top;
    if (!(h > 0)) continue;
    nvgBeginPath(vg);
    nvgRect(vg, r.x + 1.5f, top, r.w - 3, h);
    nvgFillColor(vg, WithAlpha(z.colour, alpha));
    nvgFill(vg);
  }
}

// Every channel's bar (peak faint, RMS full, the peak's line) with its name and true peak.
void DrawSurroundBars(NVGcontext* vg, const SurroundLook& look) {
  const MeterData& d = *look.d;
  const SurroundShape& shape = look.shape;
  const SurroundGeometry& g = look.g;
  const PaletteView& pal = look.pal;
  const bool stereo = look.stereo;
  const double F = look.F;
  const bool many = shape.channels > 8;
  // Bars squeezed closer than their names and true peaks are wide show every other one.
  AxisLabels nameRow{.gap = 2};
  AxisLabels peakRow{.gap = 3};
  for (int k = 0; k < shape.channels; ++k) {
    const size_t i = static_cast<size_t>(k);
    // In surround formats the fourth channel is treated as LFE, with a grey bar and a
    // hint-coloured name.
    const bool lfe = !stereo && k == 3;
    const NVGcolor colour = lfe                 ? kLfeColour
                            : (stereo || k < 3) ? RgbColour(pal[kSlotCurve1])
                                                : RgbColour(pal[kSlotCurve2]);
    const Rect bar = SurroundBar(g, k);
    // A stereo record reads the two-sided fields, with the index held to 1.
    const double peak = stereo ? d.peak[std::min<size_t>(i, 1)] : d.chPeak[i];
    const double rms = (stereo ? d.rms[std::min<size_t>(i, 1)] : d.chRms[i]) + look.rmsOffset;
    const double tp = stereo ? d.truePeak[std::min<size_t>(i, 1)] : d.chTruePeak[i];
    RoundRect(vg, bar, 2.5f);
    nvgFillColor(vg, kTrough);
    nvgFill(vg);
    PaintSurroundBar(vg, look, bar, peak, colour, 0.28f);
    PaintSurroundBar(vg, look, bar, rms, colour, 1.0f);
    if (std::isfinite(peak) && peak > F) {
      nvgBeginPath(vg);
      nvgRect(vg, bar.x + 1.5f, look.Y(peak) - 1, bar.w - 3, 2);
      nvgFillColor(vg, WithAlpha(colour, 0.9f));
      nvgFill(vg);
    }
    const float cx = bar.x + bar.w / 2;
    const std::string name(stereo ? (k == 0 ? "L" : "R")
                                  : std::string(spectrum::ChannelName(FormatOf(shape.format), i)));
    AxisLabel(vg, nameRow, cx, g.labelLine + 8, name.c_str(),
              {.size = many ? 10.0f : 11.0f,
               .colour = lfe ? kTextHint : kTextMuted,
               .tracking = 0.5f,
               .align = kAlignCentre});
    AxisLabel(
        vg, peakRow, cx, g.labelLine + 26, Db1(tp, "-.-").c_str(),
        {.face = kRajdhani,
         .size = many ? 12.0f : 14.0f,
         .colour = std::isfinite(tp) && tp > look.tpLimit ? RgbColour(pal[kSlotOver]) : kTextActive,
         .align = kAlignCentre});
  }
  Label(vg, look.M.x + 29, g.labelLine + 26, "TP",
        {.size = 9, .colour = kTextHint, .tracking = 1, .align = kAlignCentre});
}

// The correlation strip of every channel pair under the bars.
void DrawPairStrips(NVGcontext* vg, const SurroundLook& k) {
  const Rect& M = k.M;
  const MeterData& d = *k.d;
  const SurroundShape& shape = k.shape;
  const SurroundGeometry& g = k.g;
  const PaletteView& pal = k.pal;
  const bool stereo = k.stereo;
  static const char* const ticks[3] = {"-1", "0", "+1"};
  static const char* const none[3] = {"", "", ""};
  // Pairs fill the rows left to right: with 2 columns, pair 3 is in column 1, row 1. Tick labels
  // go only under the last row.
  const int rows = (shape.pairs + g.columns - 1) / g.columns;
  for (int p = 0; p < shape.pairs; ++p) {
    const size_t i = static_cast<size_t>(p);
    const int column = p % g.columns;
    const int row = p / g.columns;
    const float cx = M.x + 16 + column * (g.cellWidth + 24);
    const float cy = M.y + M.h - 6 - g.pairArea + row * 24.0f;
    const double c = stereo ? d.correlation : d.pairCorrelation[i];
    const bool valid = (stereo ? d.correlationValid : d.pairValid[i]) && std::isfinite(c);
    // An invalid or non-finite correlation is hint-coloured. A negative one takes the over colour,
    // 0 up to 0.3 the hold colour, and anything higher the curve colour.
    const NVGcolor colour = !valid    ? kTextHint
                            : c < 0   ? RgbColour(pal[kSlotOver])
                            : c < 0.3 ? RgbColour(pal[kSlotHold])
                                      : RgbColour(pal[kSlotCurve1]);
    const std::string name(stereo ? std::string("L-R")
                                  : std::string(spectrum::Pair(FormatOf(shape.format), i).name));
    Label(vg, cx, cy + 3, name.c_str(), {.size = 10, .colour = kTextMuted, .tracking = 1});
    // The first 58 px of a cell hold the pair name; the strip takes the rest and is left out when
    // nothing remains.
    if (g.cellWidth - 58 > 0) {
      MeterStrip(vg, {cx + 58, cy + 1, g.cellWidth - 58, 4}, c, valid, colour,
                 row == rows - 1 ? ticks : none);
    }
  }
}

}  // namespace

void DrawSurroundModule(NVGcontext* vg, const Model& m, const Layout& layout) {
  const Rect& M = layout.moduleRect[ModuleKind::Surround];
  if (!(M.w > 0) || !(M.h > 0)) return;
  SurroundLook k;
  k.M = M;
  k.pal = PaletteOf(m.colours, ModuleKind::Surround);
  k.d = &m.meters;
  k.shape = SurroundShapeOf(m.meters);
  k.stereo = m.meters.channels == 0;
  k.g = SurroundGeometryOf(M, k.shape);

  const float titleW =
      ModuleHeader(vg, M, m.colours.surfaceLight, ModuleInfoOf(ModuleKind::Surround).title);
  BeginLiveDrawing(vg);
  DrawFormatChip(vg, M, titleW, kFormatChips[k.stereo ? 0 : k.shape.format]);

  // A non-finite range falls back to 60 dB, and others are held to 24..96. The floor is the
  // range's negative.
  const double range =
      std::isfinite(m.params[kLevelRange]) ? std::clamp(m.params[kLevelRange], 24.0, 96.0) : 60.0;
  k.F = -range;
  k.tpLimit = std::isfinite(m.params[kTruePeakLimit]) ? m.params[kTruePeakLimit] : -1.0;
  // AES17 mode adds 10·log10(2), about 3.01 dB, to every RMS value.
  k.rmsOffset = ParamChoice<kLevelRms>(m) == LevelRms::Aes17 ? 3.0103 : 0.0;

  // A module lower than the bars need keeps its title and pair strips and leaves the bars,
  // their scale and their labels out.
  if (k.g.barArea.h > 0) {
    DrawSurroundScale(vg, k, range);
    DrawSurroundBars(vg, k);
  }
  DrawPairStrips(vg, k);
}

}  // namespace spectrum_ui
