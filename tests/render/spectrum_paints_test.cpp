/*
 * Tests the spectrum paint helpers: level colours across each look's ramp, the band and
 * visible-light paints that fill a path built by a callback, the multi-pass glow around a curve,
 * and the conversion of a unit alpha to a byte. Colours from SpecLevelColour are compared as
 * rounded bytes, and the paints are drawn on a small Canvas and read back pixel by pixel.
 */
#include "render/spectrum_paints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/render/canvas.h"

namespace spectrum_ui {
namespace {

using render_test::Canvas;
using render_test::Pixel;

struct Rgb8 {
  int r, g, b;
};

// Scales each channel by 255 and rounds to the nearest integer, so 0.5 becomes 128; alpha is
// dropped and checked separately.
Rgb8 Bytes(NVGcolor c) {
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}

// Per-channel check with a default slack of 2 to absorb rasteriser rounding; the colour checks
// below widen it for antialiased or blended pixels.
void ExpectNear(Pixel p, Rgb8 want, const std::string& what, int tolerance = 2) {
  EXPECT_NEAR(p.r, want.r, tolerance) << what;
  EXPECT_NEAR(p.g, want.g, tolerance) << what;
  EXPECT_NEAR(p.b, want.b, tolerance) << what;
}

TEST(SpecLevelColour, FollowsTheRampOfEachLook) {
  const NVGcolor base = nvgRGB(62, 232, 242);
  struct Case {
    double d;
    bool rich;
    Rgb8 want;
  };
  // dark = halfway from (10,14,11) or (10,12,14) to the base.
  const Case cases[] = {
      {-50, true, {62, 232, 242}},  {-30, true, {62, 232, 242}}, {-50, false, {62, 232, 242}},
      {-30, false, {62, 232, 242}}, {-2, true, {255, 62, 46}},   {5, true, {255, 62, 46}},
      {-15, false, {255, 136, 44}}, {-70, true, {36, 123, 127}}, {-90, false, {36, 122, 128}},
      {-25, true, {126, 244, 156}}, {-16, true, {223, 235, 67}}, {-22.5, false, {159, 184, 143}},
      {NAN, true, {36, 123, 127}},
  };
  // A NaN level yields the same colour as -70 in the rich look, so a missing value is painted like
  // a very low one.
  for (const Case& c : cases) {
    const NVGcolor got = SpecLevelColour(c.d, base, c.rich);
    const Rgb8 b = Bytes(got);
    const std::string what = "d " + std::to_string(c.d) + (c.rich ? " rich" : " plain");
    EXPECT_NEAR(b.r, c.want.r, 1) << what;
    EXPECT_NEAR(b.g, c.want.g, 1) << what;
    EXPECT_NEAR(b.b, c.want.b, 1) << what;
    EXPECT_FLOAT_EQ(got.a, 1.0f) << what;
  }
}

// Only adds the rectangle to the current path; the paint under test is what fills it, so the
// callbacks here build geometry and nothing else.
void FillRect(NVGcontext* vg, float x, float y, float w, float h) { nvgRect(vg, x, y, w, h); }

// The level-colour look can be left with one stop (all levels clamped to the bottom of the
// scale); the path is then painted in that stop's colour instead of vanishing.
TEST(BandPaint, OneStopPaintsThePathInItsColour) {
  Canvas canvas(100, 100);
  const ColourStops one = {{60, nvgRGB(255, 136, 44)}};
  BandPaint(
      canvas.vg(), Rect{0, 0, 100, 100}, one, [&] { FillRect(canvas.vg(), 10, 10, 50, 50); }, false,
      0);
  canvas.End();
  ExpectNear(canvas.At(30, 30), {255, 136, 44}, "inside the path");
  EXPECT_EQ(canvas.At(30, 30).a, 255);
  // A 50x50 rectangle at (10,10) ends at 60, so (80,80) lies outside the path and must stay
  // transparent.
  EXPECT_EQ(canvas.At(80, 80).a, 0) << "outside the path";
}

TEST(BandPaint, NoStopsDrawNothing) {
  Canvas canvas(100, 100);
  BandPaint(
      canvas.vg(), Rect{0, 0, 100, 100}, ColourStops{},
      [&] { FillRect(canvas.vg(), 0, 0, 100, 100); }, false, 0);
  canvas.End();
  EXPECT_EQ(canvas.At(50, 50).a, 0);
}

TEST(BandPaint, AboveTheFirstStopAndBelowTheLastTakeTheEndColours) {
  Canvas canvas(100, 100);
  const ColourStops stops = {{30, nvgRGB(255, 0, 0)}, {60, nvgRGB(0, 0, 255)}};
  BandPaint(
      canvas.vg(), Rect{0, 0, 100, 100}, stops, [&] { FillRect(canvas.vg(), 0, 0, 100, 100); },
      false, 0);
  canvas.End();
  ExpectNear(canvas.At(50, 5), {255, 0, 0}, "above the first stop");
  ExpectNear(canvas.At(50, 95), {0, 0, 255}, "below the last stop");
  // 45 is the midpoint of the stops at 30 and 60, so red and blue blend about half and half; the
  // tolerance is 6 because the sampled row falls between pixel centres.
  ExpectNear(canvas.At(50, 45), {128, 0, 128}, "between the stops", 6);
}

// The slices left of 20 Hz and right of 20 kHz keep the end colours; inside, the colour follows
// the frequency under it.
TEST(VisibleLightPaint, ColourFollowsTheFrequencyUnderThePath) {
  Canvas canvas(220, 40);
  const Rect plot{10, 0, 200, 40};
  // Log scale across three decades: 20 Hz maps to plot.x and 20 kHz to plot.x + plot.w. 800 Hz
  // gives ln 40 / ln 1000 ≈ 0.534, so x ≈ 10 + 106.8, read at pixel 116.
  const auto xOf = [&](double hz) {
    return static_cast<float>(plot.x + plot.w * std::log(hz / 20.0) / std::log(1000.0));
  };
  // Widens the plot by 6 points on each side, to x 4..216, so pixels 5 and 214 lie in the end
  // slices and 2 and 218 lie outside.
  const Rect r{plot.x - 6, 0, plot.w + 12, 40};
  VisibleLightPaint(
      canvas.vg(), r, xOf, [&] { FillRect(canvas.vg(), 0, 0, 220, 40); }, 1.0f, false, 0);
  canvas.End();
  ExpectNear(canvas.At(5, 20), {232, 58, 64}, "left of 20 Hz");
  ExpectNear(canvas.At(214, 20), {188, 108, 255}, "right of 20 kHz");
  ExpectNear(canvas.At(static_cast<int>(xOf(800)), 20), {116, 228, 92}, "800 Hz", 4);
  EXPECT_EQ(canvas.At(2, 20).a, 0) << "outside the rectangle";
  EXPECT_EQ(canvas.At(218, 20).a, 0) << "outside the rectangle";
}

TEST(GlowCurve, GlowSpreadsOnlyWithAGlowAmount) {
  // A y of 50.5 centres the line on pixel row 50, so (50,50) lies on the line and (50,54) is four
  // pixels off it.
  const CurvePoints line = {{10, 50.5f}, {50, 50.5f}, {90, 50.5f}};
  for (float glow : {0.0f, 1.8f}) {
    Canvas canvas(100, 100);
    GlowCurve(canvas.vg(), line, nvgRGB(62, 232, 242), nvgRGB(62, 232, 242), 1.4f, glow);
    canvas.End();
    EXPECT_GT(canvas.At(50, 50).a, 200) << "the line itself, glow " << glow;
    // 4 points off the line only the widest passes reach: 0.05 and 0.10 of 1.8.
    if (glow > 0) {
      EXPECT_GT(canvas.At(50, 54).a, 10);
    } else {
      EXPECT_EQ(canvas.At(50, 54).a, 0);
    }
  }
}

TEST(UnitAlphaByte, TruncatesAndLimits) {
  EXPECT_EQ(UnitAlphaByte(1.0f), 255);
  // 0.144 * 255 = 36.72 truncates to 36 where rounding would give 37.
  EXPECT_EQ(UnitAlphaByte(0.16f * 0.9f), 36);
  // Values above 1 are capped at 255, and negative or NaN values give 0.
  EXPECT_EQ(UnitAlphaByte(1.68f), 255);
  EXPECT_EQ(UnitAlphaByte(-0.5f), 0);
  EXPECT_EQ(UnitAlphaByte(NAN), 0);
}

}  // namespace
}  // namespace spectrum_ui
