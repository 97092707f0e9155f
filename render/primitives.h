#pragma once
// The drawing vocabulary every picture of the interface shares: the fixed interface colours and
// font faces, the one text primitive with its wrappers and fitting functions, the module panel,
// the gear, the chip, the chrome button, the module-kind icons and the maker's mark. Everything
// here draws in interface points on the main thread and sets renderer state (face, size, blur,
// fill, stroke, alignment, caps) that stays set for the next caller; nothing here saves or
// restores it.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "platform/nanovg/nanovg.h"
#include "ui/fonts.h"
#include "ui/geometry.h"
#include "ui/module_kind.h"

namespace spectrum_ui {

constexpr NVGcolor FixedColour(int r, int g, int b, int a = 255) {
  NVGcolor c{};
  c.rgba[0] = static_cast<float>(r) / 255.0f;
  c.rgba[1] = static_cast<float>(g) / 255.0f;
  c.rgba[2] = static_cast<float>(b) / 255.0f;
  c.rgba[3] = static_cast<float>(a) / 255.0f;
  return c;
}

// Fixed interface colours: the frame, texts, buttons and menus use these; module content takes
// its colours from the colour scheme instead.
inline constexpr NVGcolor kAccent = FixedColour(62, 232, 242);
inline constexpr NVGcolor kWarning = FixedColour(255, 183, 74);
inline constexpr NVGcolor kError = FixedColour(255, 90, 80);
inline constexpr NVGcolor kTextBright = FixedColour(240, 241, 243);
inline constexpr NVGcolor kTextActive = FixedColour(214, 216, 220);
inline constexpr NVGcolor kTextSecondary = FixedColour(176, 179, 185);
inline constexpr NVGcolor kTextMuted = FixedColour(140, 143, 149);
inline constexpr NVGcolor kTextHint = FixedColour(88, 91, 97);
inline constexpr NVGcolor kOutline = FixedColour(70, 73, 78);
inline constexpr NVGcolor kPlotBackground = FixedColour(14, 15, 18);

// The colour's red, green and blue with another alpha: a byte 0..255, or a float 0..1. The two
// scales have two names: under one name overload resolution picks by the argument's type, and a
// byte formula that happens to be a float would silently be read as 0..1.
constexpr NVGcolor WithAlphaByte(NVGcolor c, int alphaByte) {
  c.rgba[3] = static_cast<float>(alphaByte) / 255.0f;
  return c;
}
NVGcolor WithAlphaByte(NVGcolor c, float alphaByte) = delete;
NVGcolor WithAlphaByte(NVGcolor c, double alphaByte) = delete;
constexpr NVGcolor WithAlpha(NVGcolor c, float alpha) {
  c.rgba[3] = alpha;
  return c;
}
NVGcolor WithAlpha(NVGcolor c, int alpha) = delete;
NVGcolor WithAlpha(NVGcolor c, double alpha) = delete;

// Text alignment of DrawTracked and its wrappers.
inline constexpr int kAlignLeft = 0;
inline constexpr int kAlignCentre = 1;
inline constexpr int kAlignRight = 2;

// Chrome button icons.
inline constexpr int kIconClose = 2;
inline constexpr int kIconGear = 3;

// Bytes of the code point that starts at `text` (which is not at its terminator): the length of
// a well-formed UTF-8 sequence, or 1 for a byte that starts none (the renderer draws such a byte
// as a replacement character), so every cut made by stepping through a text lands on a
// code-point boundary.
std::size_t CodePointBytes(const char* text);
// The length of `text`'s first `bytes` bytes taken back to the last whole code point.
std::size_t WholeCodePoints(const char* text, std::size_t bytes);

// snprintf in the "C" locale whatever the process locale, so numbers on screen always read with
// a decimal point; the result is cut to `size` - 1 bytes on a code-point boundary. Returns the
// length written.
std::size_t FormatC(char* out, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The width DrawTracked would draw `text` with, in the context's current face and size.
float TrackedWidth(NVGcontext* vg, const char* text, float tracking);

// The text primitive of the whole interface: `text` drawn code point by code point, `tracking`
// points apart, vertically centred on y, aligned on x by `align` (0 left, 1 centre, 2 right) in
// the context's face, size, blur and fill. Returns the width drawn.
float DrawTracked(NVGcontext* vg, float x, float y, const char* text, float tracking, int align);

// How a label is set: its face, size, colour, tracking (points between code points) and
// alignment on x. Written with named fields, `{.size = 12, .colour = kTextHint}`, or as one of
// the named styles below; the defaults are the interface's usual small caption.
struct TextStyle {
  const char* face = kSaira;
  float size = 13;
  NVGcolor colour = kTextMuted;
  float tracking = 0;
  int align = kAlignLeft;

  // The same style in another colour.
  constexpr TextStyle In(NVGcolor other) const {
    TextStyle s = *this;
    s.colour = other;
    return s;
  }
};

// The styles many places share.
inline constexpr TextStyle kModuleTitle{.size = 13, .colour = kTextMuted, .tracking = 2.4f};
inline constexpr TextStyle kPageHeading{.size = 15, .colour = kAccent, .tracking = 4};
inline constexpr TextStyle kFieldName{.size = 12, .colour = kTextHint, .tracking = 2};
inline constexpr TextStyle kCaption{.size = 11, .colour = kTextMuted, .tracking = 2};
// The pieces of a plot's readout box: the frequency, the note, a value.
inline constexpr TextStyle kReadoutFrequency{
    .face = kRajdhani, .size = 13, .colour = kTextActive, .tracking = 0.6f};
inline constexpr TextStyle kReadoutNote{.size = 11, .colour = kWarning, .tracking = 0.8f};
inline constexpr TextStyle kReadoutValue{
    .face = kRajdhani, .size = 11, .colour = kTextMuted, .tracking = 0.8f};

// DrawTracked in the style's face at its size, blur 0, filled with its colour.
float Label(NVGcontext* vg, float x, float y, const char* text, const TextStyle& style);

// The labels of one scale or axis, drawn in order along it (`vertical`: one above another, else
// side by side). Each label drawn claims its extent along the axis; a label that would come
// within `gap` points of the last one drawn (a space between words) is left out rather than drawn
// over it, so a scale squeezed into a small module thins out instead of running its numbers
// together.
struct AxisLabels {
  bool vertical = false;
  float gap = 5;
  bool any = false;
  float from = 0;
  float to = 0;
};

// Label through `axis`: draws it and returns true, or leaves it out and returns false. Across
// the axis a label extends its size x kAxisLabelHalfHeight either side of y (the figures' height
// in the interface's faces).
inline constexpr float kAxisLabelHalfHeight = 0.4f;
bool AxisLabel(NVGcontext* vg, AxisLabels& axis, float x, float y, const char* text,
               const TextStyle& style);

// Draws `text` within maxWidth: first shrinking the style's size (to no less than about three
// quarters of it) and tightening its tracking, then shortening it with "...".
void FitText(NVGcontext* vg, float x, float y, const std::string& text, float maxWidth,
             const TextStyle& style);

// The text as it fits maxWidth in "Saira" at `size` (left set): unchanged, or shortened and
// ended with "...", or "..." alone.
std::string FitLabel(NVGcontext* vg, std::string text, float size, float tracking, float maxWidth);

// The box of values a plot shows at the pointer: its pieces set side by side, each `gap` points
// after the one before (the first after the box's 10-point margin), 10 points of margin after
// the last. Measured first, so that the caller can place the box by its width.
struct ReadoutPiece {
  const char* text = "";
  TextStyle style;
  float gap = 8;
};
struct ReadoutBox {
  static constexpr std::size_t kMostPieces = 4;
  std::array<ReadoutPiece, kMostPieces> pieces{};
  std::array<float, kMostPieces> widths{};
  std::size_t count = 0;
  float width = 0;
};
// The pieces (the first kMostPieces of them; a piece without text is left out) with their
// widths and the box's.
ReadoutBox MeasureReadout(NVGcontext* vg, std::initializer_list<ReadoutPiece> pieces);
// The box at (x, y), `height` tall, its pieces on its middle.
void DrawReadoutBox(NVGcontext* vg, const ReadoutBox& box, float x, float y, float height);

// Begins a path holding one rounded rectangle; the caller fills or strokes it.
void RoundRect(NVGcontext* vg, const Rect& r, float radius);

// Fills one rectangle in `colour`, in a path of its own.
void FillRect(NVGcontext* vg, float x, float y, float w, float h, NVGcolor colour);

// The panel under every module and the settings page; lit from its top-left corner when `light`
// (the colour scheme's module light).
void ModuleSurface(NVGcontext* vg, const Rect& r, bool light);

// How every module's drawing begins: everything after it is clipped to the module (parts laid
// out for a larger module never spill onto a neighbour; the frame saves and restores the clip
// around each module), the panel is painted and the title, when there is one, set in the
// title row `inset` points in. `light` is the colour scheme's module light. Returns the title's
// width.
float ModuleHeader(NVGcontext* vg, const Rect& module, bool light, const char* title,
                   float inset = 22);

// An eight-toothed gear with a hole, filled.
void Gear(NVGcontext* vg, float cx, float cy, float r, NVGcolor colour);

// A pill holding a small label and a larger value.
void DrawChip(NVGcontext* vg, const Rect& r, const char* label, const char* value,
              NVGcolor valueColour, bool hovered);

// A small square button on a module's top edge: icon kIconClose or kIconGear.
void DrawChromeButton(NVGcontext* vg, const Rect& r, int icon, bool active, bool hovered);

// The icon of module kind `kind` centred on (cx, cy).
void ModuleIcon(NVGcontext* vg, ModuleKind kind, float cx, float cy, NVGcolor colour);

// The maker's mark, `size` points tall and 79/64 x size wide, drawn from x to the right and
// centred on cy.
void DrawBrandMark(NVGcontext* vg, float x, float cy, float size, NVGcolor primary,
                   NVGcolor accent);

// Width of the maker's mark at a height.
constexpr float BrandMarkWidth(float size) { return size * 79.0f / 64.0f; }

}  // namespace spectrum_ui
