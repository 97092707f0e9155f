// Recordings of drawing: what a fill, a stroke or a text would draw, written down at the
// precision it is drawn at. Drawings that differ by less than a level match; a change that moves
// pixels by more does not; a recording draws nothing and changes no image.

#include "platform/nanovg/nanovg_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/nanovg/nanovg.h"
#include "tests/platform/nanovg/test_canvas.h"

namespace {

using nanovg_test::ResourcePath;
using nanovg_test::TestCanvas;

// What the drawings of the table draw from: a curve, a bar, a gradient and a number.
struct Scene {
  float curveY = 40.3f;
  float barEnd = 120.25f;
  unsigned char red = 200;
  float gradientEnd = 90.f;
  const char* text = "-12.5";
};

void DrawScene(NVGcontext* vg, const Scene& s) {
  nvgScissor(vg, 0, 0, 300, 200);
  nvgBeginPath(vg);
  nvgMoveTo(vg, 10, 60);
  for (int i = 1; i <= 20; ++i) nvgLineTo(vg, 10.f + 10.f * i, s.curveY + (i % 3));
  nvgStrokeColor(vg, nvgRGBA(s.red, 180, 40, 255));
  nvgStrokeWidth(vg, 1.5f);
  nvgStroke(vg);
  nvgBeginPath(vg);
  nvgRect(vg, 20, 100, s.barEnd - 20, 12);
  nvgFillPaint(vg, nvgLinearGradient(vg, 20, 0, s.gradientEnd, 0, nvgRGBA(10, 20, 30, 255),
                                     nvgRGBA(240, 200, 20, 255)));
  nvgFill(vg);
  nvgFontFace(vg, "face");
  nvgFontSize(vg, 14);
  nvgFillColor(vg, nvgRGBA(230, 230, 230, 255));
  nvgText(vg, 200, 150, s.text, nullptr);
}

NVGrecording Record(NVGcontext* vg, const Scene& s, float ratio = 1.0f) {
  NVGrecording r;
  nvgBeginRecording(vg, &r, ratio);
  DrawScene(vg, s);
  nvgEndRecording(vg);
  return r;
}

TEST(Recording, MatchesWithinALevelAndTellsEveryLargerChange) {
  TestCanvas canvas(300, 200);
  NVGcontext* vg = canvas.vg();
  ASSERT_EQ(nvgCreateFont(vg, "face", ResourcePath("Saira-Medium.ttf").c_str()), 0);
  const NVGrecording base = Record(vg, Scene{});
  EXPECT_FALSE(base.pixels.empty());
  struct Case {
    const char* name;
    std::function<void(Scene&)> change;
    bool matches;
  };
  const Case cases[] = {
      {"nothing", [](Scene&) {}, true},
      {"the curve by a thousandth of a pixel", [](Scene& s) { s.curveY += 0.001f; }, true},
      {"the curve by a hundredth of a pixel", [](Scene& s) { s.curveY += 0.01f; }, false},
      {"the curve by a pixel", [](Scene& s) { s.curveY += 1; }, false},
      {"the bar's end by a thousandth of a pixel", [](Scene& s) { s.barEnd += 0.001f; }, true},
      {"the bar's end by a hundredth of a pixel", [](Scene& s) { s.barEnd += 0.01f; }, false},
      {"the curve and the bar, apart, each by a thousandth of a pixel",
       [](Scene& s) {
         s.curveY += 0.001f;
         s.barEnd += 0.001f;
       },
       true},
      {"the curve onto the bar", [](Scene& s) { s.curveY = 104; }, false},
      {"a colour by a level", [](Scene& s) { s.red = 201; }, false},
      {"a gradient's reach", [](Scene& s) { s.gradientEnd += 0.5f; }, false},
      {"the text", [](Scene& s) { s.text = "-12.6"; }, false},
  };
  for (const Case& c : cases) {
    Scene s;
    c.change(s);
    EXPECT_EQ(nvgRecordingsMatch(Record(vg, s), base), c.matches) << c.name;
  }
  // Another device pixel ratio draws other pixels.
  EXPECT_FALSE(nvgRecordingsMatch(Record(vg, Scene{}, 2.0f), base));
}

TEST(Recording, DrawsNothingAndLeavesTheStateAndImagesAsTheyWere) {
  TestCanvas canvas(300, 200);
  NVGcontext* vg = canvas.vg();
  ASSERT_EQ(nvgCreateFont(vg, "face", ResourcePath("Saira-Medium.ttf").c_str()), 0);
  const std::vector<unsigned char> white(4 * 4 * 4, 255);
  const int image = nvgCreateImageRGBA(vg, 4, 4, 0, white.data());
  ASSERT_NE(image, 0);
  NVGrecording r;
  nvgBeginRecording(vg, &r, 1.0f);
  nvgTranslate(vg, 5, 5);
  DrawScene(vg, Scene{});
  const std::vector<unsigned char> black(4 * 4 * 4, 0);
  EXPECT_EQ(nvgCreateImageRGBA(vg, 4, 4, 0, black.data()), 0) << "no image is made";
  nvgUpdateImage(vg, image, black.data());
  nvgDeleteImage(vg, image);
  nvgEndRecording(vg);
  int w = 0, h = 0;
  nvgImageSize(vg, image, &w, &h);
  EXPECT_EQ(w, 4) << "the image is kept";

  // The frame after it draws as if there had been no recording: the image white, untranslated.
  canvas.Begin();
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 4, 4);
  nvgFillPaint(vg, nvgImagePattern(vg, 0, 0, 4, 4, 0, image, 1));
  nvgFill(vg);
  canvas.End();
  EXPECT_EQ(canvas.Red(1, 1), 255);
  for (int y = 20; y < 200; y += 7) {
    for (int x = 10; x < 300; x += 7) ASSERT_EQ(canvas.Red(x, y), 0) << x << "," << y;
  }
}

}  // namespace
