/*
 * Draws the spectrum analyser module and provides the helpers it shares with other modules: axis
 * mapping, note names, frequency text, the pointer readout, smoothing and averaging.
 * DrawSpectrumModule draws the header, grid and frequency labels, then switches to live drawing
 * for the curves, the average, the readout, the keyboard strip, the buttons and the legend. The x
 * axis is logarithmic from 20 Hz to 20 kHz and the y axis runs from the display range's floor up
 * to +6 dB. BuildCurves turns the model's SpectrumDisplay columns into smoothed points, and
 * DrawCurves paints them in one of three looks chosen by the colour settings and the theme.
 */
#include "render/spectrum_module.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

#include "engine/spectrum_display.h"
#include "render/piano_keyboard.h"
#include "render/primitives.h"
#include "render/static_layer.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

// The natural log of the ratio of 20 kHz to 20 Hz, the width of the frequency axis.
const double kLnRange = std::log(1000.0);  // 20 Hz .. 20 kHz
// The level given to missing columns; AverageLevels ignores values at or below it.
constexpr double kFloorDb = -200.0;

// A parameter as a real value; a value that is not a number reads as `fallback` (the
// parameter's default), so nothing derived from it can turn into a bad coordinate.
double Param(const Model& m, int n, double fallback) {
  const double v = m.params[static_cast<size_t>(n)];
  return std::isfinite(v) ? v : fallback;
}

// The alpha is clamped so any int can be passed.
NVGcolor Colour(Rgb c, int alpha = 255) {
  return nvgRGBA(c.r, c.g, c.b, static_cast<unsigned char>(std::clamp(alpha, 0, 255)));
}

// Rounded to the nearest whole number, halves away from zero; only finite values reach here.
float R(double z) { return static_cast<float>(std::round(z)); }
// A one-point line on the pixel grid.
float S(double z) { return R(z) + 0.5f; }

void Line(NVGcontext* vg, float x0, float y0, float x1, float y1) {
  nvgBeginPath(vg);
  nvgMoveTo(vg, x0, y0);
  nvgLineTo(vg, x1, y1);
  nvgStroke(vg);
}

// The curve channel names by the clamped channel parameter.
constexpr std::array<std::array<const char*, 2>, 6> kNames = {{
    {"LEFT", ""},
    {"RIGHT", ""},
    {"MID", ""},
    {"SIDE", ""},
    {"LEFT", "RIGHT"},
    {"MID", "SIDE"},
}};

struct FrequencyLabel {
  double hz;
  const char* text;
};
// 20K sits exactly at the plot's right edge, since FrequencyX maps 20 kHz there.
constexpr std::array<FrequencyLabel, 9> kFrequencyLabels = {{
    {50, "50"},
    {100, "100"},
    {200, "200"},
    {500, "500"},
    {1000, "1K"},
    {2000, "2K"},
    {5000, "5K"},
    {10000, "10K"},
    {20000, "20K"},
}};

// Offsets in dB from the level colour look's base, from loudest to quietest, so their y positions
// increase; the rich theme uses the denser set.
constexpr std::array<double, 10> kRichStops = {-2, -6, -10, -12, -20, -30, -50, -60, -70, -80};
constexpr std::array<double, 8> kPlainStops = {-10, -15, -30, -40, -50, -60, -70, -80};

// Copies the stops with every alpha replaced by the one given.
ColourStops StopsWithAlpha(const ColourStops& stops, float alpha) {
  ColourStops out = stops;
  for (ColourStop& s : out) s.colour.a = alpha;
  return out;
}

// Decade lines are drawn at alpha 20 and the multiples 2..9 of each decade at alpha 8, only within
// 20 Hz..20 kHz: the 10 Hz decade contributes 20..90 Hz and the 10 kHz decade only 20 kHz.
void DrawFrequencyGrid(NVGcontext* vg, const Axis& axis, Rgb grid) {
  const Rect& P = axis.rect;
  nvgStrokeWidth(vg, 1);
  for (double d : {10.0, 100.0, 1000.0, 10000.0}) {
    if (d >= 20 && d <= 20000) {
      nvgStrokeColor(vg, Colour(grid, 20));
      const float x = S(FrequencyX(axis, d));
      Line(vg, x, P.y, x, P.y + P.h);
    }
    for (int k = 2; k <= 9; ++k) {
      const double f = k * d;
      if (f < 20 || f > 20000) continue;
      nvgStrokeColor(vg, Colour(grid, 8));
      const float x = S(FrequencyX(axis, f));
      Line(vg, x, P.y, x, P.y + P.h);
    }
  }
}

