/*
 * Draws text and small shapes for the renderer, mostly through helpers that split UTF-8 into code
 * points so tracking can be added between them and cuts never fall inside a character. A text's
 * width is the sum of its per-code-point advances at the context's current face and size, plus
 * tracking between them. That same sum drives alignment, ellipsis shortening, axis-label collision
 * tests and readout boxes. FormatC formats in the C locale and trims overflow back to whole code
 * points. The rest paints module surfaces and headers, chips, chrome buttons, module icons and the
 * brand mark.
 */
#include "render/primitives.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "ui/module_kind.h"

namespace spectrum_ui {
namespace {

// Shortened counts its width as three advances of "." rather than measuring it as a string.
constexpr const char* kEllipsis = "...";

// UTF-8 continuation bytes have the form 10xxxxxx.
bool Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Advance of one code point alone, as the renderer measures it.
float Advance(NVGcontext* vg, const char* text, std::size_t bytes) {
  // Measures at the context's current face and size, so callers set those first; nvgTextBounds
  // returns the run's horizontal advance.
  return nvgTextBounds(vg, 0, 0, text, text + bytes, nullptr);
}

// Advances of every code point of a text; the sum plus the tracking between them is its tracked
// width, so a shortened text's width is a sum over a prefix.
struct Measured {
  std::vector<std::size_t> ends;  // byte offset after each code point
  std::vector<float> widths;      // sum of the advances up to and including each code point
};

// Stops at an embedded NUL as well as at the string's end, matching what drawing from c_str would
// show.
Measured MeasureCodePoints(NVGcontext* vg, const std::string& text) {
  Measured m;
  float sum = 0;
  for (std::size_t pos = 0; pos < text.size() && text[pos] != '\0';) {
    const std::size_t n = CodePointBytes(text.c_str() + pos);
    sum += Advance(vg, text.c_str() + pos, n);
    pos += n;
    m.ends.push_back(pos);
    m.widths.push_back(sum);
  }
  return m;
}

// Tracking falls only between code points: three with advances summing to 20 and tracking 2 give
// 20 + 2 x 2 = 24, while one code point or none get no tracking.
float TrackedSum(float advances, std::size_t count, float tracking) {
  return count > 1 ? advances + tracking * static_cast<float>(count - 1) : advances;
}

// The text unchanged when it fits maxWidth at the context's face and size, otherwise its longest
// prefix of whole code points that fits with "..." after it, or "..." alone. Taking off one code
// point at a time gives the same result as taking off bytes but never splits a character.
std::string Shortened(NVGcontext* vg, const std::string& text, float tracking, float maxWidth) {
  const Measured m = MeasureCodePoints(vg, text);
  const std::size_t n = m.ends.size();
  const float full = n ? m.widths.back() : 0.0f;
  if (TrackedSum(full, n, tracking) <= maxWidth) return text;
  const float dot = Advance(vg, ".", 1);
  // Tries the longest prefix first, so the first one that fits is the longest; each candidate
  // counts the three dots as extra code points for tracking.
  for (std::size_t keep = n; keep > 0; --keep) {
    const float width = TrackedSum(m.widths[keep - 1] + 3 * dot, keep + 3, tracking);
    if (width <= maxWidth) return text.substr(0, m.ends[keep - 1]) + kEllipsis;
  }
  // Returned even when "..." alone is wider than maxWidth.
  return kEllipsis;
}

// A parallelogram leaning from a bottom edge at (x0, y0) to a top edge at (x1, y1), both edges
// `width` wide and horizontal.
void Slant(NVGcontext* vg, float x0, float y0, float x1, float y1, float width) {
  nvgMoveTo(vg, x0, y0);
  nvgLineTo(vg, x0 + width, y0);
  nvgLineTo(vg, x1 + width, y1);
  nvgLineTo(vg, x1, y1);
  nvgClosePath(vg);
}

}  // namespace

// Returns the length of a well-formed UTF-8 sequence, or 1 for a stray continuation, an invalid
// lead or a malformed sequence, so a bad byte is stepped over alone; C3 A9 gives 2. Reading stops
// at the first byte that fails a check, so a NUL ends the look-ahead.
std::size_t CodePointBytes(const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const unsigned char lead = s[0];
  if (lead < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;
  }
  // The second byte has its own range as well as being a continuation, so E0 80 or ED A0 count as
  // one bad byte.
  if (s[1] < low || s[1] > high) return 1;
  for (std::size_t i = 2; i < n; ++i) {
    if (!Continuation(s[i])) return 1;
  }
  return n;
}

// Returns how many leading bytes, up to the limit and before any NUL, hold only whole code points.
std::size_t WholeCodePoints(const char* text, std::size_t bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t pos = 0;
  while (pos < bytes && s[pos] != '\0') {
    const std::size_t n = CodePointBytes(text + pos);
    if (pos + n > bytes) break;
    // For "abc" then a lead E2 and a NUL, with a limit of 4, CodePointBytes gives 1 because the
    // second byte is 0; declared is 3 and 3 + 3 > 4, so the result is 3 and the cut lead byte is
    // dropped.
    if (n == 1 && s[pos] >= 0xC2 && s[pos] <= 0xF4) {
      // A sequence begun but not finished within the limit was cut there: leave it out whole.
      const std::size_t declared = s[pos] < 0xE0 ? 2 : s[pos] < 0xF0 ? 3 : 4;
      std::size_t k = pos + 1;
      while (k < bytes && Continuation(s[k])) ++k;
      if (k == bytes && pos + declared > bytes) break;
    }
    pos += n;
  }
  return pos;
}

// Returns the bytes left before the terminator, 0 for no buffer or an encoding error.
std::size_t FormatC(char* out, std::size_t size, const char* format, ...) {
  if (out == nullptr || size == 0) return 0;
  // The C locale is made once per process and switched in for this thread only, so numbers get '.'
  // as the decimal point whatever the user's locale; if making it failed, the current locale is
  // used.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(out, size, format, args);
  va_end(args);
  if (cLocale) uselocale(previous);
  if (written < 0) {
    out[0] = '\0';
    return 0;
  }
  std::size_t length = static_cast<std::size_t>(written);
  // vsnprintf reports the untruncated length; when that does not fit, the end moves back to a code
  // point boundary so no half character sits before the terminator.
  if (length >= size) {
    length = WholeCodePoints(out, size - 1);
    out[length] = '\0';
  }
  return length;
}

// A null text measures 0; the width uses the context's current face and size.
float TrackedWidth(NVGcontext* vg, const char* text, float tracking) {
  if (text == nullptr) return 0;
  float sum = 0;
  std::size_t count = 0;
  for (const char* p = text; *p != '\0';) {
    const std::size_t n = CodePointBytes(p);
    sum += Advance(vg, p, n);
    p += n;
    ++count;
  }
  return TrackedSum(sum, count, tracking);
}

// Draws each code point at its own pen position so tracking follows it, centred vertically on y
// and placed left, centred or right of x by the tracked width, which it returns. Alignment is set
// before the empty check, so it changes even when nothing is drawn.
float DrawTracked(NVGcontext* vg, float x, float y, const char* text, float tracking, int align) {
  nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
  if (text == nullptr || *text == '\0') return 0;
  // Advances of the first code points are kept for drawing; longer texts measure the rest again.
  constexpr std::size_t kKept = 96;
  // A fixed stack array per call; code points past the 96th are measured a second time in the
  // drawing loop.
  float advances[kKept];
  float sum = 0;
  std::size_t count = 0;
  for (const char* p = text; *p != '\0';) {
    const std::size_t n = CodePointBytes(p);
    const float advance = Advance(vg, p, n);
    if (count < kKept) advances[count] = advance;
    sum += advance;
    p += n;
    ++count;
  }
  const float width = TrackedSum(sum, count, tracking);
  float pen = x;
  if (align == kAlignRight) {
    pen -= width;
  } else if (align == kAlignCentre) {
    pen -= width * 0.5f;
  }
  std::size_t i = 0;
  for (const char* p = text; *p != '\0'; ++i) {
    const std::size_t n = CodePointBytes(p);
    nvgText(vg, pen, y, p, p + n);
    // Tracking is also added after the last code point, but the pen is not used again, so the
    // drawn width still matches TrackedSum.
    pen += (i < kKept ? advances[i] : Advance(vg, p, n)) + tracking;
    p += n;
  }
  return width;
}

// Face, size, zero blur and colour stay set on the context after return; returns the tracked
// width.
float Label(NVGcontext* vg, float x, float y, const char* text, const TextStyle& style) {
  nvgFontFace(vg, style.face);
  nvgFontSize(vg, style.size);
  nvgFontBlur(vg, 0);
  nvgFillColor(vg, style.colour);
  return DrawTracked(vg, x, y, text, style.tracking, style.align);
}

// Draws a label only when it clears the last label drawn on this axis by more than axis.gap, then
// records its extent. Only that last label is compared, so labels must be offered in order along
// the axis. With a previous label at 10..40 and gap 4, one at 42..60 is skipped since 42 < 44 and
// 60 > 6.
bool AxisLabel(NVGcontext* vg, AxisLabels& axis, float x, float y, const char* text,
               const TextStyle& style) {
  if (text == nullptr || *text == '\0') return false;
  float from, to;
  // Vertical axes take a height from the font size alone; horizontal ones measure the tracked
  // width and shift it by alignment as DrawTracked does.
  if (axis.vertical) {
    from = y - style.size * kAxisLabelHalfHeight;
    to = y + style.size * kAxisLabelHalfHeight;
  } else {
    nvgFontFace(vg, style.face);
    nvgFontSize(vg, style.size);
    const float w = TrackedWidth(vg, text, style.tracking);
    from = style.align == kAlignRight ? x - w : style.align == kAlignCentre ? x - w / 2 : x;
    to = from + w;
  }
  // Written so that an extent that is not a number is never drawn.
  if (!(from <= to)) return false;
  if (axis.any && from < axis.to + axis.gap && to > axis.from - axis.gap) return false;
  axis.any = true;
  axis.from = from;
  axis.to = to;
  Label(vg, x, y, text, style);
  return true;
}

// Shrinks, then shortens. At size 12 it tries 12, 11.5 ... 9.5, lowering tracking by 0.2 each step
// but not below 0.3. If 9.5 is still too wide, size 9 (75%) is used untested, and Shortened adds
// the ellipsis.
void FitText(NVGcontext* vg, float x, float y, const std::string& text, float maxWidth,
             const TextStyle& style) {
  float s = style.size;
  float t = style.tracking;
  nvgFontFace(vg, style.face);
  while (s > 0.75f * style.size) {
    nvgFontSize(vg, s);
    if (TrackedWidth(vg, text.c_str(), t) <= maxWidth) break;
    s -= 0.5f;
    t = std::max(t - 0.2f, 0.3f);
  }
  nvgFontSize(vg, s);
  const std::string shown = Shortened(vg, text, t, maxWidth);
  nvgFontBlur(vg, 0);
  nvgFillColor(vg, style.colour);
  DrawTracked(vg, x, y, shown.c_str(), t, style.align);
}

// Returns the shortened text without drawing; the caller must draw it at the same size and
// tracking, in Saira, for the width to hold.
std::string FitLabel(NVGcontext* vg, std::string text, float size, float tracking, float maxWidth) {
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, size);
  return Shortened(vg, text, tracking, maxWidth);
}

