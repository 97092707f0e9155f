#include "render/stereo_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "render/gonio_glow_image.h"
#include "render/meter_strip.h"
#include "render/primitives.h"
#include "render/static_layer.h"
#include "ui/trace_style.h"

namespace spectrum_ui {
namespace {

int Clamped(const Model& model, int param, int last) {
  return std::clamp(ParamInt(model, param), 0, last);
}

// A sample as the plot takes it: anything not finite is left out by the callers, and values far
// beyond full scale are held to a bound so that no coordinate can run away.
bool Usable(float l, float r) { return std::isfinite(l) && std::isfinite(r); }
float Bounded(float v) { return std::clamp(v, -64.0f, 64.0f); }

}  // namespace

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

  const float fs = std::clamp(0.09f * r, 11.0f, 15.0f);
  Label(vg, cx + 8, cy - r + 0.7f * fs, "M", {.size = fs, .colour = label, .tracking = 1});
  Label(vg, cx - r / 2 - 10, cy - r / 2 - 10, "L",
        {.size = fs, .colour = label, .tracking = 1, .align = kAlignCentre});
  Label(vg, cx + r / 2 + 10, cy - r / 2 - 10, "R",
        {.size = fs, .colour = label, .tracking = 1, .align = kAlignCentre});
  Label(vg, cx + r - 6, cy - 0.8f * fs, "S",
        {.size = fs, .colour = label, .tracking = 1, .align = kAlignRight});
}

void GonioTraces(NVGcontext* vg, const Model& model, const GonioGeometry& g, NVGcolor trace,
                 NVGcolor glow, float lineWidth, float blurSize) {
  const auto& frames = model.meters.gonioFrames;
  if (frames.empty()) return;
  const float s = 0.5f * g.radius * TraceGain(model);
  const float cx = g.cx;
  const float cy = g.cy;
  const bool dots = ParamChoice<kGoniometerMode>(model) == GoniometerMode::Dots;
  const float d = std::clamp(g.radius / 110, 1.1f, 2.0f) *
                  kThicknessScale[static_cast<size_t>(Clamped(model, kGoniometerThickness, 3))];
  const float glowDot = (2 * blurSize + 1) * d;
  const float glowLine = (3 * blurSize + 1) * lineWidth;
  const size_t n = frames.size();
  nvgLineJoin(vg, NVG_ROUND);
  nvgLineCap(vg, NVG_BUTT);

  for (size_t k = 1; k <= n; ++k) {
    const std::vector<float>& frame = frames[k - 1];
    const size_t pairs = frame.size() / 2;
    if (pairs < 2) continue;
    const float age = static_cast<float>(k) / static_cast<float>(n);
    const float e = 0.12f + 0.88f * age * age;
    const bool glowPass = k == n && glow.a > 0;
    const auto x = [&](size_t i) {
      return cx + (Bounded(frame[2 * i + 1]) - Bounded(frame[2 * i])) * s;
    };
    const auto y = [&](size_t i) {
      return cy - (Bounded(frame[2 * i]) + Bounded(frame[2 * i + 1])) * s;
    };
    const auto usable = [&](size_t i) { return Usable(frame[2 * i], frame[2 * i + 1]); };

    if (!dots) {
      // One open polyline per frame; a pair that is not a number breaks it. Round joins keep
      // the sharp turns of noise from spiking out, and let the renderer take its fast path for
      // long polylines.
      const auto path = [&] {
        nvgBeginPath(vg);
        bool pen = false;
        for (size_t i = 0; i < pairs; ++i) {
          if (!usable(i)) {
            pen = false;
            continue;
          }
          if (pen) {
            nvgLineTo(vg, x(i), y(i));
          } else {
            nvgMoveTo(vg, x(i), y(i));
            pen = true;
          }
        }
      };
      if (glowPass) {
        path();
        nvgStrokeColor(vg, glow);
        nvgStrokeWidth(vg, glowLine);
        nvgStroke(vg);
      }
      path();
      nvgStrokeColor(vg, WithAlpha(trace, 0.85f * e));
      nvgStrokeWidth(vg, lineWidth);
      nvgStroke(vg);
    } else {
      if (glowPass) {
        nvgBeginPath(vg);
        for (size_t i = 0; i < pairs; i += 2) {
          if (usable(i)) nvgRect(vg, x(i) - glowDot / 2, y(i) - glowDot / 2, glowDot, glowDot);
        }
        nvgFillColor(vg, WithAlpha(glow, glow.a / 2));
        nvgFill(vg);
      }
      nvgBeginPath(vg);
      for (size_t i = 0; i < pairs; ++i) {
        if (usable(i)) nvgRect(vg, x(i) - d / 2, y(i) - d / 2, d, d);
      }
      nvgFillColor(vg, WithAlpha(trace, 0.9f * e));
      nvgFill(vg);
    }
  }
}