// Lines run from 0 dB down in whole steps while they stay at or above minDb, the 0 dB line
// brighter; a label within 8 pixels of the key button's height is left out so the button stays
// clear.
void DrawLevelGrid(NVGcontext* vg, const Axis& axis, const Layout& L, Rgb grid) {
  const Rect& P = axis.rect;
  const double step = LevelGridStep(axis);
  const Rect& key = L.keyButton;
  AxisLabels labels{.vertical = true};
  // With minDb = -90 and a 12 dB step this draws 0, -12 .. -84 and stops at -96.
  for (int i = 0;; ++i) {
    const double v = -step * i;
    if (v < axis.minDb) break;
    const float y = S(LevelY(axis, v));
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, Colour(grid, v == 0 ? 24 : 10));
    Line(vg, P.x, y, P.x + P.w, y);
    if (y >= key.y - 8 && y <= key.y + key.h + 8) continue;
    char text[16];
    FormatC(text, sizeof text, "%d", static_cast<int>(v));
    AxisLabel(vg, labels, P.x + P.w + 40, y, text,
              {.size = 12, .colour = kTextHint, .tracking = 0.5f, .align = kAlignRight});
  }
}

void DrawFrequencyLabels(NVGcontext* vg, const Axis& axis) {
  const Rect& P = axis.rect;
  AxisLabels labels;
  for (const FrequencyLabel& label : kFrequencyLabels) {
    AxisLabel(vg, labels, FrequencyX(axis, label.hz), P.y + P.h + 15, label.text,
              {.size = 12, .colour = kTextHint, .tracking = 1, .align = kAlignCentre});
  }
}

using Curves = SpectrumCurves;

// Two curves for the stereo channel modes, one otherwise; the column count n comes from the first
// curve, and nothing is built for fewer than two columns or without a display.
Curves BuildCurves(const Model& m, const Axis& axis) {
  Curves c;
  c.count = ParamChoice<kSpectrumChannel>(m) >= SpectrumChannel::StereoLeftRight ? 2 : 1;
  const spectrum::SpectrumDisplay* d = m.spectrum;
  if (!d) return c;
  const size_t n = d->curve[0].size();
  if (n < 2) return c;
  // The weights depend only on n, so one set serves every curve and the peak.
  const std::vector<float> weights = SmoothingWeights(n);
  const int hidden = ParamInt(m, kSpectrumHiddenCurves);
  for (int k = 0; k < c.count; ++k) {
    // Bit 0 of the hidden parameter hides the first curve, bit 1 the second.
    if (hidden & (1 << k)) continue;
    const std::vector<float>& values = d->curve[k];
    if (values.size() < n) continue;
    c.curve[static_cast<size_t>(k)] = ColumnPoints(axis, values, n);
    SmoothPoints(c.curve[static_cast<size_t>(k)], weights);
  }
  // The peak needs peak hold on and at least n values; the average needs exactly n values and is
  // not smoothed.
  if (SwitchOn(m, kPeakHold) && d->peak.size() >= n) {
    c.peak = ColumnPoints(axis, d->peak, n);
    SmoothPoints(c.peak, weights);
  }
  if (ParamChoice<kSpectrumAverage>(m) > SpectrumAverage::Off && d->average.size() == n) {
    c.average = ColumnPoints(axis, AverageLevels(d->average), n);
  }
  return c;
}

// Filled from the first five entries of the module's palette row.
struct Palette5 {
  Rgb curve1, curve2, hold, glow, grid;
};

// What every look of the curves draws from.
struct LookInputs {
  // LookInputs holds references to the curves and axis, so it lives only for one DrawCurves call.
  const Curves& c;
  const CurvePoints* main;  // the curve the fill lies under; null when no curve is shown
  const Axis& axis;
  Rect Q;  // the plot with room for the curves' glow
  Palette5 pal;
  bool rich = false;       // the theme's rich level colours
  double reference = -60;  // the spectrum's reference level in dB
  double F = 0;            // the fill's strength, 0..1
  double g = 0;            // the glow's strength
  float yRef = 0;          // y of -10 dB, where the fill starts to fade
  float bottom = 0;        // the plot's bottom edge
};

void DrawPlainLook(NVGcontext* vg, const LookInputs& in, const auto& fillPath) {
  const Curves& c = in.c;
  const CurvePoints* main = in.main;
  const Palette5& pal = in.pal;
  const double F = in.F, g = in.g;
  const float yRef = in.yRef, bottom = in.bottom;
  if (main) {
    nvgBeginPath(vg);
    fillPath();
    nvgFillPaint(vg, nvgLinearGradient(
                         vg, 0, yRef, 0, bottom, Colour(pal.curve1, static_cast<int>(R(220 * F))),
                         Colour(pal.curve1, static_cast<int>(R(200 * std::max(0.0, F - 0.25))))));
    nvgFill(vg);
  }
  // Drawn from the last curve to the first so the first curve ends on top.
  for (int k = c.count - 1; k >= 0; --k) {
    const CurvePoints& pts = c.curve[static_cast<size_t>(k)];
    if (pts.empty()) continue;
    if (k == 0) {
      GlowCurve(vg, pts, Colour(pal.curve1), Colour(pal.glow), 1.4f, static_cast<float>(0.9 * g));
    } else {
      GlowCurve(vg, pts, Colour(pal.curve2), Colour(pal.glow), 1.3f, static_cast<float>(0.7 * g));
    }
  }
  if (!c.peak.empty()) {
    GlowCurve(vg, c.peak, Colour(pal.hold, 200), Colour(pal.hold), 1, static_cast<float>(0.5 * g));
  }
}

