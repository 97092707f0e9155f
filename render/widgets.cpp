/*
 * Draws the settings controls with NanoVG. Each public function builds paths from its rectangle
 * and arguments and fills or strokes them at once, sharing the Frame, Glow and Dot pieces and
 * keeping nothing between calls. FormatValue turns a parameter value into its display text, either
 * by picking an option label or by printing the value with the row's printf format.
 */
#include "render/widgets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "render/primitives.h"

namespace spectrum_ui {
namespace {

// Panel fill and outline that Frame gives the segmented control and the stepper.
constexpr NVGcolor kFrameFill = FixedColour(26, 28, 31);
constexpr NVGcolor kFrameStroke = FixedColour(64, 67, 72);

void Frame(NVGcontext* vg, const Rect& r) {
  RoundRect(vg, r, 6);
  nvgFillColor(vg, kFrameFill);
  nvgFill(vg);
  nvgStrokeColor(vg, kFrameStroke);
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
}

// A soft accent halo: the radial gradient runs from 45% accent alpha at radius `inner` to fully
// transparent at `outer`, over a circle of radius `outer`.
void Glow(NVGcontext* vg, float x, float y, float inner, float outer) {
  nvgBeginPath(vg);
  nvgCircle(vg, x, y, outer);
  nvgFillPaint(vg, nvgRadialGradient(vg, x, y, inner, outer, WithAlpha(kAccent, 0.45f),
                                     WithAlpha(kAccent, 0.f)));
  nvgFill(vg);
}

void Dot(NVGcontext* vg, float x, float y, float radius, NVGcolor colour) {
  nvgBeginPath(vg);
  nvgCircle(vg, x, y, radius);
  nvgFillColor(vg, colour);
  nvgFill(vg);
}

// FormatC with a format taken from the widget table at run time.
std::size_t FormatRow(char* out, std::size_t size, const char* format, double value) {
  // Every format of the table prints exactly one double; the table is constant.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  return FormatC(out, size, format, value);
#pragma GCC diagnostic pop
}

}  // namespace

void DrawSegmented(NVGcontext* vg, const Rect& r, const char* const* labels, int count,
                   int selected, int hovered, float fontSize) {
  Frame(vg, r);
  if (count <= 0 || labels == nullptr) return;
  // Equal cells: r.w 300 with 3 labels gives 100-pixel cells, each inset 2 pixels on every side,
  // so 96 wide.
  const float cellW = r.w / static_cast<float>(count);
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, fontSize);
  nvgFontBlur(vg, 0);
  for (int i = 0; i < count; ++i) {
    const Rect cell{r.x + static_cast<float>(i) * cellW + 2, r.y + 2, cellW - 4, r.h - 4};
    const bool isSelected = i == selected;
    // Hover is ignored on the selected cell, so the selected look always wins.
    const bool isHovered = !isSelected && i == hovered;
    if (isSelected) {
      RoundRect(vg, cell, 4);
      nvgFillColor(vg, nvgRGB(14, 60, 66));
      nvgFill(vg);
      nvgStrokeColor(vg, WithAlphaByte(kAccent, 200));
      nvgStrokeWidth(vg, 1);
      nvgStroke(vg);
    } else if (isHovered) {
      RoundRect(vg, cell, 4);
      nvgFillColor(vg, nvgRGB(40, 42, 46));
      nvgFill(vg);
    }
    nvgFontFace(vg, kSaira);
    nvgFontSize(vg, fontSize);
    nvgFontBlur(vg, 0);
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
    nvgFillColor(vg, isSelected ? kAccent : isHovered ? kTextActive : kTextSecondary);
    // A null label draws as empty text; the half-pixel drop nudges the glyphs to the visual
    // middle.
    nvgText(vg, cell.x + cell.w / 2, cell.y + cell.h / 2 + 0.5f, labels[i] ? labels[i] : "",
            nullptr);
  }
}

