#pragma once
// An offscreen drawing context with the interface's fonts loaded, for pixel tests of the
// drawing functions without a window.

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/iplug/resource_paths.h"
#include "platform/nanovg/nanovg_cairo.h"

namespace render_test {

struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
};

class Canvas {
 public:
  Canvas(int w, int h, float scale = 1.0f)
      : w_(static_cast<int>(w * scale)),
        h_(static_cast<int>(h * scale)),
        scale_(scale),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w_, h_)),
        vg_(nvgCreateCairo(0)) {
    nvgCairoSetTarget(vg_, surface_);
    for (const char* face : {"Saira", "Rajdhani", "Michroma"}) {
      const std::string file =
          std::string(face) + (std::string(face) == "Saira"      ? "-Medium.ttf"
                               : std::string(face) == "Rajdhani" ? "-SemiBold.ttf"
                                                                 : "-Regular.ttf");
      nvgCreateFont(vg_, face, iplug::FindResourceFile(file).c_str());
    }
    Begin();
  }
  ~Canvas() {
    nvgDeleteCairo(vg_);
    cairo_surface_destroy(surface_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  NVGcontext* vg() const { return vg_; }

  // Clears to transparent and starts a new frame.
  void Begin() {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    nvgBeginFrame(vg_, static_cast<float>(w_) / scale_, static_cast<float>(h_) / scale_, scale_);
  }
  void End() {
    nvgEndFrame(vg_);
    cairo_surface_flush(surface_);
  }

  int width() const { return w_; }
  int height() const { return h_; }

  // Straight-alpha colour of a device pixel; zero outside.
  Pixel At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
    Pixel p;
    p.a = static_cast<int>(v >> 24);
    if (p.a == 0) return p;
    p.r = static_cast<int>(((v >> 16) & 255) * 255 + p.a / 2) / p.a;
    p.g = static_cast<int>(((v >> 8) & 255) * 255 + p.a / 2) / p.a;
    p.b = static_cast<int>((v & 255) * 255 + p.a / 2) / p.a;
    return p;
  }

  // Pixels with any coverage outside the rectangle (in points).
  int InkOutside(float x, float y, float w, float h) const {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const float x0 = x * scale_, y0 = y * scale_, x1 = (x + w) * scale_, y1 = (y + h) * scale_;
    int count = 0;
    for (int py = 0; py < h_; ++py) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + py * stride);
      const bool rowInside = py >= y0 && py + 1 <= y1;
      for (int px = 0; px < w_; ++px) {
        if (rowInside && px >= x0 && px + 1 <= x1) continue;
        if (row[px] >> 24) ++count;
      }
    }
    return count;
  }

  // Whether two canvases of the same size hold the same pixels.
  bool SamePixels(const Canvas& other) const {
    cairo_surface_flush(surface_);
    cairo_surface_flush(other.surface_);
    if (w_ != other.w_ || h_ != other.h_) return false;
    const int stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* a = cairo_image_surface_get_data(surface_);
    const unsigned char* b = cairo_image_surface_get_data(other.surface_);
    for (int py = 0; py < h_; ++py) {
      if (std::memcmp(a + py * stride, b + py * stride, static_cast<size_t>(4 * w_)) != 0) {
        return false;
      }
    }
    return true;
  }

  bool WritePng(const std::string& path) const {
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
  }

  // Only the rectangle (in points) of the picture.
  bool WritePng(const std::string& path, float x, float y, float w, float h) const {
    cairo_surface_flush(surface_);
    cairo_surface_t* out =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w * scale_ + 0.5f),
                                   static_cast<int>(h * scale_ + 0.5f));
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, surface_, -x * scale_, -y * scale_);
    cairo_paint(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    return ok;
  }

 private:
  int w_, h_;
  float scale_;
  cairo_surface_t* surface_;
  NVGcontext* vg_;
};

}  // namespace render_test
