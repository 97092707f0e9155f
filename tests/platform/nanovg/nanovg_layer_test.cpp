// Static parts: when a part's picture is taken, when it is copied in instead of drawing the
// part, and that state set inside a copied part still holds after it.

#include "platform/nanovg/nanovg_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/nanovg/test_canvas.h"

namespace {

using nanovg_test::TestCanvas;

struct Counts {
  unsigned long long taken = 0, copied = 0;
};

Counts CountsOf(NVGcontext* vg) {
  Counts c;
  nvgStaticPictureCounts(vg, &c.taken, &c.copied);
  return c;
}

void FillRect(NVGcontext* vg, float x, float y, float w, float h, NVGcolor colour) {
  nvgBeginPath(vg);
  nvgRect(vg, x, y, w, h);
  nvgFillColor(vg, colour);
  nvgFill(vg);
}

// One frame: a grey ground, then a static part over (x, 10, 40, 40) filled with `shade` (in
// red), whose fill colour `live` is used after the part ends for a live square at its middle.
struct Scene {
  unsigned long long key = 1;
  int shade = 200;
  float x = 10;
  int live = 90;
};

void Draw(TestCanvas& canvas, const Scene& s) {
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  nvgStaticInputs(vg, s.key);
  FillRect(vg, 0, 0, 100, 60, nvgRGB(0, 40, 0));
  nvgSave(vg);
  nvgScissor(vg, s.x, 10, 40, 40);
  nvgBeginStatic(vg, 1, s.x, 10, 40, 40);
  FillRect(vg, s.x, 10, 40, 40, nvgRGB(static_cast<unsigned char>(s.shade), 40, 0));
  nvgFillColor(vg, nvgRGB(static_cast<unsigned char>(s.live), 0, 255));
  nvgTranslate(vg, s.x + 15, 25);
  nvgBeginLive(vg);
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 10, 10);
  nvgFill(vg);
  nvgRestore(vg);
  canvas.End();
}

TEST(NanovgStaticParts, APictureIsTakenUnderANewKeyOrPlaceAndCopiedUnderTheSameOne) {
  struct Case {
    const char* name;
    Scene second;
    bool taken, copied;
    // What the part shows at (x + 3, 13): the first frame's shade where it was copied.
    int shade;
  } cases[] = {
      // The second drawing breaks the contract on purpose, so that the copy shows.
      {"the same key", {1, 120, 10, 60}, false, true, 200},
      {"a new key", {2, 120, 10, 60}, true, false, 120},
      {"the part moved", {1, 120, 20, 60}, true, false, 120},
      {"no key", {0, 120, 10, 60}, false, false, 120},
  };
  for (const Case& c : cases) {
    TestCanvas canvas(100, 60);
    Draw(canvas, Scene{});
    const Counts before = CountsOf(canvas.vg());
    EXPECT_EQ(before.taken, 1u) << c.name;
    Draw(canvas, c.second);
    const Counts after = CountsOf(canvas.vg());
    EXPECT_EQ(after.taken - before.taken, c.taken ? 1u : 0u) << c.name;
    EXPECT_EQ(after.copied - before.copied, c.copied ? 1u : 0u) << c.name;
    const int x = static_cast<int>(c.second.x);
    EXPECT_EQ(canvas.Red(x + 3, 13), c.shade) << c.name;
    // The live square takes the fill colour and transform set inside the part.
    EXPECT_EQ(canvas.At(x + 20, 30).r, c.second.live) << c.name;
    EXPECT_EQ(canvas.At(x + 20, 30).b, 255) << c.name;
    // Beside the part the ground is drawn as usual.
    EXPECT_EQ(canvas.At(x + 45, 30).g, 40) << c.name;
    EXPECT_EQ(canvas.Red(x + 45, 30), 0) << c.name;
  }
}

