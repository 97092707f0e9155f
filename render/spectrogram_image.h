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
#include "render/image_upload.h"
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
  // How many of the newest columns, up to the last written, are equal: from `width` on every
  // column is, and the picture is the same however the ring stands.
  std::int32_t sameColumns = 0;

  // Counts every change of `pixels`, so an upload can be left out while nothing changed.
  std::uint64_t version = 1;
  // The drawing hands the picture over in strips of this many columns, and only the strips
  // whose columns changed; `stripVersion` holds each strip's version of its last change.
  static constexpr int kStripColumns = 64;
  std::vector<std::uint64_t> stripVersion;

  // Counts the size changes, so that an image of another size is replaced, not updated.
  std::uint64_t shape = 1;

  // The picture turned a quarter for the waterfall: `height` wide (20 Hz at the left) and
  // `width` tall, the ring's column c at row width - 1 - c. Kept only once KeepTurned was called
  // (the view does when it shows the waterfall), and from then on written along with `pixels`,
  // a column at a time.
  bool keepTurned = false;
  std::vector<std::uint8_t> turned;

  // Images of one drawing context, one per strip, and the strip versions they hold; the frame's
  // resources keep them (see FrameResources).
  struct Strips {
    std::uint64_t owner = 0;
    std::int32_t width = 0, height = 0;
    std::vector<std::int32_t> image;
    std::vector<std::uint64_t> uploaded;
    std::vector<std::uint8_t> scratch;  // one strip's pixels on their way to the context
  };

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
  // Keeps the turned copy from now on, making it whole when it is not kept yet.
  void KeepTurned();

  // Uploads the pixels as a repeating-along-x image of `ctx` through `handle`; returns the
  // image (0: draw nothing). Nothing is handed over while the handle already holds the current
  // pixels.
  int Upload(NVGcontext* ctx, ImageHandle& handle) const;
  // The turned copy as an image of `ctx` repeating both ways; 0 (draw nothing) while the copy
  // is not kept.
  int UploadTurned(NVGcontext* ctx, ImageHandle& handle) const;
  // Brings the strip images of `ctx` in `set` up to date, handing over only the strips that
  // changed since; the images of another context are dropped, never freed through this one.
  // Strip i holds columns i x kStripColumns up to the next strip or `width`: `turned` strips are
  // the turned copy's rows of those columns, the newest at the top. Returns false when an image
  // could not be made or the turned copy is not kept (draw nothing).
  bool UploadStrips(NVGcontext* ctx, bool turned, Strips& set) const;
  int StripCount() const { return (width + kStripColumns - 1) / kStripColumns; }

 private:
  void TurnAll();
};

}  // namespace spectrum_ui