// The fill's strength is min(1, 1.68 * F), 0.672 for F = 0.4; the peak is drawn first, then each
// curve with a wide faint glow when glow is on, then its line.
void DrawVisibleLightLook(NVGcontext* vg, const LookInputs& in, const auto& fillPath) {
  const Curves& c = in.c;
  const Axis& axis = in.axis;
  const Rect& Q = in.Q;
  const double F = in.F, g = in.g;
  const CurvePoints* main = in.main;
  const auto xOf = [&axis](double hz) { return FrequencyX(axis, hz); };
  if (main) {
    VisibleLightPaint(vg, Q, xOf, fillPath, static_cast<float>(std::min(1.0, 1.68 * F)), false, 0);
  }
  nvgLineJoin(vg, NVG_ROUND);
  nvgLineCap(vg, NVG_ROUND);
  if (!c.peak.empty()) {
    GlowCurve(vg, c.peak, nvgRGBA(220, 224, 232, 150), nvgRGBA(220, 224, 232, 255), 1, 0);
  }
  for (int k = c.count - 1; k >= 0; --k) {
    const CurvePoints& pts = c.curve[static_cast<size_t>(k)];
    if (pts.empty()) continue;
    const auto spline = [vg, &pts] { CurvePath(vg, pts); };
    if (g > 0) VisibleLightPaint(vg, Q, xOf, spline, static_cast<float>(0.16 * g), true, 5);
    VisibleLightPaint(vg, Q, xOf, spline, k == 0 ? 1.0f : 0.6f, true, k == 0 ? 1.6f : 1.3f);
  }
}

// Stops sit at base + d dB with base 33 dB above the reference level, so a reference of -60 puts d
// = -10 at -37 dB.
void DrawLevelColourLook(NVGcontext* vg, const LookInputs& in, const auto& fillPath) {
  const Curves& c = in.c;
  const CurvePoints* main = in.main;
  const Axis& axis = in.axis;
  const Rect& Q = in.Q;
  const Palette5& pal = in.pal;
  const bool rich = in.rich;
  const double F = in.F, g = in.g;
  const float yRef = in.yRef, bottom = in.bottom;
  const NVGcolor curve1 = Colour(pal.curve1);
  const double base = in.reference + 33;
  // The fill's full alpha: 0.54 for F = 0.4, never above 0.95.
  const double A = std::min(0.95, 0.9 * F + 0.18);
  ColourStops fill;
  ColourStops line;
  const auto addStop = [&](double d) {
    const float y = LevelY(axis, base + d);
    if (y > bottom) return;
    // A stop is skipped unless it lies strictly below the previous one, since LevelY clamps levels
    // beyond the axis to the same y.
    if (!fill.empty() && fill.back().y >= y) return;
    const NVGcolor colour = SpecLevelColour(d, curve1, rich);
    double alpha = A;
    if (y >= bottom) {
      alpha = 0;
    } else if (y > yRef) {
      // Between the -10 dB line and the bottom the alpha fades with a 0.75 power: halfway down it
      // is A * 0.5^0.75, about 0.59 A.
      alpha = A * std::pow((bottom - y) / (bottom - yRef), 0.75);
    }
    NVGcolor faded = colour;
    faded.a = static_cast<float>(alpha);
    fill.push_back({y, faded});
    line.push_back({y, colour});
  };
  if (rich) {
    for (double d : kRichStops) addStop(d);
  } else {
    for (double d : kPlainStops) addStop(d);
  }
  // A closing stop at the bottom, transparent, in the colour of the axis floor, so the fill fades
  // out at the plot's edge.
  if (!fill.empty() && bottom > fill.back().y) {
    NVGcolor last = SpecLevelColour(axis.minDb - base, curve1, rich);
    last.a = 0;
    fill.push_back({bottom, last});
  }
  // The fill needs both a curve to lie under and at least one stop.
  if (main && !fill.empty()) BandPaint(vg, Q, fill, fillPath, false, 0);
  nvgLineJoin(vg, NVG_ROUND);
  nvgLineCap(vg, NVG_ROUND);
  if (!c.peak.empty()) {
    GlowCurve(vg, c.peak, Colour(pal.hold, 200), Colour(pal.hold), 1, static_cast<float>(0.5 * g));
  }
  for (int k = c.count - 1; k >= 0; --k) {
    const CurvePoints& pts = c.curve[static_cast<size_t>(k)];
    if (pts.empty()) continue;
    const auto spline = [vg, &pts] { CurvePath(vg, pts); };
    if (g > 0) {
      // The glow is two wider passes of the same bands, 8 and 4 pixels at alphas 0.08 g and 0.18
      // g.
      BandPaint(vg, Q, StopsWithAlpha(line, static_cast<float>(0.08 * g)), spline, true, 8);
      BandPaint(vg, Q, StopsWithAlpha(line, static_cast<float>(0.18 * g)), spline, true, 4);
    }
    BandPaint(vg, Q, StopsWithAlpha(line, k == 0 ? 1.0f : 0.6f), spline, true,
              k == 0 ? 1.5f : 1.3f);
  }
}

