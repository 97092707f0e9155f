#include "render/piano_keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/render/canvas.h"
#include "tests/render/live_spectrum.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

using render_test::Canvas;

TEST(KeyboardRange, HoldsTwentyHertzToTwentyKilohertzForTheTuning) {
  struct Case {
    double a4;
    int first, last;
  };
  const Case cases[] = {{440, 15, 136}, {400, 17, 137}, {480, 13, 134}, {NAN, 15, 136}};
  for (const Case& c : cases) {
    const KeyRange range = KeyboardRange(c.a4);
    EXPECT_EQ(range.first, c.first) << "A4 " << c.a4;
    EXPECT_EQ(range.last, c.last) << "A4 " << c.a4;
  }
}

// The keys that show in the strip of the default layout at the smallest, default and largest
// window. At 20 Hz the black D#0 (19.4 Hz) ends short of the strip and E0 reaches into it
// under that key's centre; at 20 kHz E10 starts at D#10's centre, 0.06 % of the width left of
// the edge, less than its 0.6-point inset on the two smaller plots.
TEST(KeyboardRange, KeysShownInTheStripAtTheThreeWindowWidths) {
  struct Case {
    float w, h;
    double a4;
    int first, last;
  };
  const Case cases[] = {
      {900, 540, 440, 16, 135},  {1100, 640, 440, 16, 135}, {2600, 1600, 440, 16, 136},
      {1100, 640, 400, 17, 137}, {1100, 640, 480, 14, 134},
  };
  for (const Case& c : cases) {
    Model m;
    m.width = c.w;
    m.height = c.h;
    m.params = spectrum_plugin::DefaultParamValues();
    const Layout L = ComputeLayout(m);
    ASSERT_GT(L.keyboardStrip.h, 0);
    const KeyRange shown = VisibleKeys(SpectrumAxis(m, L), L.keyboardStrip, c.a4);
    const std::string what = std::to_string(c.w) + " wide, A4 " + std::to_string(c.a4);
    EXPECT_EQ(shown.first, c.first) << what;
    EXPECT_EQ(shown.last, c.last) << what;
  }
}

TEST(KeyRect, WhiteKeysReachUnderTheirBlackNeighbours) {
  const Axis axis{{0, 0, 1000, 100}, -90, 6};
  const Rect strip{0, 100, 1000, 36};
  const Rect c4 = KeyRect(axis, strip, 440, 60);
  const Rect cs4 = KeyRect(axis, strip, 440, 61);
  const Rect e4 = KeyRect(axis, strip, 440, 64);
  const Rect f4 = KeyRect(axis, strip, 440, 65);
  // C4 ends at the centre of C#4; E4 and F4 meet half a semitone from each.
  EXPECT_NEAR(c4.x + c4.w + 0.6f, cs4.x + cs4.w / 2, 1e-3);
  EXPECT_NEAR(e4.x + e4.w + 1.2f, f4.x, 1e-3);
  EXPECT_NEAR(cs4.h, 36 * 0.58f, 1e-4);
  EXPECT_EQ(c4.h, 34);
}

TEST(DrawKeyboard, HoveredKeyTakesTheAccent) {
  Model m;
  m.params = spectrum_plugin::DefaultParamValues();
  const Layout L = ComputeLayout(m);
  const Axis axis = SpectrumAxis(m, L);
  const Rect a4 = KeyRect(axis, L.keyboardStrip, 440, 69);
  const int x = static_cast<int>(a4.x + a4.w / 2);
  const int y = static_cast<int>(a4.y + a4.h - 4);
  const Rgb accent{62, 232, 242};
  Canvas canvas(1100, 640);
  DrawKeyboard(canvas.vg(), axis, L.keyboardStrip, 440, -1, accent);
  canvas.End();
  const render_test::Pixel plain = canvas.At(x, y);
  canvas.Begin();
  DrawKeyboard(canvas.vg(), axis, L.keyboardStrip, 440, 69, accent);
  canvas.End();
  const render_test::Pixel hovered = canvas.At(x, y);
  EXPECT_NEAR(plain.r, plain.b, 12) << "grey at rest";
  EXPECT_GT(hovered.g, hovered.r + 60) << "accent when hovered";
  EXPECT_GT(canvas.At(x, static_cast<int>(L.keyboardStrip.y) - 8).a, 0) << "glow above the strip";
}

TEST(DrawAvgButton, NothingWithoutAWidthWhileTheKeyButtonAlwaysDraws) {
  Canvas canvas(100, 60);
  DrawAvgButton(canvas.vg(), Rect{10, 10, 0, 22}, true, true, Rgb{62, 232, 242});
  DrawKeyButton(canvas.vg(), Rect{50, 10, 32, 22}, false, false, Rgb{62, 232, 242});
  canvas.End();
  for (int x = 0; x < 45; ++x) ASSERT_EQ(canvas.At(x, 20).a, 0) << x;
  EXPECT_GT(canvas.At(66 - 10, 20).a, 0);
}

}  // namespace
}  // namespace spectrum_ui
