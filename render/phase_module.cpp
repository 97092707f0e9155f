/*
 * Draws the phase correlation module: the overall correlation in the title row, a plot of
 * correlation against frequency as a band curve or as third-octave bars, the scrolling history
 * picture under it and the hover readout. DrawPhaseModule runs these in that order inside the
 * frame. It reads the model, the meter and the layout, and the only state it touches is the
 * history image handle in the frame resources. The plot puts +1 at the top and -1 at the bottom,
 * with frequency running logarithmically from 20 Hz to 20 kHz across the width.
 */
#include "render/phase_module.h"

#include <algorithm>
#include <cmath>

#include "render/meter_strip.h"
#include "render/phase_history_image.h"
#include "render/primitives.h"
#include "render/spectrum_module.h"
#include "render/static_layer.h"

namespace spectrum_ui {
namespace {

constexpr int kBands = spectrum::PhaseMeter::kBands;
// Bar k is centred at 20·2^(k/3) Hz, so bar 30 sits at 20·2^10 = 20480 Hz.
constexpr int kBars = 31;
constexpr int kSlotIn = 20, kSlotWide = 21, kSlotOut = 22, kSlotLowHold = 23, kSlotPhaseGrid = 24;
constexpr float kGridFractions[10] = {0,          0.1326467f, 0.2329900f, 0.3333333f, 0.4659800f,
                                      0.5663233f, 0.6666667f, 0.7993133f, 0.8996567f, 1};

float Round(float v) { return std::round(v); }

// Values of the meter as the drawing takes them: a correlation that is not a number counts as
// fully correlated, a level that is not a number as silence.
float Corr(float c) { return std::isfinite(c) ? std::clamp(c, -1.0f, 1.0f) : 1.0f; }
float Level(float l) { return std::isfinite(l) ? l : -200.0f; }

// 20 Hz lands on the left edge and 20 kHz on the right; about 632 Hz (20·√1000) lies at the
// middle.
float X(const Rect& P, double f) {
  return P.x + P.w * static_cast<float>(std::log(f / 20) / std::log(1000.0));
}
// +1 at the top, 0 at the middle, -1 at the bottom.
float Y(const Rect& P, double c) { return P.y + P.h * static_cast<float>(1 - (c + 1) / 2); }

// Same weighting as the history picture: 1 down to 18 dB below the largest level, 0.5 at 36 dB
// below, never under 0.12.
double Bri(double l, double maxLevel) { return std::clamp((l - maxLevel + 54) / 36, 0.12, 1.0); }

NVGcolor Colour(Rgb c, int alphaByte = 255) { return RgbColour(c, alphaByte); }

// An alpha byte from its formula: truncated toward zero, limited to 0..255. Takes a double only;
// the float argument of a byte formula must never reach a helper that reads it as 0..1.
int TruncatedByte(double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); }
int TruncatedByte(float v) = delete;

// The frequency grid's vertical lines across R, added to the current path.
void GridColumns(NVGcontext* vg, const Rect& R) {
  for (float g : kGridFractions) {
    // Rounding and adding half a point makes each 1-point line cover exactly one pixel column.
    const float x = Round(R.x + R.w * g) + 0.5f;
    nvgMoveTo(vg, x, R.y);
    nvgLineTo(vg, x, R.y + R.h);
  }
}

}  // namespace

// Byte version of the history picture's colouring. A non-finite value counts as 1. For example, c
// = 0.25 gives t = 0.5, halfway from Wide to In phase, and c = -0.15 gives t = 0.5 toward Out of
// phase.
Rgb PhaseColour(const PaletteView& pal, float c) {
  if (!std::isfinite(c)) c = 1;
  if (c >= 0.5f) return pal[kSlotIn];
  Rgb from = pal[kSlotWide], to;
  double t;
  if (c >= 0) {
    to = pal[kSlotIn];
    t = std::clamp(2.0 * c, 0.0, 1.0);
  } else {
    to = pal[kSlotOut];
    t = std::clamp(c / -0.3, 0.0, 1.0);
  }
  auto mix = [t](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::round(a + (b - a) * t));
  };
  return {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
}

double PhaseBarCentre(int k) { return 20 * std::pow(2.0, k / 3.0); }

