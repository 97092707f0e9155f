/*
 * Draws the goniometer module from the model each frame and keeps no state of its own.
 * StereoGeometry places the square plot, the upright correlation strip and the lying balance strip
 * inside the module rectangle. The graticule goes down first, then StereoReadoutsOf turns the
 * meter readings into texts, marker positions and the trace zoom. DrawGonioPlot draws either the
 * uploaded glow picture or the classic traces from the queued frames, choosing through the same
 * DrawsGlowPicture test that decides whether the readouts carry a trace zoom.
 */
#include "render/stereo_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "render/gonio_glow_image.h"
#include "render/meter_strip.h"
#include "render/primitives.h"
#include "render/static_layer.h"
#include "ui/trace_style.h"

namespace spectrum_ui {
namespace {

// The parameter's integer value held to 0..last, so that it can index the thickness and blur
// tables below.
int Clamped(const Model& model, int param, int last) {
  return std::clamp(ParamInt(model, param), 0, last);
}

// A sample as the plot takes it: anything not finite is left out by the callers, and values far
// beyond full scale are held to a bound so that no coordinate can run away.
bool Usable(float l, float r) { return std::isfinite(l) && std::isfinite(r); }
// Holds a sample to ±64 so that one wild value cannot throw a vertex far outside the plot.
float Bounded(float v) { return std::clamp(v, -64.0f, 64.0f); }

}  // namespace

// The side is the smaller of the space left after 68 px of horizontal and 86 px of vertical
// margin, never under 40, centred in that space. Example: a 300 by 260 module gives aw 232 and ah
// 174, so side 174 placed 39 px in and 40 down, radius 84, a correlation strip 4 wide and 116 tall
// starting 12 px right of the plot, and a balance strip 4 tall, 8 px under it.
StereoModuleGeometry StereoGeometry(const Rect& m) {
  StereoModuleGeometry s;
  const float aw = m.w - 68;
  const float ah = m.h - 86;
  const float side = std::max(std::min(aw, ah), 40.0f);
  GonioGeometry& g = s.gonio;
  g.plot = {m.x + 10 + std::max((aw - side) / 2, 0.0f), m.y + 40 + std::max((ah - side) / 2, 0.0f),
            side, side};
  g.cx = g.plot.x + side / 2;
  g.cy = g.plot.y + side / 2;
  g.radius = side / 2 - 3;
  s.correlation = {g.plot.x + side + 12, g.plot.y + 40, 4, std::max(side - 58, 20.0f)};
  s.balance = {g.plot.x + 2, g.plot.y + side + 8, side - 4, 4};
  return s;
}

// Negative means left. Example: -3.27 gives "L3.3", 0.1 gives "C", and -15 is capped to "L9.9"; a
// NaN reading counts as not valid.
std::string BalanceText(double balanceDb, bool valid) {
  if (!valid || std::isnan(balanceDb)) return "-.-";
  if (std::fabs(balanceDb) < 0.25) return "C";
  std::array<char, 16> text{};
  FormatC(text.data(), text.size(), "%s%.1f", balanceDb < 0 ? "L" : "R",
          std::min(std::fabs(balanceDb), 9.9));
  return text.data();
}

float TraceGain(const Model& model) {
  const float gain = GonioGain(model);
  return std::isfinite(gain) ? std::clamp(gain, 0.0f, 64.0f) : 1.0f;
}

// The first path holds the diamond, the upright mid axis, the level side axis and the two half
// diagonals ending at ±r/2, where a full-scale left-only or right-only signal lands at zoom 1. The
// circle is a second path stroked with the colour and width already set.
void GonioGraticule(NVGcontext* vg, const GonioGeometry& g, NVGcolor line, NVGcolor label) {
  const float r = g.radius;
  const float cx = g.cx;
  const float cy = g.cy;
  nvgBeginPath(vg);
  nvgMoveTo(vg, cx, cy - r);
  nvgLineTo(vg, cx + r, cy);
  nvgLineTo(vg, cx, cy + r);
  nvgLineTo(vg, cx - r, cy);
  nvgClosePath(vg);
  nvgMoveTo(vg, cx, cy - r);
  nvgLineTo(vg, cx, cy + r);
  nvgMoveTo(vg, cx - r, cy);
  nvgLineTo(vg, cx + r, cy);
  nvgMoveTo(vg, cx - r / 2, cy - r / 2);
  nvgLineTo(vg, cx + r / 2, cy + r / 2);
  nvgMoveTo(vg, cx + r / 2, cy - r / 2);
  nvgLineTo(vg, cx - r / 2, cy + r / 2);
  nvgStrokeColor(vg, line);
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  nvgBeginPath(vg);
  nvgCircle(vg, cx, cy, r / 2);
  nvgStroke(vg);

  // Label size follows the radius, 0.09 r held to 11..15.
  const float fs = std::clamp(0.09f * r, 11.0f, 15.0f);
  Label(vg, cx + 8, cy - r + 0.7f * fs, "M", {.size = fs, .colour = label, .tracking = 1});
  Label(vg, cx - r / 2 - 10, cy - r / 2 - 10, "L",
        {.size = fs, .colour = label, .tracking = 1, .align = kAlignCentre});
  Label(vg, cx + r / 2 + 10, cy - r / 2 - 10, "R",
        {.size = fs, .colour = label, .tracking = 1, .align = kAlignCentre});
  Label(vg, cx + r - 6, cy - 0.8f * fs, "S",
        {.size = fs, .colour = label, .tracking = 1, .align = kAlignRight});
}

namespace {

// One queued frame of (left, right) pairs as the plot takes it: mid up, side across, scaled
// about the centre.
struct TraceFrame {
  // Interleaved left, right values; only a reference is held, so the frame must outlive this view.
  const std::vector<float>& samples;
  float cx = 0;
  float cy = 0;
  float scale = 0;

