#pragma once
// The spectrogram's time-frequency picture: a ring buffer of columns kept both as levels and as
// RGBA pixels. Only new columns are coloured per frame; the whole picture is coloured again only
// when its size, palette, range, contrast or tint changes. Scrolling moves no pixel: the drawer
// shifts a repeating image pattern by `writeColumn`. Main thread only.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/nanovg/nanovg.h"
#include "ui/colour_scheme.h"

namespace spectrum_ui {

using ColourTable = std::array<Rgb, 256>;

// The spectrogram's colour table from the plot colour through the module's five spectrogram
// slots (Quiet, Middle, Loud, Peak, Hottest); the stereo cloud's classic look uses it too.
ColourTable SpectrogramPalette(PaletteView palette);

struct SpectrogramImage {
  // The level stored for "nothing": after a resize and for non-finite input.
  static constexpr float kSilence = -400.0f;

  std::int32_t width = 0;            // time columns, 2..2048
  std::int32_t height = 0;           // frequency rows, 2..2048; row 0 is the highest frequency
  std::int32_t writeColumn = 0;      // the next column written, and the oldest on screen
  std::vector<float> levels;         // dB, row-major
  std::vector<float> columnOffset;   // dB added to a column's levels when coloured
  std::vector<std::uint8_t> pixels;  // RGBA8, row-major, top row first, alpha 255
  ColourTable palette{};
  std::vector<Rgb> tint;   // one colour per row, used only with exactly `height` entries
  double floor = -90;      // level that maps to 0
  double ceiling = 0;      // level that maps to 1
  float contrast = 1.0f;   // exponent around 0.8 of the range
  double columnClock = 0;  // the view's pacing state

  // The drawing-context image; see UploadImage.
  mutable std::int32_t image = 0;
  mutable std::uint64_t owner = 0;
  mutable bool dirty = true;

  // Both sides are limited to 2..2048. A new size clears the history and marks the image dirty.
  void Resize(int width, int height);
  // A tint of another length or other bytes is stored and everything is coloured again.
  void SetTint(const std::vector<Rgb>& tint);
  // Stores the palette, the floor (ceiling 0) and the contrast and colours everything again when
  // one of them differs. A non-finite floor reads as -90, a contrast that is not positive and
  // finite as 1.
  void SetMapping(const ColourTable& palette, double floor, float contrast);
  // Writes the newest column: curve[0] is the lowest frequency (the bottom row). Rows the curve
  // does not reach and non-finite values are silence; a non-finite offset reads as 0.
  void WriteColumn(std::span<const float> curve, float offset);
  // Recomputes one pixel from its level.
  void Colour(int row, int column);
  void ColourAll();

  // Uploads the pixels as a repeating-along-x image of `ctx`; returns the handle (0: draw
  // nothing).
  int Upload(NVGcontext* ctx) const;
};

}  // namespace spectrum_ui
