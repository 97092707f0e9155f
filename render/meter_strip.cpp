/*
 * Draws the shared -1..+1 strip meter and formats one-decimal dB readouts, keeping nothing between
 * calls. MeterStrip turns a value into the marker's share of the strip through MeterStripFraction
 * and hands it to MeterStripAt. MeterStripAt paints the track, the span between the centre and the
 * marker, the marker, the centre mark and the end and centre labels.
 */
#include "render/meter_strip.h"

#include <algorithm>
#include <array>

#include "render/primitives.h"

namespace spectrum_ui {

// Anything below -99, such as silence at -240, takes the fallback instead of a number; a null
// fallback gives an empty string. TidyZero makes -0.04 print as 0.0.
std::string Db1(double value, const char* fallback) {
  if (!std::isfinite(value) || value < -99.0) return fallback ? fallback : "";
  std::array<char, 16> text{};
  FormatC(text.data(), text.size(), "%.1f", TidyZero(value, 1));
  return text.data();
}

// Linear from -1..+1 onto 0..1: -1 gives 0, 0 gives 0.5, 0.3 gives 0.65. Values above +1 are held
// at 1 and values below -1 give 0.
float MeterStripFraction(double value) {
  return value < -1 ? 0.0f : static_cast<float>((std::min(value, 1.0) + 1) / 2);
}

void MeterStrip(NVGcontext* vg, const Rect& r, double value, bool show, NVGcolor colour,
                const char* const* labels) {
  const bool marked = show && !std::isnan(value);
  MeterStripAt(vg, r, marked ? MeterStripFraction(value) : 0.0f, marked, colour, labels);
}

void MeterStripAt(NVGcontext* vg, const Rect& r, float f, bool show, NVGcolor colour,
                  const char* const* labels) {
  const bool upright = r.h > r.w;
  RoundRect(vg, r, std::min(r.w, r.h) / 2);
  nvgFillColor(vg, nvgRGB(30, 32, 36));
  nvgFill(vg);

  const float c = upright ? r.y + r.h / 2 : r.x + r.w / 2;
  // c is the centre and p the marker; upright strips count f from the bottom. In a 40-point
  // upright strip, f = 0.75 puts p 10 points above c.
  const float p = upright ? r.y + r.h - f * r.h : r.x + f * r.w;
  if (show) {
    // The fill runs from the centre to the marker on whichever side the marker lies, so negative
    // values fill below, or left of, the centre.
    const float lo = std::min(p, c);
    const float extent = std::fabs(p - c);
    nvgBeginPath(vg);
    if (upright) {
      nvgRect(vg, r.x, lo, r.w, extent);
    } else {
      nvgRect(vg, lo, r.y, extent, r.h);
    }
    nvgFillColor(vg, WithAlpha(colour, 0.55f));
    nvgFill(vg);
    nvgBeginPath(vg);
    if (upright) {
      nvgRect(vg, r.x - 1.5f, p - 1, r.w + 3, 2);
    } else {
      nvgRect(vg, p - 1, r.y - 1.5f, 2, r.h + 3);
    }
    nvgFillColor(vg, WithAlpha(kTextBright, 0.85f));
    nvgFill(vg);
  }

  nvgBeginPath(vg);
  if (upright) {
    nvgRect(vg, r.x - 1.5f, c - 0.5f, r.w + 3, 1);
  } else {
    nvgRect(vg, c - 0.5f, r.y - 1.5f, 1, r.h + 3);
  }
  nvgFillColor(vg, WithAlpha(kTextHint, 0.6f));
  nvgFill(vg);

  // When given, labels must hold three entries, for the -1 end, the centre and the +1 end in that
  // order; a null entry skips its position.
  if (labels == nullptr) return;
  const NVGcolor text = WithAlpha(kTextHint, 0.8f);
  for (int k = 0; k < 3; ++k) {
    const char* label = labels[k];
    if (label == nullptr) continue;
    const auto fk = static_cast<float>(k);
    if (upright) {
      Label(vg, r.x + r.w + 4, r.y + r.h - fk * r.h / 2, label,
            {.face = kRajdhani, .size = 14, .colour = text});
    } else {
      Label(vg, r.x + fk * r.w / 2, r.y + r.h + 10, label,
            {.face = kRajdhani, .size = 14, .colour = text, .align = kAlignCentre});
    }
  }
}

}  // namespace spectrum_ui
