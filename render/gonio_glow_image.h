#pragma once
// The goniometer's glow picture: two energy layers (the ordinary trace and samples well above
// the running RMS) that decay with the afterglow time, receive every new point pair, and are
// tone-mapped into straight-alpha RGBA after each change. Also the box blur the glow pictures
// share. Main thread only.

#include <cstdint>
#include <vector>

#include "platform/nanovg/nanovg.h"
#include "render/image_upload.h"
#include "ui/colour_scheme.h"

namespace spectrum_ui {

// Box blur in place with a (2r+1) window along each axis and clamped edges; the cost does not
// depend on the radii. An image smaller than width x height is left alone.
void GlowBlur(std::vector<float>& image, int width, int height, int radiusX, int radiusY);

// Cells [x0, x1) x [y0, y1) of an image.
struct GlowCells {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// GlowBlur of the width x height image `in` into `out` (which may be `in`) for an image that is 0
// outside `lit`: the same values, written only within `lit` grown by the radii (elsewhere the
// blur is 0 and `out` is left as it was).
void GlowBlurWithin(const float* in, float* out, int width, int height, int radiusX, int radiusY,
                    const GlowCells& lit);

struct GonioGlowImage {
  std::int32_t size = 0;             // N; the picture is N x N, 32..512 once sized
  std::vector<float> trace;          // N*N, row-major, each cell at most 2
  std::vector<float> hot;            // N*N, samples well above the running RMS, each cell at most 2
  std::vector<std::uint8_t> pixels;  // RGBA8, straight alpha, transparent where nothing glows
  Rgb colourA{62, 232, 242};         // colour of `trace`
  Rgb colourB{255, 183, 74};         // colour of `hot`
  std::int32_t blurLevel = 2;        // 0..4
  double meanSquare = 0;             // running mean of (L*L + R*R)/2; 0 = none yet
  bool blank = false;                // `pixels` were last coloured from empty layers
  // Every cell of either layer outside `lit` is 0 (empty: {size, size, 0, 0}, so that a deposit
  // widens it by min and max alone), and every pixel outside `shown` transparent: a frame
  // decays, tones and clears only there, not the whole picture.
  GlowCells lit;
  GlowCells shown;

  std::uint64_t shape = 1;  // counts the size changes: an image of another size goes

  // n is limited to 32..512; a new size clears the layers and marks the image dirty.
  void Resize(int n);
  // pairs: interleaved L, R samples of the newest frame (may be empty: then it only decays);
  // gain: the zoom; dt: seconds since the last frame; persistSeconds: the afterglow time
  // constant. Non-finite samples are silence; a non-finite dt lets nothing decay.
  void Update(const std::vector<float>& pairs, float gain, double dt, double persistSeconds);
  // Deposits one bilinear point, `hotShare` of it into `hot`.
  void Splat(float x, float y, float weight, float hotShare);
  // Rebuilds `pixels` from the layers.
  void Recolour();

  // Hands the pixels to `ctx` through `handle`; returns the image to draw with (0: draw nothing).
  int Upload(NVGcontext* ctx, ImageHandle& handle) const;
};

}  // namespace spectrum_ui