PhaseBarValues PhaseBarOf(const spectrum::PhaseMeter& meter, int k) {
  PhaseBarValues v;
  k = std::clamp(k, 0, kBars - 1);
  // Bar k pools bands 4k−2 through 4k+1, held inside the band range: k = 0 takes bands 0..1, k = 5
  // takes bands 18..21.
  const int lo = std::max(4 * k, 2) - 2;
  const int hi = std::min(4 * k + 1, kBands - 1);
  double p = 0, sumL = 0, sumR = 0, cross = 0;
  float lowest = 1;
  int count = 0;
  for (int i = lo; i <= hi; ++i) {
    const size_t b = static_cast<size_t>(i);
    const double l = std::isfinite(meter.powerL[b]) ? meter.powerL[b] : 0;
    const double r = std::isfinite(meter.powerR[b]) ? meter.powerR[b] : 0;
    p += (l + r) / 2;
    sumL += l;
    sumR += r;
    cross += std::isfinite(meter.cross[b]) ? meter.cross[b] : 0;
    if (std::isfinite(meter.lowest[b])) lowest = std::min(lowest, meter.lowest[b]);
    ++count;
  }
  p /= std::max(count, 1);
  // The correlation is the summed cross term over the root of the product of the summed left and
  // right powers.
  const double d = std::sqrt(sumL * sumR);
  // It keeps PhaseBarValues' default when the mean power is 1e-30 or less or at most -100 dB, or
  // when either side sums to nearly nothing.
  if (p > 1e-30 && 10 * std::log10(p) > -100 && d > 1e-30)
    v.correlation = std::clamp(cross / d, -1.0, 1.0);
  // Level is the mean of the bands' mid powers in dB, -200 for silence. Lowest is the smallest
  // finite held value, starting from 1.
  v.level = p > 1e-30 ? 10 * std::log10(p) : -200;
  v.lowest = lowest;
  return v;
}

std::string PhaseMonoText(double c) {
  // The mono sum changes level by 10·log10((c+1)/2): c = 1 gives 0.0 dB, c = 0 gives -3.0 dB, c =
  // -0.9 gives -13.0 dB. At -0.995 and below the text says the sum cancels, which also keeps log10
  // away from zero.
  if (c <= -0.995) return "MONO CANCELS";
  char text[32];
  FormatC(text, sizeof text, "MONO %+.1f dB", TidyZero(10 * std::log10((c + 1) / 2), 1));
  return text;
}

PhaseReadout PhaseReadoutAt(const spectrum::PhaseMeter& meter, const Rect& P, float x, bool bars) {
  PhaseReadout r;
  const float cx = std::isfinite(x) ? std::clamp(x, P.x, P.x + std::max(P.w, 0.0f)) : P.x;
  // x is held inside the plot, at the left edge when not finite, and mapped back through the
  // inverse of X. The middle of the plot gives about 632 Hz.
  r.hz = 20 * std::pow(1000.0, std::clamp((cx - P.x) / std::max(P.w, 1.0f), 0.0f, 1.0f));
  if (bars) {
    // In bar mode the frequency snaps to the nearest bar: 632 Hz gives 3·log2(31.6) ≈ 14.95, so
    // bar 15 at 20·2^5 = 640 Hz.
    const int k = static_cast<int>(std::clamp(std::lround(3 * std::log2(r.hz / 20)), 0L, 30L));
    r.hz = PhaseBarCentre(k);
    const PhaseBarValues v = PhaseBarOf(meter, k);
    r.correlation = v.correlation;
    r.lowest = v.lowest;
  } else {
    // Otherwise the readout takes the twelfth-octave band containing the frequency: 632 Hz gives
    // floor(12·4.98) = 59.
    const int i = std::clamp(static_cast<int>(std::floor(12 * std::log2(std::max(r.hz, 1.0) / 20))),
                             0, kBands - 1);
    r.correlation = Corr(meter.correlation[static_cast<size_t>(i)]);
    const float low = meter.lowest[static_cast<size_t>(i)];
    r.lowest = std::isfinite(low) ? low : 1;
  }
  char text[32];
  if (r.hz >= 1000) {
    FormatC(text, sizeof text, "%.2f kHz", r.hz / 1000);
  } else {
    FormatC(text, sizeof text, "%.0f Hz", r.hz);
  }
  r.frequency = text;
  FormatC(text, 24, "%+.2f", TidyZero(r.correlation, 2));
  r.value = text;
  r.mono = PhaseMonoText(r.correlation);
  FormatC(text, 24, "LOW %+.2f", TidyZero(r.lowest, 2));
  r.low = text;
  return r;
}