void DrawStereoModule(NVGcontext* vg, const Model& model, const Layout& layout,
                      FrameResources& resources) {
  static const char* const corrTicks[3] = {"-1", "0", "+1"};
  static const char* const balTicks[3] = {"L", "C", "R"};
  const Rect& m = layout.moduleRect[ModuleKind::Goniometer];
  const PaletteView pal = PaletteOf(model.colours, ModuleKind::Goniometer);
  const MeterData& meters = model.meters;

  ModuleHeader(vg, m, model.colours.surfaceLight, ModuleInfoOf(ModuleKind::Goniometer).title);

  const StereoModuleGeometry s = StereoGeometry(m);
  const GonioGeometry& g = s.gonio;
  const Rect& plot = g.plot;
  const float side = plot.w;
  const Rect& K = s.correlation;
  const Rect& B = s.balance;

  GonioGraticule(vg, g, RgbColour(pal[kSlotGrid], 24), WithAlpha(kTextHint, 0.6f));
  BeginLiveDrawing(vg);

  nvgSave(vg);
  nvgIntersectScissor(vg, plot.x, plot.y, plot.w, plot.h);
  const GonioGlowImage* glowImage = model.gonioGlowImage;
  if (ParamChoice<kGoniometerStyle>(model) == TraceStyle::Glow && glowImage != nullptr &&
      glowImage->size > 0) {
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
    const int glowAlpha = static_cast<int>(kBlurStrength[b] * 0.12f * 255);
    GonioTraces(vg, model, g, RgbColour(pal[kSlotCurve1]), RgbColour(pal[kSlotGlow], glowAlpha),
                kThicknessScale[t] * 1.1f, kBlurSize[b]);
  }
  nvgRestore(vg);

  if (ParamChoice<kGoniometerZoom>(model) == GoniometerZoom::Auto) {
    std::array<char, 16> zoom{};
    const float gain = std::isfinite(meters.gonioGain) ? meters.gonioGain : 1.0f;
    FormatC(zoom.data(), zoom.size(), "x%.1f", TidyZero(gain, 1));
    Label(vg, plot.x + 4, plot.y + side - 6, zoom.data(),
          {.face = kRajdhani, .size = 12, .colour = WithAlpha(kTextHint, 0.6f), .tracking = 0.5f});
  }

  const bool corrValid = meters.correlationValid && !std::isnan(meters.correlation);
  const bool negative = corrValid && meters.correlation < 0;
  std::array<char, 16> corr{};
  if (corrValid) {
    FormatC(corr.data(), corr.size(), "%+.2f", TidyZero(meters.correlation, 2));
  } else {
    FormatC(corr.data(), corr.size(), "-.--");
  }
  const float kx = K.x + K.w / 2;
  Label(
      vg, kx, K.y - 33, "CORR",
      {.size = 12, .colour = WithAlpha(kTextHint, 0.7f), .tracking = 1.2f, .align = kAlignCentre});
  Label(vg, kx, K.y - 17, corr.data(),
        {.face = kRajdhani,
         .size = 15,
         .colour = WithAlpha(negative ? RgbColour(pal[kSlotOver]) : kTextActive, 0.8f),
         .tracking = 0.2f,
         .align = kAlignCentre});
  MeterStrip(vg, K, meters.correlation, corrValid,
             RgbColour(pal[negative ? kSlotOver : kSlotInTarget]), corrTicks);

  MeterStrip(vg, B, meters.balance, meters.balanceValid, RgbColour(pal[kSlotCurve1]), balTicks);
  Label(
      vg, kx + 2, B.y + B.h / 2 - 8, "BAL",
      {.size = 12, .colour = WithAlpha(kTextHint, 0.7f), .tracking = 1.2f, .align = kAlignCentre});
  Label(vg, kx + 2, B.y + B.h / 2 + 9, BalanceText(meters.balanceDb, meters.balanceValid).c_str(),
        {.face = kRajdhani,
         .size = 15,
         .colour = WithAlpha(kTextActive, 0.8f),
         .tracking = 0.2f,
         .align = kAlignCentre});
}

}  // namespace spectrum_ui
