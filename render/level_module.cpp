#include "render/level_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "render/meter_strip.h"
#include "render/primitives.h"
#include "render/static_layer.h"

namespace spectrum_ui {
namespace {

constexpr double kAesOffset = 3.0103;

float F(double v) { return static_cast<float>(v); }

}  // namespace

double LevelFloor(const Model& model) {
  const double range = model.params[kLevelRange];
  return -(std::isfinite(range) ? std::clamp(range, 24.0, 96.0) : 60.0);
}

double LevelScaleStep(double floor, float length, bool wide) {
  const double spacing = wide ? 38 : 20;
  const double span = 0 - floor;
  if (5 / span * length >= spacing) return 5;
  if (10 / span * length >= spacing) return 10;
  return 20;
}

LevelStrips LevelStripThickness(float thickness) {
  const float s = std::max(std::round(0.3f * thickness), 5.0f);
  return {thickness - s - 3, s};
}

NVGcolor CrestColour(double crest, NVGcolor curve, NVGcolor hold, NVGcolor over) {
  if (!std::isfinite(crest)) return kTextHint;
  if (crest >= 10) return curve;
  if (crest >= 9) return nvgLerpRGBA(hold, curve, F(crest - 9));
  if (crest > 8) return nvgLerpRGBA(over, hold, F(crest - 8));
  return over;
}

namespace {

// What every part of the level meter reads: its geometry, the scale and the colours of the
// scheme.
struct LevelLook {
  LevelGeometry G;
  bool wide = false;
  double floor = -60;
  double offset = 0;  // added to the RMS readings: 0, or the AES offset
  NVGcolor Cv{}, Hd{}, Ov{}, D14{}, D50{};
  double mid = 0;  // where the dark zone ends
  double m18 = 0;  // -18 dB, or the floor when that lies above it

