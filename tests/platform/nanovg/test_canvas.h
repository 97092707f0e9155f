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
      : pixelWidth(width), pixelHeight(height), pixelsPerPoint(ratio) {
    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    context = nvgCreateCairo(flags);
    nvgCairoSetTarget(context, image);
  }
  ~TestCanvas() {
    nvgDeleteCairo(context);
    cairo_surface_destroy(image);
  }
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;

  NVGcontext* vg() const { return context; }
  cairo_surface_t* surface() const { return image; }

  void Begin() {
    nvgBeginFrame(context, pixelWidth / pixelsPerPoint, pixelHeight / pixelsPerPoint,
                  pixelsPerPoint);
  }
  void End() { nvgEndFrame(context); }

  // Pixel in device pixels, as composited over the black background.
  Rgb At(int x, int y) const {
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const auto p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    return {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255),
            static_cast<int>(p & 255)};
  }
  int Red(int x, int y) const { return At(x, y).r; }
  // The raw premultiplied ARGB word of a pixel.
  std::uint32_t Word(int x, int y) const {
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  }
  // Every pixel's raw word, row by row.
  std::vector<std::uint32_t> Pixels() const { return SurfaceWords(image); }
  int PixelWidth() const { return pixelWidth; }
  int PixelHeight() const { return pixelHeight; }

 private:
  int pixelWidth, pixelHeight;
  float pixelsPerPoint;
  cairo_surface_t* image = nullptr;
  NVGcontext* context = nullptr;
};

inline std::string ResourcePath(const char* file) {
  const char* root = std::getenv("QUELMORA_SOURCE_DIR");
  return std::string(root && *root ? root : QUELMORA_SOURCE_DIR_FALLBACK) + "/resources/" + file;
}

}  // namespace nanovg_test
