// The queue of curves: strokes of curves that are graphs of x drawn from their sampled outlines,
// areas under curves, paints cut into bands by scissors, glow passes folded over each pixel at
// once; against Cairo alone, and queued against drawn one by one.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/nanovg/curve_drawings.h"

namespace {

using nanovg_test::AddCurve;
using nanovg_test::AddNoise;
using nanovg_test::AddSpline;
using nanovg_test::Background;
using nanovg_test::Compare;
using nanovg_test::Difference;
using nanovg_test::Draw;
using nanovg_test::ExpectClose;
using nanovg_test::Pair;

void Stroke(NVGcontext* vg, const Draw& path, NVGcolor colour, float width) {
  nvgBeginPath(vg);
  path(vg);
  nvgStrokeColor(vg, colour);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
}

void Spline(NVGcontext* vg) { AddSpline(vg, 150, 8, 152, 50, 25); }

// A flat spectrum with one narrow peak: the curve climbs and falls steeply over a few pixels.
void Peak(NVGcontext* vg) {
  nvgMoveTo(vg, 6, 80);
  for (int i = 1; i <= 60; ++i) {
    const float x = 6 + 2.4f * i;
    const float d = (x - 80) / 3.0f;
    nvgLineTo(vg, x, 80 - 70 * std::exp(-d * d) + 2 * std::sin(i * 1.7f));
  }
}

// A polyline with non-finite points among the rest: they are dropped, the rest is one curve.
void WithNonFinite(NVGcontext* vg) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  AddCurve(vg, 40, 8, 70, 50, 20);
  nvgLineTo(vg, nan, 30);
  nvgLineTo(vg, 75, inf);
  nvgBezierTo(vg, 80, nan, 85, 40, 90, 45);
  AddCurve(vg, 40, 95, 152, 50, 20);
}

// A staircase: level runs joined by upright steps, up and down.
void Steps(NVGcontext* vg) {
  nvgMoveTo(vg, 8, 50);
  for (int i = 1; i <= 12; ++i) {
    const float x = 8 + 12 * i;
    nvgLineTo(vg, x, 50 + 30 * std::sin(i * 1.3f));
    nvgLineTo(vg, x, 50 + 30 * std::sin(i * 1.3f + 0.9f));
  }
}