void PhaseFreqLabels(NVGcontext* vg, const Rect& P, float y, NVGcolor colour, float size) {
  static constexpr double fs[10] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
  static constexpr const char* names[10] = {"20", "50", "100", "200", "500",
                                            "1K", "2K", "5K",  "10K", "20K"};
  AxisLabels labels;
  AxisLabel(vg, labels, P.x, y, names[0],
            {.face = kRajdhani, .size = size, .colour = colour, .tracking = 0.5f});
  // Below 420 points the labels 50, 200, 2K and 10K (k = 1, 3, 6, 8) are dropped so the rest have
  // room. 20 starts at the left edge and 20K is right-aligned, so neither runs past the plot.
  const bool narrow = P.w < 420;
  for (int k = 1; k <= 9; ++k) {
    if (narrow && (k == 1 || k == 3 || k == 6 || k == 8)) continue;
    AxisLabel(vg, labels, X(P, fs[k]), y, names[k],
              {.face = kRajdhani,
               .size = size,
               .colour = colour,
               .tracking = 0.5f,
               .align = k == 9 ? kAlignRight : kAlignCentre});
  }
}

void PhaseCursor(NVGcontext* vg, const Model& m, const Rect& P, const Rect& H,
                 const PaletteView& pal) {
  // The readout needs the pointer over the phase plot, a meter and a plot with positive size.
  if (!m.plotHover || m.hover.kind != HitKind::PhasePlot || m.phase == nullptr) return;
  if (!(P.w > 0) || !(P.h > 0)) return;
  const bool bars = ParamChoice<kPhaseCorrelationDisplay>(m) == PhaseCorrelationDisplay::Bars;
  const bool hold = ParamChoice<kPhaseCorrelationLowestHold>(m) > PhaseCorrelationLowestHold::Off;
  const PhaseReadout r = PhaseReadoutAt(*m.phase, P, m.mouseX, bars);
  const float cx = std::isfinite(m.mouseX) ? std::clamp(m.mouseX, P.x, P.x + P.w) : P.x;
  // The cursor line reaches through the history panel when there is one.
  const float bottom = H.h > 0 ? H.y + H.h : P.y + P.h;
  nvgBeginPath(vg);
  nvgMoveTo(vg, Round(cx) + 0.5f, P.y);
  nvgLineTo(vg, Round(cx) + 0.5f, bottom);
  nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 60));
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  const float cy = Y(P, r.correlation);
  ReadoutMarker(vg, cx, cy, 10.5f);

  const ReadoutBox box = MeasureReadout(
      vg, {{r.frequency.c_str(), kReadoutFrequency, 10},
           {r.value.c_str(),
            kReadoutFrequency.In(Colour(PhaseColour(pal, static_cast<float>(r.correlation)))), 10},
           {r.mono.c_str(),
            kReadoutValue.In(r.correlation < 0 ? Colour(pal[kSlotOut]) : kTextMuted), 10},
           {hold ? r.low.c_str() : nullptr, kReadoutValue.In(Colour(pal[kSlotLowHold], 220)), 10}});
  // The box sits 14 points right of the cursor, or left of it when it would pass the plot's right
  // edge, and never starts left of the plot. Vertically it sits 32 points above the pointer unless
  // that would rise above the plot, and never lower than 26 points above the bottom.
  float bx = cx + 14 + box.width > P.x + P.w ? cx - 14 - box.width : cx + 14;
  bx = std::max(bx, P.x + 2);
  const float my = std::isfinite(m.mouseY) ? std::clamp(m.mouseY, P.y, bottom) : P.y;
  float by = my - 32 < P.y + 2 ? my + 14 : my - 32;
  by = std::min(by, bottom - 26);
  DrawReadoutBox(vg, box, bx, by, 24);
}

