#pragma once
// Small value types of the graphics layer: rectangles in points, colours, the text style,
// mouse modifiers, cursors and the corner-resizer modes. Thread-neutral.

#include <algorithm>
#include <string>

namespace iplug {

// A parameter index that stands for "no parameter".
inline constexpr int kNoParameter = -1;
// A value index that stands for "no value" when marking a control dirty.
inline constexpr int kNoValIdx = -1;
// A control tag that stands for "no tag".
inline constexpr int kNoTag = -1;

namespace igraphics {

// A rectangle in interface points by its edges: left, top, right, bottom (y grows downwards).
struct IRECT {
  float L = 0.f;
  float T = 0.f;
  float R = 0.f;
  float B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  constexpr float W() const { return R - L; }
  constexpr float H() const { return B - T; }
  constexpr float MW() const { return 0.5f * (L + R); }
  constexpr float MH() const { return 0.5f * (T + B); }
  constexpr bool Empty() const { return !(R > L) || !(B > T); }
  // Left and top edges belong to the rectangle, right and bottom edges do not, so that
  // neighbouring rectangles never both contain a point.
  constexpr bool Contains(float x, float y) const {
    return !Empty() && x >= L && x < R && y >= T && y < B;
  }
  constexpr bool operator==(const IRECT&) const = default;
};

// A colour with 8-bit channels; the constructor takes alpha first, then red, green and blue.
struct IColor {
  int A = 255;
  int R = 0;
  int G = 0;
  int B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  constexpr bool operator==(const IColor&) const = default;
};

inline constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
inline constexpr IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);
inline constexpr IColor COLOR_GRAY(255, 127, 127, 127);

// What a panel is filled with; only solid colours are used.
struct IPattern {
  IColor color;
  constexpr IPattern(const IColor& c) : color(c) {}  // NOLINT: a colour is a pattern
};

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

// The text style: font, size and colour of drawn text, plus the colours a text-entry field uses.
struct IText {
  float size = 14.f;
  IColor fgColor = COLOR_BLACK;
  std::string font;  // empty: the toolkit's default face
  EAlign align = EAlign::Center;
  EVAlign vAlign = EVAlign::Middle;
  float angle = 0.f;
  IColor textEntryBGColor = COLOR_WHITE;
  IColor textEntryFGColor = COLOR_BLACK;

  IText() = default;
  IText(float textSize, const IColor& color, const char* fontName = nullptr,
        EAlign alignment = EAlign::Center, EVAlign verticalAlignment = EVAlign::Middle,
        float rotation = 0.f, const IColor& textEntryBG = COLOR_WHITE,
        const IColor& textEntryFG = COLOR_BLACK)
      : size(textSize),
        fgColor(color),
        font(fontName ? fontName : ""),
        align(alignment),
        vAlign(verticalAlignment),
        angle(rotation),
        textEntryBGColor(textEntryBG),
        textEntryFGColor(textEntryFG) {}
};

// Buttons and keys held during a mouse event.
struct IMouseMod {
  bool L = false;  // left button
  bool R = false;  // right button
  bool S = false;  // shift
  bool C = false;  // control
  bool A = false;  // alt
};

// The five pointer shapes the interface asks for.
enum class ECursor { ARROW, IBEAM, SIZEWE, SIZENS, SIZEALL };

// What dragging the corner resizer changes: the drawing scale or the window size.
enum class EUIResizerMode { Scale, Size };

}  // namespace igraphics
}  // namespace iplug
