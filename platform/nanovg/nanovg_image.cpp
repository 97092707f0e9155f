// Images: straight-alpha RGBA bytes become premultiplied ARGB32 surfaces; image paints are
// filtered bilinearly with padded edges, and repeat-x images repeat along x only.
// Main thread only.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/nanovg/nanovg_context.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace nvg_cairo {
namespace {

// Cairo's image surfaces are limited to this side length.
constexpr int kMaxImageSide = 32767;
constexpr double kPatternLimit = 30000.0;

bool RepeatsAlongXOnly(int flags) {
  return (flags & NVG_IMAGE_REPEATX) != 0 && (flags & NVG_IMAGE_REPEATY) == 0;
}

int PaddingRows(int flags) { return RepeatsAlongXOnly(flags) ? 1 : 0; }

void DestroyImage(Image& image) {
  if (image.topRow) cairo_surface_destroy(image.topRow);
  if (image.bottomRow) cairo_surface_destroy(image.bottomRow);
  if (image.surface) cairo_surface_destroy(image.surface);
  image = Image{};
}

// Little-endian RGBA bytes (R in the low byte) to premultiplied ARGB32, each channel
// c * a / 255 rounded to nearest, red and blue in one multiply.
inline std::uint32_t PremultipliedArgb(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  std::uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  std::uint32_t g = ((p >> 8) & 0xFFu) * a + 0x80u;
  g = ((g + (g >> 8)) >> 8) & 0xFFu;
  return a << 24 | (rb & 0xFFu) << 16 | g << 8 | rb >> 16;
}

void ConvertRow(const unsigned char* __restrict src, std::uint32_t* __restrict dst, int width) {
  for (int i = 0; i < width; ++i) {
    std::uint32_t p;
    std::memcpy(&p, src + 4 * i, 4);
    if constexpr (std::endian::native == std::endian::big) p = __builtin_bswap32(p);
    dst[i] = PremultipliedArgb(p);
  }
}

void FillSurface(Image& image, const unsigned char* rgba) {
  cairo_surface_flush(image.surface);
  unsigned char* data = cairo_image_surface_get_data(image.surface);
  const int stride = cairo_image_surface_get_stride(image.surface);
  const int pad = PaddingRows(image.flags);
  const bool premultiplied = (image.flags & NVG_IMAGE_PREMULTIPLIED) != 0;
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
  for (int j = 0; j < image.height; ++j) {
    const int sourceRow = (image.flags & NVG_IMAGE_FLIPY) ? image.height - 1 - j : j;
    const unsigned char* src = rgba + static_cast<std::size_t>(sourceRow) * rowBytes;
    auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(j + pad) * stride);
    if (premultiplied) {
      for (int i = 0; i < image.width; ++i, src += 4) {
        const std::uint32_t a = src[3];
        dst[i] = a << 24 | std::min<std::uint32_t>(src[0], a) << 16 |
                 std::min<std::uint32_t>(src[1], a) << 8 | std::min<std::uint32_t>(src[2], a);
      }
    } else {
      // Two channels per multiply and no branch: the spectrogram uploads millions of pixels
      // every frame.
      ConvertRow(src, dst, image.width);
    }
  }
  if (pad) {
    std::memcpy(data, data + stride, rowBytes);
    std::memcpy(data + static_cast<std::size_t>(image.height + 1) * stride,
                data + static_cast<std::size_t>(image.height) * stride, rowBytes);
  }
  cairo_surface_mark_dirty(image.surface);
}

cairo_surface_t* RowView(cairo_surface_t* surface, int row) {
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return cairo_image_surface_create_for_data(data + static_cast<std::size_t>(row) * stride,
                                             CAIRO_FORMAT_ARGB32,
                                             cairo_image_surface_get_width(surface), 1, stride);
}