// Strokes of one curve in the shapes that matter: widths from a hairline to a wide glow, every
// join and cap, curves turning sharply enough to take denser samples, reaching past the target.
TEST(NanovgCurves, StrokesMatchCairo) {
  struct Case {
    const char* name;
    int join, cap;
    float width;
    Draw path;
  } cases[] = {
      {"a spline, hairline", NVG_ROUND, NVG_ROUND, 0.6f, Spline},
      {"a spline, 1 wide", NVG_ROUND, NVG_ROUND, 1, Spline},
      {"a spline, 1.6 wide", NVG_ROUND, NVG_ROUND, 1.6f, Spline},
      {"a spline, 3 wide", NVG_ROUND, NVG_ROUND, 3, Spline},
      {"a spline, 5 wide", NVG_ROUND, NVG_ROUND, 5, Spline},
      {"a spline, 10 wide", NVG_ROUND, NVG_ROUND, 10, Spline},
      {"a spline, miter joins, butt caps", NVG_MITER, NVG_BUTT, 2.5f, Spline},
      {"a spline, bevel joins, square caps", NVG_BEVEL, NVG_SQUARE, 4, Spline},
      {"a narrow peak, 1.5 wide", NVG_ROUND, NVG_ROUND, 1.5f, Peak},
      {"a narrow peak, 8 wide", NVG_ROUND, NVG_ROUND, 8, Peak},
      {"a narrow peak, miter joins", NVG_MITER, NVG_BUTT, 2, Peak},
      {"sharp turns at every point", NVG_ROUND, NVG_ROUND, 2,
       [](NVGcontext* vg) { AddCurve(vg, 150, 8, 152, 50, 25); }},
      {"steep noise, miter joins", NVG_MITER, NVG_BUTT, 1.5f,
       [](NVGcontext* vg) { AddNoise(vg, 200, 4, 156, 50, 40, 3); }},
      {"non-finite points dropped", NVG_ROUND, NVG_ROUND, 2, WithNonFinite},
      {"non-finite points dropped, miter joins", NVG_MITER, NVG_BUTT, 3, WithNonFinite},
      {"steep noise, round joins, butt caps", NVG_ROUND, NVG_BUTT, 6,
       [](NVGcontext* vg) { AddNoise(vg, 200, 4, 156, 50, 40, 3); }},
      {"dense noise under a wide glow", NVG_ROUND, NVG_ROUND, 10,
       [](NVGcontext* vg) { AddNoise(vg, 300, 4, 156, 50, 15, 5); }},
      {"upright steps, round joins", NVG_ROUND, NVG_ROUND, 5, Steps},
      {"upright steps, round joins, butt caps", NVG_ROUND, NVG_BUTT, 3, Steps},
      {"reaching past every side", NVG_ROUND, NVG_ROUND, 6,
       [](NVGcontext* vg) { AddSpline(vg, 150, -30, 190, 50, 70); }},
      {"ending inside pixels", NVG_ROUND, NVG_ROUND, 2.2f,
       [](NVGcontext* vg) { AddSpline(vg, 60, 10.3f, 149.6f, 50.2f, 20); }},
  };
  for (const Case& c : cases) {
    for (const float ratio : {1.0f, 2.0f}) {
      Pair pair(static_cast<int>(160 * ratio), static_cast<int>(100 * ratio), ratio);
      pair.Frame([&c](NVGcontext* vg) {
        Background(vg);
        nvgLineJoin(vg, c.join);
        nvgLineCap(vg, c.cap);
        Stroke(vg, c.path, nvgRGBA(62, 232, 242, 230), c.width);
      });
      ExpectClose(pair, std::string(c.name) + " at ratio " + std::to_string(ratio));
    }
  }
}

// Areas under curves, filled: a spline, and noise so dense that a hundred of its segments cross
// each column.
TEST(NanovgCurves, AreasUnderCurvesMatchCairo) {
  struct Case {
    const char* name;
    Draw curve;
  } cases[] = {
      {"a spline", Spline},
      {"dense noise", [](NVGcontext* vg) { AddNoise(vg, 4000, 8, 48, 50, 30, 7); }},
  };
  for (const Case& c : cases) {
    for (const float ratio : {1.0f, 2.0f}) {
      Pair pair(static_cast<int>(160 * ratio), static_cast<int>(100 * ratio), ratio);
      pair.Frame([&c](NVGcontext* vg) {
        Background(vg);
        nvgBeginPath(vg);
        c.curve(vg);
        nvgLineTo(vg, 152, 92);
        nvgLineTo(vg, 8, 92);
        nvgClosePath(vg);
        nvgFillColor(vg, nvgRGBA(62, 232, 242, 150));
        nvgFill(vg);
      });
      ExpectClose(pair, std::string(c.name) + " at ratio " + std::to_string(ratio));
    }
  }
}

struct Stop {
  float y;
  NVGcolor colour;
};

// The path drawn in horizontal bands between neighbouring stops, each clipped to its stretch of
// `r` with a vertical gradient between its two colours, as the level-colour look paints.
void Bands(NVGcontext* vg, const float r[4], const std::vector<Stop>& stops, const Draw& path,
           bool stroke, float width) {
  for (std::size_t j = 0; j + 1 < stops.size(); ++j) {
    const float top = j == 0 ? r[1] : std::max(stops[j].y, r[1]);
    const float bottom =
        j + 2 == stops.size() ? r[1] + r[3] : std::min(stops[j + 1].y, r[1] + r[3]);
    if (!(top < bottom)) continue;
    nvgSave(vg);
    nvgIntersectScissor(vg, r[0], top, r[2], bottom - top);
    nvgBeginPath(vg);
    path(vg);
    const NVGpaint paint = nvgLinearGradient(vg, 0, stops[j].y, 0, stops[j + 1].y, stops[j].colour,
                                             stops[j + 1].colour);
    if (stroke) {
      nvgStrokePaint(vg, paint);
      nvgStrokeWidth(vg, width);
      nvgStroke(vg);
    } else {
      nvgFillPaint(vg, paint);
      nvgFill(vg);
    }
    nvgRestore(vg);
  }
}