// Darkens the whole clip, fills under the average with a grey gradient, then strokes a dark
// 4.4-pixel line under a bright 2.4-pixel one so the line keeps a halo over the curves.
void DrawAverage(NVGcontext* vg, const CurvePoints& avg, const Rect& P, const Rect& Q, float yRef,
                 float bottom) {
  nvgBeginPath(vg);
  nvgRect(vg, Q.x, Q.y, Q.w, Q.h);
  nvgFillColor(vg, nvgRGBA(16, 17, 20, 175));
  nvgFill(vg);
  nvgBeginPath(vg);
  CurvePath(vg, avg);
  nvgLineTo(vg, P.x + P.w, bottom);
  nvgLineTo(vg, P.x, bottom);
  nvgClosePath(vg);
  nvgFillPaint(vg, nvgLinearGradient(vg, 0, yRef, 0, bottom, nvgRGBA(226, 230, 236, 190),
                                     nvgRGBA(150, 156, 164, 120)));
  nvgFill(vg);
  nvgLineJoin(vg, NVG_ROUND);
  nvgLineCap(vg, NVG_ROUND);
  nvgBeginPath(vg);
  CurvePath(vg, avg);
  nvgStrokeColor(vg, nvgRGBA(8, 9, 11, 150));
  nvgStrokeWidth(vg, 4.4f);
  nvgStroke(vg);
  nvgBeginPath(vg);
  CurvePath(vg, avg);
  nvgStrokeColor(vg, nvgRGBA(246, 248, 250, 240));
  nvgStrokeWidth(vg, 2.4f);
  nvgStroke(vg);
}

// The crosshair, level tag, marker and readout box at the pointer; returns the hovered note.
int DrawReadout(NVGcontext* vg, const Model& m, const Layout& L, const Axis& axis, double a4) {
  const Rect& P = axis.rect;
  const Rect& K = L.keyboardStrip;
  const float mx = m.mouseX;
  const float my = m.mouseY;
  const SpectrumReadout r = ReadoutAt(axis, a4, mx, my);
  const NVGcolor hair = nvgRGBA(255, 255, 255, 70);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, hair);
  // The vertical hair reaches the keyboard strip's bottom while the strip is shown.
  Line(vg, S(mx), my, S(mx), K.h > 0 ? K.y + K.h : P.y + P.h);
  // The horizontal hair runs from the pointer to 2 pixels past the plot, towards the level tag.
  Line(vg, mx, S(my), P.x + P.w + 2, S(my));

  char tag[32];
  FormatC(tag, sizeof tag, "%.1f", r.db);
  nvgFontFace(vg, kRajdhani);
  nvgFontSize(vg, 12.5f);
  const float tagW = TrackedWidth(vg, tag, 0.3f) + 10;
  // The tag's right edge is 41 pixels right of the plot, centred on the pointer's row, 18 pixels
  // tall; its text is right-aligned 5 pixels inside.
  RoundRect(vg, {P.x + P.w + 41 - tagW, R(my) - 9, tagW, 18}, 4);
  nvgFillColor(vg, nvgRGBA(16, 17, 20, 240));
  nvgFill(vg);
  nvgStrokeColor(vg, nvgRGBA(245, 247, 250, 150));
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  Label(vg, P.x + P.w + 36, R(my) + 0.5f, tag,
        {.face = kRajdhani,
         .size = 12.5f,
         .colour = kTextBright,
         .tracking = 0.3f,
         .align = kAlignRight});

  ReadoutMarker(vg, mx, my, 12);

  constexpr TextStyle kFigures{
      .face = kRajdhani, .size = 14, .colour = kTextActive, .tracking = 0.6f};
  const ReadoutBox box = MeasureReadout(
      vg, {{r.frequency.c_str(), kFigures, 10},
           {r.noteText.c_str(), {.size = 12, .colour = kWarning, .tracking = 0.8f}, 10},
           {r.level.c_str(), kFigures, 12}});
  // The box goes 12 pixels right of the pointer, or left of it when it would pass the plot's right
  // edge.
  float x = mx + 12;
  if (x + box.width > P.x + P.w) x = mx - 12 - box.width;
  // Held so its 26-pixel height ends above the plot's bottom, then pinned to the top when the
  // pointer is within 13 pixels of it.
  float y = std::min(my - 13, P.y + P.h - 26);
  if (my - 13 < P.y) y = P.y;
  DrawReadoutBox(vg, box, x, y, 26);
  return r.note;
}

// One entry of the spectrum's legend: a curve or the peak hold.
struct LegendEntry {
  const char* text;
  NVGcolor colour;
  bool shown;
  bool flag;  // drawn as the visible-light gradient
};

