#pragma once
// An offscreen target for renderer tests: an opaque black ARGB32 image and a context drawing
// into it, with helpers to read back pixels.

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/nanovg/nanovg_cairo.h"
#include "tests/platform/nanovg/pixel_difference.h"

namespace nanovg_test {

struct Rgb {
  int r, g, b;
};

class TestCanvas {
 public:
  // `flags` are the NVGcairoFlags of the context (NVG_CAIRO_PLAIN for the reference drawing).
  TestCanvas(int width, int height, float ratio = 1.0f, int flags = 0)
      : width_(width), height_(height), ratio_(ratio) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    vg_ = nvgCreateCairo(flags);
    nvgCairoSetTarget(vg_, surface_);
  }
  ~TestCanvas() {
    nvgDeleteCairo(vg_);
    cairo_surface_destroy(surface_);
  }
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;

  NVGcontext* vg() const { return vg_; }
  cairo_surface_t* surface() const { return surface_; }

  void Begin() { nvgBeginFrame(vg_, width_ / ratio_, height_ / ratio_, ratio_); }
  void End() { nvgEndFrame(vg_); }

  // Pixel in device pixels, as composited over the black background.
  Rgb At(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const auto p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    return {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255),
            static_cast<int>(p & 255)};
  }
  int Red(int x, int y) const { return At(x, y).r; }
  // The raw premultiplied ARGB word of a pixel.
  std::uint32_t Word(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  }
  // Every pixel's raw word, row by row.
  std::vector<std::uint32_t> Pixels() const { return SurfaceWords(surface_); }
  int PixelWidth() const { return width_; }
  int PixelHeight() const { return height_; }

 private:
  int width_, height_;
  float ratio_;
  cairo_surface_t* surface_ = nullptr;
  NVGcontext* vg_ = nullptr;
};

inline std::string ResourcePath(const char* file) {
  const char* root = std::getenv("QUELMORA_SOURCE_DIR");
  return std::string(root && *root ? root : QUELMORA_SOURCE_DIR_FALLBACK) + "/resources/" + file;
}

}  // namespace nanovg_test