// The path drawn in vertical slices, each with a horizontal gradient, as the visible-light look
// paints.
void Slices(NVGcontext* vg, const float r[4], const Draw& path, bool stroke, float width,
            unsigned char alpha) {
  const float xs[] = {r[0], 30.3f, 51, 77.7f, 98, 121.5f, r[0] + r[2]};
  const NVGcolor colours[] = {nvgRGBA(255, 40, 30, alpha),  nvgRGBA(255, 160, 20, alpha),
                              nvgRGBA(240, 240, 40, alpha), nvgRGBA(40, 230, 80, alpha),
                              nvgRGBA(30, 200, 240, alpha), nvgRGBA(60, 80, 255, alpha),
                              nvgRGBA(170, 60, 255, alpha)};
  for (int j = 0; j + 1 < 7; ++j) {
    nvgSave(vg);
    nvgIntersectScissor(vg, xs[j], r[1], xs[j + 1] - xs[j], r[3]);
    nvgBeginPath(vg);
    path(vg);
    const NVGpaint paint =
        nvgLinearGradient(vg, xs[j], 0, xs[j + 1], 0, colours[j], colours[j + 1]);
    if (stroke) {
      nvgStrokePaint(vg, paint);
      nvgStrokeWidth(vg, width);
      nvgStroke(vg);
    } else {
      nvgFillPaint(vg, paint);
      nvgFill(vg);
    }
    nvgRestore(vg);
  }
}

void AreaUnder(NVGcontext* vg) {
  AddSpline(vg, 150, 8, 152, 50, 25);
  nvgLineTo(vg, 152, 92);
  nvgLineTo(vg, 8, 92);
  nvgClosePath(vg);
}

std::vector<Stop> LevelStops(float alpha, bool fading) {
  const float ys[] = {18.5f, 27.25f, 40, 47.6f, 61, 73.3f, 88};
  const NVGcolor colours[] = {nvgRGB(255, 62, 46),  nvgRGB(255, 150, 40), nvgRGB(255, 214, 64),
                              nvgRGB(190, 255, 70), nvgRGB(62, 232, 242), nvgRGB(36, 120, 130),
                              nvgRGB(20, 60, 64)};
  std::vector<Stop> stops;
  for (int k = 0; k < 7; ++k) {
    const float a = fading ? alpha * (1.0f - k / 7.0f) : alpha;
    stops.push_back({ys[k], nvgTransRGBAf(colours[k], a)});
  }
  return stops;
}