// The width is the pieces' widths plus each piece's gap plus 10 more after the last. Pieces with a
// null text are skipped, pieces past kMostPieces are dropped, and the last piece's face and size
// stay set.
ReadoutBox MeasureReadout(NVGcontext* vg, std::initializer_list<ReadoutPiece> pieces) {
  ReadoutBox box;
  float gaps = 10;
  for (const ReadoutPiece& piece : pieces) {
    if (piece.text == nullptr) continue;
    if (box.count == ReadoutBox::kMostPieces) break;
    nvgFontFace(vg, piece.style.face);
    nvgFontSize(vg, piece.style.size);
    box.pieces[box.count] = piece;
    box.widths[box.count] = TrackedWidth(vg, piece.text, piece.style.tracking);
    box.width += box.widths[box.count];
    gaps += piece.gap;
    ++box.count;
  }
  box.width += gaps;
  return box;
}

// Each piece sits at x plus the gaps up to and including its own plus the widths of earlier
// pieces, the same sum MeasureReadout used.
void DrawReadoutBox(NVGcontext* vg, const ReadoutBox& box, float x, float y, float height) {
  RoundRect(vg, {x, y, box.width, height}, 6);
  nvgFillColor(vg, nvgRGBA(16, 17, 20, 225));
  nvgFill(vg);
  nvgStrokeColor(vg, kOutline);
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  const float ty = y + height / 2 + 0.5f;
  float offset = 0;
  for (std::size_t i = 0; i < box.count; ++i) {
    const ReadoutPiece& piece = box.pieces[i];
    offset += piece.gap;
    float tx = x + offset;
    for (std::size_t k = 0; k < i; ++k) tx += box.widths[k];
    Label(vg, tx, ty, piece.text, piece.style);
  }
}

