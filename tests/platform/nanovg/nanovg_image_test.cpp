/*
 * Tests NanoVG pictures on the test canvas: pictures are built from raw RGBA bytes, or from PNG
 * bytes that cairo encodes, and are filled over rectangles through image patterns. Chosen pixels
 * are then read back and compared, allowing one unit per channel. The tests cover filtering at the
 * corners and the middle, repeating along x, alpha, updates, deletion, sizes and the refusal of
 * bad input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/nanovg/test_canvas.h"

namespace {

using nanovg_test::Rgb;
using nanovg_test::TestCanvas;

// Red, green / blue, white.
const unsigned char kTwoByTwo[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                     0,   0, 255, 255, 255, 255, 255, 255};

// The pattern's own origin and size decide which texel lands where, so the rectangle may reach
// past the pattern.
void FillWithImage(NVGcontext* vg, float x, float y, float w, float h, NVGpaint paint) {
  nvgBeginPath(vg);
  nvgRect(vg, x, y, w, h);
  nvgFillPaint(vg, paint);
  nvgFill(vg);
}

// One unit of slack per channel absorbs rounding from filtering and alpha scaling; each failure
// message names the probe and its point.
void ExpectColour(const TestCanvas& canvas, int x, int y, Rgb want, const char* what) {
  const Rgb got = canvas.At(x, y);
  EXPECT_NEAR(got.r, want.r, 1) << what << " at (" << x << ", " << y << ")";
  EXPECT_NEAR(got.g, want.g, 1) << what << " at (" << x << ", " << y << ")";
  EXPECT_NEAR(got.b, want.b, 1) << what << " at (" << x << ", " << y << ")";
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

TEST(NanovgImage, StretchedTwoByTwoImageKeepsItsCornerTexels) {
  TestCanvas canvas(100, 100);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  // The 2x2 texels stretched over 100 pixels have their centres at 25 and 75, so (10, 10) reads
  // pure red. At (50, 50) all four texels weigh equally, so red is about (255+0+0+255)/4 ≈ 128,
  // and blue is about the same.
  const int image = nvgCreateImageRGBA(vg, 2, 2, 0, kTwoByTwo);
  ASSERT_NE(image, 0);
  FillWithImage(vg, 0, 0, 100, 100, nvgImagePattern(vg, 0, 0, 100, 100, 0, image, 1));
  canvas.End();
  ExpectColour(canvas, 0, 0, kRed, "top left");
  ExpectColour(canvas, 10, 10, kRed, "top left");
  ExpectColour(canvas, 99, 0, kGreen, "top right");
  ExpectColour(canvas, 90, 10, kGreen, "top right");
  ExpectColour(canvas, 5, 95, kBlue, "bottom left");
  ExpectColour(canvas, 99, 99, kWhite, "bottom right");
  const Rgb middle = canvas.At(50, 50);
  EXPECT_GT(middle.r, 100) << "bilinear between the four texels";
  EXPECT_GT(middle.b, 100);
}

TEST(NanovgImage, RepeatXRepeatsAlongXOnly) {
  // 2x2 blocks of red, green / blue, white, scaled 8 times: probes fall between two texels of
  // one block, so filtering keeps their colour exact unless it reaches into another block.
  std::vector<unsigned char> blocks(4 * 4 * 4);
  const Rgb colours[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Halving the coordinates picks the 2x2 block; texel (3, 1), for example, takes
      // colours[0][1], green.
      const Rgb c = colours[y / 2][x / 2];
      // Four bytes per texel and four texels per row, so texel (x, y) starts at byte (y*4+x)*4.
      unsigned char* p = &blocks[(y * 4 + x) * 4];
      p[0] = static_cast<unsigned char>(c.r), p[1] = static_cast<unsigned char>(c.g);
      p[2] = static_cast<unsigned char>(c.b), p[3] = 255;
    }
  }
  TestCanvas canvas(64, 80);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  const int image = nvgCreateImageRGBA(vg, 4, 4, NVG_IMAGE_REPEATX, blocks.data());
  // The 32 by 32 pattern at (0, 30) gives 8 pixels per texel and repeats every 32 along x, so x=39
  // reads like x=7. Along y the edge rows are extended: above y=30 the first row shows and below
  // y=62 the last.
  FillWithImage(vg, 0, 0, 64, 80, nvgImagePattern(vg, 0, 30, 32, 32, 0, image, 1));
  canvas.End();
  ExpectColour(canvas, 7, 37, kRed, "first tile");
  ExpectColour(canvas, 23, 37, kGreen, "first tile");
  ExpectColour(canvas, 39, 37, kRed, "second tile");
  ExpectColour(canvas, 55, 53, kWhite, "second tile");
  ExpectColour(canvas, 7, 30, kRed, "top edge keeps its own row");
  ExpectColour(canvas, 7, 61, kBlue, "bottom edge keeps its own row");
  ExpectColour(canvas, 7, 70, kBlue, "below: last row continues");
  ExpectColour(canvas, 39, 75, kBlue, "below: last row continues");
  ExpectColour(canvas, 23, 10, kGreen, "above: first row continues");
  ExpectColour(canvas, 55, 2, kGreen, "above: first row continues");
}

TEST(NanovgImage, StraightAlphaIsPremultipliedAndUpdatesReplaceThePicture) {
  TestCanvas canvas(20, 20);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  const unsigned char halfRed[4] = {255, 0, 0, 128};
  const int image = nvgCreateImageRGBA(vg, 1, 1, 0, halfRed);
  // The fill is twice the pattern's height, so its lower half reads the extended last row; alpha
  // 128 halves red to about 128 at (5, 5).
  FillWithImage(vg, 0, 0, 10, 20, nvgImagePattern(vg, 0, 0, 10, 10, 0, image, 1));
  const unsigned char opaqueGreen[4] = {0, 255, 0, 255};
  // The expectations require the earlier fill to keep the half-red picture while later fills use
  // the new pixels.
  nvgUpdateImage(vg, image, opaqueGreen);
  // Pattern alpha 0.5 scales the updated green from 255 to about 128.
  FillWithImage(vg, 10, 0, 10, 20, nvgImagePattern(vg, 0, 0, 10, 10, 0, image, 0.5f));
  canvas.End();
  EXPECT_NEAR(canvas.Red(5, 5), 128, 1);
  ExpectColour(canvas, 15, 5, {0, 128, 0}, "updated picture at alpha 0.5");
  int w = -1, h = -1;
  nvgImageSize(vg, image, &w, &h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  nvgDeleteImage(vg, image);
  // Once deleted, the handle reports a width of 0; the second delete below runs on a handle that
  // is already gone.
  nvgImageSize(vg, image, &w, &h);
  EXPECT_EQ(w, 0);
  nvgDeleteImage(vg, image);
}

TEST(NanovgImage, CreatesAPictureFromEncodedBytesAndRefusesBadOnes) {
  // A 3x2 surface painted solid blue is encoded as PNG; the callback appends each chunk to the
  // vector that is passed as the closure.
  cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
  cairo_t* cr = cairo_create(png);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::vector<unsigned char> bytes;
  cairo_surface_write_to_png_stream(
      png,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<unsigned char>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(png);

  TestCanvas canvas(10, 10);
  NVGcontext* vg = canvas.vg();
  const int image = nvgCreateImageMem(vg, 0, bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_NE(image, 0);
  int w = 0, h = 0;
  nvgImageSize(vg, image, &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  canvas.Begin();
  FillWithImage(vg, 0, 0, 10, 10, nvgImagePattern(vg, 0, 0, 10, 10, 0, image, 1));
  canvas.End();
  ExpectColour(canvas, 5, 5, kBlue, "decoded picture");

  // Cutting the bytes in half truncates the PNG, so decoding must give 0. Null data, zero width
  // and a width of 100000 are refused the same way.
  bytes.resize(bytes.size() / 2);
  EXPECT_EQ(nvgCreateImageMem(vg, 0, bytes.data(), static_cast<int>(bytes.size())), 0);
  EXPECT_EQ(nvgCreateImageMem(vg, 0, nullptr, 10), 0);
  EXPECT_EQ(nvgCreateImageRGBA(vg, 0, 5, 0, kTwoByTwo), 0);
  EXPECT_EQ(nvgCreateImageRGBA(vg, 100000, 1, 0, kTwoByTwo), 0);
}

}  // namespace
