/*
 * Draws the VU module: a reference readout in the title row, then one or two faces, each either a
 * classic scale with a needle or a horizon ring lit by the reading. A level in dB relative to the
 * reference goes through VuPosition to a needle position, then through VuAngle to an angle
 * clockwise from straight up. Every tick, arc, trail and marker is placed from that angle around
 * the pivot that VuFaceGeometry gives. Each face's contents are drawn inside a scissor, which is
 * restored before the face's rim and long name are drawn on and beyond its edge.
 */
#include "render/vu_module.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/meter_strip.h"
#include "render/primitives.h"
#include "render/static_layer.h"

namespace spectrum_ui {
namespace {

// Needle angles count clockwise from straight up, while nanovg arc angles count from the +x axis;
// subtracting a quarter turn converts one to the other.
constexpr double kHalfPi = 1.5707963267948966;

float F(double v) { return static_cast<float>(v); }

// A point at radius q along the needle direction of angle a (clockwise from straight up).
void PointAt(const VuGeometry& g, double a, float q, float& x, float& y) {
  x = g.cx + q * F(std::sin(a));
  y = g.cy - q * F(std::cos(a));
}

// Only begins the path; callers set the colour and width and stroke it.
void RadialLine(NVGcontext* vg, const VuGeometry& g, double a, float from, float to) {
  float x0, y0, x1, y1;
  PointAt(g, a, from, x0, y0);
  PointAt(g, a, to, x1, y1);
  nvgBeginPath(vg);
  nvgMoveTo(vg, x0, y0);
  nvgLineTo(vg, x1, y1);
}

// The ring between radii outer and inner from angle a0 to a1 (needle angles), closed.
void RingSegment(NVGcontext* vg, const VuGeometry& g, double a0, double a1, float outer,
                 float inner) {
  nvgBeginPath(vg);
  nvgArc(vg, g.cx, g.cy, outer, F(a0 - kHalfPi), F(a1 - kHalfPi), NVG_CW);
  nvgArc(vg, g.cx, g.cy, inner, F(a1 - kHalfPi), F(a0 - kHalfPi), NVG_CCW);
  nvgClosePath(vg);
}

NVGcolor Lerp(NVGcolor a, NVGcolor b, double t) { return nvgLerpRGBA(a, b, F(t)); }

// The reading of a needle position, in dB relative to 0 VU.
double ReadingOf(double position) { return 20 * std::log10(std::max(position, 0.0001)) + 3; }

}  // namespace

// Examples: -20 VU gives 0.0708, 0 VU gives 0.708 and +3 VU gives 1. Anything above about +3.4 is
// held at 1.05, and a non-finite level rests at 0.
double VuPosition(double v) {
  if (!std::isfinite(v)) return 0.0;
  return std::min(1.05, std::pow(10.0, (v - 3) / 20));
}

// Linear map: position 0 gives -0.84 rad, 0.5 gives 0, 1 gives 0.84, and the 1.05 cap gives 0.924.
double VuAngle(double position) { return 1.68 * position - 0.84; }

// Three blends: blue to cyan over -20..-1, cyan to orange over -1..0.5, and orange to red over
// 0.5..2.2. For example, -10.5 is halfway between blue and cyan, and anything above 2.2 is full
// red.
NVGcolor VuHorizonColour(double v, NVGcolor red) {
  const NVGcolor blue = nvgRGB(60, 110, 255);
  const NVGcolor cyan = nvgRGB(110, 205, 255);
  const NVGcolor orange = nvgRGB(255, 168, 60);
  if (!std::isfinite(v)) return blue;
  if (v < -1) return Lerp(blue, cyan, std::clamp((v + 20) / 19, 0.0, 1.0));
  if (v < 0.5) return Lerp(cyan, orange, std::clamp((v + 1) / 1.5, 0.0, 1.0));
  return Lerp(orange, red, std::clamp((v - 0.5) / 1.7, 0.0, 1.0));
}

VuGeometry VuFaceGeometry(const Rect& f) {
  const float r = std::min(f.w / 1.58f, 0.92f * f.h);
  const float top = f.y + f.h - r;
  return {f.x + f.w / 2, top + 1.05f * r, 0.82f * r, r};
}

// Rows come from the channel setting clamped to 0..2 (left/right, mono, mid/side) and columns from
// the meter index clamped to 0..1. Mono's second entry is empty.
VuName VuNameOf(int channels, int meter) {
  static constexpr VuName names[3][2] = {
      {{"L", "LEFT"}, {"R", "RIGHT"}}, {{"", "MONO"}, {"", ""}}, {{"M", "MID"}, {"S", "SIDE"}}};
  return names[std::clamp(channels, 0, 2)][std::clamp(meter, 0, 1)];
}

// Draws, in order: the thin arc from -20 to +3, a red band 0.045 r wide just outside it from 0 to
// +3, the minor ticks (red from +0.5 up), the major ticks with their numbers (red from +1 up), and
// the bare signs inside the arc.
void DrawVuScale(NVGcontext* vg, const VuGeometry& g, NVGcolor scale, NVGcolor red, bool /*unused*/,
                 const char* face) {
  static constexpr std::array<double, 11> majors = {-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3};
  static constexpr std::array<double, 8> minors = {-15, -6, -4, -2.5, -1.5, -0.5, 0.5, 1.5};
  static constexpr std::array<const char*, 11> names = {"20", "10", "7", "5", "3", "2",
                                                        "1",  "0",  "1", "2", "3"};
  const float R = g.radius;
  const float r = g.size;
  nvgLineCap(vg, NVG_BUTT);

  nvgBeginPath(vg);
  nvgArc(vg, g.cx, g.cy, R, F(VuArcAngle(VuPosition(-20))), F(VuArcAngle(VuPosition(3))), NVG_CW);
  nvgStrokeColor(vg, scale);
  nvgStrokeWidth(vg, std::max(0.008f * r, 1.0f));
  nvgStroke(vg);

  const float wr = 0.045f * r;
  nvgBeginPath(vg);
  nvgArc(vg, g.cx, g.cy, R + wr / 2, F(VuArcAngle(VuPosition(0))), F(VuArcAngle(VuPosition(3))),
         NVG_CW);
  nvgStrokeColor(vg, red);
  nvgStrokeWidth(vg, wr);
  nvgStroke(vg);

  const float wt = std::max(0.012f * r, 1.0f);
  for (double u : minors) {
    RadialLine(vg, g, VuAngle(VuPosition(u)), R, R + wr);
    nvgStrokeColor(vg, u >= 0 ? red : scale);
    nvgStrokeWidth(vg, 0.8f * wt);
    nvgStroke(vg);
  }

  const float fl = std::clamp(0.105f * r, 9.0f, 26.0f);
  for (size_t k = 0; k < majors.size(); ++k) {
    const NVGcolor colour = k >= 8 ? red : scale;
    const double a = VuAngle(VuPosition(majors[k]));
    RadialLine(vg, g, a, R, R + 0.08f * r);
    nvgStrokeColor(vg, colour);
    nvgStrokeWidth(vg, wt);
    nvgStroke(vg);
    float x, y;
    PointAt(g, a, R + 0.08f * r + 0.75f * fl, x, y);
    Label(vg, x, y, names[k], {.face = face, .size = fl, .colour = colour, .align = kAlignCentre});
  }

  // rs puts the sign labels just inside the arc; the two constant pairs are unit directions scaled
  // by it.
  const float rs = R - 0.9f * fl;
  Label(vg, g.cx + rs * -0.6968995f, g.cy - rs * 0.7171688f, "-",
        {.face = face, .size = 1.25f * fl, .colour = scale, .align = kAlignCentre});
  Label(vg, g.cx + rs * 0.7643289f, g.cy - rs * 0.6448266f, "+",
        {.face = face, .size = 1.15f * fl, .colour = red, .align = kAlignCentre});
}

namespace {

// The dim coloured ring the reading lights up.
void DrawHorizonRing(NVGcontext* vg, const VuGeometry& g, NVGcolor red) {
  const float R = g.radius;
  const float Ri = 0.87f * R;
  // kLow is VuPosition(-20), and kStep splits the rest up to position 1 (+3 VU) into 72 steps.
  // Each segment is the dark base tinted 13% toward its reading's colour, and the extra 0.003 rad
  // overlaps neighbouring segments so no seams show.
  constexpr double kLow = 0.0707946;
  constexpr double kStep = 0.9292054 / 72;
  for (int k = 1; k <= 72; ++k) {
    const double p0 = kLow + (k - 1) * kStep;
    const double p1 = p0 + kStep;
    RingSegment(vg, g, VuAngle(p0), VuAngle(p1) + 0.003, R, Ri);
    nvgFillColor(vg, Lerp(nvgRGB(14, 15, 17), VuHorizonColour(ReadingOf(p0), red), 0.13));
    nvgFill(vg);
  }
}

// The trail from the smoothed position to the reading, brightest at the reading.
void DrawHorizonTrail(NVGcontext* vg, const VuGeometry& g, double v, float needle, NVGcolor red) {
  const float R = g.radius;
  const float H = g.size;
  const float Ri = 0.87f * R;
  // A smoothed position that is not a number (a model filled by hand) takes the rest position.
  const double smoothed = std::isfinite(needle) ? std::clamp(double{needle}, 0.0, 1.05) : 0.0;
  const double target = VuPosition(v);
  // A needle already within 0.002 of the target draws no trail.
  if (std::fabs(target - smoothed) <= 0.002) return;
  // Forty segments run from the smoothed position to the target, with alpha rising as f², so the
  // segment at the target is brightest (0.6 in the ring, 0.15 in the wider halo). lo and hi put
  // each pair in order so that a falling level still draws its arcs clockwise.
  for (int k = 0; k < 40; ++k) {
    const double s0 = smoothed + (target - smoothed) * k / 40;
    const double s1 = smoothed + (target - smoothed) * (k + 1) / 40;
    const double lo = std::min(s0, s1);
    const double hi = std::max(s0, s1);
    const NVGcolor colour = VuHorizonColour(ReadingOf((s0 + s1) / 2), red);
    const float f = static_cast<float>(k + 1) / 40;
    RingSegment(vg, g, VuAngle(lo), VuAngle(hi) + 0.003, R + 0.02f * H, Ri - 0.02f * H);
    nvgFillColor(vg, WithAlpha(colour, 0.15f * f * f));
    nvgFill(vg);
    RingSegment(vg, g, VuAngle(lo), VuAngle(hi) + 0.003, R, Ri);
    nvgFillColor(vg, WithAlpha(colour, 0.6f * f * f));
    nvgFill(vg);
  }
}

// The glowing marker across the ring at the reading.
void DrawHorizonMarker(NVGcontext* vg, const VuGeometry& g, double v, NVGcolor red) {
  const double target = VuPosition(v);
  if (!std::isfinite(v) || !(target > 0)) return;
  const float R = g.radius;
  const float H = g.size;
  const float Ri = 0.87f * R;
  const double a = VuAngle(target);
  const NVGcolor colour = VuHorizonColour(v, red);
  const float K = 0.02f * H;
  const float m = 0.012f * H;
  const float Ii = Ri - K;
  const float X = std::max(0.011f * H, 2.0f);
  struct Pass {
    float reach;
    float alpha;
    float width;
  };
  // Three strokes of rising alpha and narrowing width (6.1, 4.4 and 2.7 times X) reach 3, 2 and 1
  // times m past each end, building a glow under the near-white core line.
  static constexpr Pass passes[3] = {{3, 0.0933333f, 6.1f}, {2, 0.14f, 4.4f}, {1, 0.28f, 2.7f}};
  nvgLineCap(vg, NVG_ROUND);
  for (const Pass& p : passes) {
    RadialLine(vg, g, a, Ii - p.reach * m, R + K + p.reach * m);
    nvgStrokeColor(vg, WithAlpha(colour, p.alpha));
    nvgStrokeWidth(vg, p.width * X);
    nvgStroke(vg);
  }
  RadialLine(vg, g, a, Ii, R + K);
  nvgStrokeColor(vg, nvgRGB(245, 252, 255));
  nvgStrokeWidth(vg, X);
  nvgStroke(vg);
  // Caps go back to butt, the setting the scale and needle strokes use.
  nvgLineCap(vg, NVG_BUTT);
}

// The ticks and numbers outside the ring, tinted towards the colour of their reading.
void DrawHorizonScale(NVGcontext* vg, const VuGeometry& g, NVGcolor scale, NVGcolor red) {
  static constexpr std::array<double, 11> marks = {-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3};
  static constexpr std::array<double, 12> minors = {-17.5, -15,  -12.5, -8.5, -6,  -4,
                                                    -2.5,  -1.5, -0.5,  0.5,  1.5, 2.5};
  static constexpr std::array<const char*, 11> names = {"20", "10", "7", "5", "3", "2",
                                                        "1",  "0",  "1", "2", "3"};
  const float R = g.radius;
  const float H = g.size;
  // Ticks start 0.012 H outside the ring. Minor ticks, major ticks and numbers blend the scale
  // colour halfway or more toward the colour of their own reading.
  for (double u : minors) {
    RadialLine(vg, g, VuAngle(VuPosition(u)), R + 0.012f * H, R + 0.035f * H);
    nvgStrokeColor(vg, WithAlpha(Lerp(scale, VuHorizonColour(u, red), 0.5), 0.6f));
    nvgStrokeWidth(vg, 0.8f * std::max(0.011f * H, 1.0f));
    nvgStroke(vg);
  }
  const float ml = std::clamp(0.095f * H, 9.0f, 24.0f);
  for (size_t k = 0; k < marks.size(); ++k) {
    const double u = marks[k];
    const double a = VuAngle(VuPosition(u));
    RadialLine(vg, g, a, R + 0.012f * H, R + 0.05f * H);
    nvgStrokeColor(vg, WithAlpha(Lerp(scale, VuHorizonColour(u, red), 0.6), 0.85f));
    nvgStrokeWidth(vg, std::max(0.011f * H, 1.0f));
    nvgStroke(vg);
    float x, y;
    PointAt(g, a, R + 0.05f * H + 0.7f * ml, x, y);
    Label(vg, x, y, names[k],
          {.face = kRajdhani,
           .size = 0.9f * ml,
           .colour = Lerp(scale, VuHorizonColour(u, red), 0.55),
           .align = kAlignCentre});
  }
}

}  // namespace

void DrawVuHorizon(NVGcontext* vg, const VuGeometry& g, double v, float needle, NVGcolor scale,
                   NVGcolor red) {
  // The dim ring is drawn first, the trail over it, the marker over the trail, and finally the
  // scale outside the ring.
  DrawHorizonRing(vg, g, red);
  DrawHorizonTrail(vg, g, v, needle, red);
  DrawHorizonMarker(vg, g, v, red);
  DrawHorizonScale(vg, g, scale, red);
}

namespace {

// The reference level in the title row, when it fits before the gear.
void DrawVuReference(NVGcontext* vg, const Layout& layout, double reference) {
  const Rect& M = layout.moduleRect[ModuleKind::Vu];
  std::array<char, 64> value{};
  FormatC(value.data(), value.size(), "%.1f dBFS", TidyZero(reference, 1));
  // Both parts are measured in their label fonts, and the value is placed 8 past the caption. Both
  // are drawn only when the value ends more than 12 px left of the gear button.
  const float lx = M.x + 74;
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 13);
  const float vx = lx + TrackedWidth(vg, "0 VU =", 1.6f) + 8;
  nvgFontFace(vg, kRajdhani);
  nvgFontSize(vg, 17);
  if (vx + TrackedWidth(vg, value.data(), 0.5f) < layout.gearButton[ModuleKind::Vu].x - 12) {
    Label(vg, lx, M.y + 23, "0 VU =", {.size = 13, .colour = kTextMuted, .tracking = 1.6f});
    Label(vg, vx, M.y + 23.5f, value.data(),
          {.face = kRajdhani, .size = 17, .colour = kTextActive, .tracking = 0.5f});
  }
}

// The colours of the faces, from the scheme.
struct VuLook {
  NVGcolor scale, scale55, scale70, red;
  Rgb base;
  NVGcolor faceLight, needle, peak;
};

VuLook VuLookOf(const PaletteView& pal) {
  const NVGcolor scale = WithAlpha(RgbColour(pal[kSlotVuScale]), 0.9f);
  const NVGcolor scale55 = WithAlpha(RgbColour(pal[kSlotVuScale]), 0.55f);
  const NVGcolor scale70 = WithAlpha(RgbColour(pal[kSlotVuScale]), 0.7f);
  const NVGcolor red = RgbColour(pal[kSlotVuRed]);
  const Rgb base = pal[kSlotVuFace];
  // Saturating lift: a face base of (250, 20, 30) becomes (255, 30, 41). The face gradient runs
  // from this lighter shade at the top to the base at the bottom.
  const auto lift = [](std::uint8_t c, int add) { return std::min(255, c + add); };
  const NVGcolor faceLight = nvgRGB(lift(base.r, 10), lift(base.g, 10), lift(base.b, 11));
  const NVGcolor needle = RgbColour(pal[kSlotNeedle]);
  const NVGcolor peak = RgbColour(pal[kSlotVuPeak]);
  return {scale, scale55, scale70, red, base, faceLight, needle, peak};
}

// The peak LED with PEAK under it and the numeric reading with VU under it.
void DrawVuLedAndReading(NVGcontext* vg, const VuLook& k, const Rect& F, const VuGeometry& g,
                         double v, bool lit, bool horizon, float fs) {
  const float r = g.size;
  const float top = F.y + F.h - r;
  const NVGcolor& peak = k.peak;
  const NVGcolor& scale55 = k.scale55;
  const NVGcolor& red = k.red;
  const float ledX = F.x + 0.86f * F.w;
  const float ledY = top + 0.74f * r;
  // e, held to 2.5..5 px, is the LED radius. A lit LED gets a glow out to 3 e, and an unlit one
  // shows at 18% alpha.
  const float e = std::clamp(0.028f * r, 2.5f, 5.0f);
  if (lit) {
    nvgBeginPath(vg);
    nvgCircle(vg, ledX, ledY, 3 * e);
    nvgFillPaint(vg, nvgRadialGradient(vg, ledX, ledY, 0.5f * e, 3 * e, WithAlpha(peak, 0.45f),
                                       WithAlpha(peak, 0.0f)));
    nvgFill(vg);
  }
  nvgBeginPath(vg);
  nvgCircle(vg, ledX, ledY, e);
  nvgFillColor(vg, lit ? peak : WithAlpha(peak, 0.18f));
  nvgFill(vg);

  const float ro = std::clamp(0.1f * r, 12.0f, 26.0f);
  // The caption row clears half the readout plus most of a caption, and is never less than 1.3
  // caption heights below the LED.
  const float y2 = ledY + std::max(0.5f * ro + 0.55f * fs, 1.3f * fs);
  Label(vg, ledX, y2, "PEAK",
        {.size = 0.8f * fs, .colour = scale55, .tracking = 1.5f, .align = kAlignCentre});

  // A reading that is not finite shows the rest value, in the rest colour.
  const double shown = std::isfinite(v) ? std::clamp(v, -20.0, 20.0) : -20.0;
  std::array<char, 16> readout{};
  // Readings are held to ±20, so +25 VU shows +20.0.
  FormatC(readout.data(), readout.size(), "%+.1f", TidyZero(shown, 1));
  // Horizon faces colour the number like the ring; classic faces turn it red only above 0 VU.
  const NVGcolor readoutColour =
      horizon ? VuHorizonColour(v, red) : (std::isfinite(v) && v > 0 ? red : kTextActive);
  Label(vg, F.x + 0.2f * F.w, ledY + 0.06f * ro, readout.data(),
        {.face = kRajdhani,
         .size = ro,
         .colour = readoutColour,
         .tracking = 0.3f,
         .align = kAlignCentre});
  Label(vg, F.x + 0.2f * F.w, y2, "VU",
        {.size = 0.8f * fs, .colour = scale55, .tracking = 1.5f, .align = kAlignCentre});
}

// The needle and the cap over its pivot.
void DrawVuNeedle(NVGcontext* vg, const VuLook& k, const Rect& F, const VuGeometry& g, double v) {
  const float r = g.size;
  const NVGcolor& needle = k.needle;
  float x, y;
  const double a = VuAngle(VuPosition(v));
  PointAt(g, a, 0.88f * r, x, y);
  nvgLineCap(vg, NVG_BUTT);
  nvgBeginPath(vg);
  nvgMoveTo(vg, g.cx, g.cy);
  nvgLineTo(vg, x, y);
  // The same path is stroked twice: first a wide 18% halo at least 4 px across, then the thin
  // solid needle out to 0.88 r.
  nvgStrokeColor(vg, WithAlpha(needle, 0.18f));
  nvgStrokeWidth(vg, std::max(0.03f * r, 4.0f));
  nvgStroke(vg);
  nvgStrokeColor(vg, needle);
  nvgStrokeWidth(vg, std::max(0.009f * r, 1.4f));
  nvgStroke(vg);
  nvgBeginPath(vg);
  // The pivot cap, of radius 0.34 r, is centred just below the face's bottom edge, so the scissor
  // leaves only its upper part.
  nvgCircle(vg, g.cx, g.cy, 0.34f * r);
  nvgFillPaint(vg, nvgLinearGradient(vg, g.cx, g.cy - 0.34f * r, g.cx, F.y + F.h,
                                     nvgRGB(30, 32, 36), nvgRGB(14, 15, 18)));
  nvgFill(vg);
  nvgStrokeColor(vg, nvgRGB(62, 65, 70));
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
}

// Face i: the face, its scale (or horizon), names, LED, reading and needle, its rim and its
// long name under it.
void DrawVuFace(NVGcontext* vg, const Model& model, const Layout& layout, const VuLook& k, int i) {
  const double reference = model.params[kVuReference];
  const double ledLevel = model.params[kVuPeakLed];
  const int channels = ParamInt(model, kVuChannels);
  const bool horizon = ParamChoice<kVuStyle>(model) == VuStyle::Horizon;
  const auto index = static_cast<size_t>(i);
  const Rect& F = layout.vuFace[index];
  const VuGeometry g = VuFaceGeometry(F);
  const float r = g.size;
  const float top = F.y + F.h - r;
  // The reading is relative to the reference: a level of -18 with a reference of -18 reads 0 VU.
  const double v = model.vuLevel[index] - reference;
  const double peakLevel = model.vuPeak[index];
  // The LED compares the raw peak with the LED level, without the reference shift.
  const bool lit = std::isfinite(peakLevel) && peakLevel >= ledLevel;

  RoundRect(vg, F, 6);
  nvgFillPaint(vg, nvgLinearGradient(vg, F.x, F.y, F.x, F.y + F.h, k.faceLight, RgbColour(k.base)));
  nvgFill(vg);

  nvgSave(vg);
  // Scale, names, LED, readout and needle are clipped to the face; the restore lets the rim and
  // the long name below the face draw outside it.
  nvgIntersectScissor(vg, F.x, F.y, F.w, F.h);
  if (horizon) {
    DrawVuHorizon(vg, g, v, model.vuNeedle[index], k.scale, k.red);
  } else {
    DrawVuScale(vg, g, k.scale, k.red, false, kRajdhani);
  }
  Label(vg, g.cx, top + 0.6f * r, "VU",
        {.face = kMichroma,
         .size = std::clamp(0.13f * r, 11.0f, 30.0f),
         .colour = k.scale55,
         .tracking = 2,
         .align = kAlignCentre});
  const VuName name = VuNameOf(channels, i);
  const float fs = std::clamp(0.07f * r, 9.0f, 14.0f);
  Label(vg, F.x + 0.05f * F.w, F.y + 0.13f * r, name.shortName,
        {.size = fs, .colour = k.scale70, .tracking = 2});
  DrawVuLedAndReading(vg, k, F, g, v, lit, horizon, fs);
  if (!horizon) DrawVuNeedle(vg, k, F, g, v);
  nvgRestore(vg);

  RoundRect(vg, F, 6);
  nvgStrokeColor(vg, nvgRGB(6, 7, 9));
  nvgStrokeWidth(vg, 1.5f);
  nvgStroke(vg);
  // Faces squeezed side by side leave no room for names wider than themselves: such a name
  // would run into its neighbour's, so it is left out.
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 16);
  if (TrackedWidth(vg, name.longName, 2.8f) <= F.w + 12) {
    Label(vg, F.x + F.w / 2, F.y + F.h + 16, name.longName,
          {.size = 16, .colour = kTextMuted, .tracking = 2.8f, .align = kAlignCentre});
  }
}

}  // namespace

void DrawVuModule(NVGcontext* vg, const Model& model, const Layout& layout) {
  const PaletteView pal = PaletteOf(model.colours, ModuleKind::Vu);
  ModuleHeader(vg, layout.moduleRect[ModuleKind::Vu], model.colours.surfaceLight,
               ModuleInfoOf(ModuleKind::Vu).title, 27);
  DrawVuReference(vg, layout, model.params[kVuReference]);
  BeginLiveDrawing(vg);
  const VuLook k = VuLookOf(pal);
  // The mono choice shows only face 0; any other choice shows two faces.
  const int meters = ParamChoice<kVuChannels>(model) == VuChannels::Mono ? 1 : 2;
  for (int i = 0; i < meters; ++i) DrawVuFace(vg, model, layout, k, i);
}

}  // namespace spectrum_ui