void DrawToggle(NVGcontext* vg, const Rect& r, bool on, bool hovered) {
  // A corner radius of half the height turns the rectangle into a pill.
  RoundRect(vg, r, r.h / 2);
  nvgFillColor(vg, on ? nvgRGB(14, 60, 66) : nvgRGB(36, 38, 42));
  nvgFill(vg);
  nvgStrokeWidth(vg, 1.5f);
  if (on) {
    nvgStrokeColor(vg, WithAlphaByte(kAccent, hovered ? 255 : 210));
  } else {
    nvgStrokeColor(vg, hovered ? nvgRGB(110, 113, 118) : kOutline);
  }
  nvgStroke(vg);
  // Knob radius: for r.h 24 the knob has radius 8 and is centred r.h/2 from one end, leaving 4
  // pixels to the pill edge; its glow runs from radius 4 to 24.
  const float k = r.h / 2 - 4;
  const float cy = r.y + r.h / 2;
  if (on) {
    const float cx = r.x + r.w - r.h / 2;
    Glow(vg, cx, cy, 0.5f * k, 3 * k);
    Dot(vg, cx, cy, k, kAccent);
  } else {
    Dot(vg, r.x + r.h / 2, cy, k, nvgRGB(130, 133, 138));
  }
}

void DrawStepper(NVGcontext* vg, const Rect& r, const char* text, int hoverPart) {
  Frame(vg, r);
  nvgBeginPath(vg);
  // Dividers at r.h from each end mark off a square button area at each side, inset 5 pixels top
  // and bottom.
  nvgMoveTo(vg, r.x + r.h, r.y + 5);
  nvgLineTo(vg, r.x + r.h, r.y + r.h - 5);
  nvgMoveTo(vg, r.x + r.w - r.h, r.y + 5);
  nvgLineTo(vg, r.x + r.w - r.h, r.y + r.h - 5);
  nvgStrokeColor(vg, nvgRGB(52, 54, 59));
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  const float cy = r.y + r.h / 2;
  // The minus is a 10 by 1.5 bar centred in the left square, in accent while hoverPart is
  // negative.
  FillRect(vg, r.x + r.h / 2 - 5, cy - 0.75f, 10, 1.5f, hoverPart < 0 ? kAccent : kTextSecondary);
  // Left edge of the plus square; the plus is a horizontal and a vertical bar crossed at its
  // centre.
  const float u = r.x + r.w - r.h;
  const NVGcolor plus = hoverPart > 0 ? kAccent : kTextSecondary;
  FillRect(vg, u + r.h / 2 - 5, cy - 0.75f, 10, 1.5f, plus);
  FillRect(vg, u + r.h / 2 - 0.75f, cy - 5, 1.5f, 10, plus);
  nvgFontFace(vg, kRajdhani);
  nvgFontSize(vg, 24);
  nvgFontBlur(vg, 0);
  nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
  nvgFillColor(vg, kWarning);
  nvgText(vg, r.x + r.w / 2, cy + 1, text ? text : "", nullptr);
}

void DrawChoiceRow(NVGcontext* vg, const Rect& r, const char* text, bool selected, bool hovered) {
  if (selected || hovered) {
    RoundRect(vg, r, 6);
    nvgFillColor(vg, selected ? nvgRGB(16, 52, 57) : nvgRGB(38, 40, 44));
    nvgFill(vg);
  }
  const float cy = r.y + r.h / 2;
  if (selected) {
    Glow(vg, r.x + 16, cy, 2, 12);
    Dot(vg, r.x + 16, cy, 4, kAccent);
  } else {
    Dot(vg, r.x + 16, cy, 4, nvgRGB(90, 93, 98));
  }
  Label(vg, r.x + 32, cy + 0.5f, text ? text : "",
        {.size = 16,
         .colour = selected  ? kAccent
                   : hovered ? kTextActive
                             : kTextSecondary,
         .tracking = 0.4f});
}

std::string FormatValue(const WidgetDef& w, double value) {
  if (!w.options.empty()) {
    const long last = static_cast<long>(w.options.size()) - 1;
    // lround of a value it cannot represent is undefined: such values take the first label.
    long at = 0;
    // Nearest option: with 3 options, 1.6 rounds to 2, 7 clamps to 2 and -1 clamps to 0.
    if (std::isfinite(value) && std::fabs(value) < 1e15) at = std::lround(value);
    const char* label = w.options[static_cast<std::size_t>(std::clamp(at, 0L, last))];
    return label ? label : "";
  }
  // The zeroed buffer keeps the text terminated, and the returned string stops at its first NUL.
  std::array<char, 32> text{};
  FormatRow(text.data(), text.size(), w.format ? w.format : "%.1f", value);
  return text.data();
}

}  // namespace spectrum_ui