TEST(NanovgStaticParts, ANewTargetSizeAFontAddedOrAPlainContextTakesNoStalePicture) {
  TestCanvas canvas(100, 60);
  Draw(canvas, Scene{});
  // The same pixels of a wider target.
  TestCanvas wider(120, 60);
  nvgCairoSetTarget(canvas.vg(), wider.surface());
  Draw(canvas, Scene{1, 120});
  EXPECT_EQ(wider.Red(13, 13), 120);
  EXPECT_EQ(CountsOf(canvas.vg()).taken, 2u);
  nvgCairoSetTarget(canvas.vg(), canvas.surface());
  // Text drawn before its font was there may be missing from the picture.
  Draw(canvas, Scene{1, 120});
  ASSERT_GE(
      nvgCreateFont(canvas.vg(), "Saira", nanovg_test::ResourcePath("Saira-Medium.ttf").c_str()),
      0);
  Draw(canvas, Scene{1, 60});
  EXPECT_EQ(canvas.Red(13, 13), 60);
  EXPECT_EQ(CountsOf(canvas.vg()).taken, 4u);

  TestCanvas plain(100, 60, 1.0f, NVG_CAIRO_PLAIN);
  Draw(plain, Scene{});
  Draw(plain, Scene{1, 120});
  EXPECT_EQ(plain.Red(13, 13), 120);
  const Counts counts = CountsOf(plain.vg());
  EXPECT_EQ(counts.taken + counts.copied, 0u);
}

TEST(NanovgStaticParts, AClippedFrameCopiesWithinItsClipAndTakesOnlyAWholePart) {
  TestCanvas canvas(100, 60);
  Draw(canvas, Scene{});
  // Half the part under a new key: it cannot be taken, and is drawn as usual within the clip.
  NVGcontext* vg = canvas.vg();
  const auto clipped = [&](const Scene& s, int x, int w) {
    canvas.Begin();
    nvgCairoSetClip(vg, x, 0, w, 60);
    nvgStaticInputs(vg, s.key);
    nvgBeginStatic(vg, 1, s.x, 10, 40, 40);
    FillRect(vg, s.x, 10, 40, 40, nvgRGB(static_cast<unsigned char>(s.shade), 40, 0));
    nvgBeginLive(vg);
    canvas.End();
  };
  clipped({2, 120}, 0, 30);
  EXPECT_EQ(canvas.Red(13, 13), 120);
  EXPECT_EQ(canvas.Red(43, 13), 200);
  EXPECT_EQ(CountsOf(vg).taken, 1u);
  // The whole part within the clip: taken.
  clipped({2, 120}, 0, 60);
  EXPECT_EQ(CountsOf(vg).taken, 2u);
  // Drawn over without a key, then copied within a clip: nothing outside the clip changes.
  clipped({0, 50}, 0, 100);
  clipped({2, 30}, 30, 70);
  EXPECT_EQ(CountsOf(vg).copied, 1u);
  EXPECT_EQ(canvas.Red(43, 13), 120);
  EXPECT_EQ(canvas.Red(13, 13), 50);
}

TEST(NanovgStaticParts, ADrawReachingBeyondACopiedPartIsDrawnThere) {
  TestCanvas canvas(100, 60);
  NVGcontext* vg = canvas.vg();
  for (int shade : {200, 120}) {
    canvas.Begin();
    nvgStaticInputs(vg, 1);
    FillRect(vg, 0, 0, 100, 60, nvgRGB(0, 0, 0));
    nvgBeginStatic(vg, 1, 10, 10, 40, 40);
    // No scissor: the fill reaches past the part.
    FillRect(vg, 0, 20, 100, 10, nvgRGB(static_cast<unsigned char>(shade), 0, 0));
    nvgBeginLive(vg);
    canvas.End();
  }
  EXPECT_EQ(CountsOf(vg).copied, 1u);
  EXPECT_EQ(canvas.Red(5, 25), 120);
  EXPECT_EQ(canvas.Red(80, 25), 120);
  // Inside the part the picture stands.
  EXPECT_EQ(canvas.Red(30, 25), 200);
}

// A part inside another (a module on the window frame), with live drawing over both: copied
// in, the frame comes out as drawn.
TEST(NanovgStaticParts, NestedPartsCopiedInGiveTheDrawnFrame) {
  TestCanvas canvas(100, 60, 1.5f);
  NVGcontext* vg = canvas.vg();
  std::vector<std::uint32_t> frames[2];
  for (auto& pixels : frames) {
    canvas.Begin();
    nvgStaticInputs(vg, 7);
    nvgBeginStatic(vg, 0, 0, 0, 100 / 1.5f, 60 / 1.5f);
    FillRect(vg, 0, 0, 100, 60, nvgRGB(30, 60, 90));
    nvgBeginLive(vg);
    nvgSave(vg);
    nvgScissor(vg, 10.3f, 10.3f, 30, 20);
    nvgBeginStatic(vg, 1, 10.3f, 10.3f, 30, 20);
    FillRect(vg, 0, 0, 100, 60, nvgRGBA(200, 100, 0, 128));
    nvgBeginLive(vg);
    FillRect(vg, 20, 15, 5, 5, nvgRGB(0, 250, 0));
    nvgRestore(vg);
    FillRect(vg, 5, 5, 60, 30, nvgRGBA(255, 255, 255, 40));
    canvas.End();
    pixels = canvas.Pixels();
  }
  const Counts counts = CountsOf(vg);
  EXPECT_EQ(counts.taken, 2u);
  EXPECT_EQ(counts.copied, 2u);
  EXPECT_EQ(frames[0], frames[1]);
}