// Only begins a new path and adds the rectangle; the caller sets paint and fills or strokes.
void RoundRect(NVGcontext* vg, const Rect& r, float radius) {
  nvgBeginPath(vg);
  nvgRoundedRect(vg, r.x, r.y, r.w, r.h, radius);
}

void FillRect(NVGcontext* vg, float x, float y, float w, float h, NVGcolor colour) {
  nvgBeginPath(vg);
  nvgRect(vg, x, y, w, h);
  nvgFillColor(vg, colour);
  nvgFill(vg);
}

// A vertical base gradient, an optional light spreading from the top-left corner over 0.45 of the
// diagonal, then a 1-pixel border inset by half a pixel so the stroke stays inside the surface.
void ModuleSurface(NVGcontext* vg, const Rect& r, bool light) {
  RoundRect(vg, r, 6);
  nvgFillPaint(
      vg, nvgLinearGradient(vg, r.x, r.y, r.x, r.y + r.h, nvgRGB(27, 29, 33), nvgRGB(21, 23, 26)));
  nvgFill(vg);
  if (light) {
    RoundRect(vg, r, 6);
    const float outer = 0.45f * std::sqrt(r.w * r.w + r.h * r.h);
    nvgFillPaint(vg, nvgRadialGradient(vg, r.x, r.y, 0, outer, nvgRGBA(72, 74, 78, 64),
                                       nvgRGBA(72, 74, 78, 0)));
    nvgFill(vg);
  }
  RoundRect(vg, {r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 5.5f);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, nvgRGB(40, 43, 48));
  nvgStroke(vg);
}