// The spectrum's looks as its paints cut them: level bands and light slices, for the fill under
// the curve, the glow passes and the line, over the plot's margin rectangle.
TEST(NanovgCurves, BandedPaintsMatchCairo) {
  static const float kPlot[4] = {4, 6, 152, 86};
  struct Case {
    const char* name;
    Draw draw;
  } cases[] = {
      {"level bands: fill, glow passes and line",
       [](NVGcontext* vg) {
         Bands(vg, kPlot, LevelStops(0.55f, true), AreaUnder, false, 0);
         nvgLineJoin(vg, NVG_ROUND);
         nvgLineCap(vg, NVG_ROUND);
         Bands(vg, kPlot, LevelStops(0.07f, false), Spline, true, 8);
         Bands(vg, kPlot, LevelStops(0.16f, false), Spline, true, 4);
         Bands(vg, kPlot, LevelStops(1.0f, false), Spline, true, 1.5f);
       }},
      {"light slices: fill, glow and line",
       [](NVGcontext* vg) {
         Slices(vg, kPlot, AreaUnder, false, 0, 120);
         nvgLineJoin(vg, NVG_ROUND);
         nvgLineCap(vg, NVG_ROUND);
         Slices(vg, kPlot, Spline, true, 5, 40);
         Slices(vg, kPlot, Spline, true, 1.6f, 255);
       }},
      {"two curves and a peak, each with its glow",
       [](NVGcontext* vg) {
         nvgLineJoin(vg, NVG_ROUND);
         nvgLineCap(vg, NVG_ROUND);
         for (const float g : {10.0f, 6.0f, 3.0f, 1.0f})
           Stroke(vg, Peak, nvgRGBA(255, 150, 40, g > 1 ? 30 : 200), g);
         for (int k = 1; k >= 0; --k) {
           const Draw curve = [k](NVGcontext* v) { AddSpline(v, 150, 8, 152, 45 + 10 * k, 25); };
           Bands(vg, kPlot, LevelStops(0.07f, false), curve, true, 8);
           Bands(vg, kPlot, LevelStops(0.16f, false), curve, true, 4);
           Bands(vg, kPlot, LevelStops(k == 0 ? 1.0f : 0.6f, false), curve, true, 1.4f);
         }
       }},
      {"bands within a clip of the frame",
       [](NVGcontext* vg) {
         nvgCairoSetClip(vg, 37, 21, 61, 45);
         Bands(vg, kPlot, LevelStops(0.55f, true), AreaUnder, false, 0);
         nvgLineJoin(vg, NVG_ROUND);
         nvgLineCap(vg, NVG_ROUND);
         Bands(vg, kPlot, LevelStops(1.0f, false), Spline, true, 1.5f);
       }},
  };
  for (const Case& c : cases) {
    for (const float ratio : {1.0f, 2.0f}) {
      Pair pair(static_cast<int>(160 * ratio), static_cast<int>(100 * ratio), ratio);
      pair.Frame([&c](NVGcontext* vg) {
        Background(vg);
        c.draw(vg);
      });
      ExpectClose(pair, std::string(c.name) + " at ratio " + std::to_string(ratio));
    }
  }
}

// Draws that are not curves come between queued ones: each stays where it was drawn, over what
// came before it and under what came after.
TEST(NanovgCurves, OtherDrawsKeepTheirPlaceAmongQueuedCurves) {
  Pair pair(160, 100, 1);
  pair.Frame([](NVGcontext* vg) {
    Background(vg);
    nvgLineJoin(vg, NVG_ROUND);
    nvgLineCap(vg, NVG_ROUND);
    Stroke(vg, Spline, nvgRGBA(62, 232, 242, 120), 6);
    nvgBeginPath(vg);
    nvgRect(vg, 40, 20, 50, 60);
    nvgFillColor(vg, nvgRGBA(200, 40, 40, 160));
    nvgFill(vg);
    Stroke(vg, Spline, nvgRGBA(255, 255, 255, 220), 1.5f);
    nvgBeginPath(vg);
    nvgRect(vg, 70, 10, 50, 30);
    nvgFillColor(vg, nvgRGBA(40, 200, 40, 140));
    nvgFill(vg);
    nvgCairoSetClip(vg, 0, 0, 120, 100);
    Stroke(vg, Peak, nvgRGBA(255, 150, 40, 200), 2);
  });
  ExpectClose(pair, "curves, rectangles and a clip in turn");
}

