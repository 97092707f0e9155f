/*
 * Draws the loudness module: a title row, a scissored readout panel, and, when the layout gives it
 * width, a history graph. The title row holds the target chip, RESET, and either the title or the
 * TIME chip and legend. The panel is laid out top-down: each drawing step returns the y the next
 * one starts from (integrated reading, first rule, momentary and short-term bars, second rule,
 * range and true peak). LoudnessScaleOf turns the parameters into the clamped target, tolerance
 * and graph range that every part reads. The panel's sizes come from one of three metric tables
 * picked by its height.
 */
#include "render/loudness_module.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/meter_strip.h"
#include "render/primitives.h"
#include "render/spectrum_paints.h"
#include "render/static_layer.h"
#include "render/text_button.h"
#include "ui/loudness_tables.h"

namespace spectrum_ui {
namespace {

// Seconds of history shown by "Loudness History"; 0 is everything since the reset.
constexpr std::array<const char*, 4> kTimeChipTexts = {"30 S", "1 MIN", "5 MIN", "ALL"};
// The longest span the "ALL" graph spreads over; the engine keeps two hours.
constexpr double kLongestSpan = 86400;

float F(double v) { return static_cast<float>(v); }

// Non-finite parameter values fall back to a default here, so one bad value cannot spread NaN
// through the layout.
double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Adds half a point to the rounded value, so a 1-point stroke is centred on a pixel row instead of
// straddling two.
float Crisp(float v) { return Rounded(v) + 0.5f; }

using Run = CurvePoints;

// A trace cut into runs of points: silence (-199 or less) and values that are not numbers end a
// run.
std::vector<Run> Runs(const std::vector<float>& values, const std::vector<float>& ages,
                      double historySeconds, double span, const Rect& G, const LoudnessScale& s) {
  std::vector<Run> runs;
  const size_t n = values.size();
  // When every value has an age, each point is placed by its own age; otherwise the values are
  // spread evenly across the recorded history.
  const bool aged = ages.size() == n;
  // The width the recorded history covers. For example, 15 s recorded on a 30 s span gives half
  // the graph width. A NaN history counts as 0, and anything longer than the span fills the whole
  // width.
  const float c = F(std::clamp(Finite(historySeconds, 0) / span, 0.0, 1.0)) * G.w;
  Run current;
  for (size_t i = 0; i < n; ++i) {
    float x = 0;
    if (aged) {
      // Age 0 lands on the right edge and an age equal to the span on the left edge; older points
      // fall left of G.x and are cut by the graph's scissor.
      x = G.x + G.w - F(ages[i] / span) * G.w;
    } else {
      // The first value goes at the left end of the covered width and the last at the right edge.
      // For example, n = 3 with c = 100 gives offsets of -100, -50 and 0 from the right edge. A
      // single value sits at the right edge.
      x = n > 1 ? G.x + G.w - c + c * static_cast<float>(i) / static_cast<float>(n - 1) : G.x + G.w;
    }
    const float v = values[i];
    // The negated comparison makes NaN end a run as well. A non-finite x, such as one from a NaN
    // age, also ends the run.
    if (!(v > -199) || !std::isfinite(v) || !std::isfinite(x)) {
      if (!current.empty()) runs.push_back(std::move(current));
      // A moved-from vector is valid but unspecified, so it is cleared before it collects the next
      // run.
      current.clear();
      continue;
    }
    current.push_back({x, LoudnessY(G, v, s.bottom, s.top)});
  }
  // The run still open at the end of the trace is kept too.
  if (!current.empty()) runs.push_back(std::move(current));
  return runs;
}

void HLine(NVGcontext* vg, float x0, float x1, float y, NVGcolor colour) {
  nvgBeginPath(vg);
  nvgMoveTo(vg, x0, y);
  nvgLineTo(vg, x1, y);
  nvgStrokeColor(vg, colour);
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
}

// The three sizes of panel metrics, picked by LoudnessPanelMetricsOf from the panel's height.
constexpr LoudnessPanelMetrics kShort = {8, 10, 34, 34, 5, 24, 0, 0, 0, 20, 20, 11, 11, 8};
constexpr LoudnessPanelMetrics kMiddle = {14, 16, 88, 56, 6, 29, 53, 53.5f, 15, 25, 25, 12, 11, 12};
constexpr LoudnessPanelMetrics kTall = {20, 22, 92, 60, 8, 42, 78, 78.5f, 18, 34, 30, 12, 11, 18};

// The level lines with their labels on the right and the time lines with theirs below.
void DrawGraphGrid(NVGcontext* vg, const Rect& G, NVGcolor grid, const LoudnessScale& s,
                   double span) {
  AxisLabels levelLabels{.vertical = true};
  for (const GridLine& line : LoudnessLevelLines(G, s)) {
    // Level lines are drawn at alpha 10 and time lines at alpha 8, so the grid stays faint under
    // the traces.
    HLine(vg, G.x, G.x + G.w, line.at, WithAlphaByte(grid, 10));
    AxisLabel(vg, levelLabels, G.x + G.w + 40, line.at, line.label.c_str(),
              {.size = 12, .colour = kTextHint, .tracking = 0.5f, .align = kAlignRight});
  }
  AxisLabels timeLabels;
  for (const GridLine& line : LoudnessTimeLines(G, span)) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, line.at, G.y);
    nvgLineTo(vg, line.at, G.y + G.h);
    nvgStrokeColor(vg, WithAlphaByte(grid, 8));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
    // A time line whose label was thinned out is still drawn, just unlabelled.
    if (!line.label.empty()) {
      AxisLabel(vg, timeLabels, line.at, G.y + G.h + 16, line.label.c_str(),
                {.size = 12, .colour = kTextHint, .tracking = 1, .align = kAlignCentre});
    }
  }
}