// The scissor narrowed to the module stays in effect after return, clipping everything drawn next
// until the caller restores state. Returns the title's width, or 0 with no title; the title is
// centred vertically on module.y + 23.
float ModuleHeader(NVGcontext* vg, const Rect& module, bool light, const char* title, float inset) {
  nvgIntersectScissor(vg, module.x, module.y, module.w, module.h);
  ModuleSurface(vg, module, light);
  if (title == nullptr) return 0;
  return Label(vg, module.x + inset, module.y + 23, title, kModuleTitle);
}

// 32 outline points, with k % 4 of 1 or 2 at full radius and the rest at 0.78 r, give 8 teeth; the
// inner circle is cut out as a hole.
void Gear(NVGcontext* vg, float cx, float cy, float r, NVGcolor colour) {
  constexpr float kPi = 3.14159265358979f;
  nvgBeginPath(vg);
  for (int k = 0; k < 32; ++k) {
    const float angle = 2 * kPi * static_cast<float>(k) / 32 - kPi / 32;
    const float rho = (k % 4 == 1 || k % 4 == 2) ? r : 0.78f * r;
    const float px = cx + std::cos(angle) * rho;
    const float py = cy + std::sin(angle) * rho;
    if (k == 0) {
      nvgMoveTo(vg, px, py);
    } else {
      nvgLineTo(vg, px, py);
    }
  }
  nvgClosePath(vg);
  nvgCircle(vg, cx, cy, 0.36f * r);
  nvgPathWinding(vg, NVG_HOLE);
  nvgFillColor(vg, colour);
  nvgFill(vg);
}