// At most two curves and the peak hold.
struct LegendEntries {
  std::array<LegendEntry, 3> entries{};
  int count = 0;
};

// The legend's entries: each curve the channel setting draws, then the peak hold.
LegendEntries LegendEntriesOf(const Model& m, const Palette5& pal, int curveCount) {
  // Clamped to the six rows of kNames; a single-curve mode's second name is empty and used only
  // with two curves.
  const int mode = std::clamp(ParamInt(m, kSpectrumChannel), 0, 5);
  const int hidden = ParamInt(m, kSpectrumHiddenCurves);
  const bool light = ParamChoice<kSpectrumColours>(m) == ColourMode::VisibleLight;
  const bool hold = SwitchOn(m, kPeakHold);
  LegendEntries l;
  l.entries[static_cast<size_t>(l.count++)] = {
      kNames[static_cast<size_t>(mode)][0],
      light ? nvgRGBA(255, 255, 255, 255) : Colour(pal.curve1), (hidden & 1) == 0, light};
  if (curveCount == 2) {
    l.entries[static_cast<size_t>(l.count++)] = {
        kNames[static_cast<size_t>(mode)][1],
        light ? nvgRGBA(255, 255, 255, 150) : Colour(pal.curve2), (hidden & 2) == 0, light};
  }
  l.entries[static_cast<size_t>(l.count++)] = {
      "PEAK HOLD", light ? nvgRGBA(220, 224, 232, 150) : Colour(pal.hold), hold, false};
  return l;
}

// One legend entry at `cursor` (or in its button `b`, when laid out), with the button's hover.
// Returns where the next entry starts.
float DrawLegendEntry(NVGcontext* vg, const Model& m, const LegendEntry& e, const Rect& b, int i,
                      float cursor, float ly) {
  // A laid-out button fixes the entry's start 8 pixels inside it, whatever the cursor was.
  if (b.w > 0) cursor = b.x + 8;
  if (b.w > 0 && m.hover.kind == HitKind::CurveButton && m.hover.index == i) {
    RoundRect(vg, b, 5);
    nvgFillColor(vg, nvgRGBA(255, 255, 255, 10));
    nvgFill(vg);
    RoundRect(vg, {b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 4.5f);
    nvgStrokeColor(vg, WithAlphaByte(kAccent, 150));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
  }
  RoundRect(vg, {cursor, ly - 1.5f, 16, 3}, 1.5f);
  if (e.shown && e.flag) {
    // The gradient takes its alpha from the entry's colour: 255 for the first curve, 150 for the
    // second.
    const auto alpha = static_cast<unsigned char>(std::lround(e.colour.a * 255.0f));
    nvgFillPaint(vg, nvgLinearGradient(vg, cursor, 0, cursor + 16, 0, nvgRGBA(255, 112, 62, alpha),
                                       nvgRGBA(108, 132, 255, alpha)));
  } else if (e.shown) {
    nvgFillColor(vg, e.colour);
  } else {
    nvgFillColor(vg, nvgRGB(78, 81, 88));
  }
  nvgFill(vg);
  const float w =
      Label(vg, cursor + 26, ly, e.text,
            {.size = 13, .colour = e.shown ? kTextMuted : nvgRGB(82, 85, 92), .tracking = 2.4f});
  // The next entry starts 14 pixels after this button, or 30 pixels after the text when there is
  // none.
  return b.w > 0 ? b.x + b.w + 14 : cursor + 26 + w + 30;
}

void DrawLegend(NVGcontext* vg, const Model& m, const Layout& L, const Palette5& pal,
                int curveCount) {
  const LegendEntries l = LegendEntriesOf(m, pal, curveCount);
  const float ly = L.legendY;
  float cursor = L.moduleRect[ModuleKind::Spectrum].x + 27;
  for (int i = 0; i < l.count; ++i) {
    // The index i matches the hover index of the curve buttons.
    cursor = DrawLegendEntry(vg, m, l.entries[static_cast<size_t>(i)],
                             L.curveButtons[static_cast<size_t>(i)], i, cursor, ly);
  }

  if (!SwitchOn(m, kPeakHold)) return;
  // The hint's right edge is 14 pixels left of the average button, or of the gear button when the
  // average button is not laid out; it is drawn only if it fits after the last entry.
  const float xr = (L.avgButton.w > 0 ? L.avgButton.x : L.gearButton[ModuleKind::Spectrum].x) - 14;
  const char* hint = "DOUBLE-CLICK RESETS HOLD";
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 11);
  if (xr > cursor + TrackedWidth(vg, hint, 2)) {
    Label(vg, xr, ly, hint, {.size = 11, .colour = kTextHint, .tracking = 2, .align = kAlignRight});
  }
}