// The tolerance band about the target, the target line and its value.
void DrawTargetBand(NVGcontext* vg, const Rect& G, NVGcolor T, const LoudnessScale& s) {
  // Higher levels map to smaller y, so the band's top is target plus tolerance. LoudnessY clamps,
  // so a band reaching past the graph's range is cut at its edge. For example, target -14 with
  // tolerance 1 shades -13 down to -15.
  const float bandTop = LoudnessY(G, s.target + s.tolerance, s.bottom, s.top);
  const float bandBottom = LoudnessY(G, s.target - s.tolerance, s.bottom, s.top);
  nvgBeginPath(vg);
  nvgRect(vg, G.x, bandTop, G.w, bandBottom - bandTop);
  nvgFillColor(vg, WithAlphaByte(T, 18));
  nvgFill(vg);

  const float ty = LoudnessY(G, s.target, s.bottom, s.top);
  HLine(vg, G.x, G.x + G.w, Crisp(ty), WithAlphaByte(T, 170));
  std::array<char, 32> targetText{};
  // In relative units the target is zero by definition.
  if (s.lu) {
    FormatC(targetText.data(), targetText.size(), "0 LU");
  } else {
    FormatC(targetText.data(), targetText.size(), "%.1f LUFS", TidyZero(s.target, 1));
  }
  Label(vg, G.x + 8, ty - 11, targetText.data(),
        {.size = 11, .colour = WithAlphaByte(T, 200), .tracking = 1.5f});
}

// A glowing dot where the newest short-term value stands.
void DrawTraceEnd(NVGcontext* vg, const std::vector<Run>& shortRuns, NVGcolor S) {
  // The newest value is the last point of the last run. If the newest samples are silent, the dot
  // marks the last audible value instead.
  if (shortRuns.empty() || shortRuns.back().empty()) return;
  const CurvePoint p = shortRuns.back().back();
  nvgBeginPath(vg);
  nvgCircle(vg, p.x, p.y, 12);
  nvgFillPaint(vg, nvgRadialGradient(vg, p.x, p.y, 2, 12, WithAlpha(S, 0.45f), WithAlpha(S, 0.0f)));
  nvgFill(vg);
  nvgBeginPath(vg);
  nvgCircle(vg, p.x, p.y, 4);
  nvgFillColor(vg, S);
  nvgFill(vg);
}