void DrawChip(NVGcontext* vg, const Rect& r, const char* label, const char* value,
              NVGcolor valueColour, bool hovered) {
  RoundRect(vg, r, r.h / 2);
  nvgFillColor(vg, hovered ? nvgRGB(40, 42, 46) : nvgRGB(30, 32, 36));
  nvgFill(vg);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, WithAlpha(valueColour, hovered ? 0.9f : 0.55f));
  nvgStroke(vg);

  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 12);
  const float labelWidth = TrackedWidth(vg, label, 2);
  nvgFontSize(vg, 15);
  const float valueWidth = TrackedWidth(vg, value, 1);
  // Label and value are centred as one group with an 8-pixel gap, each measured at the size it is
  // drawn in.
  const float startX = r.x + r.w / 2 - (labelWidth + 8 + valueWidth) / 2;
  Label(vg, startX, r.y + r.h / 2, label, {.size = 12, .colour = kTextMuted, .tracking = 2});
  Label(vg, startX + labelWidth + 8, r.y + r.h / 2 + 0.5f, value,
        {.size = 15, .colour = valueColour, .tracking = 1});
}

void DrawChromeButton(NVGcontext* vg, const Rect& r, int icon, bool active, bool hovered) {
  RoundRect(vg, r, 5);
  nvgFillColor(vg, active ? nvgRGBA(42, 46, 50, 235) : nvgRGBA(24, 26, 30, 200));
  nvgFill(vg);
  const NVGcolor colour = active ? kAccent : hovered ? WithAlpha(kAccent, 0.75f) : kTextSecondary;
  const float cx = r.x + r.w / 2;
  const float cy = r.y + r.h / 2;
  // Icons other than the gear and close draw only the background.
  if (icon == kIconGear) {
    Gear(vg, cx, cy, 6.5f, colour);
  } else if (icon == kIconClose) {
    nvgLineCap(vg, NVG_ROUND);
    nvgLineJoin(vg, NVG_ROUND);
    nvgBeginPath(vg);
    nvgMoveTo(vg, cx - 4.5f, cy - 4.5f);
    nvgLineTo(vg, cx + 4.5f, cy + 4.5f);
    nvgMoveTo(vg, cx + 4.5f, cy - 4.5f);
    nvgLineTo(vg, cx - 4.5f, cy + 4.5f);
    nvgStrokeWidth(vg, 1.5f);
    nvgStrokeColor(vg, colour);
    nvgStroke(vg);
    nvgLineCap(vg, NVG_BUTT);
  }
}

namespace {

// Traces the small module pictures in coordinates about their centre.
struct IconPen {
  NVGcontext* vg;
  float cx;
  float cy;

