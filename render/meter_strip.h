#pragma once
// Small pieces the meter modules share: the -1..+1 strip meter (correlation, balance), the
// one-decimal dB readout text, the rule that keeps "-0.0" off the screen and palette colours as
// renderer colours. Main thread, inside the module drawers; nothing here keeps state.

#include <cmath>
#include <string>

#include "platform/nanovg/nanovg.h"
#include "ui/colour_scheme.h"
#include "ui/geometry.h"

namespace spectrum_ui {

// Slots of a module's palette row that the meter modules read.
enum PaletteSlot : int {
  kSlotCurve1 = 0,
  kSlotCurve2 = 1,
  kSlotHold = 2,
  kSlotGlow = 3,
  kSlotGrid = 4,
  kSlotShortTerm = 5,
  kSlotMomentary = 6,
  kSlotTarget = 7,
  kSlotInTarget = 8,
  kSlotOver = 9,
  kSlotNeedle = 10,
  kSlotVuScale = 11,
  kSlotVuRed = 12,
  kSlotVuFace = 13,
  kSlotVuPeak = 14,
};

inline NVGcolor RgbColour(Rgb c, int alphaByte = 255) {
  return nvgRGBA(c.r, c.g, c.b,
                 static_cast<unsigned char>(alphaByte < 0     ? 0
                                            : alphaByte > 255 ? 255
                                                              : alphaByte));
}
// A byte is wanted: a float here would be an alpha 0..1 truncated to nearly nothing.
NVGcolor RgbColour(Rgb c, float alphaByte) = delete;
NVGcolor RgbColour(Rgb c, double alphaByte) = delete;

// A value as a readout with `decimals` decimals shows it: one that rounds to zero is exactly 0,
// so the readout says "0.0" (or "+0.0"), never "-0.0".
inline double TidyZero(double value, int decimals) {
  const double half = 0.5 * std::pow(10.0, -decimals);
  return std::fabs(value) < half ? 0.0 : value;
}

// "%.1f" of a dB value; `fallback` when it is not finite or below -99 (silence reads -240).
std::string Db1(double value, const char* fallback);

// A strip meter for a value in -1..+1, upright when taller than wide (+1 at the top), else lying
// (+1 on the right); `labels` are the texts of the -1 end, the centre and the +1 end. Without
// `show`, or with a value that is not a number, only the empty track, its centre mark and the
// labels are drawn.
void MeterStrip(NVGcontext* vg, const Rect& r, double value, bool show, NVGcolor colour,
                const char* const* labels);

// Where the strip's marker lies for `value`: its share of the strip from the -1 end (0 below -1).
float MeterStripFraction(double value);
// MeterStrip with its marker at share `f` of the strip (MeterStripFraction), drawn when `show`.
void MeterStripAt(NVGcontext* vg, const Rect& r, float f, bool show, NVGcolor colour,
                  const char* const* labels);

}  // namespace spectrum_ui