// A cleared rectangle is opaque black under whatever the frame draws there, only within the
// frame's clip, whether the static layer is taken, copied over it or not kept at all.
TEST(NanovgStaticParts, AClearedRectangleIsBlackUnderTheFrameWithinItsClip) {
  struct Case {
    int flags;
    unsigned long long key;
    int clipWidth;
  } const cases[] = {{0, 3, 100}, {0, 0, 100}, {0, 3, 60}, {NVG_CAIRO_PLAIN, 3, 100}};
  for (const Case& c : cases) {
    TestCanvas canvas(100, 60, 1.0f, c.flags);
    NVGcontext* vg = canvas.vg();
    for (int frame = 0; frame < 2; ++frame) {
      // Whatever the target held before: blue.
      cairo_t* cr = cairo_create(canvas.surface());
      cairo_set_source_rgb(cr, 0, 0, 1);
      cairo_paint(cr);
      cairo_destroy(cr);
      canvas.Begin();
      nvgCairoSetClip(vg, 0, 0, c.clipWidth, 60);
      nvgCairoClear(vg, 0, 0, 100, 60);
      nvgStaticInputs(vg, c.key);
      nvgBeginStatic(vg, 1, 10, 10, 40, 40);
      FillRect(vg, 10, 10, 40, 40, nvgRGBA(200, 0, 0, 128));
      nvgBeginLive(vg);
      FillRect(vg, 20, 30, 30, 5, nvgRGBA(0, 200, 0, 128));
      canvas.End();
      const std::string where = "flags " + std::to_string(c.flags) + " key " +
                                std::to_string(c.key) + " clip " + std::to_string(c.clipWidth) +
                                " frame " + std::to_string(frame);
      EXPECT_EQ(canvas.Word(5, 5), 0xFF000000u) << where;
      EXPECT_EQ(canvas.Word(30, 20), 0xFF640000u) << where;
      EXPECT_EQ(canvas.Word(30, 32), 0xFF326400u) << where;
      EXPECT_EQ(canvas.Word(90, 5), c.clipWidth == 100 ? 0xFF000000u : 0xFF0000FFu) << where;
    }
  }
}

// Opaque rectangles of whole pixels (a panel, a box inside a part, one half clipped away) come
// out as plain drawing draws them, under and over what the frame draws after them, with or
// without a static part copied over them.
TEST(NanovgStaticParts, OpaquePanelsGiveThePlainDrawingsPixels) {
  for (const int clipWidth : {100, 70}) {
    TestCanvas kept(100, 60), plain(100, 60, 1.0f, NVG_CAIRO_PLAIN);
    for (int frame = 0; frame < 3; ++frame) {
      for (TestCanvas* canvas : {&kept, &plain}) {
        NVGcontext* vg = canvas->vg();
        canvas->Begin();
        nvgCairoSetClip(vg, 0, 0, clipWidth, 60);
        nvgCairoClear(vg, 0, 0, 100, 60);
        FillRect(vg, 0, 0, 100, 60, nvgRGB(16, 17, 19));
        FillRect(vg, 60, -5, 50, 20, nvgRGB(90, 17, 19));
        nvgStaticInputs(vg, 4);
        nvgBeginStatic(vg, 1, 10, 10, 40, 40);
        FillRect(vg, 12, 12, 20, 20, nvgRGB(30, 60, 90));
        FillRect(vg, 20, 20, 20.5f, 10, nvgRGBA(200, 0, 0, 128));
        nvgBeginLive(vg);
        FillRect(vg, 25, 25, 50, 20, nvgRGBA(0, 200, 0, 100 + 40 * frame));
        FillRect(vg, 70, 40, 10, 10, nvgRGB(1, 2, 3));
        canvas->End();
      }
      ASSERT_EQ(kept.Pixels(), plain.Pixels()) << "clip " << clipWidth << " frame " << frame;
    }
  }
}

}  // namespace