// Queued draws fold over each pixel with exactly the arithmetic of drawing them one by one.
TEST(NanovgCurves, QueuedDrawsEqualDrawsOneByOne) {
  const auto draw = [](NVGcontext* vg, bool oneByOne) {
    // A fill of nothing visible goes through Cairo, which draws whatever is queued first.
    const auto apart = [&] {
      if (!oneByOne) return;
      nvgBeginPath(vg);
      nvgRect(vg, 0, 0, 1, 1);
      nvgFillColor(vg, nvgRGBA(0, 0, 0, 0));
      nvgFill(vg);
    };
    static const float kPlot[4] = {4, 6, 152, 86};
    nvgLineJoin(vg, NVG_ROUND);
    nvgLineCap(vg, NVG_ROUND);
    const std::vector<Stop> fill = LevelStops(0.55f, true);
    for (std::size_t j = 0; j + 1 < fill.size(); ++j) {
      Bands(vg, kPlot, {fill[j], fill[j + 1]}, AreaUnder, false, 0);
      apart();
    }
    for (const float g : {10.0f, 6.0f, 3.0f, 1.0f}) {
      Stroke(vg, Peak, nvgRGBA(255, 150, 40, g > 1 ? 30 : 200), g);
      apart();
    }
    for (const float width : {8.0f, 4.0f, 1.5f}) {
      const std::vector<Stop> line = LevelStops(width > 2 ? 0.1f : 1.0f, false);
      for (std::size_t j = 0; j + 1 < line.size(); ++j) {
        Bands(vg, kPlot, {line[j], line[j + 1]}, Spline, true, width);
        apart();
      }
    }
    Slices(vg, kPlot, Spline, true, 3, 90);
  };
  // At the largest ratio the queue is large enough to be drawn by several threads, each draw
  // drawn one by one still by one.
  for (const float ratio : {1.0f, 2.0f, 16.0f}) {
    const int w = static_cast<int>(160 * ratio), h = static_cast<int>(100 * ratio);
    nanovg_test::TestCanvas queued(w, h, ratio), oneByOne(w, h, ratio);
    for (auto* canvas : {&queued, &oneByOne}) {
      canvas->Begin();
      Background(canvas->vg());
      draw(canvas->vg(), canvas == &oneByOne);
      canvas->End();
    }
    const Difference d = nanovg_test::Compare(queued.Pixels(), oneByOne.Pixels(), w, h);
    EXPECT_GT(d.changed, 0);
    EXPECT_EQ(d.largest, 0) << "at ratio " << ratio << " at (" << d.x << ", " << d.y << ")";
  }
}

}  // namespace