  // Where a level lies along a strip or bar: 0 dB at the right end or the top.
  float Pos(const Rect& R, double d) const {
    const float f = F((std::clamp(d, floor, 0.0) - floor) / (0 - floor));
    return wide ? R.x + f * R.w : R.y + R.h - f * R.h;
  }
};

LevelLook LevelLookOf(const Model& model, const Rect& M) {
  const PaletteView pal = PaletteOf(model.colours, ModuleKind::Level);
  LevelLook k;
  k.G = LevelLayout(M);
  k.wide = k.G.wide;
  k.floor = LevelFloor(model);
  k.offset = ParamChoice<kLevelRms>(model) == LevelRms::Aes17 ? kAesOffset : 0.0;
  k.Cv = RgbColour(pal[kSlotCurve1]);
  k.Hd = RgbColour(pal[kSlotHold]);
  k.Ov = RgbColour(pal[kSlotOver]);
  k.D14 = nvgLerpRGBA(nvgRGB(10, 12, 14), k.Cv, 0.14f);
  k.D50 = nvgLerpRGBA(nvgRGB(10, 12, 14), k.Cv, 0.5f);
  k.mid = k.floor + 0.55 * (-18 - k.floor);
  k.m18 = std::max(-18.0, k.floor);
  return k;
}

// The dark gaps that cut a strip into segments.
void DrawSegments(NVGcontext* vg, const LevelLook& k, const Rect& S) {
  nvgBeginPath(vg);
  if (k.wide) {
    if (!(S.h - 4 > 0)) return;
    for (float x = S.x + 4; x < S.x + S.w - 1; x += 4) nvgRect(vg, Rounded(x), S.y + 2, 1, S.h - 4);
  } else {
    if (!(S.w - 4 > 0)) return;
    for (float y = S.y + S.h - 4; y > S.y + 1; y -= 4) nvgRect(vg, S.x + 2, Rounded(y), S.w - 4, 1);
  }
  nvgFillColor(vg, nvgRGBA(13, 14, 17, 170));
  nvgFill(vg);
}

// One colour zone of a strip, from `from` to `to` dB, filled up to `level`.
void DrawZone(NVGcontext* vg, const LevelLook& k, const Rect& S, double level, float alpha,
              double from, double to, NVGcolor start, NVGcolor end) {
  if (from >= to || from >= level) return;
  const float a = k.Pos(S, from);
  const float b = k.Pos(S, std::min(to, level));
  const float c = k.Pos(S, to);
  if (b == a) return;
  const Rect r = k.wide ? Rect{a, S.y + 2, b - a, S.h - 4} : Rect{S.x + 2, b, S.w - 4, a - b};
  // A strip too thin for its inset has nothing to fill.
  if (!(r.w > 0) || !(r.h > 0)) return;
  nvgBeginPath(vg);
  nvgRect(vg, r.x, r.y, r.w, r.h);
  nvgFillPaint(
      vg, k.wide
              ? nvgLinearGradient(vg, a, 0, c, 0, WithAlpha(start, alpha), WithAlpha(end, alpha))
              : nvgLinearGradient(vg, 0, a, 0, c, WithAlpha(start, alpha), WithAlpha(end, alpha)));
  nvgFill(vg);
}

// A strip lit up to `level`, zone by zone.
void DrawZones(NVGcontext* vg, const LevelLook& k, const Rect& S, double level, float alpha) {
  DrawZone(vg, k, S, level, alpha, k.floor, k.mid, k.D14, k.D50);
  DrawZone(vg, k, S, level, alpha, k.mid, k.m18, k.D50, k.Cv);
  DrawZone(vg, k, S, level, alpha, k.m18, -14, k.Cv, k.Cv);
  DrawZone(vg, k, S, level, alpha, -14, -6, k.Cv, k.Hd);
  DrawZone(vg, k, S, level, alpha, -6, -1, k.Hd, k.Hd);
  DrawZone(vg, k, S, level, alpha, -1, 0, k.Ov, k.Ov);
}

// Bar i (0 left, 1 right): its RMS and peak strips, the hold marker, the clip light and, wide,
// the channel letter.
void DrawLevelBar(NVGcontext* vg, const LevelLook& k, const MeterData& meters, size_t i) {
  const bool wide = k.wide;
  const Rect& B = i == 0 ? k.G.meterA : k.G.meterB;
  const LevelStrips t = LevelStripThickness(wide ? B.h : B.w);
  const float m = t.rms;
  const float s = t.peak;
  Rect rms;
  Rect peak;
  if (wide) {
    rms = i == 0 ? Rect{B.x, B.y, B.w, m} : Rect{B.x, B.y + B.h - m, B.w, m};
    peak = i == 0 ? Rect{B.x, B.y + B.h - s, B.w, s} : Rect{B.x, B.y, B.w, s};
  } else {
    rms = i == 0 ? Rect{B.x, B.y, m, B.h} : Rect{B.x + B.w - m, B.y, m, B.h};
    peak = i == 0 ? Rect{B.x + B.w - s, B.y, s, B.h} : Rect{B.x, B.y, s, B.h};
  }
  // A bar thinner than its peak strip and gap leaves no RMS strip at all.
  const bool rmsShown = m > 0;
  for (const Rect* strip : {&rms, &peak}) {
    if (strip == &rms && !rmsShown) continue;
    RoundRect(vg, *strip, 3);
    nvgFillColor(vg, nvgRGB(13, 14, 17));
    nvgFill(vg);
  }
  const double rmsLevel = meters.rms[i] + k.offset;
  if (rmsShown && std::isfinite(rmsLevel) && rmsLevel > k.floor) {
    DrawZones(vg, k, rms, rmsLevel, 1.0f);
  }
  const double peakLevel = meters.peak[i];
  if (std::isfinite(peakLevel) && peakLevel > k.floor) DrawZones(vg, k, peak, peakLevel, 0.85f);
  if (rmsShown) DrawSegments(vg, k, rms);
  DrawSegments(vg, k, peak);

  const double hold = meters.hold[i];
  if (std::isfinite(hold) && hold > k.floor) {
    const float p = k.Pos(peak, hold);
    nvgBeginPath(vg);
    if (wide) {
      nvgRect(vg, p - 1, peak.y + 1, 2, peak.h - 2);
    } else {
      nvgRect(vg, peak.x + 1, p - 1, peak.w - 2, 2);
    }
    nvgFillColor(vg, hold > -1 ? k.Ov : k.Hd);
    nvgFill(vg);
  }

  const double peakMax = meters.peakMax[i];
  RoundRect(vg, wide ? Rect{B.x + B.w + 4, B.y, 5, B.h} : Rect{B.x, B.y - 9, B.w, 5}, 2);
  nvgFillColor(vg, std::isnan(peakMax) || peakMax < -0.01 ? nvgRGB(40, 42, 46) : k.Ov);
  nvgFill(vg);

  if (wide) {
    Label(vg, B.x - 9, B.y + B.h / 2, i == 0 ? "L" : "R",
          {.size = 13, .colour = kTextMuted, .tracking = 1, .align = kAlignCentre});
  }
}

// The crest factor of each channel as a bracket beside the scale, from its RMS level up.
void DrawCrestBrackets(NVGcontext* vg, const LevelLook& k, const MeterData& meters) {
  const bool wide = k.wide;
  const double floor = k.floor;
  const double offset = k.offset;
  const Rect& scale = k.G.scale;
  nvgFontFace(vg, kRajdhani);
  nvgFontSize(vg, 14.5f);
  const float wl = TrackedWidth(vg, "-60", 0);
  const float g = wide ? (scale.h - 15) / 2 : (scale.w - wl) / 2;
  const float tk = std::clamp(Rounded(0.6f * g), 3.0f, 7.0f);
  const float e = std::max(Rounded((g - tk) / 2), 1.0f);
  const float corner = std::min(tk / 2, 2.0f);

  for (size_t i = 0; i < 2; ++i) {
    const double crest = meters.crest[i];
    const double level = meters.rms[i] + offset;
    if (!std::isfinite(crest) || !(crest > 0) || !std::isfinite(level) || !(level > floor)) {
      continue;
    }
    const double top = std::min(level + crest, 0.0);
    if (!(top > level)) continue;
    const float a = k.Pos(k.G.meterA, level);
    const float b = k.Pos(k.G.meterA, top);
    Rect r;
    if (wide) {
      r = i == 0 ? Rect{a, scale.y + e, b - a, tk} : Rect{a, scale.y + scale.h - e - tk, b - a, tk};
    } else {
      r = i == 0 ? Rect{scale.x + e, b, tk, a - b} : Rect{scale.x + scale.w - e - tk, b, tk, a - b};
    }
    RoundRect(vg, r, corner);
    nvgFillColor(vg, nvgRGBA(220, 224, 230, 70));
    nvgFill(vg);
  }
}

// The dB numbers between the bars.
void DrawLevelScale(NVGcontext* vg, const LevelLook& k) {
  const bool wide = k.wide;
  const Rect& scale = k.G.scale;
  const float length = wide ? k.G.meterA.w : k.G.meterA.h;
  const double step = LevelScaleStep(k.floor, length, wide);
  AxisLabels labels{.vertical = !wide};
  for (double d = 0; d >= k.floor - 0.000001; d -= step) {
    std::array<char, 8> text{};
    FormatC(text.data(), text.size(), "%.0f", d);
    const float p = k.Pos(k.G.meterA, d);
    if (wide) {
      AxisLabel(vg, labels, p, scale.y + scale.h / 2, text.data(),
                {.face = kRajdhani, .size = 14.5f, .colour = kTextMuted, .align = kAlignCentre});
    } else {
      AxisLabel(vg, labels, scale.x + scale.w / 2, p, text.data(),
                {.face = kRajdhani, .size = 14.5f, .colour = kTextMuted, .align = kAlignCentre});
    }
  }
}

// Where the readout panel sets its values and the rows' names, and at which sizes.
struct LevelPanel {
  float c[2];  // the two channels' value columns
  float labelX;
  float labelSize;
  float valueSize;
  float rowY[3];
};

LevelPanel LevelPanelOf(NVGcontext* vg, const LevelLook& k) {
  const Rect& P = k.G.info;
  const Rect& scale = k.G.scale;
  LevelPanel p;
  if (k.wide) {
    p.c[0] = P.x + 0.18f * P.w;
    p.c[1] = P.x + 0.82f * P.w;
    p.labelX = P.x + P.w / 2;
    const float h = std::min((P.h - 16) / 3, 38.0f);
    for (int n = 1; n <= 3; ++n) p.rowY[n - 1] = P.y + 8 + static_cast<float>(n) * h;
    const float v = 0.1152f * P.w;
    p.labelSize = std::clamp(0.6f * v, 14.0f, 16.0f);
    p.valueSize = std::clamp(v, 18.0f, 28.0f);
    return p;
  }
  p.c[0] = k.G.meterA.x + k.G.meterA.w / 2;
  p.c[1] = k.G.meterB.x + k.G.meterB.w / 2;
  p.labelX = scale.x + scale.w / 2;
  p.labelSize = std::clamp(0.12f * (p.c[1] - p.c[0]), 11.0f, 15.5f);
  const float h = std::min((P.h - 4) / 3, 44.0f);
  for (int n = 1; n <= 3; ++n) p.rowY[n - 1] = P.y + 4 + (static_cast<float>(n) - 0.5f) * h;
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, p.labelSize);
  const float wc = TrackedWidth(vg, "CREST", 0.8f);
  nvgFontFace(vg, kRajdhani);
  nvgFontSize(vg, 24);
  const float w88 = TrackedWidth(vg, "-88.8", 0.5f);
  const float a = (p.c[1] - p.c[0]) / 2 - wc / 2 - 8;
  p.valueSize = std::clamp(std::min(h - 8, 48 * a / std::max(w88, 1.0f)), 12.0f, 30.0f);
  return p;
}

// The readouts' texts: rows true peak, RMS and crest factor, columns left and right.
using ReadoutTexts = std::array<std::array<std::string, 2>, 3>;

ReadoutTexts ReadoutTextsOf(const MeterData& meters, double offset) {
  return {{{Db1(meters.truePeak[0], "-.-"), Db1(meters.truePeak[1], "-.-")},
           {Db1(meters.rms[0] + offset, "-.-"), Db1(meters.rms[1] + offset, "-.-")},
           {Db1(meters.crest[0], "-.-"), Db1(meters.crest[1], "-.-")}}};
}

// The rows' names between the two columns of values.
void DrawReadoutNames(NVGcontext* vg, const LevelPanel& p, const ReadoutTexts& values) {
  const char* const names[3] = {"TP", "RMS", "CREST"};
  const float nameTracking[3] = {1.5f, 1, 0.8f};
  for (int row = 0; row < 3; ++row) {
    // A module squeezed below its size leaves the values no room around the row's name: the
    // name is left out rather than drawn over them.
    nvgFontFace(vg, kRajdhani);
    nvgFontSize(vg, p.valueSize);
    const float leftEnd = p.c[0] + TrackedWidth(vg, values[row][0].c_str(), 0.5f) / 2;
    const float rightStart = p.c[1] - TrackedWidth(vg, values[row][1].c_str(), 0.5f) / 2;
    nvgFontFace(vg, kSaira);
    nvgFontSize(vg, p.labelSize);
    const float half = TrackedWidth(vg, names[row], nameTracking[row]) / 2;
    if (leftEnd + 4 <= p.labelX - half && p.labelX + half + 4 <= rightStart) {
      Label(vg, p.labelX, p.rowY[row], names[row],
            {.size = p.labelSize,
             .colour = kTextMuted,
             .tracking = nameTracking[row],
             .align = kAlignCentre});
    }
  }
}

// The values of both channels, each coloured by its own judgement.
void DrawReadoutValues(NVGcontext* vg, const LevelLook& k, const LevelPanel& p,
                       const ReadoutTexts& values, const MeterData& meters, double limit) {
  for (size_t i = 0; i < 2; ++i) {
    const double tp = meters.truePeak[i];
    // Only a shown value can be over the limit; "-.-" stays in the rest colour.
    Label(vg, p.c[i], p.rowY[0], values[0][i].c_str(),
          {.face = kRajdhani,
           .size = p.valueSize,
           .colour = std::isfinite(tp) && tp > limit ? k.Ov : kTextActive,
           .tracking = 0.5f,
           .align = kAlignCentre});
    Label(vg, p.c[i], p.rowY[1], values[1][i].c_str(),
          {.face = kRajdhani,
           .size = p.valueSize,
           .colour = k.Cv,
           .tracking = 0.5f,
           .align = kAlignCentre});
    Label(vg, p.c[i], p.rowY[2], values[2][i].c_str(),
          {.face = kRajdhani,
           .size = p.valueSize,
           .colour = CrestColour(meters.crest[i], k.Cv, k.Hd, k.Ov),
           .tracking = 0.5f,
           .align = kAlignCentre});
  }
}

// The readout panel: true peak, RMS and crest factor of each channel with the rows' names.
void DrawLevelReadouts(NVGcontext* vg, const LevelLook& k, const Model& model) {
  const LevelPanel p = LevelPanelOf(vg, k);
  if (k.wide) {
    const Rect& P = k.G.info;
    Label(vg, p.c[0], P.y + 7, "L",
          {.size = 14, .colour = kTextMuted, .tracking = 1, .align = kAlignCentre});
    Label(vg, p.c[1], P.y + 7, "R",
          {.size = 14, .colour = kTextMuted, .tracking = 1, .align = kAlignCentre});
  }
  const ReadoutTexts values = ReadoutTextsOf(model.meters, k.offset);
  DrawReadoutNames(vg, p, values);
  DrawReadoutValues(vg, k, p, values, model.meters, model.params[kTruePeakLimit]);
}

void DrawLevelReset(NVGcontext* vg, const Model& model, const Rect& R) {
  const bool hovered = model.hover.kind == HitKind::MeterReset;
  RoundRect(vg, R, 6);
  nvgFillColor(vg, hovered ? nvgRGB(44, 46, 50) : nvgRGB(32, 34, 38));
  nvgFill(vg);
  nvgStrokeColor(vg, hovered ? WithAlphaByte(kAccent, 230) : kOutline);
  nvgStrokeWidth(vg, 1.2f);
  nvgStroke(vg);
  Label(vg, R.x + R.w / 2, R.y + R.h / 2 + 0.5f, "RESET",
        {.size = 13,
         .colour = hovered ? kAccent : kTextActive,
         .tracking = 2,
         .align = kAlignCentre});
}

}  // namespace

void DrawLevelModule(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& M = layout.moduleRect[ModuleKind::Level];
  ModuleHeader(vg, M, model.colours.surfaceLight, ModuleInfoOf(ModuleKind::Level).title);
  BeginLiveDrawing(vg);
  const LevelLook k = LevelLookOf(model, M);
  for (size_t i = 0; i < 2; ++i) DrawLevelBar(vg, k, model.meters, i);
  DrawCrestBrackets(vg, k, model.meters);
  DrawLevelScale(vg, k);
  DrawLevelReadouts(vg, k, model);
  DrawLevelReset(vg, model, k.G.reset);
}

}  // namespace spectrum_ui
