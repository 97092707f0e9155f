#pragma once
// How far a drawing through the renderer's fast paths lies from the same drawing done by Cairo
// alone (NVG_CAIRO_PLAIN), pixel by pixel. Shared by the renderer's tests and the interface's.

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace nanovg_test {

struct Difference {
  int largest = 0;             // any channel of any pixel
  int largestFlat = 0;         // pixels whose neighbours all equal them in the plain drawing
  double mean = 0;             // per channel over the whole picture
  int x = -1, y = -1;          // where the largest one is
  int flatX = -1, flatY = -1;  // where the largest flat one is
  int changed = 0;             // pixels the drawing changed from the opaque black background
  int apart = 0;               // pixels with a channel more than kNear apart
};

constexpr int kNear = 24;

// Every pixel's premultiplied ARGB word of an image surface, row by row; empty for none.
inline std::vector<std::uint32_t> SurfaceWords(cairo_surface_t* s) {
  if (s == nullptr) return {};
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    std::memcpy(out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                data + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(w) * 4);
  }
  return out;
}

inline int Channel(std::uint32_t word, int k) { return static_cast<int>(word >> (8 * k) & 255); }

// Both pictures are w x h premultiplied ARGB words, row by row.
inline Difference Compare(const std::vector<std::uint32_t>& fast,
                          const std::vector<std::uint32_t>& plain, int w, int h) {
  Difference d;
  if (fast.size() != plain.size() || plain.size() != static_cast<std::size_t>(w) * h) {
    d.largest = 255;
    return d;
  }
  const auto at = [&](const std::vector<std::uint32_t>& p, int x, int y) {
    return p[static_cast<std::size_t>(y) * w + x];
  };
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = at(fast, x, y), b = at(plain, x, y);
      if (b != 0xFF000000u) ++d.changed;
      if (a == b) continue;
      bool flat = x > 0 && y > 0 && x + 1 < w && y + 1 < h;
      for (int dy = -1; flat && dy <= 1; ++dy) {
        for (int dx = -1; flat && dx <= 1; ++dx) flat = at(plain, x + dx, y + dy) == b;
      }
      bool apart = false;
      for (int k = 0; k < 4; ++k) {
        const int diff = std::abs(Channel(a, k) - Channel(b, k));
        sum += diff;
        if (diff > d.largest) d.largest = diff, d.x = x, d.y = y;
        if (flat && diff > d.largestFlat) d.largestFlat = diff, d.flatX = x, d.flatY = y;
        apart = apart || diff > kNear;
      }
      if (apart) ++d.apart;
    }
  }
  d.mean = sum / (4.0 * w * h);
  return d;
}

}  // namespace nanovg_test
