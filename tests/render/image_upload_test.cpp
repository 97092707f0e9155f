#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/nanovg/nanovg_cairo.h"
#include "render/frame_resources.h"
#include "render/gonio_glow_image.h"
#include "render/phase_history_image.h"
#include "render/spectrogram_image.h"
#include "render/stereo_cloud_image.h"

namespace spectrum_ui {
namespace {

// The first pixel of image `image` of `vg` drawn over a 2 x 2 target, as premultiplied ARGB.
std::uint32_t FirstPixel(NVGcontext* vg, int image) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
  nvgCairoSetTarget(vg, target);
  nvgBeginFrame(vg, 2, 2, 1);
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 2, 2);
  nvgFillPaint(vg, nvgImagePattern(vg, 0, 0, 2, 2, 0, image, 1));
  nvgFill(vg);
  nvgEndFrame(vg);
  cairo_surface_flush(target);
  const std::uint32_t pixel =
      *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(target));
  nvgCairoSetTarget(vg, nullptr);
  cairo_surface_destroy(target);
  return pixel;
}

TEST(ImageUpload, ContextIdsAreNeverReused) {
  EXPECT_EQ(nvgContextId(nullptr), 0u);
  NVGcontext* a = nvgCreateCairo(0);
  const auto idA = nvgContextId(a);
  nvgDeleteCairo(a);
  NVGcontext* b = nvgCreateCairo(0);  // may well sit at the same address
  EXPECT_NE(nvgContextId(b), 0u);
  EXPECT_NE(nvgContextId(b), idA);
  nvgDeleteCairo(b);
}

TEST(ImageUpload, AnImageIsReusedUntilTheSizeChanges) {
  NVGcontext* vg = nvgCreateCairo(0);
  GonioGlowImage g;
  ImageHandle handle;
  g.Resize(32);
  const int first = g.Upload(vg, handle);
  ASSERT_NE(first, 0);
  EXPECT_EQ(handle.shape, g.shape);
  EXPECT_EQ(handle.owner, nvgContextId(vg));
  EXPECT_EQ(g.Upload(vg, handle), first);

  g.Resize(64);
  const int second = g.Upload(vg, handle);
  EXPECT_NE(second, first);
  int w = -1, h = -1;
  nvgImageSize(vg, first, &w, &h);
  EXPECT_EQ(w, 0) << "the old image is deleted";
  nvgImageSize(vg, second, &w, &h);
  EXPECT_EQ(w, 64);
  nvgDeleteCairo(vg);
}

TEST(ImageUpload, AHandleOfADestroyedContextIsNeverWrittenThrough) {
  // Each cache's image is made in one context; that context goes and a new one, perhaps at the
  // same address, makes its own first image, which gets the same handle number. Uploading the
  // cache into the new context must make a new image, not overwrite that one.
  struct Cache {
    const char* name;
    std::function<int(NVGcontext*)> upload;
  };
  SpectrogramImage spectrogram;
  spectrogram.Resize(2, 2);
  PhaseHistoryImage phase;
  GonioGlowImage gonio;
  gonio.Resize(32);
  StereoCloudImage cloud;
  cloud.Resize(2, 2);
  FrameResources r;
  const Cache caches[] = {
      {"spectrogram", [&](NVGcontext* vg) { return spectrogram.Upload(vg, r.spectrogram); }},
      {"phase history", [&](NVGcontext* vg) { return phase.Upload(vg, r.phaseHistory); }},
      {"goniometer", [&](NVGcontext* vg) { return gonio.Upload(vg, r.gonioGlow); }},
      {"stereo cloud", [&](NVGcontext* vg) { return cloud.Upload(vg, r.stereoCloud); }},
  };
  const std::vector<unsigned char> red{255, 0, 0, 255, 255, 0, 0, 255,
                                       255, 0, 0, 255, 255, 0, 0, 255};
  for (const Cache& c : caches) {
    NVGcontext* old = nvgCreateCairo(0);
    const int stale = c.upload(old);
    ASSERT_NE(stale, 0) << c.name;
    nvgDeleteCairo(old);

    NVGcontext* vg = nvgCreateCairo(0);
    const int own = nvgCreateImageRGBA(vg, 2, 2, 0, red.data());
    ASSERT_EQ(own, stale) << c.name << ": handle numbers restart in every context";
    const int fresh = c.upload(vg);
    EXPECT_NE(fresh, 0) << c.name;
    EXPECT_NE(fresh, own) << c.name;
    EXPECT_EQ(FirstPixel(vg, own), 0xFFFF0000u) << c.name;
    nvgDeleteCairo(vg);
  }
}

TEST(ImageUpload, UnknownHandlesAreIgnored) {
  NVGcontext* vg = nvgCreateCairo(0);
  const std::vector<unsigned char> pixels(16, 255);
  nvgUpdateImage(vg, 42, pixels.data());
  nvgDeleteImage(vg, 42);
  nvgDeleteImage(nullptr, 1);
  nvgUpdateImage(nullptr, 1, pixels.data());
  EXPECT_EQ(FirstPixel(vg, 42), 0u);

  // A handle its context no longer knows is replaced rather than drawn.
  GonioGlowImage g;
  ImageHandle handle;
  g.Resize(32);
  const int first = g.Upload(vg, handle);
  nvgDeleteImage(vg, first);
  const int second = g.Upload(vg, handle);
  EXPECT_NE(second, 0);
  EXPECT_NE(second, first);
  nvgDeleteCairo(vg);
}

}  // namespace
}  // namespace spectrum_ui
