/*
 * Checks the Cairo-backed nanovg by drawing on a TestCanvas between Begin and End and reading
 * device pixels back afterwards. Most shapes are filled opaque white over a canvas whose unpainted
 * pixels read 0, so a pixel's red channel equals its coverage. The tests cover fill winding and
 * holes, thin strokes, scissors, save and restore, the rectangle shortcut against its spelled-out
 * commands, gradient paints, and guards against non-finite or overflowing input that must leave
 * the surface usable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/platform/nanovg/test_canvas.h"

namespace {

using nanovg_test::TestCanvas;

constexpr float kPi = 3.14159265f;

// Begins a new path, so whatever path was being built is dropped. The white fill colour stays in
// the current state after the call returns.
void FillWhiteRect(NVGcontext* vg, float x, float y, float w, float h) {
  nvgBeginPath(vg);
  nvgRect(vg, x, y, w, h);
  nvgFillColor(vg, nvgRGB(255, 255, 255));
  nvgFill(vg);
}

// One pixel to check, in device pixels, with its expected red value from 0 to 255.
struct Probe {
  int x, y, red;
};

// The ±1 tolerance absorbs rounding of antialiased coverage. EXPECT rather than ASSERT reports
// every failing probe, and `what` names the case in each message.
void ExpectRed(const TestCanvas& canvas, std::initializer_list<Probe> probes, const char* what) {
  for (const Probe& p : probes) {
    EXPECT_NEAR(canvas.Red(p.x, p.y), p.red, 1) << what << " at (" << p.x << ", " << p.y << ")";
  }
}

// The circles are centred 30 apart with radius 30, so x 45..75 on row 50 lies inside both. Probe
// (60,50) must stay lit even though the two outlines run in opposite directions. Probes 25 and 95
// lie in one circle only, and (3,3) lies in neither.
TEST(NanovgFill, OppositeWoundCirclesStayFilledWhereTheyOverlap) {
  TestCanvas canvas(120, 100);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  nvgBeginPath(vg);
  nvgArc(vg, 45, 50, 30, 0, 2 * kPi, NVG_CW);
  nvgClosePath(vg);
  nvgArc(vg, 75, 50, 30, 0, -2 * kPi, NVG_CCW);
  nvgClosePath(vg);
  nvgFillColor(vg, nvgRGB(255, 255, 255));
  nvgFill(vg);
  canvas.End();
  ExpectRed(canvas, {{60, 50, 255}, {25, 50, 255}, {95, 50, 255}, {3, 3, 0}}, "circles");
}

// Both drawing directions are tried, so the hole must come from NVG_HOLE and not from how the arc
// was traced.
TEST(NanovgFill, SubPathMarkedAsHoleStaysEmptyWhicheverWayItWasDrawn) {
  for (int hole : {NVG_CW, NVG_CCW}) {
    TestCanvas canvas(100, 100);
    NVGcontext* vg = canvas.vg();
    canvas.Begin();
    nvgBeginPath(vg);
    nvgRect(vg, 10, 10, 80, 80);
    nvgArc(vg, 50, 50, 20, 0, hole == NVG_CW ? 2 * kPi : -2 * kPi, hole);
    nvgClosePath(vg);
    // Applies to the sub-path being built, which is the arc. The circle of radius 20 becomes the
    // hole and the 80×80 rectangle stays solid.
    nvgPathWinding(vg, NVG_HOLE);
    nvgFillColor(vg, nvgRGB(255, 255, 255));
    nvgFill(vg);
    canvas.End();
    ExpectRed(canvas, {{50, 50, 0}, {20, 20, 255}, {80, 50, 255}},
              hole == NVG_CW ? "hole drawn clockwise" : "hole drawn counter-clockwise");
  }
}

TEST(NanovgStroke, StrokesThinnerThanAPixelFadeInsteadOfThinning) {
  struct Case {
    const char* name;
    float width, y, ratio;
    std::initializer_list<Probe> probes;
  } cases[] = {
      // Alpha scaled by the width squared: 0.25 of white.
      {"0.5 pt line", 0.5f, 20.5f, 1, {{50, 20, 64}, {50, 19, 0}, {50, 21, 0}}},
      // 2 points at 2 pixels per point cover device rows 18..21.
      {"2 pt line at ratio 2", 2, 10, 2, {{50, 17, 0}, {50, 18, 255}, {50, 21, 255}, {50, 22, 0}}},
  };
  // The 0.5 case is centred on y 20.5, which keeps it inside row 20, so rows 19 and 21 must stay
  // 0.
  for (const Case& c : cases) {
    TestCanvas canvas(100, 40, c.ratio);
    NVGcontext* vg = canvas.vg();
    canvas.Begin();
    nvgBeginPath(vg);
    nvgMoveTo(vg, 5, c.y);
    nvgLineTo(vg, 95, c.y);
    nvgStrokeColor(vg, nvgRGB(255, 255, 255));
    nvgStrokeWidth(vg, c.width);
    nvgStroke(vg);
    canvas.End();
    ExpectRed(canvas, c.probes, c.name);
  }
}

TEST(NanovgScissor, ScissorReplacesAndIntersectIntersectsAlsoUnderScale) {
  struct Case {
    const char* name;
    // Captureless lambdas convert to this plain function pointer.
    void (*clip)(NVGcontext*);
    std::initializer_list<Probe> probes;
  };
  const Case cases[] = {
      {"scissor replaces",
       [](NVGcontext* vg) {
         // The second call discards the first rectangle. (15,15) stays dark, (55,55) is lit, and
         // (75,75) lies past 70.
         nvgScissor(vg, 10, 10, 20, 20);
         nvgScissor(vg, 50, 50, 20, 20);
       },
       {{15, 15, 0}, {55, 55, 255}, {75, 75, 0}}},
      {"intersect intersects",
       [](NVGcontext* vg) {
         nvgScissor(vg, 10, 10, 40, 40);
         // The overlap of 10..50 and 30..70 is 30..50 on both axes, so (35,35) and (45,45) are lit
         // while (15,15) and (60,60) are not.
         nvgIntersectScissor(vg, 30, 30, 40, 40);
       },
       {{35, 35, 255}, {15, 15, 0}, {60, 60, 0}, {45, 45, 255}}},
      {"intersect under scale",
       [](NVGcontext* vg) {
         nvgScale(vg, 2, 2);
         nvgScissor(vg, 5, 5, 20, 20);             // device 10..50
         nvgIntersectScissor(vg, 15, 15, 20, 20);  // device 30..70
       },
       {{40, 40, 255}, {20, 20, 0}, {60, 60, 0}, {31, 48, 255}}},
      {"intersect after scale",
       [](NVGcontext* vg) {
         nvgScissor(vg, 10, 10, 40, 40);  // device 10..50
         nvgScale(vg, 2, 2);
         nvgIntersectScissor(vg, 10, 10, 20, 20);  // device 20..60
       },
       {{25, 25, 255}, {15, 15, 0}, {55, 55, 0}, {49, 21, 255}}},
      {"reset scissor",
       [](NVGcontext* vg) {
         // After the reset nothing clips, so even (90,5), far from the 5×5 box, is lit.
         nvgScissor(vg, 10, 10, 5, 5);
         nvgResetScissor(vg);
       },
       {{50, 50, 255}, {90, 5, 255}}},
  };
  for (const Case& c : cases) {
    TestCanvas canvas(100, 100);
    NVGcontext* vg = canvas.vg();
    canvas.Begin();
    c.clip(vg);
    // The transform is cleared before filling, so the full-canvas rectangle is drawn in device
    // space. The lit area therefore shows the scissor kept the transform it was set under.
    nvgResetTransform(vg);
    FillWhiteRect(vg, 0, 0, 100, 100);
    canvas.End();
    ExpectRed(canvas, c.probes, c.name);
  }
}

// Everything changed after nvgSave is undone by nvgRestore: the green paints, width 9, the
// translation and the 1×1 scissor. The rectangle then fills red at 10..30, unmoved and unclipped.
TEST(NanovgState, RestoreBringsBackPaintsStrokeWidthTransformAndScissor) {
  TestCanvas canvas(100, 100);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  nvgFillColor(vg, nvgRGB(200, 0, 0));
  nvgStrokeColor(vg, nvgRGB(0, 0, 200));
  nvgStrokeWidth(vg, 3);
  nvgSave(vg);
  nvgFillColor(vg, nvgRGB(0, 200, 0));
  nvgStrokeColor(vg, nvgRGB(0, 200, 0));
  nvgStrokeWidth(vg, 9);
  nvgTranslate(vg, 30, 30);
  nvgScissor(vg, 0, 0, 1, 1);
  nvgRestore(vg);
  nvgBeginPath(vg);
  nvgRect(vg, 10, 10, 20, 20);
  nvgFill(vg);
  nvgBeginPath(vg);
  // With width 3 centred on y 60.5 the stroke spans 59..62, covering rows 59, 60 and 61. Width 9
  // would have reached row 62.
  nvgMoveTo(vg, 40, 60.5f);
  nvgLineTo(vg, 90, 60.5f);
  nvgStroke(vg);
  canvas.End();
  EXPECT_EQ(canvas.At(20, 20).r, 200);
  EXPECT_EQ(canvas.At(20, 20).g, 0);
  EXPECT_EQ(canvas.At(60, 60).b, 200);
  EXPECT_EQ(canvas.At(60, 59).b, 200);
  EXPECT_EQ(canvas.At(60, 61).b, 200);
  EXPECT_EQ(canvas.At(60, 62).b, 0) << "the stroke is 3 wide again";
}

// The first frame ends with a black fill, a translation, zero global alpha and an unmatched
// nvgSave. The next Begin must drop all of these.
TEST(NanovgState, BeginFrameResetsToDefaults) {
  TestCanvas canvas(60, 60);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  nvgFillColor(vg, nvgRGB(0, 0, 0));
  nvgTranslate(vg, 100, 100);
  nvgGlobalAlpha(vg, 0);
  nvgSave(vg);
  canvas.End();
  canvas.Begin();
  float xform[6];
  nvgCurrentTransform(vg, xform);
  // Element 4 of nanovg's six-float transform is the x translation, so 0 means the 100-pixel
  // translate is gone.
  EXPECT_FLOAT_EQ(xform[4], 0.0f);
  nvgBeginPath(vg);
  nvgRect(vg, 10, 10, 20, 20);
  nvgFill(vg);  // default fill is opaque white
  canvas.End();
  EXPECT_EQ(canvas.Red(20, 20), 255);
}

// A rectangle's four corners as separate commands, as nvgRect gives them.
void RectCommands(NVGcontext* vg, float x, float y, float w, float h) {
  nvgMoveTo(vg, x, y);
  nvgLineTo(vg, x, y + h);
  nvgLineTo(vg, x + w, y + h);
  nvgLineTo(vg, x + w, y);
  nvgClosePath(vg);
}

// Rectangles are kept aside while a path holds nothing else; mixed with other commands, drawn in
// other ways or filled again they make the picture their commands spelled out make.
TEST(NanovgPath, RectanglesDrawAsTheirCommandsDo) {
  using Rect = void (*)(NVGcontext*, float, float, float, float);
  // Each case draws through the passed rectangle function. It runs once with nvgRect and once with
  // RectCommands.
  struct Case {
    const char* name;
    void (*draw)(NVGcontext*, Rect);
  } cases[] = {
      {"a line after rectangles starts at the last one's corner",
       [](NVGcontext* vg, Rect rect) {
         nvgBeginPath(vg);
         // Fractional coordinates put edges inside pixels, so any difference in antialiasing would
         // show.
         rect(vg, 10.5f, 10, 30, 20.25f);
         rect(vg, 50, 12.75f, 20.5f, 30);
         nvgLineTo(vg, 90, 70);
         nvgLineTo(vg, 20, 60);
         nvgFillColor(vg, nvgRGBA(255, 255, 255, 200));
         nvgFill(vg);
       }},
      {"a rectangle made a hole",
       [](NVGcontext* vg, Rect rect) {
         nvgBeginPath(vg);
         rect(vg, 10, 10, 80, 60);
         rect(vg, 30.5f, 20.5f, 20, 20);
         // Marks only the second rectangle, the sub-path just added, as the hole.
         nvgPathWinding(vg, NVG_HOLE);
         nvgFillColor(vg, nvgRGB(255, 255, 255));
         nvgFill(vg);
       }},
      {"rectangles after a circle, and a circle after rectangles",
       [](NVGcontext* vg, Rect rect) {
         nvgBeginPath(vg);
         nvgCircle(vg, 30, 30, 15);
         rect(vg, 50, 10, 20, 20);
         nvgFillColor(vg, nvgRGB(255, 255, 255));
         nvgFill(vg);
         nvgBeginPath(vg);
         rect(vg, 10, 50, 20, 20);
         nvgCircle(vg, 70, 60, 12.5f);
         nvgFillColor(vg, nvgRGBA(40, 200, 255, 180));
         nvgFill(vg);
       }},
      {"rectangles stroked, then filled twice",
       [](NVGcontext* vg, Rect rect) {
         nvgBeginPath(vg);
         rect(vg, 10.5f, 10.5f, 40, 30);
         rect(vg, 60, 40, 25.5f, 30);
         nvgStrokeColor(vg, nvgRGB(255, 255, 255));
         nvgStrokeWidth(vg, 3);
         nvgStroke(vg);
         nvgFillColor(vg, nvgRGBA(255, 0, 0, 100));
         nvgFill(vg);
         nvgFillColor(vg, nvgRGBA(0, 255, 0, 100));
         nvgFill(vg);
       }},
      {"rotated and skewed rectangles",
       [](NVGcontext* vg, Rect rect) {
         // The transform is set before the path, so both the shortcut and the commands must carry
         // the rotation and skew.
         nvgTranslate(vg, 50, 40);
         nvgRotate(vg, 0.3f);
         nvgSkewX(vg, 0.2f);
         nvgBeginPath(vg);
         rect(vg, -30, -20, 40, 25);
         rect(vg, 15, 0, 10, 10);
         nvgFillColor(vg, nvgRGB(255, 255, 255));
         nvgFill(vg);
       }},
      {"overlapping rectangles of no and negative size",
       [](NVGcontext* vg, Rect rect) {
         nvgBeginPath(vg);
         rect(vg, 10, 10, 0, 30);
         rect(vg, 60, 50, -40, -30);
         rect(vg, 30, 20, 40, 40);
         nvgFillColor(vg, nvgRGBA(255, 255, 255, 150));
         nvgFill(vg);
       }},
  };
  for (const Case& c : cases) {
    // Ratio 1.5 moves edges to non-integer device positions.
    for (const float ratio : {1.0f, 1.5f}) {
      TestCanvas kept(100, 80, ratio), spelled(100, 80, ratio);
      kept.Begin();
      c.draw(kept.vg(), nvgRect);
      kept.End();
      spelled.Begin();
      c.draw(spelled.vg(), RectCommands);
      spelled.End();
      // Exact equality: every pixel byte must match, with no tolerance.
      EXPECT_EQ(kept.Pixels(), spelled.Pixels()) << c.name << " at ratio " << ratio;
    }
  }
}

TEST(NanovgPath, RoundedRectRadiusIsClampedToHalfEachSide) {
  struct Case {
    float radius;
    std::initializer_list<Probe> probes;
  } cases[] = {
      // Clamped to 50 across and 20 down: the ends are half ellipses.
      {1000.0f, {{50, 1, 255}, {1, 20, 255}, {98, 20, 255}, {2, 2, 0}, {6, 6, 0}, {50, 20, 255}}},
      {50.0f, {{50, 1, 255}, {1, 20, 255}, {2, 2, 0}, {6, 6, 0}}},
      {0.05f, {{0, 0, 255}, {99, 39, 255}}},
  };
  for (const Case& c : cases) {
    TestCanvas canvas(120, 60);
    NVGcontext* vg = canvas.vg();
    canvas.Begin();
    nvgBeginPath(vg);
    // The rectangle is 100×40. A radius of 1000 and a radius of 50 clamp alike, so they share
    // probes and leave corner pixels (2,2) and (6,6) empty.
    nvgRoundedRect(vg, 0, 0, 100, 40, c.radius);
    nvgFillColor(vg, nvgRGB(255, 255, 255));
    nvgFill(vg);
    canvas.End();
    // The temporary string lives until the end of the full expression, so c_str stays valid
    // throughout ExpectRed.
    ExpectRed(canvas, c.probes, ("radius " + std::to_string(c.radius)).c_str());
  }
}

TEST(NanovgPaint, BoxGradientFallsOffAcrossTheFeather) {
  struct Case {
    float radius;
    std::initializer_list<Probe> probes;
  } cases[] = {
      // Coverage from the signed distance d to the box: colour mixes by (d + f/2) / f.
      {0.0f,
       {{100, 100, 255},
        {100, 59, 249},
        {100, 50, 134},
        {100, 49, 121},
        {100, 40, 6},
        {100, 30, 0},
        {150, 100, 121}}},
      {10.0f, {{55, 55, 174}, {100, 100, 255}}},
  };
  // For radius 10, pixel (55,55) has its centre 4.5√2 ≈ 6.36 from the corner's centre (60,60), so
  // d ≈ −3.64 and about 0.32 black, red ≈ 174.
  for (const Case& c : cases) {
    TestCanvas canvas(200, 200);
    NVGcontext* vg = canvas.vg();
    canvas.Begin();
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 200, 200);
    nvgFillPaint(vg, nvgBoxGradient(vg, 50, 50, 100, 100, c.radius, 20, nvgRGB(255, 255, 255),
                                    nvgRGB(0, 0, 0)));
    nvgFill(vg);
    canvas.End();
    ExpectRed(canvas, c.probes, ("box radius " + std::to_string(c.radius)).c_str());
  }
}

// Premultiplied mixing at (49,10), t = 0.495, gives red and alpha both 0.505, and over black that
// reads 129, within 2 of 128. Mixing straight colours would give 0.505×0.505 ≈ 65.
TEST(NanovgPaint, GradientsInterpolatePremultipliedColours) {
  TestCanvas canvas(100, 60);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 100, 20);
  nvgFillPaint(
      vg, nvgLinearGradient(vg, 0, 0, 100, 0, nvgRGBA(255, 255, 255, 255), nvgRGBA(0, 0, 0, 0)));
  nvgFill(vg);
  nvgBeginPath(vg);
  nvgRect(vg, 0, 20, 100, 40);
  // Inner radius 10, outer 20. Pixel (64,39) has its centre 14.51 away, so t ≈ 0.45 and red ≈ 140.
  // (75,40) is 25.5 away, past the outer radius, so it reads 0.
  nvgFillPaint(vg, nvgRadialGradient(vg, 50, 40, 10, 20, nvgRGB(255, 255, 255), nvgRGB(0, 0, 0)));
  nvgFill(vg);
  canvas.End();
  // Halfway, half of opaque white over black.
  EXPECT_NEAR(canvas.Red(49, 10), 128, 2);
  EXPECT_NEAR(canvas.Red(0, 10), 254, 2);
  EXPECT_EQ(canvas.Red(50, 40), 255);
  EXPECT_NEAR(canvas.Red(64, 39), 140, 2);
  EXPECT_EQ(canvas.Red(75, 40), 0);
}

// The gradient is fixed in user space when nvgFillPaint runs. At (25,10), t = 25.5/50 = 0.51 gives
// 255×0.49 ≈ 125, and x 60 is past the ramp's end.
TEST(NanovgPaint, PaintStaysFixedToTheTransformItWasSetUnder) {
  TestCanvas canvas(100, 20);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 50, 0, nvgRGB(255, 255, 255), nvgRGB(0, 0, 0)));
  nvgTranslate(vg, 50, 0);
  nvgBeginPath(vg);
  nvgRect(vg, -50, 0, 100, 20);
  nvgFill(vg);
  canvas.End();
  // The ramp stays at 0..50 although the rectangle was drawn after the translation.
  EXPECT_NEAR(canvas.Red(0, 10), 252, 1);
  EXPECT_NEAR(canvas.Red(25, 10), 125, 1);
  EXPECT_EQ(canvas.Red(60, 10), 0);
}

TEST(NanovgGuards, BadValuesNeverStopLaterDrawing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  TestCanvas canvas(60, 60);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  nvgSave(vg);
  // A zero scale makes the transform singular. Fills, a gradient and a stroke under it must do
  // nothing harmful, and nvgRestore then brings back the usable transform.
  nvgScale(vg, 0, 0);
  FillWhiteRect(vg, 0, 0, 10, 10);
  nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 10, 0, nvgRGB(255, 0, 0), nvgRGB(0, 255, 0)));
  FillWhiteRect(vg, 0, 0, 10, 10);
  nvgStroke(vg);
  nvgRestore(vg);
  nvgBeginPath(vg);
  nvgMoveTo(vg, nan, 3);
  nvgLineTo(vg, inf, 1e30f);
  nvgLineTo(vg, 1e30f, -1e30f);
  nvgLineTo(vg, 5, 1e30f);
  nvgFill(vg);
  nvgStroke(vg);
  nvgTranslate(vg, nan, 0);
  nvgStrokeWidth(vg, nan);
  nvgFillColor(vg, nvgRGBAf(nan, inf, -1, 2));
  nvgFill(vg);
  // The image handle 12345 was never created by this test.
  nvgFillPaint(vg, nvgImagePattern(vg, 0, 0, 0, 0, 0, 12345, 1));
  FillWhiteRect(vg, 0, 0, 10, 10);
  nvgFillPaint(vg, nvgBoxGradient(vg, 0, 0, nan, 10, 3, 2, nvgRGB(1, 2, 3), nvgRGB(4, 5, 6)));
  nvgFill(vg);
  // Paints placed far beyond what the rasteriser's fixed point holds.
  nvgBeginPath(vg);
  nvgMoveTo(vg, 1.5e6f, 1.6e6f);
  nvgLineTo(vg, 0, 0);
  nvgLineTo(vg, 0, 5);
  nvgFillPaint(vg, nvgRadialGradient(vg, 8e5f, 8e5f, 0, 1, nvgRGB(1, 2, 3), nvgRGB(4, 5, 6)));
  nvgFill(vg);
  nvgFillPaint(vg, nvgBoxGradient(vg, 5e8f, 0, 1, 1, 0, 1, nvgRGB(1, 2, 3), nvgRGB(4, 5, 6)));
  nvgFill(vg);
  nvgFillPaint(vg, nvgLinearGradient(vg, 1e7f, 0, 1e7f + 1, 0, nvgRGB(1, 2, 3), nvgRGB(4, 5, 6)));
  nvgFill(vg);
  // A NaN scissor must not hide the rectangle that follows.
  nvgScissor(vg, nan, 0, 10, 10);
  FillWhiteRect(vg, 20, 20, 20, 20);
  canvas.End();
  // Cairo keeps an error status on the surface once one occurs, so SUCCESS shows no earlier call
  // broke it.
  EXPECT_EQ(cairo_surface_status(canvas.surface()), CAIRO_STATUS_SUCCESS);
  // The white rectangle spans 20..40 at ratio 1, so (30,30) lies inside it.
  EXPECT_EQ(canvas.Red(30, 30), 255);
}

// Huge but finite values whose sum leaves the floats: an arc so far out and so large that its
// points overflow, stroked wide, draws no point that is not a number, and what follows draws.
TEST(NanovgGuards, ArcsWhosePointsOverflowDrawNothingAmiss) {
  // At ratio 2 the closing 10..20 rectangle covers device pixels 20..40, which is why (30,30) is
  // probed.
  TestCanvas canvas(64, 48, 2.0f);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  nvgBeginPath(vg);
  nvgMoveTo(vg, 0x1.c4p+69f, 0x1.c5f8c4p-45f);
  nvgMoveTo(vg, 0x1.8988p-127f, 0x1.c5f8fcp+69f);
  nvgArc(vg, -0x1.01fec4p+127f, 0x1.fffffep-126f, -0x1.2ep+127f, 0x1.fep-142f, -0x1.6e15p+0f,
         NVG_CCW);
  nvgStrokeWidth(vg, 0x1.a7907ep+5f);
  nvgStroke(vg);
  FillWhiteRect(vg, 10, 10, 10, 10);
  canvas.End();
  EXPECT_EQ(cairo_surface_status(canvas.surface()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(canvas.Red(30, 30), 255);
}

// Transforms whose values are finite but whose product is not: the product is ignored, as a
// transform that is not a number is, and what follows draws.
TEST(NanovgGuards, TransformsWhoseProductOverflowsAreIgnored) {
  TestCanvas canvas(64, 48, 2.0f);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  nvgTransform(vg, 0x1.2p-140f, 0x1.028106p+111f, 0x1.008282p+4f, 0x1.008282p+1f, 0x1.000002p+97f,
               -0x1.1c0084p+87f);
  nvgBeginPath(vg);
  nvgMoveTo(vg, 0x1.01eb86p+1f, 0x1.9p-137f);
  nvgMoveTo(vg, 0x1.00008p-63f, 0x1.21p-140f);
  nvgTransform(vg, 0x1.d29af2p+93f, 0x1.cc50cep+95f, 0x1.9240e4p+39f, 0x1.609e62p-19f,
               0x1.526c68p+17f, 0x1.004p+97f);
  nvgArc(vg, -0x1.000004p+97f, 0x1.048p-127f, -0x1p+7f, 0x1.8091eap+19f, 0x1.000014p-63f, NVG_CCW);
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  // A scissor near the float limit is set and then cleared along with the transform. The final
  // rectangle is drawn unclipped at ratio 2, covering device 20..40.
  nvgScissor(vg, 1e30f, 1e30f, 3e38f, 3e38f);
  nvgResetTransform(vg);
  nvgResetScissor(vg);
  FillWhiteRect(vg, 10, 10, 10, 10);
  canvas.End();
  EXPECT_EQ(cairo_surface_status(canvas.surface()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(canvas.Red(30, 30), 255);
}

// No surface is attached, and drawing happens both before any frame and inside one. The test has
// no expectations: it passes if the calls return without crashing.
TEST(NanovgGuards, DrawingWithoutATargetOrFrameIsHarmless) {
  NVGcontext* vg = nvgCreateCairo(0);
  FillWhiteRect(vg, 0, 0, 10, 10);
  nvgBeginFrame(vg, 10, 10, 1);
  FillWhiteRect(vg, 0, 0, 10, 10);
  nvgEndFrame(vg);
  nvgDeleteCairo(vg);
}

TEST(NanovgColour, HelpersMatchTheirDefinitions) {
  const NVGcolor red = nvgHSL(0, 1, 0.5f);
  EXPECT_FLOAT_EQ(red.r, 1);
  EXPECT_FLOAT_EQ(red.g, 0);
  // Hue 2/3 with full saturation and half lightness gives pure blue. The last argument is a 0..255
  // byte, so alpha is 128/255.
  const NVGcolor blue = nvgHSLA(2.0f / 3.0f, 1, 0.5f, 128);
  EXPECT_NEAR(blue.b, 1, 1e-6);
  EXPECT_NEAR(blue.a, 128 / 255.0f, 1e-6);
  const NVGcolor mid = nvgLerpRGBA(nvgRGB(0, 0, 0), nvgRGB(255, 255, 255), 0.5f);
  EXPECT_FLOAT_EQ(mid.g, 0.5f);
  // 51/255 = 0.2.
  EXPECT_FLOAT_EQ(nvgTransRGBA(red, 51).a, 0.2f);
  float t[6], inv[6], x, y;
  nvgTransformScale(t, 2, 4);
  float r[6];
  nvgTransformTranslate(r, 10, 0);
  // Stores t×r in t, applying the scale first: (1,1) scales to (2,4) and then translates to
  // (12,4).
  nvgTransformMultiply(t, r);  // scale, then translate
  nvgTransformPoint(&x, &y, t, 1, 1);
  EXPECT_FLOAT_EQ(x, 12);
  EXPECT_FLOAT_EQ(y, 4);
  // Returns 1 when the determinant is non-zero. The inverse maps (12,4) back to (1,1).
  ASSERT_EQ(nvgTransformInverse(inv, t), 1);
  nvgTransformPoint(&x, &y, inv, 12, 4);
  EXPECT_NEAR(x, 1, 1e-6);
  EXPECT_NEAR(y, 1, 1e-6);
  // Overwrites t entirely. A zero x scale makes the determinant 0, so the inverse fails and
  // returns 0.
  nvgTransformScale(t, 0, 1);
  EXPECT_EQ(nvgTransformInverse(inv, t), 0);
}

}  // namespace
