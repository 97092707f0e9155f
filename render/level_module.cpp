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

void DrawLevelModule(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& M = layout.moduleRect[Index(ModuleKind::Level)];
  const PaletteView pal = PaletteOf(model.colours, ModuleKind::Level);
  const MeterData& meters = model.meters;

  // Parts laid out for a larger module (text, the readout panel of a tiny level meter) never
  // spill onto the neighbours; the frame restores the scissor after each module.
  nvgIntersectScissor(vg, M.x, M.y, M.w, M.h);
  ModuleSurface(vg, M, model.colours.surfaceLight);
  Label(vg, M.x + 22, M.y + 23, "LEVEL", 13, kTextMuted, 2.4f, kAlignLeft, kSaira);
  BeginLiveDrawing(vg);

  const LevelGeometry G = LevelLayout(M);
  const bool wide = G.wide;
  const double floor = LevelFloor(model);
  const double offset = ParamInt(model, kLevelRms) == 1 ? kAesOffset : 0.0;
  const NVGcolor Cv = RgbColour(pal[kSlotCurve1]);
  const NVGcolor Hd = RgbColour(pal[kSlotHold]);
  const NVGcolor Ov = RgbColour(pal[kSlotOver]);
  const NVGcolor D14 = nvgLerpRGBA(nvgRGB(10, 12, 14), Cv, 0.14f);
  const NVGcolor D50 = nvgLerpRGBA(nvgRGB(10, 12, 14), Cv, 0.5f);
  const double mid = floor + 0.55 * (-18 - floor);
  const double m18 = std::max(-18.0, floor);

  // Where a level lies along a strip or bar: 0 dB at the right end or the top.
  const auto pos = [&](const Rect& R, double d) {
    const float f = F((std::clamp(d, floor, 0.0) - floor) / (0 - floor));
    return wide ? R.x + f * R.w : R.y + R.h - f * R.h;
  };

  const auto segments = [vg, wide](const Rect& S) {
    nvgBeginPath(vg);
    if (wide) {
      if (!(S.h - 4 > 0)) return;
      for (float x = S.x + 4; x < S.x + S.w - 1; x += 4)
        nvgRect(vg, Rounded(x), S.y + 2, 1, S.h - 4);
    } else {
      if (!(S.w - 4 > 0)) return;
      for (float y = S.y + S.h - 4; y > S.y + 1; y -= 4)
        nvgRect(vg, S.x + 2, Rounded(y), S.w - 4, 1);
    }
    nvgFillColor(vg, nvgRGBA(13, 14, 17, 170));
    nvgFill(vg);
  };

  const auto zones = [&](const Rect& S, double level, float alpha) {
    const auto zone = [&](double from, double to, NVGcolor start, NVGcolor end) {
      if (from >= to || from >= level) return;
      const float a = pos(S, from);
      const float b = pos(S, std::min(to, level));
      const float c = pos(S, to);
      if (b == a) return;
      const Rect r = wide ? Rect{a, S.y + 2, b - a, S.h - 4} : Rect{S.x + 2, b, S.w - 4, a - b};
      // A strip too thin for its inset has nothing to fill.
      if (!(r.w > 0) || !(r.h > 0)) return;
      nvgBeginPath(vg);
      nvgRect(vg, r.x, r.y, r.w, r.h);
      nvgFillPaint(
          vg,
          wide ? nvgLinearGradient(vg, a, 0, c, 0, WithAlpha(start, alpha), WithAlpha(end, alpha))
               : nvgLinearGradient(vg, 0, a, 0, c, WithAlpha(start, alpha), WithAlpha(end, alpha)));
      nvgFill(vg);
    };
    zone(floor, mid, D14, D50);
    zone(mid, m18, D50, Cv);
    zone(m18, -14, Cv, Cv);
    zone(-14, -6, Cv, Hd);
    zone(-6, -1, Hd, Hd);
    zone(-1, 0, Ov, Ov);
  };

  const Rect* bars[2] = {&G.meterA, &G.meterB};
  for (size_t i = 0; i < 2; ++i) {
    const Rect& B = *bars[i];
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
    const double rmsLevel = meters.rms[i] + offset;
    if (rmsShown && std::isfinite(rmsLevel) && rmsLevel > floor) zones(rms, rmsLevel, 1.0f);
    const double peakLevel = meters.peak[i];
    if (std::isfinite(peakLevel) && peakLevel > floor) zones(peak, peakLevel, 0.85f);
    if (rmsShown) segments(rms);
    segments(peak);

    const double hold = meters.hold[i];
    if (std::isfinite(hold) && hold > floor) {
      const float p = pos(peak, hold);
      nvgBeginPath(vg);
      if (wide) {
        nvgRect(vg, p - 1, peak.y + 1, 2, peak.h - 2);
      } else {
        nvgRect(vg, peak.x + 1, p - 1, peak.w - 2, 2);
      }
      nvgFillColor(vg, hold > -1 ? Ov : Hd);
      nvgFill(vg);
    }

    const double peakMax = meters.peakMax[i];
    RoundRect(vg, wide ? Rect{B.x + B.w + 4, B.y, 5, B.h} : Rect{B.x, B.y - 9, B.w, 5}, 2);
    nvgFillColor(vg, std::isnan(peakMax) || peakMax < -0.01 ? nvgRGB(40, 42, 46) : Ov);
    nvgFill(vg);

    if (wide) {
      Label(vg, B.x - 9, B.y + B.h / 2, i == 0 ? "L" : "R", 13, kTextMuted, 1, kAlignCentre,
            kSaira);
    }
  }

  const Rect& scale = G.scale;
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
    const float a = pos(G.meterA, level);
    const float b = pos(G.meterA, top);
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

  const float length = wide ? G.meterA.w : G.meterA.h;
  const double step = LevelScaleStep(floor, length, wide);
  AxisLabels labels{.vertical = !wide};
  for (double d = 0; d >= floor - 0.000001; d -= step) {
    std::array<char, 8> text{};
    FormatC(text.data(), text.size(), "%.0f", d);
    const float p = pos(G.meterA, d);
    if (wide) {
      AxisLabel(vg, labels, p, scale.y + scale.h / 2, text.data(), 14.5f, kTextMuted, 0,
                kAlignCentre, kRajdhani);
    } else {
      AxisLabel(vg, labels, scale.x + scale.w / 2, p, text.data(), 14.5f, kTextMuted, 0,
                kAlignCentre, kRajdhani);
    }
  }

  const Rect& P = G.info;
  float c[2];
  float labelX;
  float labelSize;
  float valueSize;
  float rowY[3];
  if (wide) {
    c[0] = P.x + 0.18f * P.w;
    c[1] = P.x + 0.82f * P.w;
    labelX = P.x + P.w / 2;
    const float h = std::min((P.h - 16) / 3, 38.0f);
    for (int k = 1; k <= 3; ++k) rowY[k - 1] = P.y + 8 + static_cast<float>(k) * h;
    const float v = 0.1152f * P.w;
    labelSize = std::clamp(0.6f * v, 14.0f, 16.0f);
    valueSize = std::clamp(v, 18.0f, 28.0f);
    Label(vg, c[0], P.y + 7, "L", 14, kTextMuted, 1, kAlignCentre, kSaira);
    Label(vg, c[1], P.y + 7, "R", 14, kTextMuted, 1, kAlignCentre, kSaira);
  } else {
    c[0] = G.meterA.x + G.meterA.w / 2;
    c[1] = G.meterB.x + G.meterB.w / 2;
    labelX = scale.x + scale.w / 2;
    labelSize = std::clamp(0.12f * (c[1] - c[0]), 11.0f, 15.5f);
    const float h = std::min((P.h - 4) / 3, 44.0f);
    for (int k = 1; k <= 3; ++k) rowY[k - 1] = P.y + 4 + (static_cast<float>(k) - 0.5f) * h;
    nvgFontFace(vg, kSaira);
    nvgFontSize(vg, labelSize);
    const float wc = TrackedWidth(vg, "CREST", 0.8f);
    nvgFontFace(vg, kRajdhani);
    nvgFontSize(vg, 24);
    const float w88 = TrackedWidth(vg, "-88.8", 0.5f);
    const float a = (c[1] - c[0]) / 2 - wc / 2 - 8;
    valueSize = std::clamp(std::min(h - 8, 48 * a / std::max(w88, 1.0f)), 12.0f, 30.0f);
  }
  const double limit = model.params[kTruePeakLimit];
  const std::array<std::string, 2> values[3] = {
      {Db1(meters.truePeak[0], "-.-"), Db1(meters.truePeak[1], "-.-")},
      {Db1(meters.rms[0] + offset, "-.-"), Db1(meters.rms[1] + offset, "-.-")},
      {Db1(meters.crest[0], "-.-"), Db1(meters.crest[1], "-.-")}};
  const char* const names[3] = {"TP", "RMS", "CREST"};
  const float nameTracking[3] = {1.5f, 1, 0.8f};
  for (int row = 0; row < 3; ++row) {
    // A module squeezed below its size leaves the values no room around the row's name: the
    // name is left out rather than drawn over them.
    nvgFontFace(vg, kRajdhani);
    nvgFontSize(vg, valueSize);
    const float leftEnd = c[0] + TrackedWidth(vg, values[row][0].c_str(), 0.5f) / 2;
    const float rightStart = c[1] - TrackedWidth(vg, values[row][1].c_str(), 0.5f) / 2;
    nvgFontFace(vg, kSaira);
    nvgFontSize(vg, labelSize);
    const float half = TrackedWidth(vg, names[row], nameTracking[row]) / 2;
    if (leftEnd + 4 <= labelX - half && labelX + half + 4 <= rightStart) {
      Label(vg, labelX, rowY[row], names[row], labelSize, kTextMuted, nameTracking[row],
            kAlignCentre, kSaira);
    }
  }
  for (size_t i = 0; i < 2; ++i) {
    const double tp = meters.truePeak[i];
    // Only a shown value can be over the limit; "-.-" stays in the rest colour.
    Label(vg, c[i], rowY[0], values[0][i].c_str(), valueSize,
          std::isfinite(tp) && tp > limit ? Ov : kTextActive, 0.5f, kAlignCentre, kRajdhani);
    Label(vg, c[i], rowY[1], values[1][i].c_str(), valueSize, Cv, 0.5f, kAlignCentre, kRajdhani);
    Label(vg, c[i], rowY[2], values[2][i].c_str(), valueSize,
          CrestColour(meters.crest[i], Cv, Hd, Ov), 0.5f, kAlignCentre, kRajdhani);
  }

  const Rect& R = G.reset;
  const bool hovered = model.hover.kind == HitKind::MeterReset;
  RoundRect(vg, R, 6);
  nvgFillColor(vg, hovered ? nvgRGB(44, 46, 50) : nvgRGB(32, 34, 38));
  nvgFill(vg);
  nvgStrokeColor(vg, hovered ? WithAlphaByte(kAccent, 230) : kOutline);
  nvgStrokeWidth(vg, 1.2f);
  nvgStroke(vg);
  Label(vg, R.x + R.w / 2, R.y + R.h / 2 + 0.5f, "RESET", 13, hovered ? kAccent : kTextActive, 2,
        kAlignCentre, kSaira);
}

}  // namespace spectrum_ui
