/*
 * Gives tests an offscreen Cairo image surface with a NanoVG context drawing into it, sized in
 * points times a pixel scale. The constructor registers the three fonts and opens a first frame,
 * so drawing can start at once. End must be called after drawing and before reading, and Begin
 * clears the surface and opens the next frame. The readers flush the surface and read Cairo's
 * premultiplied ARGB32 words directly: they work in device pixels, while their rectangle arguments
 * are given in points.
 */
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

// Channels run 0 to 255 with alpha not premultiplied; all four stay zero for transparent or
// out-of-range pixels.
struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
};

class Canvas {
 public:
  // Device sizes are truncated: w = 101 at scale 1.5 gives 151 pixels. The surface is created from
  // pixelWidth and pixelHeight, which works because those members are declared, and so
  // initialised, before it.
  Canvas(int w, int h, float scale = 1.0f)
      : pixelWidth(static_cast<int>(w * scale)),
        pixelHeight(static_cast<int>(h * scale)),
        pixelsPerPoint(scale),
        surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight)),
        context(nvgCreateCairo(0)) {
    nvgCairoSetTarget(context, surface);
    // Each face is registered under its family name, from a file whose weight suffix depends on
    // the face, for example Rajdhani-SemiBold.ttf.
    for (const char* face : {"Saira", "Rajdhani", "Michroma"}) {
      const std::string file =
          std::string(face) + (std::string(face) == "Saira"      ? "-Medium.ttf"
                               : std::string(face) == "Rajdhani" ? "-SemiBold.ttf"
                                                                 : "-Regular.ttf");
      nvgCreateFont(context, face, iplug::FindResourceFile(file).c_str());
    }
    Begin();
  }
  // The NanoVG context, which targets the surface, is deleted before the surface it draws into.
  ~Canvas() {
    nvgDeleteCairo(context);
    cairo_surface_destroy(surface);
  }
  // A copy would free the same surface and context a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  NVGcontext* vg() const { return context; }

  // Clears to transparent and starts a new frame.
  void Begin() {
    // The clear operator sets every pixel, alpha included, to zero.
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The frame's size in points is the pixel size divided by the scale, so the frame covers the
    // whole surface.
    nvgBeginFrame(context, static_cast<float>(pixelWidth) / pixelsPerPoint,
                  static_cast<float>(pixelHeight) / pixelsPerPoint, pixelsPerPoint);
  }
  void End() {
    nvgEndFrame(context);
    cairo_surface_flush(surface);
  }

  int width() const { return pixelWidth; }
  int height() const { return pixelHeight; }

  // Straight-alpha colour of a device pixel; zero outside.
  Pixel At(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth || y >= pixelHeight) return {};
    // Flushing makes Cairo finish pending drawing before its memory is read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Each pixel is one native-endian 32-bit word: alpha in the top byte, then premultiplied red,
    // green and blue.
    const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
    Pixel p;
    p.a = static_cast<int>(v >> 24);
    if (p.a == 0) return p;
    // Rounded unpremultiplying: a stored red of 64 at alpha 128 reads (64 * 255 + 64) / 128 = 128.
    p.r = static_cast<int>(((v >> 16) & 255) * 255 + p.a / 2) / p.a;
    p.g = static_cast<int>(((v >> 8) & 255) * 255 + p.a / 2) / p.a;
    p.b = static_cast<int>((v & 255) * 255 + p.a / 2) / p.a;
    return p;
  }

  // Pixels with any coverage outside the rectangle (in points).
  int InkOutside(float x, float y, float w, float h) const {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const float x0 = x * pixelsPerPoint, y0 = y * pixelsPerPoint, x1 = (x + w) * pixelsPerPoint,
                y1 = (y + h) * pixelsPerPoint;
    int count = 0;
    for (int py = 0; py < pixelHeight; ++py) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + py * stride);
      // A pixel is skipped only when it lies wholly inside the rectangle, so partly covered edge
      // pixels count as outside: at scale 2, x = 1.25 and w = 2 give x0 = 2.5 and x1 = 6.5, and
      // only columns 3 to 5 are skipped.
      const bool rowInside = py >= y0 && py + 1 <= y1;
      for (int px = 0; px < pixelWidth; ++px) {
        if (rowInside && px >= x0 && px + 1 <= x1) continue;
        // Any non-zero alpha, however faint, counts.
        if (row[px] >> 24) ++count;
      }
    }
    return count;
  }

  // Whether two canvases of the same size hold the same pixels.
  bool SamePixels(const Canvas& other) const {
    cairo_surface_flush(surface);
    cairo_surface_flush(other.surface);
    if (pixelWidth != other.pixelWidth || pixelHeight != other.pixelHeight) return false;
    // Equal sizes in the same format give equal strides, so one stride serves both; only 4 * width
    // bytes of each row are compared, leaving any row padding out.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* a = cairo_image_surface_get_data(surface);
    const unsigned char* b = cairo_image_surface_get_data(other.surface);
    for (int py = 0; py < pixelHeight; ++py) {
      if (std::memcmp(a + py * stride, b + py * stride, static_cast<size_t>(4 * pixelWidth)) != 0) {
        return false;
      }
    }
    return true;
  }

  bool WritePng(const std::string& path) const {
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  }

  // Only the rectangle (in points) of the picture.
  bool WritePng(const std::string& path, float x, float y, float w, float h) const {
    cairo_surface_flush(surface);
    // The crop is rounded to the nearest whole pixel in each direction.
    cairo_surface_t* out =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w * pixelsPerPoint + 0.5f),
                                   static_cast<int>(h * pixelsPerPoint + 0.5f));
    cairo_t* cr = cairo_create(out);
    // The offset puts point (x, y) of the picture at the crop's origin.
    cairo_set_source_surface(cr, surface, -x * pixelsPerPoint, -y * pixelsPerPoint);
    cairo_paint(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    return ok;
  }

 private:
  int pixelWidth, pixelHeight;
  float pixelsPerPoint;
  cairo_surface_t* surface;
  NVGcontext* context;
};

}  // namespace render_test
