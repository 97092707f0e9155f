/*
 * Uploads RGBA pixels as a drawing-context image. A stored handle is kept only when its owner id
 * matches this context, it is not dirty, and the context still reports the requested size;
 * otherwise a new image is made. The second overload treats a shape count that differs from the
 * stored one as dirty.
 */
#include "render/image_upload.h"

namespace spectrum_ui {

int UploadImage(NVGcontext* ctx, std::int32_t& image, std::uint64_t& owner, bool& dirty, int width,
                int height, int flags, const std::uint8_t* pixels) {
  if (ctx == nullptr || pixels == nullptr || width <= 0 || height <= 0) return 0;
  const std::uint64_t id = nvgContextId(ctx);
  // A handle made by another context is dropped without deleting it here, because this context
  // does not own it.
  int handle = (owner == id) ? image : 0;
  if (handle != 0) {
    // A handle the context no longer knows, or one of another size, is never written through.
    int w = 0, h = 0;
    nvgImageSize(ctx, handle, &w, &h);
    if (dirty || w != width || h != height) {
      nvgDeleteImage(ctx, handle);
      handle = 0;
    }
  }
  if (handle != 0) {
    nvgUpdateImage(ctx, handle, pixels);
    return handle;
  }
  handle = nvgCreateImageRGBA(ctx, width, height, flags, pixels);
  image = handle;
  owner = id;
  dirty = false;
  return handle;
}

int UploadImage(NVGcontext* ctx, ImageHandle& handle, std::uint64_t shape, int width, int height,
                int flags, const std::uint8_t* pixels) {
  bool dirty = handle.shape != shape;
  const int image =
      UploadImage(ctx, handle.image, handle.owner, dirty, width, height, flags, pixels);
  // The shape is recorded only on success, so after a failed upload the next call still sees a
  // shape mismatch and rebuilds the image.
  if (image != 0) handle.shape = shape;
  return image;
}

}  // namespace spectrum_ui