// The curves within the clip `Q` in the look the settings choose, then the average.
void DrawCurves(NVGcontext* vg, const Model& m, const Axis& axis, const Curves& c, const Rect& Q,
                const Palette5& pal) {
  const Rect& P = axis.rect;
  // Themes from index 5 up count as rich.
  const bool rich = m.colours.moduleTheme[Index(ModuleKind::Spectrum)] >= 5;
  // Glow levels 0, 1 and 2 become strengths 0, 0.9 and 1.8.
  const double g = std::clamp(ParamInt(m, kGlow), 0, 2) * 0.9;
  // The fill parameter is a percentage, 40 by default, clamped to 0..1.
  const double F = std::clamp(Param(m, kSpectrumFill, 40) / 100.0, 0.0, 1.0);
  nvgSave(vg);
  nvgIntersectScissor(vg, Q.x, Q.y, Q.w, Q.h);
  // The fill lies under the first curve that has points.
  const CurvePoints* main = !c.curve[0].empty()   ? &c.curve[0]
                            : !c.curve[1].empty() ? &c.curve[1]
                                                  : nullptr;
  const float yRef = LevelY(axis, -10);
  const float bottom = P.y + P.h;
  if (main || !c.peak.empty()) {
    // fillPath dereferences main; each look calls it only when main is set.
    const auto fillPath = [&] {
      CurvePath(vg, *main);
      nvgLineTo(vg, P.x + P.w, bottom);
      nvgLineTo(vg, P.x, bottom);
      nvgClosePath(vg);
    };
    double reference = -60;
    if (m.spectrum && std::isfinite(m.spectrum->reference)) reference = m.spectrum->reference;
    const LookInputs in{c, main, axis, Q, pal, rich, reference, F, g, yRef, bottom};
    // Visible light wins over level colours, and a rich theme forces level colours even when they
    // are off.
    if (ParamChoice<kSpectrumColours>(m) == ColourMode::VisibleLight) {
      DrawVisibleLightLook(vg, in, fillPath);
    } else if (ParamChoice<kSpectrumLevelColours>(m) != SpectrumLevelColours::Off || rich) {
      DrawLevelColourLook(vg, in, fillPath);
    } else {
      DrawPlainLook(vg, in, fillPath);
    }
  }
  // Drawn after the curves, so its dark wash dims them under the average.
  if (!c.average.empty()) DrawAverage(vg, c.average, P, Q, yRef, bottom);
  nvgRestore(vg);
}

// What of the pointer the keyboard strip's picture shows: the hovered note and where the
// pointer is while it is in the plot; zero otherwise.
std::uint64_t KeyboardPointerKey(const Model& m, int hoveredNote, bool inPlot) {
  std::uint64_t pointer = 0;
  if (hoveredNote >= 0 || inPlot) {
    // A leading 1, the note and the bit patterns of the pointer's coordinates are each xored in,
    // multiplied and folded, so any change in them changes the key; the bit patterns make every
    // float value count.
    for (const std::uint64_t v : {std::uint64_t{1}, static_cast<std::uint64_t>(hoveredNote),
                                  std::uint64_t{std::bit_cast<std::uint32_t>(m.mouseX)},
                                  std::uint64_t{std::bit_cast<std::uint32_t>(m.mouseY)}}) {
      pointer = (pointer ^ v) * 0x100000001b3ULL;
      pointer ^= pointer >> 29;
    }
  }
  return pointer;
}

// The keyboard's hover glow spills above and below the strip; the module's clip keeps it from
// lighting a neighbour or the status line. Below the plot nothing live but the readout reaches
// the strip, so its picture is kept while the pointer stays put or away: a hundred keys'
// gradients and their labels are not drawn again at every frame of the music. A module
// squeezed so far that the strip reaches into the plot's clip `Q` draws it live.
void DrawKeyboardStrip(NVGcontext* vg, const Model& m, const Axis& axis, const Rect& K,
                       const Rect& Q, double a4, int hoveredNote, bool inPlot, Rgb colour) {
  if (K.h > 0 && K.y < Q.y + Q.h) {
    DrawKeyboard(vg, axis, K, a4, hoveredNote, colour);
  } else if (K.h > 0) {
    // The key is zero while no note is hovered and the pointer is off the plot, so the picture
    // stays the same then.
    BeginStaticDrawing(vg, kKeyboardPart, K, KeyboardPointerKey(m, hoveredNote, inPlot));
    DrawKeyboard(vg, axis, K, a4, hoveredNote, colour);
    BeginLiveDrawing(vg);
  }
}

}  // namespace

// The double modulo keeps negative notes in range: -1 gives B.
const char* NoteName(int note) {
  static constexpr std::array<const char*, 12> names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                        "F#", "G",  "G#", "A",  "A#", "B"};
  return names[static_cast<size_t>(((note % 12) + 12) % 12)];
}

// Note 60 gives octave 4, so 60 reads as C4 and 69 as A4.
int NoteOctave(int note) { return note / 12 - 1; }

Axis SpectrumAxis(const Model& m, const Layout& L) {
  Axis axis;
  axis.rect = L.spectrumPlot;
  // The floor is minus the display range clamped to 30..160 dB, -90 by default; the top is fixed
  // at +6 dB.
  axis.minDb = -std::clamp(Param(m, kDisplayRange, 90), 30.0, 160.0);
  axis.maxDb = 6.0;
  return axis;
}