  void Rect(float x, float y, float w, float h) const { nvgRect(vg, cx + x, cy + y, w, h); }
  void Ellipse(float x, float y, float rx, float ry) const {
    nvgEllipse(vg, cx + x, cy + y, rx, ry);
  }
  void Line(float x0, float y0, float x1, float y1) const {
    nvgMoveTo(vg, cx + x0, cy + y0);
    nvgLineTo(vg, cx + x1, cy + y1);
  }
  // One stroke over the icon's width with y(k) for k = 0..18.
  template <typename Y>
  void Wave(Y y) const {
    // 19 points one pixel apart from cx - 9 to cx + 9, with y(k) giving the offset from cy.
    for (int k = 0; k <= 18; ++k) {
      const float px = cx - 9 + static_cast<float>(k);
      const float py = cy + y(static_cast<float>(k));
      if (k == 0) {
        nvgMoveTo(vg, px, py);
      } else {
        nvgLineTo(vg, px, py);
      }
    }
  }
};

// The meters' icons: bars, a needle's arc, the goniometer's diamond and the speaker ring.
void DrawMeterIcon(const IconPen& pen, ModuleKind kind) {
  NVGcontext* vg = pen.vg;
  const float cx = pen.cx;
  const float cy = pen.cy;
  // Each meter case ends its path with a fill or stroke; the signal kinds leave the open path
  // untouched for DrawSignalIcon, which runs next.
  switch (kind) {
    case ModuleKind::Loudness:
      pen.Rect(-8, 2, 4, 5);
      pen.Rect(-2, -2, 4, 9);
      pen.Rect(4, -6, 4, 13);
      nvgFill(vg);
      break;
    case ModuleKind::Vu:
      nvgArc(vg, cx, cy + 7, 10, -2.4f, -0.74f, NVG_CW);
      pen.Line(0, 7, 5, -2);
      nvgStroke(vg);
      break;
    case ModuleKind::Level:
      pen.Rect(-6, -2, 4, 9);
      pen.Rect(2, -5, 4, 12);
      nvgFill(vg);
      break;
    case ModuleKind::Goniometer:
      nvgMoveTo(vg, cx, cy - 8);
      nvgLineTo(vg, cx + 8, cy);
      nvgLineTo(vg, cx, cy + 8);
      nvgLineTo(vg, cx - 8, cy);
      nvgClosePath(vg);
      nvgStroke(vg);
      nvgBeginPath(vg);
      pen.Ellipse(0, 0, 2.5f, 5);
      nvgFill(vg);
      break;
    case ModuleKind::Surround: {
      nvgCircle(vg, cx, cy + 1, 1.8f);
      nvgFill(vg);
      nvgBeginPath(vg);
      constexpr float speakers[5][2] = {{-8, -8}, {-1.5f, -9}, {5, -8}, {-9, 5}, {6, 5}};
      for (const auto& s : speakers) pen.Rect(s[0], s[1], 3, 3);
      nvgFill(vg);
      break;
    }
    case ModuleKind::Spectrum:
    case ModuleKind::Scope:
    case ModuleKind::Spectrogram:
    case ModuleKind::StereoSpectrum:
    case ModuleKind::Phase:
      break;  // the signal views, below
  }
}

// The signal views' icons: a spectrum line, waves, spectrogram cells and the stereo spread.
void DrawSignalIcon(const IconPen& pen, ModuleKind kind) {
  NVGcontext* vg = pen.vg;
  switch (kind) {
    case ModuleKind::Spectrum: {
      constexpr float points[6][2] = {{-9, 6}, {-5, -1}, {-2, 2}, {2, -6}, {6, 1}, {9, 4}};
      nvgMoveTo(vg, pen.cx + points[0][0], pen.cy + points[0][1]);
      for (int i = 1; i < 6; ++i) nvgLineTo(vg, pen.cx + points[i][0], pen.cy + points[i][1]);
      nvgStroke(vg);
      break;
    }
    case ModuleKind::Scope:
      // One full sine period across the 18 pixels, 6 pixels high, negated because y grows
      // downward.
      pen.Wave([](float k) { return -6 * std::sin(6.283f * k / 18); });
      nvgStroke(vg);
      break;
    case ModuleKind::Spectrogram: {
      constexpr float squares[7][2] = {{-9, -7}, {-9, 3}, {-4, -2}, {1, -7},
                                       {1, -2},  {1, 3},  {6, -2}};
      for (const auto& s : squares) pen.Rect(s[0], s[1], 4, 4);
      nvgFill(vg);
      break;
    }
    case ModuleKind::StereoSpectrum:
      pen.Line(0, -8, 0, 8);
      nvgStroke(vg);
      nvgBeginPath(vg);
      pen.Ellipse(-4, 4, 3.5f, 2);
      pen.Ellipse(3, -1, 4, 2);
      pen.Ellipse(6, -6, 2.5f, 1.5f);
      nvgFill(vg);
      break;
    case ModuleKind::Phase:
      pen.Line(-9, 0, 9, 0);
      nvgStroke(vg);
      nvgBeginPath(vg);
      pen.Wave([](float k) { return -6 * std::cos(9.4f * k / 18); });
      nvgStroke(vg);
      break;
    case ModuleKind::Loudness:
    case ModuleKind::Vu:
    case ModuleKind::Level:
    case ModuleKind::Goniometer:
    case ModuleKind::Surround:
      break;  // the meters, above
  }
}

}  // namespace