  size_t Pairs() const { return samples.size() / 2; }
  bool UsableAt(size_t i) const { return Usable(samples[2 * i], samples[2 * i + 1]); }
  // Side across, right minus left. Example: left 1, right 0 at scale s lands at cx - s, and with Y
  // at cy - s, up and to the left.
  float X(size_t i) const {
    return cx + (Bounded(samples[2 * i + 1]) - Bounded(samples[2 * i])) * scale;
  }
  // The sum is subtracted because screen y grows downwards: a mono pair of 0.5 and 0.5 rises to cy
  // - s.
  float Y(size_t i) const {
    return cy - (Bounded(samples[2 * i]) + Bounded(samples[2 * i + 1])) * scale;
  }
};

// The colours and sizes shared by every frame of one draw.
struct TraceLook {
  NVGcolor trace;
  NVGcolor glow;
  float lineWidth = 0;
  float glowLine = 0;
  float dot = 0;
  float glowDot = 0;
};

// One open polyline per frame; a pair that is not a number breaks it. Round joins keep the sharp
// turns of noise from spiking out, and let the renderer take its fast path for long polylines.
void TracePath(NVGcontext* vg, const TraceFrame& f) {
  nvgBeginPath(vg);
  // An unusable pair lifts the pen, so the next usable point starts a new subpath with a move
  // instead of a line across the gap.
  bool pen = false;
  for (size_t i = 0; i < f.Pairs(); ++i) {
    if (!f.UsableAt(i)) {
      pen = false;
      continue;
    }
    if (pen) {
      nvgLineTo(vg, f.X(i), f.Y(i));
    } else {
      nvgMoveTo(vg, f.X(i), f.Y(i));
      pen = true;
    }
  }
}

void LineFrame(NVGcontext* vg, const TraceFrame& f, const TraceLook& look, float fade,
               bool glowPass) {
  // The wide glow stroke goes first so that the sharp trace is painted over it.
  if (glowPass) {
    TracePath(vg, f);
    nvgStrokeColor(vg, look.glow);
    nvgStrokeWidth(vg, look.glowLine);
    nvgStroke(vg);
  }
  TracePath(vg, f);
  nvgStrokeColor(vg, WithAlpha(look.trace, 0.85f * fade));
  nvgStrokeWidth(vg, look.lineWidth);
  nvgStroke(vg);
}

// Squares at the points; the glow pass marks every other point only.
void DotFrame(NVGcontext* vg, const TraceFrame& f, const TraceLook& look, float fade,
              bool glowPass) {
  if (glowPass) {
    const float gd = look.glowDot;
    nvgBeginPath(vg);
    for (size_t i = 0; i < f.Pairs(); i += 2) {
      if (f.UsableAt(i)) nvgRect(vg, f.X(i) - gd / 2, f.Y(i) - gd / 2, gd, gd);
    }
    // NVGcolor alpha is 0..1, so the glow squares take half of the glow colour's own alpha.
    nvgFillColor(vg, WithAlpha(look.glow, look.glow.a / 2));
    nvgFill(vg);
  }
  const float d = look.dot;
  nvgBeginPath(vg);
  for (size_t i = 0; i < f.Pairs(); ++i) {
    if (f.UsableAt(i)) nvgRect(vg, f.X(i) - d / 2, f.Y(i) - d / 2, d, d);
  }
  nvgFillColor(vg, WithAlpha(look.trace, 0.9f * fade));
  nvgFill(vg);
}

}  // namespace

void GonioTraces(NVGcontext* vg, const Model& model, const GonioGeometry& g, float gain,
                 NVGcolor trace, NVGcolor glow, float lineWidth, float blurSize) {
  const auto& frames = model.meters.gonioFrames;
  if (frames.empty()) return;
  // A full-scale mono pair (both 1) reaches radius * gain above the centre, the top of the diamond
  // at zoom 1.
  const float s = 0.5f * g.radius * gain;
  const bool dots = ParamChoice<kGoniometerMode>(model) == GoniometerMode::Dots;
  // Dot size grows with the plot, radius/110 held to 1.1..2, times the thickness step; radius 84
  // gives 0.76, raised to 1.1.
  const float d = std::clamp(g.radius / 110, 1.1f, 2.0f) *
                  kThicknessScale[static_cast<size_t>(Clamped(model, kGoniometerThickness, 3))];
  const TraceLook look{.trace = trace,
                       .glow = glow,
                       .lineWidth = lineWidth,
                       .glowLine = (3 * blurSize + 1) * lineWidth,
                       .dot = d,
                       .glowDot = (2 * blurSize + 1) * d};
  const size_t n = frames.size();
  nvgLineJoin(vg, NVG_ROUND);
  nvgLineCap(vg, NVG_BUTT);

  // frames[0] is drawn first and faintest, the last frame last and brightest. age runs 1/n..1 and
  // fade squares it: with 4 frames the first gets 0.12 + 0.88/16 ≈ 0.175 and the last 1.
  for (size_t k = 1; k <= n; ++k) {
    const TraceFrame f{.samples = frames[k - 1], .cx = g.cx, .cy = g.cy, .scale = s};
    // Frames with fewer than two pairs are skipped in both modes.
    if (f.Pairs() < 2) continue;
    const float age = static_cast<float>(k) / static_cast<float>(n);
    const float fade = 0.12f + 0.88f * age * age;
    // Only the newest frame gets the glow pass, and only when the glow colour has some alpha.
    const bool glowPass = k == n && glow.a > 0;
    if (dots) {
      DotFrame(vg, f, look, fade, glowPass);
    } else {
      LineFrame(vg, f, look, fade, glowPass);
    }
  }
}

namespace {

// The glow style draws the worker's picture once it is ready.
bool DrawsGlowPicture(const Model& model) {
  // All three must hold; otherwise the classic traces are drawn even in the glow style.
  const GonioGlowImage* glowImage = model.gonioGlowImage;
  return ParamChoice<kGoniometerStyle>(model) == TraceStyle::Glow && glowImage != nullptr &&
         glowImage->size > 0;
}

}  // namespace

StereoReadouts StereoReadoutsOf(const Model& model) {
  const MeterData& meters = model.meters;
  StereoReadouts r;
  std::array<char, 16> text{};
  // The zoom text is set only for automatic zoom and stays empty otherwise, which DrawStereoModule
  // tests; a non-finite gain reads as x1.0.
  if (ParamChoice<kGoniometerZoom>(model) == GoniometerZoom::Auto) {
    const float gain = std::isfinite(meters.gonioGain) ? meters.gonioGain : 1.0f;
    FormatC(text.data(), text.size(), "x%.1f", TidyZero(gain, 1));
    r.zoom = text.data();
  }
  // A correlation is shown only when valid and not NaN, and negative needs it shown, so a hidden
  // reading never takes the over colour and its marker stays at 0.
  r.correlationShown = meters.correlationValid && !std::isnan(meters.correlation);
  r.negative = r.correlationShown && meters.correlation < 0;
  if (r.correlationShown) {
    FormatC(text.data(), text.size(), "%+.2f", TidyZero(meters.correlation, 2));
    r.correlation = text.data();
    r.correlationAt = MeterStripFraction(meters.correlation);
  } else {
    r.correlation = "-.--";
  }
  r.balance = BalanceText(meters.balanceDb, meters.balanceValid);
  // The strip tests meters.balance while the text comes from meters.balanceDb, so each is checked
  // on its own.
  r.balanceShown = meters.balanceValid && !std::isnan(meters.balance);
  if (r.balanceShown) r.balanceAt = MeterStripFraction(meters.balance);
  // traceGain stays 0 exactly when DrawGonioPlot draws the glow picture, since both use
  // DrawsGlowPicture.
  if (!DrawsGlowPicture(model)) r.traceGain = TraceGain(model);
  return r;
}

namespace {

// The traces inside the plot: the worker's glow picture when that style is chosen and ready,
// else the classic traces drawn from the queued frames.
void DrawGonioPlot(NVGcontext* vg, const Model& model, const StereoReadouts& readouts,
                   const GonioGeometry& g, const PaletteView& pal, FrameResources& resources) {
  const Rect& plot = g.plot;
  const float side = plot.w;
  // Save and restore keep the plot clip from reaching the strips and labels drawn afterwards.
  nvgSave(vg);
  nvgIntersectScissor(vg, plot.x, plot.y, plot.w, plot.h);
  const GonioGlowImage* glowImage = model.gonioGlowImage;
  if (DrawsGlowPicture(model)) {
    // Upload returns 0 when there is nothing to draw; the plot is then left empty this frame.
    const int image = glowImage->Upload(vg, resources.gonioGlow);
    if (image != 0) {
      nvgBeginPath(vg);
      nvgRect(vg, plot.x, plot.y, side, side);
      nvgFillPaint(vg, nvgImagePattern(vg, plot.x, plot.y, side, side, 0, image, 1));
      nvgFill(vg);
    }
  } else {
    const auto b = static_cast<size_t>(Clamped(model, kGoniometerBlur, 4));
    const auto t = static_cast<size_t>(Clamped(model, kGoniometerThickness, 3));
    // The glow colour's alpha is kBlurStrength[b] * 0.12 of full, truncated to an integer.
    const int glowAlpha = static_cast<int>(kBlurStrength[b] * 0.12f * 255);
    GonioTraces(vg, model, g, readouts.traceGain, RgbColour(pal[kSlotCurve1]),
                RgbColour(pal[kSlotGlow], glowAlpha), kThicknessScale[t] * 1.1f, kBlurSize[b]);
  }
  nvgRestore(vg);
}

// The automatic zoom's factor in the plot's lower left corner.
void DrawZoomFactor(NVGcontext* vg, const StereoReadouts& readouts, const Rect& plot) {
  // The plot is square, so plot.w serves as its height: the text sits 6 px above the bottom edge.
  Label(vg, plot.x + 4, plot.y + plot.w - 6, readouts.zoom.c_str(),
        {.face = kRajdhani, .size = 12, .colour = WithAlpha(kTextHint, 0.6f), .tracking = 0.5f});
}

// "CORR" and its value above the upright strip; a negative reading takes the over colour.
void DrawCorrelation(NVGcontext* vg, const StereoReadouts& readouts, const Rect& K,
                     const PaletteView& pal) {
  static const char* const corrTicks[3] = {"-1", "0", "+1"};
  const bool negative = readouts.negative;
  const float kx = K.x + K.w / 2;
  Label(
      vg, kx, K.y - 33, "CORR",
      {.size = 12, .colour = WithAlpha(kTextHint, 0.7f), .tracking = 1.2f, .align = kAlignCentre});
  Label(vg, kx, K.y - 17, readouts.correlation.c_str(),
        {.face = kRajdhani,
         .size = 15,
         .colour = WithAlpha(negative ? RgbColour(pal[kSlotOver]) : kTextActive, 0.8f),
         .tracking = 0.2f,
         .align = kAlignCentre});
  MeterStripAt(vg, K, readouts.correlationAt, readouts.correlationShown,
               RgbColour(pal[negative ? kSlotOver : kSlotInTarget]), corrTicks);
}

// The lying strip under the plot, with "BAL" and its value centred at x.
void DrawBalance(NVGcontext* vg, const StereoReadouts& readouts, const Rect& B, float x,
                 const PaletteView& pal) {
  static const char* const balTicks[3] = {"L", "C", "R"};
  MeterStripAt(vg, B, readouts.balanceAt, readouts.balanceShown, RgbColour(pal[kSlotCurve1]),
               balTicks);
  Label(
      vg, x, B.y + B.h / 2 - 8, "BAL",
      {.size = 12, .colour = WithAlpha(kTextHint, 0.7f), .tracking = 1.2f, .align = kAlignCentre});
  Label(vg, x, B.y + B.h / 2 + 9, readouts.balance.c_str(),
        {.face = kRajdhani,
         .size = 15,
         .colour = WithAlpha(kTextActive, 0.8f),
         .tracking = 0.2f,
         .align = kAlignCentre});
}

}  // namespace

void DrawStereoModule(NVGcontext* vg, const Model& model, const Layout& layout,
                      FrameResources& resources) {
  const Rect& m = layout.moduleRect[ModuleKind::Goniometer];
  const PaletteView pal = PaletteOf(model.colours, ModuleKind::Goniometer);

  ModuleHeader(vg, m, model.colours.surfaceLight, ModuleInfoOf(ModuleKind::Goniometer).title);

  const StereoModuleGeometry s = StereoGeometry(m);
  const GonioGeometry& g = s.gonio;

  // The header and graticule are drawn before BeginLiveDrawing; the readings, plot and strips
  // after it.
  GonioGraticule(vg, g, RgbColour(pal[kSlotGrid], 24), WithAlpha(kTextHint, 0.6f));
  BeginLiveDrawing(vg);
  const StereoReadouts readouts = StereoReadoutsOf(model);
  DrawGonioPlot(vg, model, readouts, g, pal, resources);
  if (!readouts.zoom.empty()) DrawZoomFactor(vg, readouts, g.plot);
  DrawCorrelation(vg, readouts, s.correlation, pal);
  DrawBalance(vg, readouts, s.balance, s.correlation.x + s.correlation.w / 2 + 2, pal);
}

}  // namespace spectrum_ui