float FrequencyX(const Axis& axis, double hz) {
  const Rect& P = axis.rect;
  // 20 Hz maps to the plot's left edge, 20 kHz to its right and about 632 Hz to the middle;
  // frequencies outside that range land outside the plot.
  return static_cast<float>(P.x + P.w * std::log(hz / 20.0) / kLnRange);
}

float LevelY(const Axis& axis, double db) {
  const Rect& P = axis.rect;
  // Levels are clamped to the axis and a NaN goes to the floor, so with minDb = -90, +6 is the
  // top, -90 the bottom and -42 the middle.
  const double c = std::isnan(db) ? axis.minDb : std::clamp(db, axis.minDb, axis.maxDb);
  return static_cast<float>(P.y + P.h * (axis.maxDb - c) / (axis.maxDb - axis.minDb));
}

// A span over 100 dB gets 24 dB steps: range 90 gives a 96 dB span and 12 dB steps, range 120
// gives 126 dB and 24.
double LevelGridStep(const Axis& axis) { return axis.maxDb - axis.minDb > 100 ? 24.0 : 12.0; }

double TuningA4(const Model& m) { return std::clamp(Param(m, kTuningA4, 440), 400.0, 480.0); }

std::string FrequencyText(double hz) {
  char text[32];
  // 1234.5 Hz reads "1.23 kHz"; 999.6 Hz stays below the branch and reads "1000 Hz".
  if (hz < 1000) {
    FormatC(text, sizeof text, "%.0f Hz", hz);
  } else {
    FormatC(text, sizeof text, "%.2f kHz", hz / 1000);
  }
  return text;
}

std::string NoteText(int note, int cents) {
  char name[16];
  FormatC(name, sizeof name, "%s%d", NoteName(note), NoteOctave(note));
  char text[32];
  // Cents always carry a sign: note 69 at -12 cents reads "A4 -12", at zero "A4 +0".
  FormatC(text, sizeof text, "%s %+d", name, cents);
  return text;
}

SpectrumReadout ReadoutAt(const Axis& axis, double a4, float mouseX, float mouseY) {
  const Rect& P = axis.rect;
  SpectrumReadout r;
  const double t =
      P.w > 0 && std::isfinite(mouseX) ? std::clamp((mouseX - P.x) / P.w, 0.0f, 1.0f) : 0.0;
  r.hz = 20.0 * std::pow(1000.0, t);
  // A tuning that is not a positive finite number falls back to 440 Hz.
  if (!std::isfinite(a4) || a4 <= 0) a4 = 440;
  // 20 Hz .. 20 kHz against a tuning of 400..480 Hz keeps the note well inside an int.
  const double note = 12.0 * std::log2(r.hz / a4) + 69.0;
  const double nearest = std::round(note);
  r.note = static_cast<int>(nearest);
  r.cents = static_cast<int>(std::round((note - nearest) * 100.0));
  // The level follows the pointer linearly and is not clamped: halfway down with minDb = -90 gives
  // 6 - 0.5 * 96 = -42 dB; a non-finite y reads as the floor.
  const double y = P.h > 0 && std::isfinite(mouseY) ? (mouseY - P.y) / P.h : 1.0;
  r.db = axis.maxDb - y * (axis.maxDb - axis.minDb);
  r.frequency = FrequencyText(r.hz);
  r.noteText = NoteText(r.note, r.cents);
  char level[32];
  FormatC(level, sizeof level, "%.1f dB", r.db);
  r.level = level;
  return r;
}

// Column i stands for the same log-spaced frequency as the axis; the weight is 1 up to 150 Hz and
// falls to 0.35 from 600 Hz up, so 300 Hz gets 0.675 and low frequencies are smoothed most.
std::vector<float> SmoothingWeights(size_t n) {
  std::vector<float> w(n, 1.0f);
  if (n < 2) return w;
  for (size_t i = 0; i < n; ++i) {
    const double f = 20.0 * std::pow(1000.0, static_cast<double>(i) / static_cast<double>(n - 1));
    const double c = std::clamp(std::log(f / 150.0) / std::log(4.0), 0.0, 1.0);
    w[i] = static_cast<float>(1.0 - 0.65 * c);
  }
  return w;
}

CurvePoints ColumnPoints(const Axis& axis, const std::vector<float>& values, size_t n) {
  CurvePoints points(n);
  const Rect& P = axis.rect;
  // Columns are spread evenly across the plot's width; missing values read as the floor.
  const double step = n > 1 ? static_cast<double>(P.w) / static_cast<double>(n - 1) : 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double v = i < values.size() ? values[i] : kFloorDb;
    points[i] = {static_cast<float>(P.x + static_cast<double>(i) * step), LevelY(axis, v)};
  }
  return points;
}