namespace {

// The title row's summary: the overall correlation as a number and, given room, a strip meter.
void DrawPhaseSummary(NVGcontext* vg, const Model& m, const Layout& layout, float titleW,
                      const PaletteView& pal) {
  const Rect& M = layout.moduleRect[ModuleKind::Phase];
  const float xs = M.x + 22 + titleW + 30;
  // room ends 40 points before the gear button. Over 70 points fits the number and over 200 also
  // fits the strip.
  const float room = layout.gearButton[ModuleKind::Phase].x - 40 - xs;
  const double corr = m.meters.correlation;
  const bool corrValid = m.meters.correlationValid && std::isfinite(corr);
  if (room > 70) {
    Label(vg, xs, M.y + 23, "SUM",
          {.size = 12, .colour = WithAlpha(kTextHint, 0.8f), .tracking = 1.2f});
    char text[16];
    if (corrValid) {
      FormatC(text, sizeof text, "%+.2f", TidyZero(corr, 2));
      Label(vg, xs + 40, M.y + 23, text,
            {.face = kRajdhani,
             .size = 15,
             .colour = Colour(PhaseColour(pal, static_cast<float>(corr)), TruncatedByte(0.9 * 255)),
             .tracking = 0.2f});
    } else {
      Label(
          vg, xs + 40, M.y + 23, "-.--",
          {.face = kRajdhani, .size = 15, .colour = WithAlpha(kTextHint, 0.9f), .tracking = 0.2f});
    }
    if (room > 200) {
      static const char* const none[3] = {"", "", ""};
      // The strip is room−110 points wide, at most 180. An invalid correlation takes the colour of
      // correlation 1, and MeterStrip then draws only the empty track.
      MeterStrip(vg, {xs + 96, M.y + 20, std::min(room - 110, 180.0f), 6}, corr, corrValid,
                 Colour(PhaseColour(pal, static_cast<float>(corrValid ? corr : 1))), none);
    }
  }
}

// The plot's ground: the out-of-phase half tinted, the grid, the centre line and both scales.
void DrawPhaseGrid(NVGcontext* vg, const Rect& P, const Rect& H, const PaletteView& pal) {
  const float mid = P.y + P.h / 2;
  nvgBeginPath(vg);
  // The lower, negative half is tinted with Out of phase, from alpha 6 at the centre to 22 at the
  // bottom.
  nvgRect(vg, P.x, mid, P.w, P.h / 2);
  nvgFillPaint(vg, nvgLinearGradient(vg, 0, mid, 0, P.y + P.h, Colour(pal[kSlotOut], 6),
                                     Colour(pal[kSlotOut], 22)));
  nvgFill(vg);

  nvgBeginPath(vg);
  GridColumns(vg, P);
  // Lines at +1, +0.5, -0.5 and -1; the centre line follows separately, brighter at alpha 70
  // against 22.
  for (float k : {0.0f, 0.25f, 0.75f, 1.0f}) {
    const float y = Round(P.y + P.h * k) + 0.5f;
    nvgMoveTo(vg, P.x, y);
    nvgLineTo(vg, P.x + P.w, y);
  }
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, Colour(pal[kSlotPhaseGrid], 22));
  nvgStroke(vg);
  nvgBeginPath(vg);
  nvgMoveTo(vg, P.x, Round(mid) + 0.5f);
  nvgLineTo(vg, P.x + P.w, Round(mid) + 0.5f);
  nvgStrokeColor(vg, Colour(pal[kSlotPhaseGrid], 70));
  nvgStroke(vg);

  static const char* const yl[5] = {"+1", "+.5", "0", "-.5", "-1"};
  AxisLabels correlationLabels{.vertical = true};
  for (int k = 0; k < 5; ++k) {
    AxisLabel(vg, correlationLabels, P.x + P.w + 10, P.y + P.h * k / 4, yl[k],
              {.face = kRajdhani, .size = 13, .colour = WithAlpha(kTextHint, 0.85f)});
  }
  // Frequency labels go under the history panel when there is one, else under the plot.
  PhaseFreqLabels(vg, P, H.h > 0 ? H.y + H.h + 15 : P.y + P.h + 15, WithAlpha(kTextHint, 0.85f),
                  13);
}

// The 31 third-octave bars from the centre line, with their lowest held values.
void DrawPhaseBars(NVGcontext* vg, const spectrum::PhaseMeter& meter, const Rect& P,
                   const PaletteView& pal, bool hold, double maxLevel) {
  const float mid = P.y + P.h / 2;
  for (int k = 0; k < kBars; ++k) {
    const PhaseBarValues v = PhaseBarOf(meter, k);
    // A bar's slot spans half a third-octave either side of its centre; the bar takes 72% of it,
    // at least 2 points, centred in the slot.
    const float x0 = X(P, 20 * std::pow(2.0, (k - 0.5) / 3));
    const float x1 = X(P, 20 * std::pow(2.0, (k + 0.5) / 3));
    const float w = std::max(0.72f * (x1 - x0), 2.0f);
    const float bx = x0 + (x1 - x0 - w) / 2;
    const float yc = Y(P, v.correlation);
    // The bar runs from the centre line to the correlation and is at least 1.5 points tall, so a
    // bar at 0 still shows.
    RoundRect(vg, {bx, std::min(yc, mid), w, std::max(std::fabs(yc - mid), 1.5f)}, 1.5f);
    // Alpha is 0.25 + 0.75·Bri, so the quietest bars keep byte 86 and bars within 18 dB of the
    // largest level reach 255.
    nvgFillColor(vg, Colour(PhaseColour(pal, static_cast<float>(v.correlation)),
                            TruncatedByte((0.75 * Bri(v.level, maxLevel) + 0.25) * 255)));
    nvgFill(vg);
    // The hold mark shows only when the lowest value lies more than 0.01 below the current
    // correlation.
    if (hold && v.correlation - 0.01 > v.lowest) {
      nvgBeginPath(vg);
      nvgRect(vg, bx, Y(P, v.lowest) - 1, w, 2);
      nvgFillColor(vg, Colour(pal[kSlotLowHold], 210));
      nvgFill(vg);
    }
  }
}

