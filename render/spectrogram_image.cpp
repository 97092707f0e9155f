/*
 * Builds the spectrogram picture and hands it to NanoVG. WriteColumn stores one column of levels
 * at the ring position writeColumn. Colour maps each level, plus its column's offset, through
 * floor, ceiling and contrast to either the 256-entry palette or the row's tint. It writes the
 * RGBA pixel, advances version and the strip's version, and mirrors the pixel into the turned copy
 * when that is kept. SetTint and SetMapping recolour everything through ColourAll only when
 * something differs, and Resize resets the ring to silence. Upload, UploadTurned and UploadStrips
 * pass pixels to a context, skipping work while a handle or strip already holds the current
 * version.
 */
#include "render/spectrogram_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/image_upload.h"

namespace spectrum_ui {
namespace {

// Bit for bit.
bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

constexpr int kMinSide = 2;
constexpr int kMaxSide = 2048;

struct Stop {
  double position;
  Rgb colour;
};

// Colour of a tinted pixel: the lowest quarter of the range stays the plot colour, the top 15 %
// washes towards white.
Rgb Tinted(Rgb t, double g) {
  // m maps g from 0.25..1 onto 0..1, and s is its smoothstep. white rises from 0 at m = 0.85 to
  // 0.45 at m = 1. At g = 1, a channel of 100 becomes 100 + 0.45 × 155 = 169.75, stored as 169. At
  // g ≤ 0.25, s is 0 and the background byte is returned.
  const double m = std::clamp((g - 0.25) / 0.75, 0.0, 1.0);
  const double s = (3.0 - 2.0 * m) * m * m;
  const double white = std::max(0.0, m - 0.85) / 0.15 * 0.45;
  auto channel = [&](std::uint8_t tk, std::uint8_t bk) {
    const double v = (tk - bk) * s + bk + white * (255 - tk) * s;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
  };
  return {channel(t.r, kPlotBackgroundBytes[0]), channel(t.g, kPlotBackgroundBytes[1]),
          channel(t.b, kPlotBackgroundBytes[2])};
}

}  // namespace

ColourTable SpectrogramPalette(PaletteView palette) {
  // The two lowest stops are fixed dark colours; the upper five take palette slots 15 to 19.
  const std::array<Stop, 7> stops = {{{0.0, {14, 15, 18}},
                                      {0.3, {18, 20, 26}},
                                      {0.5, palette[15]},
                                      {0.61, palette[16]},
                                      {0.72, palette[17]},
                                      {0.88, palette[18]},
                                      {1.0, palette[19]}}};
  ColourTable table{};
  for (int i = 0; i < 256; ++i) {
    const double f = i / 255.0;
    std::size_t j = 1;
    while (j < stops.size() - 1 && stops[j].position < f) ++j;
    const Stop& a = stops[j - 1];
    const Stop& b = stops[j];
    const double t =
        std::clamp((f - a.position) / std::max(b.position - a.position, 1e-6), 0.0, 1.0);
    auto mix = [t](std::uint8_t from, std::uint8_t to) {
      // The cast truncates, so the mix stays between the two stop bytes.
      return static_cast<std::uint8_t>(from + (to - from) * t);
    };
    table[i] = {mix(a.colour.r, b.colour.r), mix(a.colour.g, b.colour.g),
                mix(a.colour.b, b.colour.b)};
  }
  return table;
}

void SpectrogramImage::Resize(int w, int h) {
  // Sizes are clamped before the comparison, so repeating the same out-of-range size returns
  // early.
  w = std::clamp(w, kMinSide, kMaxSide);
  h = std::clamp(h, kMinSide, kMaxSide);
  if (w == width && h == height) return;
  width = w;
  height = h;
  writeColumn = 0;
  columnClock = 0;
  const std::size_t cells = static_cast<std::size_t>(w) * h;
  levels.assign(cells, kSilence);
  // Every column is silence, so the picture is already the same however the ring stands.
  sameColumns = w;
  columnOffset.assign(static_cast<std::size_t>(w), 0.0f);
  pixels.assign(cells * 4, 0);
  stripVersion.assign(static_cast<std::size_t>(StripCount()), 0);
  // Every level is silence now, so each row is one colour: colour its first pixel and copy it
  // along (a window drag resizes every frame, and rows can be 2048 pixels long).
  for (int r = 0; r < h; ++r) {
    Colour(r, 0);
    std::uint8_t* row = &pixels[static_cast<std::size_t>(r) * w * 4];
    for (int c = 1; c < w; ++c) std::memcpy(row + 4 * c, row, 4);
  }
  // A new shape makes existing image handles be replaced rather than updated.
  ++shape;
  ++version;
  for (auto& v : stripVersion) v = version;
  if (keepTurned) {
    // Every row is one colour, so every turned row is the same: make one and copy it down.
    turned.resize(pixels.size());
    // Turned row 0 is ring column width - 1, and pixel row r lands at x = h - 1 - r. Since all
    // columns are equal, that row is then copied to the rest.
    for (int r = 0; r < h; ++r)
      std::memcpy(&turned[static_cast<std::size_t>(h - 1 - r) * 4],
                  &pixels[static_cast<std::size_t>(r) * w * 4], 4);
    for (int c = 1; c < w; ++c)
      std::memcpy(&turned[static_cast<std::size_t>(c) * h * 4], turned.data(),
                  static_cast<std::size_t>(h) * 4);
  }
}

void SpectrogramImage::SetTint(const std::vector<Rgb>& newTint) {
  // Equal length and equal bytes mean nothing changes; two empty tints are equal.
  if (newTint.size() == tint.size() &&
      (tint.empty() || std::memcmp(newTint.data(), tint.data(), tint.size() * sizeof(Rgb)) == 0))
    return;
  tint = newTint;
  ColourAll();
}

void SpectrogramImage::SetMapping(const ColourTable& newPalette, double newFloor,
                                  float newContrast) {
  if (!std::isfinite(newFloor)) newFloor = -90;
  if (!(std::isfinite(newContrast) && newContrast > 0)) newContrast = 1.0f;
  // The ceiling is always reset to 0, and a ceiling that is not 0 also forces a recolour.
  if (newPalette == palette && newFloor == floor && ceiling == 0 && newContrast == contrast) return;
  palette = newPalette;
  floor = newFloor;
  ceiling = 0;
  contrast = newContrast;
  ColourAll();
}

void SpectrogramImage::WriteColumn(std::span<const float> curve, float offset) {
  if (width <= 0 || height <= 0) return;
  const int c = std::clamp(writeColumn, 0, width - 1);
  const float shift = std::isfinite(offset) ? offset : 0.0f;
  // Row r takes curve[height - 1 - r]. With height 4, row 3 gets curve[0]; rows past a short curve
  // stay silence.
  const auto stored = [&](int r) {
    const std::size_t source = static_cast<std::size_t>(height - 1 - r);
    const float value = source < curve.size() ? curve[source] : kSilence;
    return std::isfinite(value) ? value : kSilence;
  };
  // Whether the column equals the one written before it, value for value.
  const int last = (c + width - 1) % width;
  bool likeLast = Same(columnOffset[static_cast<std::size_t>(last)], shift);
  for (int r = 0; likeLast && r < height; ++r) {
    likeLast = Same(levels[static_cast<std::size_t>(r) * width + last], stored(r));
  }
  // Every column holds this one already: wherever the ring stands the picture is the same, so
  // the column changes nothing (a stretch of silence settles the picture instead of scrolling it
  // for ever).
  if (likeLast && sameColumns >= width) return;
  columnOffset[static_cast<std::size_t>(c)] = shift;
  for (int r = 0; r < height; ++r) {
    levels[static_cast<std::size_t>(r) * width + c] = stored(r);
    Colour(r, c);
  }
  // writeColumn and sameColumns advance only when the column was written. A run of equal columns
  // grows until it reaches width, after which further equal columns are skipped. Silence right
  // after a resize is skipped from the start.
  writeColumn = (c + 1) % width;
  sameColumns = likeLast ? sameColumns + 1 : 1;
}

void SpectrogramImage::Colour(int r, int c) {
  if (r < 0 || r >= height || c < 0 || c >= width) return;
  const std::size_t cell = static_cast<std::size_t>(r) * width + c;
  if (levels.size() <= cell || columnOffset.size() <= static_cast<std::size_t>(c) ||
      pixels.size() < (cell + 1) * 4)
    return;
  // The level is normalized between floor and ceiling, with the span at least 1. With floor -90,
  // ceiling 0 and level -18, v = 72 / 90 = 0.8, x = 1, and g = 0.8 for any contrast. Levels at or
  // above the ceiling reach 1 with contrast 1; below the floor g stays 0.
  const double v = (levels[cell] + columnOffset[c] - floor) / std::max(ceiling - floor, 1.0);
  double g = 0;
  if (v >= 0) {
    const double x = std::min(v, 1.0) / 0.8;
    g = std::min(1.0, 0.8 * (contrast == 1.0f ? x : std::pow(x, contrast)));
  }
  // Anything that is not a number (a level written directly, a broken contrast) is silence.
  if (!std::isfinite(g)) g = 0;
  Rgb colour;
  // The tint is used only with exactly one colour per row; otherwise the palette entry at g × 255,
  // rounded, is used.
  if (!tint.empty() && tint.size() == static_cast<std::size_t>(height)) {
    colour = Tinted(tint[r], g);
  } else {
    colour = palette[std::clamp<long>(std::lround(g * 255), 0, 255)];
  }
  std::uint8_t* p = &pixels[cell * 4];
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
  p[3] = 255;
  ++version;
  // The pixel's strip is c / 64, so only that strip is uploaded again.
  if (static_cast<std::size_t>(c / kStripColumns) < stripVersion.size())
    stripVersion[static_cast<std::size_t>(c / kStripColumns)] = version;
  if (keepTurned && turned.size() == pixels.size()) {
    // Ring column c is turned row width - 1 - c, and row r is x = height - 1 - r there.
    const std::size_t t = (static_cast<std::size_t>(width - 1 - c) * height + (height - 1 - r)) * 4;
    std::memcpy(&turned[t], p, 4);
  }
}

void SpectrogramImage::TurnAll() {
  turned.resize(pixels.size());
  // In blocks, so that both the rows read and the rows written stay in the cache.
  constexpr int kBlock = 64;
  for (int r0 = 0; r0 < height; r0 += kBlock) {
    for (int c0 = 0; c0 < width; c0 += kBlock) {
      const int r1 = std::min(r0 + kBlock, height), c1 = std::min(c0 + kBlock, width);
      for (int c = c0; c < c1; ++c) {
        // This uses the same mapping as in Colour.
        std::uint8_t* row = &turned[static_cast<std::size_t>(width - 1 - c) * height * 4];
        for (int r = r0; r < r1; ++r) {
          std::memcpy(row + static_cast<std::size_t>(height - 1 - r) * 4,
                      &pixels[(static_cast<std::size_t>(r) * width + c) * 4], 4);
        }
      }
    }
  }
}

void SpectrogramImage::ColourAll() {
  // The turned copy is made once at the end rather than pixel by pixel across its rows.
  const bool keep = keepTurned;
  // With keepTurned off, Colour skips the per-pixel mirror; the flag is restored afterwards and
  // the copy is built in one pass.
  keepTurned = false;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) Colour(r, c);
  keepTurned = keep;
  if (keep) TurnAll();
}