void PaintOnce(cairo_t* cr, cairo_surface_t* surface, const cairo_matrix_t& m,
               cairo_extend_t extend, cairo_filter_t filter, float alpha, cairo_pattern_t* mask) {
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_extend(pattern, extend);
  cairo_pattern_set_filter(pattern, filter);
  cairo_set_source(cr, pattern);
  if (mask) {
    cairo_mask(cr, mask);
  } else {
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_pattern_destroy(pattern);
}

// Clips to the device-space polygon of picture rows y0..y1 (in picture pixels) across x0..x1.
void ClipToRows(cairo_t* cr, const cairo_matrix_t& toPicture, double x0, double x1, double y0,
                double y1) {
  cairo_matrix_t toDevice = toPicture;
  if (cairo_matrix_invert(&toDevice) != CAIRO_STATUS_SUCCESS) return;
  const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  cairo_new_path(cr);
  for (const auto& c : corners) {
    double x = c[0], y = c[1];
    cairo_matrix_transform_point(&toDevice, &x, &y);
    cairo_line_to(cr, std::clamp(x, -4.0e6, 4.0e6), std::clamp(y, -4.0e6, 4.0e6));
  }
  cairo_close_path(cr);
  cairo_clip(cr);
}

}  // namespace

const Image* FindImage(NVGcontext* ctx, int image) {
  auto it = ctx->images.byId.find(image);
  return it == ctx->images.byId.end() ? nullptr : &it->second;
}

void DeleteAllImages(NVGcontext* ctx) {
  for (auto& [id, image] : ctx->images.byId) DestroyImage(image);
  ctx->images.byId.clear();
}

void PaintImage(NVGcontext* ctx, cairo_t* cr, const NVGpaint& paint, float alpha,
                cairo_pattern_t* mask) {
  const Image* image = FindImage(ctx, paint.image);
  if (image == nullptr) return;
  const double ex = paint.extent[0], ey = paint.extent[1];
  if (!std::isfinite(ex) || !std::isfinite(ey) || std::fabs(ex) < 1e-6 || std::fabs(ey) < 1e-6)
    return;
  float a = alpha * paint.innerColor.a;
  if (!std::isfinite(a) || a <= 0.0f) return;
  a = std::min(a, 1.0f);
  double t[6];
  DeviceTransform(ctx, paint.xform, t);
  cairo_matrix_t toPicture;
  cairo_matrix_init(&toPicture, t[0], t[1], t[2], t[3], t[4], t[5]);
  if (cairo_matrix_invert(&toPicture) != CAIRO_STATUS_SUCCESS) return;
  cairo_matrix_t scale;
  cairo_matrix_init_scale(&scale, image->width / ex, image->height / ey);
  cairo_matrix_multiply(&toPicture, &toPicture, &scale);
  const cairo_filter_t filter =
      (image->flags & NVG_IMAGE_NEAREST) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR;

  // The picture coordinates of what is drawn reach pixman in 16.16 fixed point; a picture
  // placed absurdly far out would overflow it and leave the target in an error state.
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (const auto& c :
       {std::pair{cx0, cy0}, std::pair{cx1, cy0}, std::pair{cx0, cy1}, std::pair{cx1, cy1}}) {
    double x = c.first, y = c.second;
    cairo_matrix_transform_point(&toPicture, &x, &y);
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  if (!(std::fabs(minX) <= kPatternLimit && std::fabs(maxX) <= kPatternLimit &&
        std::fabs(minY) <= kPatternLimit && std::fabs(maxY) <= kPatternLimit))
    return;

  if (!RepeatsAlongXOnly(image->flags)) {
    const bool repeat = (image->flags & NVG_IMAGE_REPEATX) && (image->flags & NVG_IMAGE_REPEATY);
    PaintOnce(cr, image->surface, toPicture, repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD,
              filter, a, mask);
    return;
  }

  // Cairo repeats along both axes or neither. The picture repeats within its own rows; above
  // and below them, its first and last rows continue (a padded edge along y).
  cairo_matrix_t padded = toPicture;
  cairo_matrix_t shift;
  cairo_matrix_init_translate(&shift, 0, 1);
  cairo_matrix_multiply(&padded, &padded, &shift);
  const double h = image->height;
  if (minY >= 0 && maxY <= h) {
    PaintOnce(cr, image->surface, padded, CAIRO_EXTEND_REPEAT, filter, a, mask);
    return;
  }
  const double x0 = minX - 1, x1 = maxX + 1;
  if (maxY > 0 && minY < h) {
    cairo_save(cr);
    ClipToRows(cr, toPicture, x0, x1, 0, h);
    PaintOnce(cr, image->surface, padded, CAIRO_EXTEND_REPEAT, filter, a, mask);
    cairo_restore(cr);
  }
  if (minY < 0) {
    cairo_save(cr);
    ClipToRows(cr, toPicture, x0, x1, std::min(minY, -1.0) - 1, 0);
    PaintOnce(cr, image->topRow, toPicture, CAIRO_EXTEND_REPEAT, filter, a, mask);
    cairo_restore(cr);
  }
  if (maxY > h) {
    cairo_save(cr);
    ClipToRows(cr, toPicture, x0, x1, h, std::max(maxY, h + 1) + 1);
    PaintOnce(cr, image->bottomRow, toPicture, CAIRO_EXTEND_REPEAT, filter, a, mask);
    cairo_restore(cr);
  }
}

}  // namespace nvg_cairo