// The 120 bands as a filled curve, brighter where they are louder, with the lowest-value hold.
void DrawPhaseCurve(NVGcontext* vg, const spectrum::PhaseMeter& meter, const Rect& P,
                    const PaletteView& pal, bool hold, double maxLevel) {
  const float mid = P.y + P.h / 2;
  float xs[kBands], cs[kBands], bs[kBands];
  for (int i = 0; i < kBands; ++i) {
    const size_t b = static_cast<size_t>(i);
    // Each band's point sits at the middle of its twelfth-octave span.
    xs[i] = X(P, 20 * std::pow(2.0, (i + 0.5) / 12));
    cs[i] = Corr(meter.correlation[b]);
    bs[i] = static_cast<float>(Bri(Level(meter.level[b]), maxLevel));
  }
  // Neighbouring quads share edges: with anti-aliasing their seams would show as faint lines.
  nvgShapeAntiAlias(vg, 0);
  // Each quad runs from band i−1 to band i and down to the centre line. Its colour comes from the
  // two bands' mean correlation and its alpha is (b₁+b₂)·55, at most 110.
  for (int i = 1; i < kBands; ++i) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, xs[i - 1], mid);
    nvgLineTo(vg, xs[i - 1], Y(P, cs[i - 1]));
    nvgLineTo(vg, xs[i], Y(P, cs[i]));
    nvgLineTo(vg, xs[i], mid);
    nvgClosePath(vg);
    nvgFillColor(vg, Colour(PhaseColour(pal, (cs[i - 1] + cs[i]) / 2),
                            TruncatedByte((bs[i - 1] + bs[i]) * 55.0)));
    nvgFill(vg);
  }
  nvgShapeAntiAlias(vg, 1);
  // The hold line joins every band's lowest value, with non-finite values at +1.
  if (hold) {
    nvgBeginPath(vg);
    for (int i = 0; i < kBands; ++i) {
      const float low = meter.lowest[static_cast<size_t>(i)];
      const float y = Y(P, std::isfinite(low) ? std::clamp(low, -1.0f, 1.0f) : 1.0f);
      if (i == 0) {
        nvgMoveTo(vg, xs[i], y);
      } else {
        nvgLineTo(vg, xs[i], y);
      }
    }
    nvgStrokeColor(vg, Colour(pal[kSlotLowHold], 160));
    nvgStrokeWidth(vg, 1.2f);
    nvgStroke(vg);
  }
  nvgLineCap(vg, NVG_ROUND);
  // The first pass draws every segment's wide faint glow (width 6·mb, alpha 60·mb), and the second
  // draws the lines over them. Because all glows come before any line, no glow covers a
  // neighbouring line. Round caps close the joins between segments.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 1; i < kBands; ++i) {
      const float mb = (bs[i - 1] + bs[i]) / 2;
      const Rgb c = PhaseColour(pal, (cs[i - 1] + cs[i]) / 2);
      nvgBeginPath(vg);
      nvgMoveTo(vg, xs[i - 1], Y(P, cs[i - 1]));
      nvgLineTo(vg, xs[i], Y(P, cs[i]));
      if (pass == 0) {
        nvgStrokeColor(vg, Colour(c, TruncatedByte(60.0 * mb)));
        nvgStrokeWidth(vg, 6 * mb);
      } else {
        nvgStrokeColor(vg, Colour(c, TruncatedByte((0.7 * mb + 0.3) * 255)));
        nvgStrokeWidth(vg, 1.2f * (mb + 1));
      }
      nvgStroke(vg);
    }
  }
  // Resets the cap so later strokes are not drawn with round ends.
  nvgLineCap(vg, NVG_BUTT);
}