namespace {

// A path begun and given commands but never drawn: the next path has nothing of it to replay.
void Breaker(NVGcontext* vg) {
  nvgBeginPath(vg);
  nvgMoveTo(vg, -5, -5);
  nvgLineTo(vg, -6, -7);
}

// A path built again from the same commands is copied from the last one built, not flattened
// again. Every way a path can follow the last one draws what its own commands say: as the
// same paths do where nothing of the last one can be copied.
TEST(NanovgPaths, PathsGivenAgainAreDrawnAsGiven) {
  using Step = std::function<void(NVGcontext*)>;
  const auto stroke = [](NVGcontext* vg, NVGcolor c, float width) {
    nvgStrokeColor(vg, c);
    nvgStrokeWidth(vg, width);
    nvgStroke(vg);
  };
  const auto fill = [](NVGcontext* vg, NVGcolor c) {
    nvgFillColor(vg, c);
    nvgFill(vg);
  };
  const Step steps[] = {
      [&](NVGcontext* vg) {
        nvgBeginPath(vg);
        Spline(vg);
        stroke(vg, nvgRGBA(255, 80, 60, 160), 6);
      },
      // The same curve again: all of it copied.
      [&](NVGcontext* vg) {
        nvgBeginPath(vg);
        Spline(vg);
        stroke(vg, nvgRGBA(60, 255, 80, 200), 2);
      },
      // The same commands under another transform.
      [&](NVGcontext* vg) {
        nvgSave(vg);
        nvgTranslate(vg, 0, 12.5f);
        nvgBeginPath(vg);
        Spline(vg);
        stroke(vg, nvgRGBA(80, 120, 255, 200), 2);
        nvgRestore(vg);
      },
      // The same commands with the transform changed half way.
      [&](NVGcontext* vg) {
        nvgSave(vg);
        nvgTranslate(vg, 0, 12.5f);
        nvgBeginPath(vg);
        AddSpline(vg, 75, 8, 80, 50, 25);
        nvgTranslate(vg, 0, -25);
        AddSpline(vg, 75, 80, 152, 50, 25);
        stroke(vg, nvgRGBA(255, 120, 255, 200), 2);
        nvgRestore(vg);
      },
      [&](NVGcontext* vg) {
        nvgSave(vg);
        nvgTranslate(vg, 0, 12.5f);
        nvgBeginPath(vg);
        AddSpline(vg, 75, 8, 80, 50, 25);
        nvgTranslate(vg, 0, -10);
        AddSpline(vg, 75, 80, 152, 50, 25);
        stroke(vg, nvgRGBA(120, 255, 255, 200), 2);
        nvgRestore(vg);
      },
      // The same commands under the transform of the one before, then with one point moved.
      [&](NVGcontext* vg) {
        nvgBeginPath(vg);
        Spline(vg);
        stroke(vg, nvgRGBA(255, 255, 255, 90), 1);
      },
      [&](NVGcontext* vg) {
        nvgBeginPath(vg);
        AddSpline(vg, 75, 8, 80, 50, 25);
        nvgLineTo(vg, 90, 20);
        AddSpline(vg, 75, 80, 152, 50, 25);
        stroke(vg, nvgRGBA(255, 200, 40, 160), 3);
      },
      // Fewer commands than the last, then more.
      [&](NVGcontext* vg) {
        nvgBeginPath(vg);
        AddSpline(vg, 75, 8, 80, 50, 25);
        stroke(vg, nvgRGBA(200, 60, 255, 200), 4);
      },
      [&](NVGcontext* vg) {
        nvgBeginPath(vg);
        AddSpline(vg, 75, 8, 80, 50, 25);
        nvgLineTo(vg, 80, 95);
        nvgLineTo(vg, 8, 95);
        nvgClosePath(vg);
        fill(vg, nvgRGBA(60, 200, 255, 70));
        // Stroked too after the fill, and then given more.
        stroke(vg, nvgRGBA(255, 255, 255, 120), 1);
        nvgMoveTo(vg, 100, 10);
        nvgLineTo(vg, 150, 30);
        stroke(vg, nvgRGBA(255, 255, 255, 200), 2);
      },
      // The same commands with a different winding, and with an arc after them.
      [&](NVGcontext* vg) {
        nvgBeginPath(vg);
        AddSpline(vg, 75, 8, 80, 50, 25);
        nvgLineTo(vg, 80, 95);
        nvgLineTo(vg, 8, 95);
        nvgClosePath(vg);
        nvgPathWinding(vg, NVG_HOLE);
        nvgCircle(vg, 40, 70, 10);
        fill(vg, nvgRGBA(255, 60, 160, 90));
      },
      [&](NVGcontext* vg) {
        nvgBeginPath(vg);
        AddSpline(vg, 75, 8, 80, 50, 25);
        nvgArc(vg, 100, 50, 20, 0, 2.5f, NVG_CW);
        stroke(vg, nvgRGBA(120, 255, 200, 200), 2);
      },
  };
  for (const float ratio : {1.0f, 2.0f}) {
    const int w = static_cast<int>(160 * ratio), h = static_cast<int>(100 * ratio);
    nanovg_test::TestCanvas copied(w, h, ratio), built(w, h, ratio);
    for (auto* canvas : {&copied, &built}) {
      canvas->Begin();
      Background(canvas->vg());
      nvgLineJoin(canvas->vg(), NVG_ROUND);
      nvgLineCap(canvas->vg(), NVG_ROUND);
      for (const Step& step : steps) {
        if (canvas == &built) Breaker(canvas->vg());
        step(canvas->vg());
      }
      canvas->End();
    }
    const Difference d = nanovg_test::Compare(copied.Pixels(), built.Pixels(), w, h);
    EXPECT_GT(d.changed, 0);
    EXPECT_EQ(d.largest, 0) << "at ratio " << ratio << " at (" << d.x << ", " << d.y << ")";
  }
}

}  // namespace
