#pragma once
// Hands a cache's RGBA pixels to the drawing context as one image, reusing the image while the
// context and the size stay the same. Main thread only.

#include <cstdint>

#include "platform/nanovg/nanovg.h"

namespace spectrum_ui {

// The plot colour (PlotBackground) as bytes: the opaque caches fade to it and start from it.
inline constexpr std::uint8_t kPlotBackgroundBytes[3] = {14, 15, 18};

// `image` is a handle of the context whose nvgContextId is `owner`. A context id is never reused,
// so a handle outlives neither its context nor a replacement context at the same address. When
// `dirty` (the size changed) the old image is deleted and a new one made. Returns the handle to
// draw with; 0 (draw nothing) when no image could be made, which is tried again next time.
int UploadImage(NVGcontext* ctx, std::int32_t& image, std::uint64_t& owner, bool& dirty, int width,
                int height, int flags, const std::uint8_t* pixels);

// A drawing context's image of one picture cache, kept by the frame's resources: the cache stays
// plain data that drawing only reads, and only these handles change while a frame is drawn.
struct ImageHandle {
  std::int32_t image = 0;
  std::uint64_t owner = 0;    // nvgContextId of the image's context
  std::uint64_t shape = 0;    // the cache's count of size changes the image was made for
  std::uint64_t version = 0;  // the cache's pixel version the image holds (0: unknown)
};

// UploadImage for a handle: an image made for another `shape` of the cache is replaced.
int UploadImage(NVGcontext* ctx, ImageHandle& handle, std::uint64_t shape, int width, int height,
                int flags, const std::uint8_t* pixels);

}  // namespace spectrum_ui