// Frames whose live curves, text and marks move over static parts: copied only where earlier
// frames drew over the pictures, they come out bit for bit as frames that copy the pictures
// whole (the target set anew before each, which forgets what its pixels hold), and copy less;
// also with an opaque panel filled under everything first, as a window draws one.
TEST(NanovgStaticParts, CopyingOnlyWhatWasDrawnOverGivesTheFramesOfWholeCopies) {
  for (const auto& [ratio, panel] : {std::pair{1.0f, false}, std::pair{1.5f, false},
                                     std::pair{1.0f, true}, std::pair{1.5f, true}}) {
    const std::string where = "ratio " + std::to_string(ratio) + (panel ? " panel" : "");
    TestCanvas kept(420, 300, ratio), whole(420, 300, ratio);
    for (TestCanvas* canvas : {&kept, &whole}) {
      ASSERT_GE(nvgCreateFont(canvas->vg(), "Saira",
                              nanovg_test::ResourcePath("Saira-Medium.ttf").c_str()),
                0);
    }
    const float w = 420 / ratio, h = 300 / ratio;
    const auto draw = [&](TestCanvas& canvas, int frame) {
      NVGcontext* vg = canvas.vg();
      canvas.Begin();
      // Every fourth frame only a box of it, as damage draws it.
      if (frame % 4 == 3) nvgCairoSetClip(vg, 50, 40, 230, 150);
      nvgCairoClear(vg, 0, 0, 420, 300);
      if (panel) FillRect(vg, 0, 0, w, h, nvgRGB(16, 17, 19));
      // A new key now and then: the pictures are taken again.
      nvgStaticInputs(vg, frame < 9 ? 5 : 6);
      nvgBeginStatic(vg, 0, 0, 0, w, h);
      FillRect(vg, 0, 0, w, h, nvgRGB(20, 30, 40));
      nvgFontFace(vg, "Saira");
      nvgFontSize(vg, 14);
      nvgFillColor(vg, nvgRGB(200, 200, 210));
      nvgText(vg, 10, 18, "STATIC TITLE", nullptr);
      nvgBeginLive(vg);
      nvgSave(vg);
      const float px = 0.1f * w, py = 0.15f * h, pw = 0.7f * w, ph = 0.7f * h;
      nvgScissor(vg, px - 4, py - 4, pw + 8, ph + 4);
      nvgBeginStatic(vg, 1, px - 4, py - 4, pw + 8, ph + 4);
      FillRect(vg, px, py, pw, ph, nvgRGB(35, 40, 50));
      for (int i = 1; i < 8; ++i) {
        FillRect(vg, px + pw * i / 8.0f, py, 1, ph, nvgRGBA(255, 255, 255, 40));
        FillRect(vg, px, py + ph * i / 8.0f, pw, 1, nvgRGBA(255, 255, 255, 40));
      }
      nvgBeginLive(vg);
      // A curve that swings over most of the plot, filled to the bottom and stroked.
      const float phase = 0.9f * static_cast<float>(frame);
      const float swing = (frame % 3 == 0 ? 0.45f : 0.2f) * ph;
      nvgBeginPath(vg);
      const auto curve = [&] {
        for (int i = 0; i <= 200; ++i) {
          const float x = px + pw * static_cast<float>(i) / 200;
          const float y = py + 0.5f * ph + swing * std::sin(phase + 0.07f * static_cast<float>(i));
          if (i == 0) {
            nvgMoveTo(vg, x, y);
          } else {
            nvgLineTo(vg, x, y);
          }
        }
      };
      curve();
      nvgLineTo(vg, px + pw, py + ph);
      nvgLineTo(vg, px, py + ph);
      nvgClosePath(vg);
      nvgFillPaint(vg, nvgLinearGradient(vg, 0, py, 0, py + ph, nvgRGBA(0, 200, 220, 160),
                                         nvgRGBA(0, 60, 90, 60)));
      nvgFill(vg);
      nvgBeginPath(vg);
      curve();
      nvgLineJoin(vg, NVG_ROUND);
      nvgStrokeColor(vg, nvgRGBA(120, 240, 255, 90));
      nvgStrokeWidth(vg, 9);
      nvgStroke(vg);
      nvgStrokeColor(vg, nvgRGB(180, 250, 255));
      nvgStrokeWidth(vg, 1.5f);
      nvgStroke(vg);
      // A zigzag with sharp miters and a marker that jump about.
      nvgBeginPath(vg);
      const float zx = px + 20 + static_cast<float>(frame * 17 % 120);
      nvgMoveTo(vg, zx, py + 30);
      nvgLineTo(vg, zx + 12, py + 60);
      nvgLineTo(vg, zx + 24, py + 30);
      nvgLineJoin(vg, NVG_MITER);
      nvgMiterLimit(vg, 10);
      nvgStrokeColor(vg, nvgRGB(250, 160, 40));
      nvgStrokeWidth(vg, 4);
      nvgStroke(vg);
      nvgBeginPath(vg);
      nvgCircle(vg, px + pw - 20 - static_cast<float>(frame * 23 % 150), py + 20, 5);
      nvgFillColor(vg, nvgRGB(245, 247, 250));
      nvgFill(vg);
      nvgRestore(vg);
      // A reading whose text and place change.
      nvgFontFace(vg, "Saira");
      nvgFontSize(vg, 12 + static_cast<float>(frame % 3) * 4);
      nvgFillColor(vg, nvgRGB(255, 220, 120));
      const std::string reading = std::to_string(-60 + frame * 7) + " dB";
      nvgText(vg, px + static_cast<float>(frame * 31 % 200), py + ph - 10, reading.c_str(),
              nullptr);
      canvas.End();
    };
    for (int frame = 0; frame < 14; ++frame) {
      draw(kept, frame);
      nvgCairoSetTarget(whole.vg(), nullptr);
      nvgCairoSetTarget(whole.vg(), whole.surface());
      draw(whole, frame);
      ASSERT_EQ(kept.Pixels(), whole.Pixels()) << where << " frame " << frame;
    }
    EXPECT_EQ(CountsOf(kept.vg()).copied, CountsOf(whole.vg()).copied) << where;
    EXPECT_LT(nvgStaticCopiedPixels(kept.vg()) * 100, nvgStaticCopiedPixels(whole.vg()) * 53)
        << where;
  }
}