void SpectrogramImage::KeepTurned() {
  // Nothing is done when the copy is already kept at full size.
  if (keepTurned && turned.size() == pixels.size()) return;
  keepTurned = true;
  TurnAll();
}

namespace {

int UploadWhenNew(NVGcontext* ctx, ImageHandle& handle, std::uint64_t shape, std::uint64_t version,
                  int width, int height, int flags, const std::uint8_t* pixels) {
  // The image is reused only if it exists and matches this shape, this context and this version.
  if (handle.image != 0 && handle.shape == shape && handle.owner == nvgContextId(ctx) &&
      handle.version == version)
    return handle.image;
  const int image = UploadImage(ctx, handle, shape, width, height, flags, pixels);
  // The version is recorded only when an image came back, so a failed upload is tried again on the
  // next call.
  if (image != 0) handle.version = version;
  return image;
}

}  // namespace

int SpectrogramImage::Upload(NVGcontext* ctx, ImageHandle& handle) const {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height * 4)
    return 0;
  return UploadWhenNew(ctx, handle, shape, version, width, height, NVG_IMAGE_REPEATX,
                       pixels.data());
}

int SpectrogramImage::UploadTurned(NVGcontext* ctx, ImageHandle& handle) const {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height * 4)
    return 0;
  if (!keepTurned || turned.size() != pixels.size()) return 0;
  // Width and height are swapped for the turned copy, and it repeats both ways.
  return UploadWhenNew(ctx, handle, shape, version, height, width,
                       NVG_IMAGE_REPEATX | NVG_IMAGE_REPEATY, turned.data());
}

