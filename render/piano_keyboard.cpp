/*
 * Places piano keys on the spectrum plot's frequency axis. Each note's frequency comes from the
 * tuning, with A4 as note 69, and is turned into x positions, so key widths follow the axis rather
 * than a fixed pitch. KeyboardRange picks the notes from 20 Hz to 20 kHz, and KeyRect gives each
 * key's box. VisibleKeys and DrawKeyboard both walk that range widened by one note on each side.
 * The two toggle buttons draw small self-contained pictures.
 */
#include "render/piano_keyboard.h"

#include <algorithm>
#include <cmath>

#include "render/primitives.h"

namespace spectrum_ui {
namespace {

// Half a semitone as a frequency ratio.
const double kHalfSemitone = std::pow(2.0, 1.0 / 24.0);

// A tuning that is not a number, infinite, zero or negative falls back to 440 Hz, so every note
// frequency and log2 below stays finite.
double SafeTuning(double a4) { return std::isfinite(a4) && a4 > 0 ? a4 : 440.0; }

// Keeps negative notes in 0..11: note -1 gives ((-1 % 12) + 12) % 12 = 11.
int PitchClass(int note) { return ((note % 12) + 12) % 12; }

// Darkens an accent by multiplying each channel by k; the calls here use k of at most 0.95, so the
// products stay within a byte.
NVGcolor Scaled(Rgb c, double k, int alpha) {
  return nvgRGBA(static_cast<unsigned char>(c.r * k), static_cast<unsigned char>(c.g * k),
                 static_cast<unsigned char>(c.b * k), static_cast<unsigned char>(alpha));
}

NVGcolor Accent(Rgb c, int alpha) {
  return nvgRGBA(c.r, c.g, c.b, static_cast<unsigned char>(alpha));
}

}  // namespace

KeyRange KeyboardRange(double a4) {
  a4 = SafeTuning(a4);
  // The tuning is at most a few octaves from 440 Hz, so both ends stay small whole numbers.
  const double lo = std::clamp(12.0 * std::log2(20.0 / a4) + 69.0, -1000.0, 1000.0);
  const double hi = std::clamp(12.0 * std::log2(20000.0 / a4) + 69.0, -1000.0, 1000.0);
  // With 440 Hz, 20 Hz is note 15.49 and 20 kHz note 135.08, so the range is 15 to 136; floor and
  // ceil make both ends reach past the audible limits.
  return {static_cast<int>(std::floor(lo)), static_cast<int>(std::ceil(hi))};
}

// Note 81 at 440 Hz gives 440 x 2^1 = 880 Hz.
double NoteHz(double a4, int note) { return SafeTuning(a4) * std::pow(2.0, (note - 69) / 12.0); }

bool IsBlackKey(int note) {
  switch (PitchClass(note)) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

Rect KeyRect(const Axis& axis, const Rect& strip, double a4, int note) {
  const double f = NoteHz(a4, note);
  // A black key spans one semitone centred on its note, narrowed to 78% of that and to 58% of the
  // strip's height, hanging from one pixel below the strip's top.
  if (IsBlackKey(note)) {
    const float xL = FrequencyX(axis, f / kHalfSemitone);
    const float xR = FrequencyX(axis, f * kHalfSemitone);
    const float w = (xR - xL) * 0.78f;
    return {(xL + xR) / 2 - w / 2, strip.y + 1, w, strip.h * 0.58f};
  }
  // A white key reaches under the centre of a black neighbour; beside another white key it
  // spans half a semitone.
  const double left = IsBlackKey(note - 1) ? NoteHz(a4, note - 1) : f / kHalfSemitone;
  const double right = IsBlackKey(note + 1) ? NoteHz(a4, note + 1) : f * kHalfSemitone;
  const float xL = FrequencyX(axis, left);
  const float xR = FrequencyX(axis, right);
  // The 0.6-pixel inset on each side leaves a 1.2-pixel gap between neighbouring white keys.
  return {xL + 0.6f, strip.y + 1, xR - xL - 1.2f, strip.h - 2};
}

KeyRange VisibleKeys(const Axis& axis, const Rect& strip, double a4) {
  const KeyRange range = KeyboardRange(a4);
  // Stays {0, -1}, an empty range with last below first, when no key reaches the strip.
  KeyRange shown{0, -1};
  bool any = false;
  for (int n = range.first - 1; n <= range.last + 1; ++n) {
    const Rect k = KeyRect(axis, strip, a4, n);
    // A key counts, white or black, when it has positive width and overlaps the strip
    // horizontally.
    const bool inside = k.w > 0 && k.x + k.w > strip.x && k.x < strip.x + strip.w;
    if (!inside) continue;
    if (!any) shown.first = n;
    shown.last = n;
    any = true;
  }
  return shown;
}

void DrawKeyboard(NVGcontext* vg, const Axis& axis, const Rect& strip, double a4, int hoveredNote,
                  Rgb accent) {
  a4 = SafeTuning(a4);
  nvgSave(vg);
  nvgIntersectScissor(vg, strip.x, strip.y, strip.w, strip.h);
  const KeyRange range = KeyboardRange(a4);
  for (int m = range.first - 1; m <= range.last + 1; ++m) {
    // Whites go first so the black keys, drawn in the second loop, cover the parts of the whites
    // that reach under them.
    if (IsBlackKey(m)) continue;
    const Rect k = KeyRect(axis, strip, a4, m);
    const bool hovered = m == hoveredNote;
    RoundRect(vg, k, 2.5f);
    nvgFillPaint(vg, hovered
                         ? nvgLinearGradient(vg, 0, k.y, 0, k.y + k.h, Scaled(accent, 0.95, 60),
                                             Scaled(accent, 0.7, 200))
                         : nvgLinearGradient(vg, 0, k.y, 0, k.y + k.h, nvgRGBA(120, 124, 130, 0),
                                             nvgRGBA(96, 99, 105, 120)));
    nvgFill(vg);
    // Only C keys get an octave label, and only when the key is wider than 6 pixels.
    if (PitchClass(m) == 0 && k.w > 6) {
      char text[16];
      FormatC(text, sizeof text, "C%d", NoteOctave(m));
      Label(vg, k.x + k.w / 2, k.y + k.h - 8, text,
            {.size = 9.5f,
             .colour = hovered ? nvgRGBA(8, 26, 30, 255) : nvgRGBA(20, 22, 25, 200),
             .tracking = 0.2f,
             .align = kAlignCentre});
    }
  }
  for (int n = range.first - 1; n <= range.last + 1; ++n) {
    if (!IsBlackKey(n)) continue;
    const Rect k = KeyRect(axis, strip, a4, n);
    const bool hovered = n == hoveredNote;
    RoundRect(vg, k, 2.0f);
    nvgFillPaint(vg, hovered ? nvgLinearGradient(vg, 0, k.y, 0, k.y + k.h, Scaled(accent, 0.9, 120),
                                                 Scaled(accent, 0.6, 230))
                             : nvgLinearGradient(vg, 0, k.y, 0, k.y + k.h, nvgRGBA(18, 19, 22, 60),
                                                 nvgRGBA(14, 15, 17, 200)));
    nvgFill(vg);
  }
  nvgRestore(vg);
  // The glow comes after the restore, so it is not clipped and spills 20 pixels above and below
  // the strip; it needs hoveredNote above 0.
  if (hoveredNote > 0) {
    const float x = FrequencyX(axis, NoteHz(a4, hoveredNote));
    const float cy = strip.y + strip.h / 2;
    nvgBeginPath(vg);
    nvgRect(vg, x - 40, strip.y - 20, 80, strip.h + 40);
    nvgFillPaint(vg, nvgRadialGradient(vg, x, cy, 4, 34, Accent(accent, 60), Accent(accent, 0)));
    nvgFill(vg);
  }
}

void DrawKeyButton(NVGcontext* vg, const Rect& r, bool on, bool hovered, Rgb accent) {
  RoundRect(vg, r, 5);
  nvgFillColor(vg, nvgRGBA(255, 255, 255, hovered ? 16 : 7));
  nvgFill(vg);
  nvgStrokeWidth(vg, 1);
  if (on) {
    nvgStrokeColor(vg, Accent(accent, hovered ? 220 : 110));
  } else {
    nvgStrokeColor(vg, nvgRGBA(150, 153, 158, hovered ? 170 : 60));
  }
  nvgStroke(vg);
  const int alpha = hovered ? 230 : on ? 150 : 90;
  const NVGcolor key =
      on ? Accent(accent, alpha) : nvgRGBA(190, 193, 198, static_cast<unsigned char>(alpha));
  // Three 6-pixel white keys 7.5 apart span 21 pixels centred on the button; the 4.4-wide black
  // keys at 4.55 and 12.05 are centred on the two gaps, at 6.75 and 14.25.
  const float x0 = r.x + r.w / 2 - 10.5f;
  const float h = r.h - 9;
  for (float dx : {0.0f, 7.5f, 15.0f}) {
    RoundRect(vg, {x0 + dx, r.y + 4.5f, 6, h}, 1.2f);
    nvgFillColor(vg, key);
    nvgFill(vg);
  }
  for (float dx : {4.55f, 12.05f}) {
    RoundRect(vg, {x0 + dx, r.y + 4, 4.4f, h * 0.58f}, 1.0f);
    nvgFillColor(vg, nvgRGBA(18, 19, 22, 235));
    nvgFill(vg);
  }
}

void DrawAvgButton(NVGcontext* vg, const Rect& r, bool on, bool hovered, Rgb accent) {
  // Written so that a width that is not a number also draws nothing.
  if (!(r.w > 0)) return;
  RoundRect(vg, r, r.h / 2);
  if (on) {
    nvgFillColor(vg, nvgRGBA(236, 242, 250, hovered ? 60 : 38));
  } else {
    nvgFillColor(vg, nvgRGBA(255, 255, 255, hovered ? 16 : 7));
  }
  nvgFill(vg);
  nvgStrokeWidth(vg, 1);
  if (on) {
    nvgStrokeColor(vg, nvgRGBA(240, 246, 255, hovered ? 230 : 170));
  } else if (hovered) {
    nvgStrokeColor(vg, Accent(accent, 200));
  } else {
    nvgStrokeColor(vg, nvgRGBA(150, 153, 158, 70));
  }
  nvgStroke(vg);
  const NVGcolor text = on ? nvgRGB(245, 249, 255) : nvgRGBA(190, 193, 198, hovered ? 230 : 150);
  Label(vg, r.x + r.w / 2, r.y + r.h / 2 + 0.5f, "AVG",
        {.size = 11, .colour = text, .tracking = 2, .align = kAlignCentre});
}

}  // namespace spectrum_ui