// The short-term trace over a shaded area and the momentary trace, clipped to the graph, and the
// newest short-term value.
void DrawHistory(NVGcontext* vg, const Model& model, const Rect& G, const LoudnessScale& s,
                 double span) {
  const LoudnessData& data = model.loudness;
  // Both traces must have at least two points and the same length; otherwise no history is drawn.
  if (data.historyS.size() < 2 || data.historyM.size() != data.historyS.size()) return;
  const PaletteView pal = PaletteOf(model.colours, ModuleKind::Loudness);
  const NVGcolor S = RgbColour(pal[kSlotShortTerm]);
  const NVGcolor Mo = RgbColour(pal[kSlotMomentary]);
  const std::vector<Run> shortRuns =
      Runs(data.historyS, data.historyAge, data.historySeconds, span, G, s);
  const std::vector<Run> momentaryRuns =
      Runs(data.historyM, data.historyAge, data.historySeconds, span, G, s);

  // The scissor clips the fills and glows, including points older than the span that lie left of
  // the graph. It is restored before the end dot so the dot's glow may spill past the edge.
  nvgSave(vg);
  nvgIntersectScissor(vg, G.x, G.y, G.w, G.h);
  // One shared gradient runs from 6 above the target at 25% alpha down to transparent at the
  // graph's bottom, so every short-term run shades alike.
  const NVGpaint area = nvgLinearGradient(vg, 0, LoudnessY(G, s.target + 6, s.bottom, s.top), 0,
                                          G.y + G.h, WithAlpha(S, 0.25f), WithAlpha(S, 0.0f));
  for (const Run& run : shortRuns) {
    if (run.size() < 2) continue;
    nvgBeginPath(vg);
    CurvePath(vg, run);
    // Dropping both ends to the bottom edge turns the run's curve into a closed area that can be
    // filled.
    nvgLineTo(vg, run.back().x, G.y + G.h);
    nvgLineTo(vg, run.front().x, G.y + G.h);
    nvgClosePath(vg);
    nvgFillPaint(vg, area);
    nvgFill(vg);
  }
  // The momentary trace is drawn before the short-term one, so the short-term trace lies on top.
  for (const Run& run : momentaryRuns) {
    if (run.size() >= 2) GlowCurve(vg, run, WithAlpha(Mo, 0.55f), Mo, 1, 0);
  }
  // The glow choice is clamped to 0..2, giving a glow of 0, 0.9 or 1.8.
  const float glow = 0.9f * static_cast<float>(std::clamp(ParamInt(model, kGlow), 0, 2));
  for (const Run& run : shortRuns) {
    if (run.size() >= 2) GlowCurve(vg, run, S, S, 1.8f, glow);
  }
  nvgRestore(vg);
  DrawTraceEnd(vg, shortRuns, S);
}

void DrawGraph(NVGcontext* vg, const Model& model, const Layout& layout, const LoudnessScale& s) {
  const Rect& G = layout.loudnessGraph;
  const PaletteView pal = PaletteOf(model.colours, ModuleKind::Loudness);
  const double span = LoudnessHistorySpan(model);
  DrawGraphGrid(vg, G, RgbColour(pal[kSlotGrid]), s, span);
  DrawTargetBand(vg, G, RgbColour(pal[kSlotTarget]), s);
  DrawHistory(vg, model, G, s, span);
}

}  // namespace

LoudnessScale LoudnessScaleOf(const Model& model) {
  LoudnessScale s;
  // Choices at or past kCustomLoudTarget read the custom parameter; the others index the preset
  // table.
  const int target = ParamInt(model, kLoudnessTarget);
  // Held to a sane span so that the graph's steps always move it.
  s.target = target >= kCustomLoudTarget
                 ? std::clamp(Finite(model.params[kCustomTarget], -14), -200.0, 200.0)
                 : kLoudTargets[static_cast<size_t>(std::clamp(target, 0, kCustomLoudTarget))].lufs;
  s.tolerance = std::clamp(Finite(model.params[kTargetTolerance], 1), 0.0, 100.0);
  s.truePeakLimit = Finite(model.params[kTruePeakLimit], -1);
  s.lu = ParamChoice<kLoudnessScale>(model) == LoudnessUnits::RelativeToTarget;
  // The graph's top sits 10 above the target and its bottom a clamped range below that. For
  // example, target -14 with range 36 gives top -4 and bottom -40.
  s.top = s.target + 10;
  s.bottom = s.top - std::clamp(Finite(model.params[kLoudnessGraphRange], 36), 12.0, 72.0);
  return s;
}

std::string LoudnessText(double level, const LoudnessScale& s) {
  // Readings of -70 or below, and non-finite ones, show as "-.-". In relative mode the distance to
  // the target is shown with a sign, so -16.2 against a target of -14 reads -2.2.
  if (!std::isfinite(level) || !(level > -70)) return "-.-";
  std::array<char, 32> text{};
  if (s.lu) {
    FormatC(text.data(), text.size(), "%+.1f", TidyZero(level - s.target, 1));
  } else {
    FormatC(text.data(), text.size(), "%.1f", TidyZero(level, 1));
  }
  return text.data();
}

const LoudnessPanelMetrics& LoudnessPanelMetricsOf(float panelHeight) {
  // Panels under 240 use the short metrics, under 300 the middle ones, and anything taller the
  // tall ones.
  return panelHeight < 240 ? kShort : panelHeight < 300 ? kMiddle : kTall;
}