using namespace nvg_cairo;

extern "C" {

int nvgCreateImageRGBA(NVGcontext* ctx, int w, int h, int imageFlags, const unsigned char* data) {
  // A recording changes no image: the caller compares what images hold.
  if (ctx == nullptr || ctx->recording.into != nullptr || data == nullptr || w <= 0 || h <= 0)
    return 0;
  const int pad = PaddingRows(imageFlags);
  if (w > kMaxImageSide || h > kMaxImageSide - 2 * pad) return 0;
  Image image;
  image.width = w;
  image.height = h;
  image.flags = imageFlags;
  image.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h + 2 * pad);
  if (cairo_surface_status(image.surface) != CAIRO_STATUS_SUCCESS) {
    DestroyImage(image);
    return 0;
  }
  if (pad) {
    image.topRow = RowView(image.surface, 0);
    image.bottomRow = RowView(image.surface, h + 1);
  }
  FillSurface(image, data);
  const int id = ctx->images.next++;
  ctx->images.byId.emplace(id, image);
  return id;
}

int nvgCreateImageMem(NVGcontext* ctx, int imageFlags, unsigned char* data, int ndata) {
  if (ctx == nullptr || data == nullptr || ndata <= 0) return 0;
  int w = 0, h = 0, components = 0;
  unsigned char* pixels = stbi_load_from_memory(data, ndata, &w, &h, &components, 4);
  if (pixels == nullptr) return 0;
  const int id = nvgCreateImageRGBA(ctx, w, h, imageFlags, pixels);
  stbi_image_free(pixels);
  return id;
}

void nvgUpdateImage(NVGcontext* ctx, int image, const unsigned char* data) {
  if (ctx == nullptr || ctx->recording.into != nullptr) return;
  auto it = ctx->images.byId.find(image);
  if (it == ctx->images.byId.end() || data == nullptr) return;
  FillSurface(it->second, data);
}

void nvgImageSize(NVGcontext* ctx, int image, int* w, int* h) {
  const Image* found = FindImage(ctx, image);
  if (w) *w = found ? found->width : 0;
  if (h) *h = found ? found->height : 0;
}

void nvgDeleteImage(NVGcontext* ctx, int image) {
  if (ctx == nullptr || ctx->recording.into != nullptr) return;
  auto it = ctx->images.byId.find(image);
  if (it == ctx->images.byId.end()) return;
  DestroyImage(it->second);
  ctx->images.byId.erase(it);
}

}  // extern "C"