// The scrolling history under the plot with its time labels.
void DrawPhaseHistory(NVGcontext* vg, const Model& m, const Rect& H, bool waiting,
                      FrameResources& resources) {
  RoundRect(vg, H, 3);
  nvgFillColor(vg, kPlotBackground);
  nvgFill(vg);
  const PhaseHistoryImage* image = m.phaseHistoryImage;
  // The picture is drawn only once the meter is primed; until then the panel stays plain.
  if (!waiting && image != nullptr) {
    // The view fills the picture from its meter before drawing (FillPhaseHistory).
    const int handle = image->Upload(vg, resources.phaseHistory);
    if (handle != 0) {
      nvgSave(vg);
      // The scissor and the rounded path together clip the picture to the panel's rounded corners;
      // save and restore keep the clip from reaching later drawing.
      nvgIntersectScissor(vg, H.x, H.y, H.w, H.h);
      RoundRect(vg, H, 3);
      nvgFillPaint(vg, nvgImagePattern(vg, H.x, H.y, 1.0034333f * H.w, H.h, 0, handle, 1));
      nvgFill(vg);
      nvgRestore(vg);
    }
  }
  nvgBeginPath(vg);
  GridColumns(vg, H);
  nvgStrokeColor(vg, nvgRGBA(0, 0, 0, 70));
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  const NVGcolor hint = WithAlpha(kTextHint, 0.85f);
  Label(vg, H.x + H.w + 10, H.y + 7, "NOW", {.size = 10, .colour = hint, .tracking = 1});
  char text[16];
  FormatC(text, sizeof text, "-%.0f S",
          kPhaseHistorySeconds[std::clamp(ParamInt(m, kPhaseCorrelationHistory), 0, 3)]);
  Label(vg, H.x + H.w + 10, H.y + H.h - 7, text,
        {.face = kRajdhani, .size = 10, .colour = hint, .tracking = 0.5f});
}

}  // namespace

void DrawPhaseModule(NVGcontext* vg, const Model& m, const Layout& layout,
                     FrameResources& resources) {
  const Rect& M = layout.moduleRect[ModuleKind::Phase];
  // Writing !(w > 0) also rejects a size that is not a number.
  if (!(M.w > 0) || !(M.h > 0)) return;
  const PaletteView pal = PaletteOf(m.colours, ModuleKind::Phase);
  const Rect& P = layout.phasePlot;
  const Rect& H = layout.phaseHistoryPlot;
  const float titleW =
      ModuleHeader(vg, M, m.colours.surfaceLight, ModuleInfoOf(ModuleKind::Phase).title);
  BeginLiveDrawing(vg);
  DrawPhaseSummary(vg, m, layout, titleW, pal);
  // The title summary is drawn even when the plot has no room.
  if (!(P.w > 0) || !(P.h > 0)) return;
  DrawPhaseGrid(vg, P, H, pal);

  const spectrum::PhaseMeter* meter = m.phase;
  const bool waiting = meter == nullptr || !meter->primed;
  const bool hold = ParamChoice<kPhaseCorrelationLowestHold>(m) > PhaseCorrelationLowestHold::Off;
  // A missing meter or a largest level that is not finite reads as -200.
  const double maxLevel =
      std::isfinite(meter ? meter->maxLevel : 0.0f) && meter ? meter->maxLevel : -200.0;
  nvgSave(vg);
  // The clip reaches 3 points past the plot's top and bottom, so strokes at +1 and -1 are not cut
  // in half.
  nvgIntersectScissor(vg, P.x, P.y - 3, P.w, P.h + 6);
  if (!waiting && ParamChoice<kPhaseCorrelationDisplay>(m) == PhaseCorrelationDisplay::Bars) {
    DrawPhaseBars(vg, *meter, P, pal, hold, maxLevel);
  } else if (!waiting) {
    DrawPhaseCurve(vg, *meter, P, pal, hold, maxLevel);
  }
  nvgRestore(vg);

  if (H.h > 0 && H.w > 0) DrawPhaseHistory(vg, m, H, waiting, resources);
  // The waiting text and then the cursor come last, so they lie over the plot and the history.
  if (waiting) {
    Label(vg, P.x + P.w / 2, P.y + P.h / 2 - 20, "WAITING FOR AUDIO",
          {.size = 12, .colour = kTextHint, .tracking = 3, .align = kAlignCentre});
  }
  PhaseCursor(vg, m, P, H, pal);
}

}  // namespace spectrum_ui