LoudnessTargetTexts LoudnessTargetTextsOf(const Model& model, bool narrow) {
  const LoudnessScale s = LoudnessScaleOf(model);
  const int choice = ParamInt(model, kLoudnessTarget);
  const double tenths = TidyZero(s.target, 1);
  std::array<char, 96> text{};
  // Whole-number targets are printed without a decimal; others keep one decimal.
  if (std::round(tenths * 10) == std::round(tenths) * 10) {
    FormatC(text.data(), text.size(), "%.0f", TidyZero(s.target, 0));
  } else {
    FormatC(text.data(), text.size(), "%.1f", tenths);
  }
  LoudnessTargetTexts t;
  t.level = text.data();
  if (narrow) {
    t.full = t.level;
  } else if (choice >= kCustomLoudTarget) {
    FormatC(text.data(), text.size(), "CUSTOM  %.1f", tenths);
    t.full = text.data();
  } else {
    // Choices at or past custom were handled above; std::max keeps a negative choice on the first
    // preset.
    FormatC(text.data(), text.size(), "%s  %s",
            kLoudTargets[static_cast<size_t>(std::max(choice, 0))].shortName, t.level.c_str());
    t.full = text.data();
  }
  return t;
}

NVGcolor TargetDistanceColour(double d, double tolerance, NVGcolor inTarget, NVGcolor tooLoud,
                              NVGcolor below) {
  // The tolerance is inclusive: d = 1.0 with tolerance 1 counts as on target.
  if (std::fabs(d) <= tolerance) return inTarget;
  return d > 0 ? tooLoud : below;
}

float LoudnessY(const Rect& r, double level, double low, double high) {
  // NaN maps to the bottom, and out-of-range levels stick to the edges. For example, y 0, height
  // 100, range -40..-4 and level -22 give y 50.
  const double v = std::isnan(level) ? low : std::clamp(level, low, high);
  return r.y + F((high - v) / (high - low)) * r.h;
}

std::vector<GridLine> LoudnessLevelLines(const Rect& G, const LoudnessScale& s) {
  std::vector<GridLine> lines;
  // Ranges over 40 get a 12-step grid; narrower ones get a 6-step grid.
  const double step = s.top - s.bottom > 40 ? 12 : 6;
  const double t = s.lu ? s.top - s.target : s.top;
  int rows = 0;  // the range spans at most 72 LU: a dozen rows
  // In LUFS, lines fall on absolute multiples of the step; in LU, they fall on multiples relative
  // to the target. For example, target -14 with top -4 in LU gives floor(10/6)*6 + (-14) = -8,
  // then -14, -20 and so on down to -38, labelled +6, 0, -6 and so on.
  for (double v = std::floor(t / step) * step + (s.lu ? s.target : 0); v >= s.bottom && rows < 64;
       v -= step, ++rows) {
    const float y = Crisp(LoudnessY(G, v, s.bottom, s.top));
    // A line within 4 points of the graph's top is left out, so its label does not sit on the
    // edge.
    if (y - G.y < 4) continue;
    std::array<char, 16> text{};
    if (s.lu) {
      FormatC(text.data(), text.size(), "%+.0f", TidyZero(v - s.target, 0));
    } else {
      FormatC(text.data(), text.size(), "%.0f", TidyZero(v, 0));
    }
    lines.push_back({y, text.data()});
  }
  return lines;
}

double LoudnessHistorySpan(const Model& model) {
  const int choice = std::clamp(ParamInt(model, kLoudnessHistory), 0, 3);
  // The fixed choices take their span from the table. ALL takes the recorded seconds, clamped to
  // 10 s .. one day, so the span is never zero.
  if (choice < 3) return kLoudHistorySeconds[static_cast<size_t>(choice)];
  return std::clamp(Finite(model.loudness.historySeconds, 0), 10.0, kLongestSpan);
}