void SmoothPoints(CurvePoints& points, const std::vector<float>& weights) {
  const size_t n = points.size();
  if (n < 3 || weights.size() < n) return;
  CurvePoints before;
  for (int pass = 0; pass < 2; ++pass) {
    before = points;
    for (size_t i = 1; i + 1 < n; ++i) {
      const float y0 = before[i - 1].y;
      const float y1 = before[i].y;
      const float y2 = before[i + 1].y;
      points[i].y = y1 + weights[i] * ((y0 + 2 * y1 + y2) / 4 - y1);
    }
  }
}

std::vector<float> AverageLevels(const std::vector<float>& average) {
  const size_t n = average.size();
  std::vector<float> out(n, static_cast<float>(kFloorDb));
  // Each column averages up to h columns either side, h = max(2, n / 120): 1200 columns give
  // 21-column windows, narrower at the ends.
  const size_t h = std::max<size_t>(2, n / 120);
  for (size_t i = 0; i < n; ++i) {
    const size_t lo = i >= h ? i - h : 0;
    const size_t hi = std::min(n - 1, i + h);
    double sum = 0;
    int counted = 0;
    for (size_t j = lo; j <= hi; ++j) {
      // Values that are not numbers count as nothing, like the floor; absurdly loud ones are
      // held where their powers cannot overflow the sum.
      const double v = average[j];
      if (!(v > kFloorDb) || !std::isfinite(v)) continue;
      // Levels are averaged as powers: -10 and -20 dB give 0.1 and 0.01, mean 0.055, about -12.6
      // dB; the 300 dB cap keeps each power at or below 1e30.
      sum += std::pow(10.0, std::min(v, 300.0) / 10.0);
      ++counted;
    }
    // A window with nothing counted stays at the floor.
    if (counted > 0 && sum > 0) out[i] = static_cast<float>(10.0 * std::log10(sum / counted));
  }
  return out;
}

void ReadoutMarker(NVGcontext* vg, float x, float y, float radius) {
  nvgBeginPath(vg);
  nvgCircle(vg, x, y, radius);
  // A soft halo fades out from a sixth of the radius to the full radius, under a solid dot a third
  // of the radius wide.
  nvgFillPaint(vg, nvgRadialGradient(vg, x, y, radius / 6, radius,
                                     nvgRGBAf(245 / 255.f, 247 / 255.f, 250 / 255.f, 0.45f),
                                     nvgRGBAf(245 / 255.f, 247 / 255.f, 250 / 255.f, 0)));
  nvgFill(vg);
  nvgBeginPath(vg);
  nvgCircle(vg, x, y, radius / 3);
  nvgFillColor(vg, nvgRGB(245, 247, 250));
  nvgFill(vg);
}

// Builds the same curves DrawSpectrumModule draws, for callers outside this file.
SpectrumCurves SpectrumCurvesOf(const Model& m, const Layout& L) {
  return BuildCurves(m, SpectrumAxis(m, L));
}

void DrawSpectrumModule(NVGcontext* vg, const Model& m, const Layout& L) {
  const Rect& M = L.moduleRect[ModuleKind::Spectrum];
  const Axis axis = SpectrumAxis(m, L);
  const Rect& P = axis.rect;
  const Rect& K = L.keyboardStrip;
  const PaletteView row = PaletteOf(m.colours, ModuleKind::Spectrum);
  const Palette5 pal{row[0], row[1], row[2], row[3], row[4]};
  const double a4 = TuningA4(m);

  // The legend stands where the title would.
  ModuleHeader(vg, M, m.colours.surfaceLight, ModuleInfoOf(ModuleKind::Spectrum).title);
  DrawFrequencyGrid(vg, axis, pal.grid);
  DrawLevelGrid(vg, axis, L, pal.grid);
  DrawFrequencyLabels(vg, axis);
  BeginLiveDrawing(vg);

  const Curves c = BuildCurves(m, axis);
  // The clip reaches 6 pixels past the plot's sides and top for the glow, but not below its
  // bottom.
  const Rect Q{P.x - 6, P.y - 6, P.w + 12, P.h + 6};
  DrawCurves(vg, m, axis, c, Q, pal);

  int hoveredNote = -1;
  // Half-open bounds, as for the spectrogram's cursor.
  const bool inPlot = m.plotHover && m.mouseX >= P.x && m.mouseX < P.x + P.w && m.mouseY >= P.y &&
                      m.mouseY < P.y + P.h;
  // The readout needs the same two columns BuildCurves does; without it no note is hovered.
  if (inPlot && m.spectrum && m.spectrum->curve[0].size() >= 2) {
    hoveredNote = DrawReadout(vg, m, L, axis, a4);
  }
  DrawKeyboardStrip(vg, m, axis, K, Q, a4, hoveredNote, inPlot, pal.curve1);
  DrawKeyButton(vg, L.keyButton, K.h > 0, m.hover.kind == HitKind::KeyboardButton, pal.curve1);
  DrawAvgButton(vg, L.avgButton, ParamChoice<kSpectrumAverage>(m) > SpectrumAverage::Off,
                m.hover.kind == HitKind::AverageButton, pal.curve1);
  DrawLegend(vg, m, L, pal, c.count);
}

}  // namespace spectrum_ui