// Parts whose edges cut through tiles, on a target whose width and height are no whole number of
// tiles: once drawn, a frame copies little more than the tiles its live drawing drew over, and
// comes out bit for bit as a frame that copies the pictures whole.
TEST(NanovgStaticParts, TilesAcrossThePartsEdgesAndTheTargetsEdgeAreNotCopiedAgain) {
  // Scales under which the parts' edges fall on the same device pixels.
  for (const float ratio : {1.0f, 2.0f}) {
    TestCanvas kept(100, 60, ratio), whole(100, 60, ratio);
    const float w = 100 / ratio, h = 60 / ratio;
    const auto draw = [&](TestCanvas& canvas, int frame) {
      NVGcontext* vg = canvas.vg();
      canvas.Begin();
      nvgStaticInputs(vg, 9);
      nvgBeginStatic(vg, 0, 0, 0, w, h);
      FillRect(vg, 0, 0, w, h, nvgRGB(20, 30, 40));
      FillRect(vg, 0.5f, 0.5f, w - 1, 3, nvgRGBA(200, 100, 50, 90));
      nvgBeginLive(vg);
      nvgSave(vg);
      nvgScissor(vg, 13 / ratio, 9 / ratio, 50 / ratio, 37 / ratio);
      nvgBeginStatic(vg, 1, 13 / ratio, 9 / ratio, 50 / ratio, 37 / ratio);
      FillRect(vg, 0, 0, w, h, nvgRGBA(90, 200, 60, 160));
      nvgBeginLive(vg);
      // Live drawing well inside the inner part, a new shade every frame.
      FillRect(vg, 30 / ratio, 25 / ratio, 6 / ratio, 4 / ratio,
               nvgRGBA(static_cast<unsigned char>(40 * frame), 0, 250, 200));
      nvgRestore(vg);
      canvas.End();
    };
    unsigned long long before = 0;
    for (int frame = 0; frame < 5; ++frame) {
      draw(kept, frame);
      nvgCairoSetTarget(whole.vg(), nullptr);
      nvgCairoSetTarget(whole.vg(), whole.surface());
      draw(whole, frame);
      ASSERT_EQ(kept.Pixels(), whole.Pixels()) << "ratio " << ratio << " frame " << frame;
      const unsigned long long copied = nvgStaticCopiedPixels(kept.vg()) - before;
      before = nvgStaticCopiedPixels(kept.vg());
      // From the third frame on, of the tiles of 32 by 8 pixels: the two the square lies in and
      // the four at the inner part's corners, whose pixels outside it are copied in two pieces.
      // Not the others along its edges, nor those along the target's right edge.
      if (frame >= 2) {
        EXPECT_LE(copied, 6u * 32 * 8) << "ratio " << ratio << " frame " << frame;
      }
    }
  }
}