std::vector<GridLine> LoudnessTimeLines(const Rect& G, double span) {
  std::vector<GridLine> lines;
  if (!(span > 0) || !std::isfinite(span)) return lines;
  double step = 600;
  // The step grows with the span. For example, 300 s gets a line every 60 s, and 3600 s one every
  // 600 s.
  if (span <= 40) {
    step = 5;
  } else if (span <= 90) {
    step = 10;
  } else if (span <= 400) {
    step = 60;
  } else if (span <= 1800) {
    step = 300;
  }
  // Labels only every `every` lines, so they stay about 46 points apart. For example, span 300 on
  // 200 points puts steps 40 points apart, giving ceil(46/40) = 2. Spacing is floored at 1 point,
  // so `every` never exceeds 46.
  const int every = std::max(1, static_cast<int>(std::ceil(46 / std::max(step / span * G.w, 1.0))));
  int n = 0;
  // The small epsilon keeps the line at exactly the span despite the step sums drifting.
  for (double t = 0; t <= span + 1e-6; t += step, ++n) {
    const float x = G.x + G.w - F(t / span) * G.w;
    GridLine line{Crisp(x), {}};
    if (t == 0) {
      line.label = "NOW";
    } else if (x > G.x + 14 && n % every == 0) {
      std::array<char, 16> text{};
      // Steps under a minute are labelled in seconds and the rest in minutes, so t = 120 reads
      // -2m.
      if (step < 60) {
        FormatC(text.data(), text.size(), "-%.0fs", t);
      } else {
        FormatC(text.data(), text.size(), "-%.0fm", t / 60);
      }
      line.label = text.data();
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void DrawLoudnessBar(NVGcontext* vg, const Rect& r, double value, double peak, double target,
                     double low, double high, NVGcolor barColour, NVGcolor targetColour) {
  RoundRect(vg, r, 4);
  nvgFillColor(vg, kPlotBackground);
  nvgFill(vg);
  // A value at or below the graph's low end draws no fill, only the empty track.
  if (std::isfinite(value) && value > low) {
    const float y = LoudnessY(r, value, low, high);
    // The fill is inset 3 points and runs from the value's y down to 3 above the bottom. The
    // height is floored at 0 for values just above the low end.
    RoundRect(vg, {r.x + 3, y, r.w - 6, std::max(r.y + r.h - 3 - y, 0.0f)}, 2.5f);
    nvgFillPaint(
        vg, nvgLinearGradient(vg, 0, r.y + r.h, 0, r.y, WithAlpha(barColour, 0.35f), barColour));
    nvgFill(vg);
  }
  if (std::isfinite(peak) && peak > low) {
    nvgBeginPath(vg);
    nvgRect(vg, r.x + 3, LoudnessY(r, peak, low, high) - 1, r.w - 6, 2);
    nvgFillColor(vg, kTextBright);
    nvgFill(vg);
  }
  nvgBeginPath(vg);
  // The target mark sticks 4 points out on each side and is drawn last, so it stays visible over
  // the fill.
  nvgRect(vg, r.x - 4, LoudnessY(r, target, low, high) - 0.75f, r.w + 8, 1.5f);
  nvgFillColor(vg, targetColour);
  nvgFill(vg);
}

namespace {

// What the loudness panel's parts share: the panel, its readings and scale, the scheme's colours
// and the panel's sizes.
struct LoudnessLook {
  Rect P;
  bool narrow = false;
  LoudnessScale s;
  NVGcolor S{}, Mo{}, T{}, inTarget{}, over{};
  // Points at one of the static metric tables, so it never outlives its target.
  const LoudnessPanelMetrics* pm = nullptr;
  // True exactly when pm is kShort; both follow from the panel height being under 240.
  bool isShort = false;
  float a = 4;     // the panel's top margin
  float size = 0;  // the integrated reading's size
};

// The target chip: its label where there is room, and the target in full or by level alone.
void DrawTargetChip(NVGcontext* vg, const Model& model, const Layout& layout,
                    const LoudnessLook& k) {
  const Rect& c = layout.loudnessTarget;
  const LoudnessTargetTexts targetTexts = LoudnessTargetTextsOf(model, k.narrow);
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 15);
  // The full target text is used when it fits the chip, less 4 points; otherwise only the level is
  // shown.
  const std::string& target = TrackedWidth(vg, targetTexts.full.c_str(), 1) > c.w - 4
                                  ? targetTexts.level
                                  : targetTexts.full;
  const float textWidth = TrackedWidth(vg, target.c_str(), 1);
  nvgFontSize(vg, 12);
  const float labelWidth = TrackedWidth(vg, "TARGET", 2);
  const bool targetHovered = model.hover.kind == HitKind::LoudnessTarget;
  float textX = c.x + 2;
  // The TARGET label is drawn only when the label, an 8-point gap and the target text all fit;
  // otherwise the text starts at the chip's left edge.
  if (c.w >= labelWidth + 8 + textWidth) {
    Label(vg, c.x + 2, c.y + c.h / 2, "TARGET",
          {.size = 12, .colour = targetHovered ? kTextSecondary : kTextMuted, .tracking = 2});
    textX = c.x + 2 + labelWidth + 8;
  }
  Label(vg, textX, c.y + c.h / 2 + 0.5f, target.c_str(),
        {.size = 15, .colour = WithAlpha(k.T, targetHovered ? 1.0f : 0.85f), .tracking = 1});
}

// The wide title row's TIME chip and the legend of the graph's lines, each entry only where it
// fits before `rightLimit`.
void DrawTimeAndLegend(NVGcontext* vg, const Model& model, const Layout& layout,
                       const LoudnessLook& k, float rightLimit) {
  const Rect& m = layout.moduleRect[ModuleKind::Loudness];
  const float y0 = m.y + 23;
  const int choice = std::clamp(ParamInt(model, kLoudnessHistory), 0, 3);
  DrawChip(vg, layout.loudnessTime, "TIME", kTimeChipTexts[static_cast<size_t>(choice)],
           kTextActive, model.hover.kind == HitKind::LoudnessTime);
  struct Entry {
    const char* text;
    NVGcolor colour;
  };
  const Entry legend[3] = {{"SHORT-TERM", k.S}, {"MOMENTARY", k.Mo}, {"TARGET", k.T}};
  float x = m.x + 27;
  for (const Entry& entry : legend) {
    nvgFontFace(vg, kSaira);
    nvgFontSize(vg, 13);
    const float w = TrackedWidth(vg, entry.text, 2.4f);
    // Skipping with continue leaves x where it is, so a later, shorter entry can still take the
    // free space.
    if (x + 26 + w > rightLimit) continue;
    RoundRect(vg, {x, y0 - 1.5f, 16, 3}, 1.5f);
    nvgFillColor(vg, entry.colour);
    nvgFill(vg);
    Label(vg, x + 26, y0, entry.text, kModuleTitle);
    // Each entry advances by its text width plus 56 points: the swatch and its gap before the
    // text, then the space to the next entry.
    x += w + 56;
  }
}

// The title row: the target chip, RESET, and the title or (wide) the TIME chip and the legend.
// Returns the panel's top margin.
float DrawLoudnessTitleRow(NVGcontext* vg, const Model& model, const Layout& layout,
                           const LoudnessLook& k) {
  const Rect& m = layout.moduleRect[ModuleKind::Loudness];
  DrawTargetChip(vg, model, layout, k);
  DrawTextButton(vg, layout.loudnessReset, "RESET", model.hover.kind == HitKind::LoudnessReset,
                 false);

  // The legend stops 10 short of the curve button when it is laid out, and 12 short of the gear
  // button otherwise.
  const float rightLimit = layout.loudnessCurve.w > 0
                               ? layout.loudnessCurve.x - 10
                               : layout.gearButton[ModuleKind::Loudness].x - 12;
  if (!k.narrow) {
    DrawTimeAndLegend(vg, model, layout, k, rightLimit);
    return 10;
  }
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 13);
  if (m.x + 22 + TrackedWidth(vg, "LOUDNESS", 2.4f) <= rightLimit) {
    Label(vg, m.x + 22, m.y + 23, "LOUDNESS", kModuleTitle);
  }
  return 4;
}

// The integrated loudness with its unit and, when measured, its distance to the target.
// Returns the reading's baseline.
float DrawIntegrated(NVGcontext* vg, const LoudnessData& data, const LoudnessLook& k,
                     float integratedEnd) {
  const Rect& P = k.P;
  const bool narrow = k.narrow;
  const LoudnessScale& s = k.s;
  const float a = k.a;
  const float size = k.size;
  const bool isShort = k.isShort;
  // The baseline sits below the panel's top margin by the reading's size, plus 16 in a short panel
  // or 2 otherwise.
  const float B = P.y + a + size + (isShort ? 16 : 2);
  const std::string integrated = LoudnessText(data.integrated, s);
  // Uses the same test as LoudnessText, so the distance is shown only beside a real number.
  const bool measured = std::isfinite(data.integrated) && data.integrated > -70;
  nvgFontFace(vg, kRajdhani);
  nvgFontSize(vg, size);
  nvgFontBlur(vg, 0);
  nvgFillColor(vg, measured ? kTextBright : kTextHint);
  nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
  const float end = nvgText(vg, P.x - 3, B, integrated.c_str(), nullptr);
  // The unit starts 8 points after the number's end; unitEnd is where the unit text finishes.
  const float unitEnd =
      end + 8 +
      Label(vg, end + 8, B - 12, s.lu ? "LU" : "LUFS",
            {.size = narrow ? 13.0f : 15.0f, .colour = kTextSecondary, .tracking = 2});

  // In a panel squeezed below its size the right-hand texts would run into the left-hand ones;
  // they are left out rather than drawn over them.
  const auto startsAfter = [&](const char* text, float textSize, float tracking, const char* face,
                               float left) {
    nvgFontFace(vg, face);
    nvgFontSize(vg, textSize);
    // A right-aligned text fits only if its left edge leaves at least 6 points after `left`.
    return P.x + P.w - TrackedWidth(vg, text, tracking) >= left + 6;
  };
  if (measured) {
    const double d = data.integrated - s.target;
    std::array<char, 96> diff{};
    FormatC(diff.data(), diff.size(), "%+.1f LU", TidyZero(d, 1));
    // Louder than the target uses the over colour; quieter uses the short-term colour.
    const NVGcolor colour = TargetDistanceColour(d, s.tolerance, k.inTarget, k.over, k.S);
    const float diffSize = narrow ? 17 : 20;
    if (startsAfter(diff.data(), diffSize, 1, kRajdhani, unitEnd)) {
      Label(vg, P.x + P.w, B - 12, diff.data(),
            {.face = kRajdhani,
             .size = diffSize,
             .colour = colour,
             .tracking = 1,
             .align = kAlignRight});
    }
    const float toY = isShort ? P.y + a + 8 : narrow ? B - 34 : B - 40;
    // On the title's line in a short panel; else beside the number when it reaches that high.
    const float left = isShort ? integratedEnd : toY > B - 0.75f * size ? end : P.x;
    if (startsAfter("TO TARGET", 11, 2, kSaira, left)) {
      Label(vg, P.x + P.w, toY, "TO TARGET",
            {.size = 11, .colour = kTextHint, .tracking = 2, .align = kAlignRight});
    }
  }

  return B;
}

// The momentary and short-term bars with their names, values and maxima. Returns the bottom
// of the bars.
float DrawLoudnessBars(NVGcontext* vg, const LoudnessData& data, const LoudnessLook& k, float y1) {
  const Rect& P = k.P;
  const bool narrow = k.narrow;
  const LoudnessScale& s = k.s;
  const LoudnessPanelMetrics& pm = *k.pm;
  const bool isShort = k.isShort;
  const float barTop = y1 + pm.barTop;
  // Bars fill down to the panel's bottom less roomBelow, but never shrink below smallestBar; a
  // taller bar is cut by the panel's scissor.
  const float h = std::max(P.y + P.h - pm.roomBelow - barTop, pm.smallestBar);
  const float barWidth = narrow ? 18 : 26;
  const float dx = narrow ? 28 : 40;
  struct Bar {
    const char* wideLabel;
    const char* narrowLabel;
    double value;
    double peak;
    NVGcolor colour;
  };
  const Bar bars[2] = {{"MOMENTARY", "MOMENT.", data.momentary, data.historyMaxM, k.Mo},
                       {"SHORT-TERM", "SHORT", data.shortTerm, data.historyMaxS, k.S}};
  const float labelSize = narrow ? pm.labelSizeNarrow : pm.labelSize;
  const float valueSize = narrow ? pm.valueSizeNarrow : pm.valueSize;
  for (int i = 0; i < 2; ++i) {
    const Bar& bar = bars[i];
    // The second bar starts at the panel's middle.
    const float x = i == 0 ? P.x : P.x + P.w / 2;
    DrawLoudnessBar(vg, {x, barTop, barWidth, h}, bar.value, bar.peak, s.target, s.bottom, s.top,
                    bar.colour, k.T);
    // The first bar's name stops short of the second bar, or is left out.
    const char* name = narrow ? bar.narrowLabel : bar.wideLabel;
    const float nameTracking = narrow ? 1.4f : 2.4f;
    nvgFontFace(vg, kSaira);
    nvgFontSize(vg, labelSize);
    if (i == 1 || x + dx + TrackedWidth(vg, name, nameTracking) <= P.x + P.w / 2 - 4) {
      Label(vg, x + dx, barTop + pm.labelY, name,
            {.size = labelSize, .colour = kTextMuted, .tracking = nameTracking});
    }
    Label(vg, x + dx, barTop + pm.valueY, LoudnessText(bar.value, s).c_str(),
          {.face = kRajdhani, .size = valueSize, .colour = bar.colour, .tracking = 0.5f});
    // Short panels leave out the MAX rows.
    if (!isShort) {
      Label(vg, x + dx, barTop + pm.maxY, "MAX", {.size = 11, .colour = kTextHint, .tracking = 2});
      Label(vg, x + dx + 40, barTop + pm.largestY, LoudnessText(bar.peak, s).c_str(),
            {.face = kRajdhani, .size = pm.largestSize, .colour = kTextActive, .tracking = 0.5f});
    }
  }

  return barTop + h;
}

// The loudness range and the true peak maximum under the second rule.
void DrawRangeAndPeak(NVGcontext* vg, const LoudnessData& data, const LoudnessLook& k, float y2) {
  const Rect& P = k.P;
  const bool narrow = k.narrow;
  const LoudnessScale& s = k.s;
  const float ph = P.h;
  std::array<char, 16> range{};
  if (std::isfinite(data.range)) {
    FormatC(range.data(), range.size(), "%.1f LU", TidyZero(data.range, 1));
  } else {
    FormatC(range.data(), range.size(), "-.- LU");
  }
  std::array<char, 20> truePeak{};
  if (std::isfinite(data.maxTruePeak) && data.maxTruePeak > -100) {
    FormatC(truePeak.data(), truePeak.size(), "%.1f dBTP", TidyZero(data.maxTruePeak, 1));
  } else {
    FormatC(truePeak.data(), truePeak.size(), "-.- dBTP");
  }
  // A NaN maximum compares false here, so no reading stays in the rest colour.
  const NVGcolor tpColour = data.maxTruePeak > s.truePeakLimit ? k.over : kTextActive;
  if (k.isShort) {
    const float y = y2 + 14;
    // Label returns the caption's width, so each value starts 8 points after its caption.
    const float lra = Label(vg, P.x, y, "LRA", kCaption);
    const float tp = Label(vg, P.x + P.w / 2, y, "TP", kCaption);
    Label(vg, P.x + lra + 8, y + 0.5f, range.data(),
          {.face = kRajdhani, .size = 16, .colour = kTextActive, .tracking = 0.5f});
    Label(vg, P.x + P.w / 2 + tp + 8, y + 0.5f, truePeak.data(),
          {.face = kRajdhani, .size = 16, .colour = tpColour, .tracking = 0.5f});
  } else {
    const float y = y2 + (ph < 300 ? 24 : 30);
    Label(vg, P.x, y, narrow ? "LRA" : "LOUDNESS RANGE",
          {.size = 11.5f, .colour = kTextMuted, .tracking = 2});
    Label(vg, P.x + P.w / 2, y, narrow ? "TRUE PEAK" : "TRUE PEAK MAX",
          {.size = 11.5f, .colour = kTextMuted, .tracking = 2});
    Label(vg, P.x, y + 28, range.data(),
          {.face = kRajdhani, .size = 24, .colour = kTextActive, .tracking = 0.5f});
    Label(vg, P.x + P.w / 2, y + 28, truePeak.data(),
          {.face = kRajdhani, .size = 24, .colour = tpColour, .tracking = 0.5f});
  }
}

}  // namespace

void DrawLoudnessModule(NVGcontext* vg, const Model& model, const Layout& layout) {
  const PaletteView pal = PaletteOf(model.colours, ModuleKind::Loudness);
  LoudnessLook k;
  k.P = layout.loudnessPanel;
  k.narrow = layout.loudnessNarrow;
  k.s = LoudnessScaleOf(model);
  k.S = RgbColour(pal[kSlotShortTerm]);
  k.Mo = RgbColour(pal[kSlotMomentary]);
  k.T = RgbColour(pal[kSlotTarget]);
  k.inTarget = RgbColour(pal[kSlotInTarget]);
  k.over = RgbColour(pal[kSlotOver]);
  const Rect& P = k.P;

  ModuleHeader(vg, layout.moduleRect[ModuleKind::Loudness], model.colours.surfaceLight,
               ModuleInfoOf(ModuleKind::Loudness).title);
  BeginLiveDrawing(vg);
  // The title row must be drawn first: its return value is the top margin that the INTEGRATED
  // caption and the reading below use.
  k.a = DrawLoudnessTitleRow(vg, model, layout, k);
  const float integratedEnd = P.x + Label(vg, P.x, P.y + k.a + 8, "INTEGRATED",
                                          {.size = 13, .colour = kTextMuted, .tracking = 3});

  const float ph = P.h;
  k.isShort = ph < 240;
  k.pm = &LoudnessPanelMetricsOf(ph);
  const float cap = k.narrow ? std::min(0.24f * P.w, 60.0f) : 86.0f;
  // For example, a wide panel 250 high gets 0.19*250 = 47.5. A short panel 200 high gets 38 here,
  // then min(clamp(34, 24, 36), 38) = 34 below.
  k.size = ph < 300 ? std::min(std::max(0.19f * ph, 36.0f), cap) : cap;
  if (k.isShort) k.size = std::min(std::clamp(0.17f * ph, 24.0f, 36.0f), k.size);

  nvgSave(vg);
  // Texts may pass the panel's left, top and right edges by 6 points, and its bottom by 2.
  nvgIntersectScissor(vg, P.x - 6, P.y - 6, P.w + 12, P.h + 8);
  const float B = DrawIntegrated(vg, model.loudness, k, integratedEnd);
  // Each part returns the y its successor starts from, so a larger reading pushes the rules and
  // bars down.
  const float y1 = B + k.pm->firstRule;
  HLine(vg, P.x, P.x + P.w, y1, nvgRGB(42, 44, 48));
  const float barsEnd = DrawLoudnessBars(vg, model.loudness, k, y1);
  const float y2 = barsEnd + k.pm->secondRule;
  HLine(vg, P.x, P.x + P.w, y2, nvgRGB(42, 44, 48));
  DrawRangeAndPeak(vg, model.loudness, k, y2);
  nvgRestore(vg);

  // The graph is drawn only when the layout gives it width.
  if (layout.loudnessGraph.w > 0) DrawGraph(vg, model, layout, k.s);
}

}  // namespace spectrum_ui