// Sets the shared colours, a width of 1.4, round caps and joins, and one open path. Each kind
// listed draws in just one of the two helpers. The cap is reset to butt afterwards, but the join
// stays round.
void ModuleIcon(NVGcontext* vg, ModuleKind kind, float cx, float cy, NVGcolor colour) {
  nvgStrokeColor(vg, colour);
  nvgFillColor(vg, colour);
  nvgStrokeWidth(vg, 1.4f);
  nvgLineCap(vg, NVG_ROUND);
  nvgLineJoin(vg, NVG_ROUND);
  nvgBeginPath(vg);
  const IconPen pen{vg, cx, cy};
  DrawMeterIcon(pen, kind);
  DrawSignalIcon(pen, kind);
  nvgLineCap(vg, NVG_BUTT);
}

// The mark: an upright stem and two slanted arms forming a K, the lower arm in the accent colour,
// followed by three rising level bars, all on a common baseline.
void DrawBrandMark(NVGcontext* vg, float x, float cy, float size, NVGcolor primary,
                   NVGcolor accent) {
  // Zero, negative or non-number sizes draw nothing.
  if (!(size > 0)) return;
  // The grid is 79 units wide, so the mark extends 79/64 of size to the right of x, with cy as its
  // vertical middle.
  const float u = size / 64.0f;  // the mark is drawn on a 79 x 64 grid
  const float top = cy - size / 2;
  const auto X = [&](float gx) { return x + gx * u; };
  const auto Y = [&](float gy) { return top + gy * u; };

  nvgBeginPath(vg);
  nvgRect(vg, X(0), Y(0), 11 * u, 64 * u);
  Slant(vg, X(14), Y(34), X(34), Y(0), 13 * u);
  nvgFillColor(vg, primary);
  nvgFill(vg);

  // The accent arm starts at y 30, above the upper arm's bottom at 34, and is filled after it, so
  // it lies on top where they overlap.
  nvgBeginPath(vg);
  nvgMoveTo(vg, X(14), Y(30));
  nvgLineTo(vg, X(27), Y(30));
  nvgLineTo(vg, X(47), Y(64));
  nvgLineTo(vg, X(34), Y(64));
  nvgClosePath(vg);
  nvgFillColor(vg, accent);
  nvgFill(vg);

  nvgBeginPath(vg);
  // Bars 7 units wide with heights 20, 34 and 50, all ending on the baseline at y 64.
  nvgRect(vg, X(53), Y(44), 7 * u, 20 * u);
  nvgRect(vg, X(62.5f), Y(30), 7 * u, 34 * u);
  nvgRect(vg, X(72), Y(14), 7 * u, 50 * u);
  nvgFillColor(vg, primary);
  nvgFill(vg);
}

}  // namespace spectrum_ui
