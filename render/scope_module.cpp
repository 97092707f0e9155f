/*
 * Draws the oscilloscope module: header, grid, two traces and a status line. ScopeTraces cleans
 * the meter buffers into left/right or mid/side vectors and asks ScopeWindowOf which stretch to
 * show: the newest span, or one starting at a rising zero crossing. TracePath then draws each
 * vector as a min/max envelope, one point pair per plot column. ScopeTraces hands back the
 * window's real span and whether it triggered, and DrawScopeModule passes both to ScopeStatusText.
 */
#include "render/scope_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/meter_strip.h"
#include "render/primitives.h"
#include "render/static_layer.h"

namespace spectrum_ui {
namespace {

float Round(float v) { return std::round(v); }

// Samples that are not numbers draw as silence, and far-out values are held to a bound, so no
// coordinate of a path is ever undefined.
float Usable(float v) { return std::isfinite(v) ? std::clamp(v, -64.0f, 64.0f) : 0.0f; }

// A non-finite value gives the fallback, so a NaN span parameter reads as 20 ms.
double Clamped(double v, double lo, double hi, double fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// One channel's envelope: a point at the column's maximum, and one at its minimum when the two
// differ enough to be seen.
void TracePath(NVGcontext* vg, const std::vector<float>& s, const ScopeWindow& w, const Rect& P,
               float gain) {
  const int n = static_cast<int>(s.size());
  // At least two columns, so the division by columns - 1 below never divides by zero.
  const int columns = std::max(static_cast<int>(P.w), 2);
  const float mid = P.y + P.h / 2;
  // Full scale reaches 0.46 of the plot height from the centre; the 1.1 clamp keeps an overload at
  // 0.506, just past the edge.
  auto y = [&](float v) { return mid - 0.46f * P.h * std::clamp(v * gain, -1.1f, 1.1f); };
  nvgBeginPath(vg);
  for (int k = 0; k < columns; ++k) {
    // Column k covers samples a..b. With length 960 over 300 columns, column 0 is 0..3 and column
    // 4 is 12..16. Forcing b > a gives every column a sample even when there are more columns than
    // samples.
    const long long a = static_cast<long long>(k) * w.length / columns;
    const long long b = std::max(static_cast<long long>(k + 1) * w.length / columns, a + 1);
    const int from = w.start + static_cast<int>(a);
    const int to = std::min(w.start + static_cast<int>(b), n);
    float hi = -1e30f, lo = 1e30f;
    for (int i = from; i < to; ++i) {
      hi = std::max(hi, s[static_cast<size_t>(i)]);
      lo = std::min(lo, s[static_cast<size_t>(i)]);
    }
    // A column with no samples draws on the centre line.
    if (from >= to) hi = lo = 0;
    const float x = P.x + static_cast<float>(k) * P.w / static_cast<float>(columns - 1);
    if (k == 0) {
      nvgMoveTo(vg, x, y(hi));
    } else {
      nvgLineTo(vg, x, y(hi));
    }
    if (hi - lo > 0.002f) nvgLineTo(vg, x, y(lo));
  }
}

// The plot's background, its grid of tenths across and eighths down, and the centre line.
void DrawScopeGrid(NVGcontext* vg, const Rect& P, const PaletteView& pal) {
  RoundRect(vg, P, 4);
  nvgFillColor(vg, kPlotBackground);
  nvgFill(vg);

  nvgBeginPath(vg);
  for (int k = 1; k <= 9; ++k) {
    // Rounding and then adding 0.5 puts each one-pixel line on a pixel centre.
    const float x = Round(P.x + k * P.w / 10) + 0.5f;
    nvgMoveTo(vg, x, P.y);
    nvgLineTo(vg, x, P.y + P.h);
  }
  for (int k = 1; k <= 7; ++k) {
    const float y = Round(P.y + k * P.h / 8) + 0.5f;
    nvgMoveTo(vg, P.x, y);
    nvgLineTo(vg, P.x + P.w, y);
  }
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, RgbColour(pal[kSlotGrid], 12));
  nvgStroke(vg);
  nvgBeginPath(vg);
  const float centre = Round(P.y + P.h / 2) + 0.5f;
  nvgMoveTo(vg, P.x, centre);
  nvgLineTo(vg, P.x + P.w, centre);
  nvgStrokeColor(vg, RgbColour(pal[kSlotGrid], 34));
  nvgStroke(vg);
}

// The two traces' legend in the header, each entry only where it fits before the gear.
void DrawScopeLegend(NVGcontext* vg, const Model& m, const Layout& layout, const PaletteView& pal) {
  const Rect& M = layout.moduleRect[ModuleKind::Scope];
  const bool midSide = ParamChoice<kScopeChannels>(m) == ScopeChannels::MidSide;
  const float limit = layout.gearButton[ModuleKind::Scope].x - 10;
  const float x0 = M.x + 160;
  // Each entry needs 60 points before the gear, less 10. The negated comparison also drops the
  // legend when the limit is NaN.
  if (!(x0 + 60 <= limit)) return;
  RoundRect(vg, {x0, M.y + 21.5f, 14, 3}, 1.5f);
  nvgFillColor(vg, RgbColour(pal[kSlotCurve1]));
  nvgFill(vg);
  const char* first = midSide ? "MID" : "LEFT";
  const float w1 = Label(vg, x0 + 22, M.y + 23, first, kCaption);
  const float x1 = x0 + 22 + w1 + 22;
  if (!(x1 + 60 <= limit)) return;
  RoundRect(vg, {x1, M.y + 21.5f, 14, 3}, 1.5f);
  nvgFillColor(vg, RgbColour(pal[kSlotCurve2]));
  nvgFill(vg);
  Label(vg, x1 + 22, M.y + 23, midSide ? "SIDE" : "RIGHT", kCaption);
}

}  // namespace

// The 40-point top inset clears the header and the 32-point bottom inset leaves room for the
// status line. The plot is at least 30 tall.
Rect ScopePlot(const Rect& m) { return {m.x + 16, m.y + 40, m.w - 32, std::max(m.h - 72, 30.0f)}; }

ScopeWindow ScopeWindowOf(const float* a, int n, double requestedMs, double sampleRate,
                          bool trigger) {
  ScopeWindow w;
  w.spanMs = Clamped(requestedMs, 2, 80, 20);
  // A null or short vector gets start 0 and length 0, so nothing is traced.
  if (a == nullptr || n < 64) return w;
  const double rate = Clamped(sampleRate, 1000, 1e6, 48000);
  // For 20 ms at 48000 Hz, k is 960. With n = 4096, W = min(960, 2048) = 960 and the span stays 20
  // ms. A capped W recomputes the span.
  const long k = std::lround(w.spanMs * rate / 1000);
  // The sample count is an integer: at most half the vector, so a trigger has a window's
  // length to look back in.
  const int W = k < 16 ? 16 : static_cast<int>(std::min<long>(k, n / 2));
  w.length = W;
  w.spanMs = W * 1000.0 / rate;
  if (W + 2 >= n) {
    w.start = 0;
    w.length = std::min(W, n);
    return w;
  }
  w.start = n - W;
  if (trigger) {
    // Searches backwards from n - W at most W samples, so a window starting at the newest rising
    // crossing still holds W samples. For n = 4096 and W = 960, i runs from 3136 down to 2177.
    const int lo = n - W > W ? n - W - W : 1;
    for (int i = n - W; i > lo; --i) {
      if (a[i - 1] < 0 && a[i] >= 0) {
        w.start = i;
        w.triggered = true;
        break;
      }
    }
  }
  return w;
}

std::string ScopeStatusText(double spanMs, bool trigger, bool triggered, float gain) {
  std::array<char, 16> gainPart{};
  // The gain shows only above 1.05; gain 2 adds "  |  x2.0".
  if (std::isfinite(gain) && gain > 1.05f)
    FormatC(gainPart.data(), gainPart.size(), "  |  x%.1f", gain);
  // FREE means the trigger is on but no crossing was found.
  const char* trigPart = triggered ? "  |  TRIG" : trigger ? "  |  FREE" : "";
  std::array<char, 64> text{};
  FormatC(text.data(), text.size(), "%.0f MS%s%s", std::isfinite(spanMs) ? spanMs : 0.0, trigPart,
          gainPart.data());
  return text.data();
}

void ScopeTraces(NVGcontext* vg, const Model& m, const Rect& P, NVGcolor first, NVGcolor second,
                 NVGcolor glow, float width, bool& triggered, double& spanMs) {
  triggered = false;
  // Set before the early return, so the caller still gets a span and an untriggered result when
  // there are no samples.
  spanMs = Clamped(m.params[kScopeTime], 2, 80, 20);
  const std::vector<float>& L = m.meters.scopeL;
  const std::vector<float>& R = m.meters.scopeR;
  // The cap keeps indices within int range. Buffers of unequal length, or fewer than 64 samples,
  // draw nothing.
  const int n = static_cast<int>(std::min<size_t>(L.size(), 1 << 24));
  if (n < 64 || R.size() != L.size()) return;
  const bool midSide = ParamChoice<kScopeChannels>(m) == ScopeChannels::MidSide;
  std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
  for (size_t i = 0; i < a.size(); ++i) {
    const float l = Usable(L[i]), r = Usable(R[i]);
    a[i] = midSide ? (l + r) / 2 : l;
    b[i] = midSide ? (l - r) / 2 : r;
  }
  // The trigger is only looked for on the first trace.
  const ScopeWindow w =
      ScopeWindowOf(a.data(), n, spanMs, m.sampleRate, SwitchOn(m, kScopeTrigger));
  triggered = w.triggered;
  spanMs = w.spanMs;
  const float g =
      std::isfinite(m.meters.scopeGain) ? std::clamp(m.meters.scopeGain, 0.0f, 1e6f) : 1.0f;
  // The second trace is stroked first so the first lies on top, with its glow beneath it.
  TracePath(vg, b, w, P, g);
  nvgStrokeColor(vg, second);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
  TracePath(vg, a, w, P, g);
  if (glow.a > 0) {
    nvgStrokeColor(vg, glow);
    nvgStrokeWidth(vg, 4 * width);
    nvgStroke(vg);
  }
  nvgStrokeColor(vg, first);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
}

void DrawScopeModule(NVGcontext* vg, const Model& m, const Layout& layout) {
  const Rect& M = layout.moduleRect[ModuleKind::Scope];
  // The negated comparisons also skip NaN sizes.
  if (!(M.w > 0) || !(M.h > 0)) return;
  const PaletteView pal = PaletteOf(m.colours, ModuleKind::Scope);
  ModuleHeader(vg, M, m.colours.surfaceLight, ModuleInfoOf(ModuleKind::Scope).title);

  const Rect P = ScopePlot(M);
  DrawScopeGrid(vg, P, pal);
  BeginLiveDrawing(vg);

  // Levels 0, 1 and 2 give a glow alpha of 0, 30 and 61. At level 0 ScopeTraces skips the glow
  // stroke.
  const int glowLevel = std::clamp(ParamInt(m, kGlow), 0, 2);
  bool triggered = false;
  double spanMs = 0;
  // Save and restore confine the scissor to the traces, so the legend and labels draw outside the
  // plot.
  nvgSave(vg);
  nvgIntersectScissor(vg, P.x, P.y, P.w, P.h);
  ScopeTraces(vg, m, P, RgbColour(pal[kSlotCurve1]), RgbColour(pal[kSlotCurve2], 200),
              RgbColour(pal[kSlotGlow], static_cast<int>(0.12 * glowLevel * 255)), 1.3f, triggered,
              spanMs);
  nvgRestore(vg);
  DrawScopeLegend(vg, m, layout, pal);

  const bool trigger = SwitchOn(m, kScopeTrigger);
  // This uses the span that ScopeTraces measured, not the raw parameter.
  const std::string status = ScopeStatusText(spanMs, trigger, triggered, m.meters.scopeGain);
  Label(vg, P.x + P.w, P.y + P.h + 14, status.c_str(),
        {.size = 11,
         .colour = triggered ? kWarning : kTextHint,
         .tracking = 2,
         .align = kAlignRight});
  Label(vg, P.x, P.y + P.h + 14, "0",
        {.face = kRajdhani, .size = 11, .colour = kTextHint, .tracking = 1});
}

}  // namespace spectrum_ui