bool SpectrogramImage::UploadStrips(NVGcontext* ctx, bool turnedCopy, Strips& set) const {
  if (ctx == nullptr || width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * height * 4)
    return false;
  if (turnedCopy && (!keepTurned || turned.size() != pixels.size())) return false;
  const std::uint64_t id = nvgContextId(ctx);
  const std::size_t count = static_cast<std::size_t>(StripCount());
  // The set is rebuilt when the context, the size or the strip count differs.
  if (set.owner != id || set.width != width || set.height != height || set.image.size() != count) {
    // Images of this context go; those of another context are only forgotten.
    if (set.owner == id)
      for (int handle : set.image)
        if (handle != 0) nvgDeleteImage(ctx, handle);
    set.owner = id;
    set.width = width;
    set.height = height;
    set.image.assign(count, 0);
    set.uploaded.assign(count, 0);
  }
  for (std::size_t i = 0; i < count; ++i) {
    // now is the strip's version, or the whole picture's version when the strip has no entry.
    const std::uint64_t now = i < stripVersion.size() ? stripVersion[i] : version;
    if (set.image[i] != 0 && set.uploaded[i] == now) continue;
    const int c0 = static_cast<int>(i) * kStripColumns;
    const int c1 = std::min(c0 + kStripColumns, width);
    const int columns = c1 - c0;
    const std::uint8_t* data;
    int w, h;
    if (turnedCopy) {
      // The turned rows of these columns lie together: rows width - c1 .. width - c0 - 1.
      data = &turned[static_cast<std::size_t>(width - c1) * height * 4];
      w = height;
      h = columns;
    } else {
      // Columns are not contiguous in row-major pixels, so the strip's rows are copied into
      // scratch first.
      set.scratch.resize(static_cast<std::size_t>(columns) * height * 4);
      for (int r = 0; r < height; ++r)
        std::memcpy(&set.scratch[static_cast<std::size_t>(r) * columns * 4],
                    &pixels[(static_cast<std::size_t>(r) * width + c0) * 4],
                    static_cast<std::size_t>(columns) * 4);
      data = set.scratch.data();
      w = columns;
      h = height;
    }
    if (set.image[i] != 0) {
      nvgUpdateImage(ctx, set.image[i], data);
    } else {
      set.image[i] = nvgCreateImageRGBA(ctx, w, h, 0, data);
      // A failed image ends the call with false; strips handed over before it keep their recorded
      // versions.
      if (set.image[i] == 0) return false;
    }
    set.uploaded[i] = now;
  }
  return true;
}

}  // namespace spectrum_ui
