// The renderer's fast paths (cached gradient fills, the span rasteriser for strokes) against
// the same drawing done by Cairo alone: within a few levels at anti-aliased edges, equal to
// the rounding of compositing everywhere else.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/nanovg/nanovg_context.h"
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
using nanovg_test::NextRandom;
using nanovg_test::Pair;
using nanovg_test::TestCanvas;

void StrokeCurve(NVGcontext* vg, float width, NVGcolor colour) {
  nvgBeginPath(vg);
  AddSpline(vg, 150, 8, 152, 50, 25);
  nvgStrokeColor(vg, colour);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
}

// The curve stroked with a gradient from red at x0 to a fainter blue at x1.
void StrokeCurveWithGradient(NVGcontext* vg, float width, float x0, float x1) {
  nvgStrokePaint(vg, nvgLinearGradient(vg, x0, 0, x1, 0, nvgRGBA(255, 60, 40, 255),
                                       nvgRGBA(40, 120, 255, 160)));
  nvgStrokeWidth(vg, width);
  nvgBeginPath(vg);
  AddSpline(vg, 150, 8, 152, 50, 25);
  nvgStroke(vg);
}

void RoundJoins(NVGcontext* vg, int cap) {
  nvgLineJoin(vg, NVG_ROUND);
  nvgLineCap(vg, cap);
}

TEST(NanovgFastStroke, LongStrokesMatchCairo) {
  struct Case {
    const char* name;
    float ratio;
    Draw draw;
  } cases[] = {
      {"1.5 wide, round caps", 1,
       [](NVGcontext* vg) {
         RoundJoins(vg, NVG_ROUND);
         StrokeCurve(vg, 1.5f, nvgRGB(62, 232, 242));
       }},
      {"2 wide, butt caps, ratio 2", 2,
       [](NVGcontext* vg) {
         RoundJoins(vg, NVG_BUTT);
         StrokeCurve(vg, 2, nvgRGB(62, 232, 242));
       }},
      {"glow passes over a gradient", 1,
       [](NVGcontext* vg) {
         Background(vg);
         RoundJoins(vg, NVG_ROUND);
         StrokeCurve(vg, 10, nvgRGBAf(0.24f, 0.91f, 0.95f, 0.05f));
         StrokeCurve(vg, 6, nvgRGBAf(0.24f, 0.91f, 0.95f, 0.10f));
         StrokeCurve(vg, 3, nvgRGBAf(0.24f, 0.91f, 0.95f, 0.22f));
         StrokeCurve(vg, 1, nvgRGB(62, 232, 242));
       }},
      {"one curve through three scissored slices, the last with a gradient", 2,
       [](NVGcontext* vg) {
         Background(vg);
         RoundJoins(vg, NVG_ROUND);
         nvgScissor(vg, 0, 0, 50.5f, 100);
         StrokeCurve(vg, 3, nvgRGB(255, 80, 60));
         nvgScissor(vg, 50.5f, 0, 50, 100);
         StrokeCurve(vg, 3, nvgRGBA(80, 255, 60, 200));
         nvgScissor(vg, 100.5f, 0, 59.5f, 100);
         StrokeCurveWithGradient(vg, 3, 100, 160);
       }},
      {"glow passes of one width repeated", 1,
       [](NVGcontext* vg) {
         Background(vg);
         RoundJoins(vg, NVG_BUTT);
         for (int k = 0; k < 3; ++k) StrokeCurve(vg, 6, nvgRGBAf(0.24f, 0.91f, 0.95f, 0.12f));
         StrokeCurve(vg, 1.5f, nvgRGB(62, 232, 242));
       }},
      {"thinner than a pixel", 1,
       [](NVGcontext* vg) {
         RoundJoins(vg, NVG_ROUND);
         StrokeCurve(vg, 0.6f, nvgRGB(255, 255, 255));
       }},
      {"transform, upright scissor and global alpha", 2,
       [](NVGcontext* vg) {
         Background(vg);
         RoundJoins(vg, NVG_ROUND);
         nvgTranslate(vg, 3.3f, -4.7f);
         nvgScale(vg, 0.9f, 1.1f);
         nvgScissor(vg, 20.4f, 10.3f, 90.5f, 70.25f);
         nvgGlobalAlpha(vg, 0.6f);
         StrokeCurve(vg, 3, nvgRGBA(255, 200, 40, 220));
       }},
      {"rotated scissor and a gradient paint", 1,
       [](NVGcontext* vg) {
         RoundJoins(vg, NVG_ROUND);
         nvgRotate(vg, 0.2f);
         nvgScissor(vg, 30, 0, 80, 80);
         nvgResetTransform(vg);
         StrokeCurveWithGradient(vg, 2.5f, 20, 140);
       }},
      {"a ring stroked with a ramp down the rows", 2,
       [](NVGcontext* vg) {
         Background(vg);
         RoundJoins(vg, NVG_ROUND);
         nvgBeginPath(vg);
         nvgCircle(vg, 80, 50, 35.5f);
         nvgStrokePaint(vg, nvgLinearGradient(vg, 0, 20, 0, 80, nvgRGBA(255, 62, 46, 255),
                                              nvgRGBA(62, 232, 242, 120)));
         nvgStrokeWidth(vg, 5);
         nvgStroke(vg);
       }},
      {"a ring stroked with a ramp across the columns, within a scissor", 1,
       [](NVGcontext* vg) {
         Background(vg);
         RoundJoins(vg, NVG_ROUND);
         nvgScissor(vg, 30.5f, 10.25f, 90, 70.5f);
         nvgBeginPath(vg);
         nvgCircle(vg, 80, 50, 35.5f);
         nvgStrokePaint(vg, nvgLinearGradient(vg, 50, 0, 110, 0, nvgRGBA(40, 120, 255, 200),
                                              nvgRGBA(255, 200, 40, 255)));
         nvgStrokeWidth(vg, 3);
         nvgStroke(vg);
       }},
      {"a ring with miter joins that turn too little to show", 1,
       [](NVGcontext* vg) {
         nvgBeginPath(vg);
         nvgCircle(vg, 80, 50, 40);
         nvgStrokeColor(vg, nvgRGB(200, 210, 220));
         nvgStrokeWidth(vg, 3);
         nvgStroke(vg);
       }},
      {"sharp miter joins", 1,
       [](NVGcontext* vg) {
         nvgBeginPath(vg);
         AddCurve(vg, 150, 8, 152, 50, 25);
         nvgStrokeColor(vg, nvgRGB(255, 255, 255));
         nvgStrokeWidth(vg, 2);
         nvgStroke(vg);
       }},
      {"non-finite and far-out points among the rest", 1,
       [](NVGcontext* vg) {
         RoundJoins(vg, NVG_ROUND);
         const float nan = std::numeric_limits<float>::quiet_NaN();
         const float inf = std::numeric_limits<float>::infinity();
         nvgBeginPath(vg);
         AddCurve(vg, 60, 8, 80, 40, 20);
         nvgLineTo(vg, nan, 30);
         nvgLineTo(vg, 90, inf);
         nvgLineTo(vg, 1e30f, 60);
         nvgLineTo(vg, 120, 80);
         AddCurve(vg, 40, 120, 190, 70, 15);
         nvgStrokeColor(vg, nvgRGB(255, 255, 255));
         nvgStrokeWidth(vg, 2);
         nvgStroke(vg);
         // One bad value must not stop what follows.
         nvgBeginPath(vg);
         nvgRect(vg, 150, 5, 20, 10);
         nvgFillColor(vg, nvgRGB(0, 255, 0));
         nvgFill(vg);
       }},
  };
  for (const Case& c : cases) {
    Pair pair(static_cast<int>(160 * c.ratio), static_cast<int>(100 * c.ratio), c.ratio);
    pair.Frame(c.draw);
    ExpectClose(pair, c.name);
  }
}

TEST(NanovgFastStroke, PolylinesTurningSharplyAtEveryPointStayClose) {
  for (const float ratio : {1.0f, 2.0f}) {
    for (const float width : {1.5f, 3.0f}) {
      Pair pair(static_cast<int>(160 * ratio), static_cast<int>(100 * ratio), ratio);
      pair.Frame([width](NVGcontext* vg) {
        RoundJoins(vg, NVG_ROUND);
        nvgBeginPath(vg);
        AddCurve(vg, 150, 8, 152, 50, 25);
        nvgStrokeColor(vg, nvgRGB(62, 232, 242));
        nvgStrokeWidth(vg, width);
        nvgStroke(vg);
      });
      ExpectClose(pair, "width " + std::to_string(width) + " at ratio " + std::to_string(ratio));
    }
  }
}

// A polyline of `n` random points within the rectangle (x, y, w, h): noise on a goniometer.
void AddTangle(NVGcontext* vg, int n, float x, float y, float w, float h, std::uint32_t seed) {
  for (int i = 0; i < n; ++i) {
    const float px = x + w * NextRandom(seed), py = y + h * NextRandom(seed);
    if (i == 0) {
      nvgMoveTo(vg, px, py);
    } else {
      nvgLineTo(vg, px, py);
    }
  }
}

// Noise on a goniometer: a polyline of random points crossing its whole box hundreds of times,
// so that most pixels are crossed by several distant parts of it and run out of sampling.
TEST(NanovgFastStroke, DenseTanglesStayClose) {
  for (const float width : {1.1f, 2.0f}) {
    Pair pair(160, 100, 1);
    pair.Frame([width](NVGcontext* vg) {
      RoundJoins(vg, NVG_BUTT);
      nvgBeginPath(vg);
      AddTangle(vg, 800, 10, 8, 140, 84, 12345);
      nvgStrokeColor(vg, nvgRGBA(62, 232, 242, 200));
      nvgStrokeWidth(vg, width);
      nvgStroke(vg);
    });
    const Difference d = Compare(pair);
    const std::string what = "width " + std::to_string(width);
    EXPECT_GT(d.changed, 0) << what;
    // Pixels that several pieces cover in part are settled without sampling once the stroke
    // has used its share: near Cairo's on average, within an eighth of the paint anywhere.
    EXPECT_LE(d.largestFlat, 32) << what;
    EXPECT_LE(d.largest, 80) << what;
    EXPECT_LE(d.mean, 1.5) << what;
    EXPECT_LE(d.apart, 0.05 * d.changed) << what;
    EXPECT_LE(d.apart, 0.1 * d.changed) << what;
  }
}

// The goniometer's classic traces: dense polylines of noise, each stroked again in the drawings
// after it arrives with a fainter alpha. From its second drawing on, a trace is composited from
// the coverage kept of its first: exactly what stroking it afresh gives.
TEST(NanovgKeptTraces, EqualTracesStrokedAfresh) {
  const auto trace = [](NVGcontext* vg, int k, float alpha) {
    nvgBeginPath(vg);
    AddTangle(vg, 900, 30, 10, 100, 80, 977u * static_cast<std::uint32_t>(k + 1));
    nvgLineJoin(vg, NVG_ROUND);
    nvgLineCap(vg, NVG_BUTT);
    nvgStrokeColor(vg, nvgRGBAf(0.24f, 0.91f, 0.95f, alpha));
    nvgStrokeWidth(vg, 1.2f);
    nvgStroke(vg);
  };
  // Drawing d shows traces d .. d + 3, the newest brightest, over a cleared plot.
  const auto drawing = [&trace](NVGcontext* vg, int d) {
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 160, 100);
    nvgFillColor(vg, nvgRGB(0, 0, 0));
    nvgFill(vg);
    nvgScissor(vg, 20, 5, 120, 90);
    for (int k = 0; k < 4; ++k) trace(vg, d + k, 0.2f + 0.2f * k);
  };
  for (const float ratio : {1.0f, 2.0f}) {
    const int w = static_cast<int>(160 * ratio), h = static_cast<int>(100 * ratio);
    TestCanvas kept(w, h, ratio, 0), fresh(w, h, ratio, 0), plain(w, h, ratio, NVG_CAIRO_PLAIN);
    for (int d = 0; d < 3; ++d) {
      kept.Begin();
      drawing(kept.vg(), d);
      kept.End();
    }
    for (TestCanvas* canvas : {&fresh, &plain}) {
      canvas->Begin();
      drawing(canvas->vg(), 2);
      canvas->End();
    }
    const std::string what = "ratio " + std::to_string(ratio);
    const Difference same = nanovg_test::Compare(kept.Pixels(), fresh.Pixels(), w, h);
    EXPECT_EQ(same.largest, 0) << what << " at (" << same.x << ", " << same.y << ")";
    // Against Cairo, as any dense tangle (DenseTanglesStayClose).
    const Difference d = nanovg_test::Compare(kept.Pixels(), plain.Pixels(), w, h);
    EXPECT_GT(d.changed, 0) << what;
    EXPECT_LE(d.largest, 80) << what;
    EXPECT_LE(d.mean, 1.5) << what;
    EXPECT_LE(d.apart, 0.05 * d.changed) << what;
  }
}

// `d` with `c` composited over it through `cover`, as the compositor does: the colour
// premultiplied in 16 bits and cut to its top byte, x * y / 255 rounded at every step.
std::uint32_t Over(std::uint32_t d, NVGcolor c, std::uint32_t cover) {
  const auto channel = [](double v) { return static_cast<std::uint32_t>(v * 65535.0 + 0.5) >> 8; };
  const auto mul = [](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t t = x * y + 0x80;
    return (t + (t >> 8)) >> 8;
  };
  const std::uint32_t src[4] = {channel(c.b * c.a), channel(c.g * c.a), channel(c.r * c.a),
                                channel(c.a)};
  const std::uint32_t keep = 255 - mul(src[3], cover);
  std::uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const std::uint32_t v = mul(src[k], cover) + mul(d >> (8 * k) & 255, keep);
    out |= std::min(v, 255u) << (8 * k);
  }
  return out;
}

// The goniometer's way: each drawing strokes its last trace frames, each with its own fading
// alpha, from the coverage kept since it arrived, and the renderer composites them together in
// one pass over the target. The picture is bit for bit the one of compositing each trace in
// turn, worked out here from each trace's coverage (stroked alone, opaque white over
// transparent black, its alpha is the coverage) and the scissor's share of each pixel: traces
// of several colours, widths and alphas (one opaque), overlapping and far apart, under a
// scissor with fractional edges, over a gradient, across drawings where the oldest trace
// leaves and a new one arrives. Within a frame's clip, the pixels outside it stay as they were
// and those inside come out as the unclipped frame.
TEST(NanovgKeptTraces, CombinedEqualsCompositedOneByOne) {
  const NVGcolor colours[] = {nvgRGBAf(0.24f, 0.91f, 0.95f, 1), nvgRGBAf(1.0f, 0.55f, 0.1f, 1),
                              nvgRGBAf(1, 1, 1, 1), nvgRGBAf(0.3f, 1.0f, 0.4f, 1)};
  const float alphas[] = {0.2f, 0.45f, 0.7f, 1.0f};
  const auto colour = [&](int k, float alpha) {
    NVGcolor c = colours[k % 4];
    c.a = alpha;
    return c;
  };
  // Trace k: in one of three places (two overlapping, one far right), crossing the scissor's
  // edges.
  const auto trace = [&](NVGcontext* vg, int k, NVGcolor c) {
    const float x = k % 3 == 2 ? 150.0f : 8.0f + 25.0f * static_cast<float>(k % 3);
    nvgBeginPath(vg);
    AddTangle(vg, 600, x, 2, 65, 90, 311u * static_cast<std::uint32_t>(k + 1));
    nvgLineJoin(vg, NVG_ROUND);
    nvgLineCap(vg, NVG_BUTT);
    nvgStrokeColor(vg, c);
    nvgStrokeWidth(vg, k % 2 == 0 ? 1.2f : 3.0f);
    nvgStroke(vg);
  };
  const float sx = 15.3f, sy = 6.6f, sw = 190.5f, sh = 80.7f;
  const auto background = [](NVGcontext* vg) {
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 220, 100);
    nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 220, 100, nvgRGB(10, 20, 60), nvgRGB(90, 10, 30)));
    nvgFill(vg);
  };
  // Drawing d strokes traces d .. d + 3, the newest brightest.
  const auto drawing = [&](NVGcontext* vg, int d) {
    background(vg);
    nvgScissor(vg, sx, sy, sw, sh);
    for (int k = 0; k < 4; ++k) trace(vg, d + k, colour(d + k, alphas[k]));
  };
  constexpr int kDrawings = 4;
  for (const float ratio : {1.0f, 2.0f}) {
    const int w = static_cast<int>(220 * ratio), h = static_cast<int>(100 * ratio);
    const std::string at = "ratio " + std::to_string(ratio);
    TestCanvas plainBackground(w, h, ratio, 0);
    plainBackground.Begin();
    background(plainBackground.vg());
    plainBackground.End();
    const std::vector<std::uint32_t> under = plainBackground.Pixels();
    std::vector<std::vector<std::uint32_t>> covers;
    for (int k = 0; k < kDrawings + 3; ++k) {
      TestCanvas alone(w, h, ratio, 0);
      cairo_t* cr = cairo_create(alone.surface());
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_destroy(cr);
      alone.Begin();
      trace(alone.vg(), k, nvgRGBAf(1, 1, 1, 1));
      alone.End();
      covers.push_back(alone.Pixels());
      for (std::uint32_t& p : covers.back()) p >>= 24;
    }
    TestCanvas combined(w, h, ratio, 0), clipped(w, h, ratio, 0);
    const int clipX = static_cast<int>(40 * ratio), clipY = static_cast<int>(20 * ratio);
    const int clipW = static_cast<int>(120 * ratio), clipH = static_cast<int>(50 * ratio);
    for (int d = 0; d < kDrawings; ++d) {
      const std::vector<std::uint32_t> before = clipped.Pixels();
      for (TestCanvas* canvas : {&combined, &clipped}) {
        canvas->Begin();
        if (canvas == &clipped && d > 0) nvgCairoSetClip(canvas->vg(), clipX, clipY, clipW, clipH);
        drawing(canvas->vg(), d);
        canvas->End();
      }
      std::vector<std::uint32_t> expected = under;
      // The scissor's edges in device pixels, as the context works them out, and the part of
      // each pixel's span [i, i + 1) within them.
      const auto edges = [ratio](float from, float size) {
        const double centre = static_cast<double>(from + size * 0.5f) * ratio;
        const double half = static_cast<double>(size * 0.5f) * std::fabs(1.0 * ratio);
        return std::pair{centre - half, centre + half};
      };
      const auto [x0, x1] = edges(sx, sw);
      const auto [y0, y1] = edges(sy, sh);
      const auto within = [](int i, double lo, double hi) {
        return std::clamp(std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i)), 0.0, 1.0);
      };
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const double part = within(y, y0, y1) * within(x, x0, x1);
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          for (int k = 0; k < 4; ++k) {
            const auto cover = static_cast<std::uint32_t>(covers[d + k][i] * part + 0.5);
            expected[i] = Over(expected[i], colour(d + k, alphas[k]), cover);
          }
        }
      }
      const std::string what = at + " drawing " + std::to_string(d);
      const std::vector<std::uint32_t> together = combined.Pixels();
      const Difference same = nanovg_test::Compare(together, expected, w, h);
      EXPECT_EQ(same.largest, 0) << what << " at (" << same.x << ", " << same.y << ")";
      EXPECT_GT(same.changed, w * h / 2) << what;
      const std::vector<std::uint32_t> limited = clipped.Pixels();
      int wrong = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool inside =
              d == 0 || (x >= clipX && x < clipX + clipW && y >= clipY && y < clipY + clipH);
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          wrong += limited[i] != (inside ? together[i] : before[i]);
        }
      }
      EXPECT_EQ(wrong, 0) << what << ", clipped";
    }
  }
}

// A polyline whose x turns back, with sharp miter joins, is neither a graph of x nor drawn
// by the span rasteriser: Cairo draws it, exactly as it would alone.
TEST(NanovgFastStroke, StrokesLeftToCairoAreExactlyCairos) {
  Pair pair(160, 100, 1);
  pair.Frame([](NVGcontext* vg) {
    nvgBeginPath(vg);
    for (int i = 0; i < 40; ++i) {
      const float x = 20 + 120 * (i % 2), y = 10 + 2 * i;
      if (i == 0) {
        nvgMoveTo(vg, x, y);
      } else {
        nvgLineTo(vg, x, y);
      }
    }
    nvgStrokeColor(vg, nvgRGB(255, 255, 255));
    nvgStrokeWidth(vg, 2);
    nvgStroke(vg);
  });
  const Difference d = Compare(pair);
  EXPECT_EQ(d.largest, 0);
  EXPECT_GT(d.changed, 0);
}

// Flat runs joined by vertical steps.
void AddSteps(NVGcontext* vg) {
  for (int i = 0; i < 40; ++i) {
    const float x = 6 + 3.7f * i, y = 20 + 15 * (i / 4 % 4);
    if (i == 0) {
      nvgMoveTo(vg, x, y);
    } else {
      nvgLineTo(vg, x, y);
      nvgLineTo(vg, x + 3.7f, y);
    }
  }
}

// Two sub-paths of noise, non-finite points between them (dropped as the path is built).
void AddBrokenNoise(NVGcontext* vg) {
  AddNoise(vg, 40, 4, 70, 40, 20, 5);
  nvgLineTo(vg, std::numeric_limits<float>::quiet_NaN(), 30);
  nvgLineTo(vg, 80, std::numeric_limits<float>::infinity());
  nvgMoveTo(vg, 90, 60);
  AddNoise(vg, 40, 90, 156, 60, 20, 9);
}

void AddCurveAcross(NVGcontext* vg) { AddCurve(vg, 150, 8, 152, 50, 25); }
void AddSplineAcross(NVGcontext* vg) { AddSpline(vg, 150, 8, 152, 50, 25); }
void AddSteepNoise(NVGcontext* vg) { AddNoise(vg, 300, 4, 156, 50, 45, 7); }

// Curves that are graphs of x go through the column rasteriser whatever their joins and caps.
TEST(NanovgColumnStroke, GraphsOfXMatchCairo) {
  struct Case {
    const char* name;
    int join, cap;
    float width;
    Draw path;
  } cases[] = {
      {"sharp turns, miter joins", NVG_MITER, NVG_BUTT, 2, AddCurveAcross},
      {"sharp turns, bevel joins", NVG_BEVEL, NVG_BUTT, 3, AddCurveAcross},
      {"sharp turns, round joins and caps", NVG_ROUND, NVG_ROUND, 3, AddCurveAcross},
      {"a spline, square caps", NVG_MITER, NVG_SQUARE, 2.5f, AddSplineAcross},
      {"a spline, round joins and caps, a hairline", NVG_ROUND, NVG_ROUND, 0.5f, AddSplineAcross},
      {"a spline, round joins and caps, one pixel", NVG_ROUND, NVG_ROUND, 1, AddSplineAcross},
      {"a spline, round joins and caps, 1.4 wide", NVG_ROUND, NVG_ROUND, 1.4f, AddSplineAcross},
      {"a spline, round joins and caps, 6 wide", NVG_ROUND, NVG_ROUND, 6, AddSplineAcross},
      {"a spline, round joins and caps, 12 wide", NVG_ROUND, NVG_ROUND, 12, AddSplineAcross},
      {"a spline, round joins, butt caps", NVG_ROUND, NVG_BUTT, 6, AddSplineAcross},
      {"steep noise, miter joins", NVG_MITER, NVG_BUTT, 1, AddSteepNoise},
      {"steep noise, wide glow", NVG_MITER, NVG_BUTT, 6,
       [](NVGcontext* vg) { AddNoise(vg, 120, 4, 156, 50, 40, 11); }},
      {"steep noise, round joins and caps, a hairline", NVG_ROUND, NVG_ROUND, 0.7f, AddSteepNoise},
      {"steep noise, round joins and caps", NVG_ROUND, NVG_ROUND, 2, AddSteepNoise},
      {"steep noise, round joins and caps, 12 wide", NVG_ROUND, NVG_ROUND, 12,
       [](NVGcontext* vg) { AddNoise(vg, 120, 4, 156, 50, 40, 11); }},
      {"sparse noise, round joins", NVG_ROUND, NVG_ROUND, 2,
       [](NVGcontext* vg) { AddNoise(vg, 30, 4, 156, 50, 40, 3); }},
      {"right to left", NVG_MITER, NVG_BUTT, 2,
       [](NVGcontext* vg) { AddCurve(vg, 150, 152, 8, 50, 25); }},
      {"right to left, round joins and caps", NVG_ROUND, NVG_ROUND, 4,
       [](NVGcontext* vg) { AddSpline(vg, 150, 152, 8, 50, 25); }},
      {"flat runs and vertical steps", NVG_MITER, NVG_BUTT, 2, AddSteps},
      {"flat runs and vertical steps, round joins and caps", NVG_ROUND, NVG_ROUND, 1, AddSteps},
      {"flat runs and vertical steps, round joins and caps, 8 wide", NVG_ROUND, NVG_ROUND, 8,
       AddSteps},
      {"several sub-paths, non-finite points removed", NVG_MITER, NVG_BUTT, 2, AddBrokenNoise},
      {"several sub-paths, non-finite points removed, round joins and caps", NVG_ROUND, NVG_ROUND,
       3, AddBrokenNoise},
  };
  for (const Case& c : cases) {
    for (const float ratio : {1.0f, 2.0f}) {
      Pair pair(static_cast<int>(160 * ratio), static_cast<int>(100 * ratio), ratio);
      pair.Frame([&c](NVGcontext* vg) {
        Background(vg);
        nvgLineJoin(vg, c.join);
        nvgLineCap(vg, c.cap);
        nvgBeginPath(vg);
        c.path(vg);
        nvgStrokeColor(vg, nvgRGBA(62, 232, 242, 230));
        nvgStrokeWidth(vg, c.width);
        nvgStroke(vg);
      });
      ExpectClose(pair, std::string(c.name) + " at ratio " + std::to_string(ratio));
    }
  }
}

void AreaUnderCurve(NVGcontext* vg, float x0, float x1, float bottom) {
  nvgBeginPath(vg);
  AddSpline(vg, 150, x0, x1, 50, 25);
  nvgLineTo(vg, x1, bottom);
  nvgLineTo(vg, x0, bottom);
  nvgClosePath(vg);
}

TEST(NanovgSpanFill, LongPolygonsMatchCairo) {
  struct Case {
    const char* name;
    float ratio;
    Draw draw;
  } cases[] = {
      {"area under a curve", 1,
       [](NVGcontext* vg) {
         AreaUnderCurve(vg, 8, 152, 95);
         nvgFillColor(vg, nvgRGBA(62, 232, 242, 90));
         nvgFill(vg);
       }},
      {"gradient paint at ratio 2", 2,
       [](NVGcontext* vg) {
         Background(vg);
         AreaUnderCurve(vg, 8, 152, 95);
         nvgFillPaint(vg, nvgLinearGradient(vg, 0, 20, 0, 95, nvgRGBA(62, 232, 242, 120),
                                            nvgRGBA(62, 232, 242, 10)));
         nvgFill(vg);
       }},
      {"transform, upright scissor and global alpha", 1,
       [](NVGcontext* vg) {
         nvgTranslate(vg, 2.5f, 1.25f);
         nvgScale(vg, 1.1f, 0.8f);
         nvgScissor(vg, 30.3f, 5.5f, 70.2f, 90);
         nvgGlobalAlpha(vg, 0.5f);
         AreaUnderCurve(vg, 8, 152, 95);
         nvgFillColor(vg, nvgRGB(255, 240, 200));
         nvgFill(vg);
       }},
      {"reaching past every side of the target", 1,
       [](NVGcontext* vg) {
         AreaUnderCurve(vg, -40, 210, 140);
         nvgFillColor(vg, nvgRGB(200, 220, 255));
         nvgFill(vg);
       }},
  };
  for (const Case& c : cases) {
    Pair pair(static_cast<int>(160 * c.ratio), static_cast<int>(100 * c.ratio), c.ratio);
    pair.Frame(c.draw);
    ExpectClose(pair, c.name);
  }
}

// Polygons made of two chains running left to right (the area under a curve down to a
// baseline, or over it, or between two curves) are filled one run per column.
TEST(NanovgColumnFill, AreasUnderCurvesMatchCairo) {
  // A curve closed straight across at `baseline`, or closed as drawn where that is not finite.
  struct Case {
    const char* name;
    Draw curve;
    float baseline;
  } cases[] = {
      {"a spline down to a baseline", AddSplineAcross, 95},
      {"a spline up to a line above it", AddSplineAcross, 4},
      {"a curve crossing its baseline", AddCurveAcross, 50},
      {"steep noise down to a baseline",
       [](NVGcontext* vg) { AddNoise(vg, 300, 8, 152, 50, 45, 7); }, 98},
      {"flat runs and vertical steps",
       [](NVGcontext* vg) {
         AddSteps(vg);
         nvgLineTo(vg, 157.7f, 90);
         nvgLineTo(vg, 6, 90);
       },
       std::numeric_limits<float>::quiet_NaN()},
      {"between two curves, right to left",
       [](NVGcontext* vg) {
         AddSpline(vg, 80, 152, 8, 30, 15);
         AddSpline(vg, 80, 8, 152, 70, 15);
       },
       std::numeric_limits<float>::quiet_NaN()},
      {"reaching past every side of the target",
       [](NVGcontext* vg) {
         AddSpline(vg, 150, -40, 210, 50, 25);
         nvgLineTo(vg, 210, 140);
         nvgLineTo(vg, -40, 140);
       },
       std::numeric_limits<float>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    for (const float ratio : {1.0f, 2.0f}) {
      Pair pair(static_cast<int>(160 * ratio), static_cast<int>(100 * ratio), ratio);
      pair.Frame([&c, ratio](NVGcontext* vg) {
        Background(vg);
        nvgBeginPath(vg);
        c.curve(vg);
        if (std::isfinite(c.baseline)) {
          nvgLineTo(vg, 152, c.baseline);
          nvgLineTo(vg, 8, c.baseline);
        }
        nvgClosePath(vg);
        if (ratio == 1) {
          nvgFillColor(vg, nvgRGBA(62, 232, 242, 150));
        } else {
          nvgFillPaint(vg, nvgLinearGradient(vg, 0, 20, 0, 95, nvgRGBA(62, 232, 242, 200),
                                             nvgRGBA(62, 232, 242, 10)));
        }
        nvgFill(vg);
      });
      ExpectClose(pair, std::string(c.name) + " at ratio " + std::to_string(ratio));
    }
  }
}

// Paths of upright rectangles (a meter's lit zones and the gaps between its segments) are filled
// straight into the target, with a colour or a ramp along either axis; rectangles that overlap
// are left to Cairo.
TEST(NanovgBoxFill, RectanglesMatchCairo) {
  const auto segments = [](NVGcontext* vg, bool across) {
    nvgBeginPath(vg);
    for (int k = 0; k < 30; ++k) {
      if (across) {
        nvgRect(vg, 4 + 5 * k, 20.5f, 1, 60.25f);
      } else {
        nvgRect(vg, 30.25f, 4 + 3 * k, 100.5f, 1);
      }
    }
  };
  struct Case {
    const char* name;
    Draw draw;
  } cases[] = {
      {"one rectangle on fractional edges",
       [](NVGcontext* vg) {
         nvgBeginPath(vg);
         nvgRect(vg, 10.3f, 5.6f, 70.45f, 40.2f);
         nvgFillColor(vg, nvgRGBA(255, 200, 40, 200));
         nvgFill(vg);
       }},
      {"segments down a meter",
       [&](NVGcontext* vg) {
         segments(vg, false);
         nvgFillColor(vg, nvgRGBA(13, 14, 17, 170));
         nvgFill(vg);
       }},
      {"segments across a meter, within a scissor",
       [&](NVGcontext* vg) {
         nvgScissor(vg, 12.5f, 30.25f, 100.3f, 40.5f);
         segments(vg, true);
         nvgFillColor(vg, nvgRGBA(200, 220, 255, 230));
         nvgFill(vg);
       }},
      {"a ramp down the rows",
       [](NVGcontext* vg) {
         nvgBeginPath(vg);
         nvgRect(vg, 20.5f, 8.25f, 40, 80.5f);
         nvgRect(vg, 90, 30, 30.3f, 20);
         nvgFillPaint(vg, nvgLinearGradient(vg, 0, 20, 0, 70, nvgRGBA(255, 62, 46, 255),
                                            nvgRGBA(62, 232, 242, 90)));
         nvgFill(vg);
       }},
      {"a ramp across the columns, scaled",
       [](NVGcontext* vg) {
         nvgScale(vg, 1.25f, 0.8f);
         nvgBeginPath(vg);
         nvgRect(vg, 10.2f, 10, 90, 30.7f);
         nvgFillPaint(vg, nvgLinearGradient(vg, 30, 0, 80, 0, nvgRGBA(40, 120, 255, 160),
                                            nvgRGBA(255, 200, 40, 255)));
         nvgFill(vg);
       }},
      {"reaching past the target, with global alpha",
       [](NVGcontext* vg) {
         nvgGlobalAlpha(vg, 0.6f);
         nvgBeginPath(vg);
         nvgRect(vg, -20.5f, 70.5f, 220, 50);
         nvgFillColor(vg, nvgRGB(120, 255, 200));
         nvgFill(vg);
       }},
      {"sub-pixel rectangles, scaled",
       [](NVGcontext* vg) {
         nvgScale(vg, 1.3f, 0.7f);
         nvgBeginPath(vg);
         for (int k = 0; k < 12; ++k) nvgRect(vg, 5.3f + 9.1f * k, 10.6f + 2.2f * k, 0.35f, 0.6f);
         for (int k = 0; k < 12; ++k) nvgRect(vg, 6.1f + 9.3f * k, 60.2f, 4.7f, 0.3f + 0.2f * k);
         nvgFillColor(vg, nvgRGBA(255, 230, 200, 220));
         nvgFill(vg);
       }},
      {"a ramp down the rows through a scissor on fractional edges",
       [](NVGcontext* vg) {
         nvgScissor(vg, 15.3f, 12.6f, 90.45f, 61.7f);
         nvgBeginPath(vg);
         for (int k = 0; k < 6; ++k) nvgRect(vg, 10.25f + 20 * k, 5.5f, 12.5f, 80.3f);
         nvgFillPaint(vg, nvgLinearGradient(vg, 0, 10, 0, 80, nvgRGBA(20, 60, 255, 255),
                                            nvgRGBA(255, 40, 20, 120)));
         nvgFill(vg);
       }},
      {"opaque segments with global alpha",
       [](NVGcontext* vg) {
         nvgGlobalAlpha(vg, 0.45f);
         nvgBeginPath(vg);
         for (int k = 0; k < 20; ++k) nvgRect(vg, 20, 5 + 4 * k, 90.6f, 1);
         nvgFillColor(vg, nvgRGB(250, 240, 30));
         nvgFill(vg);
       }},
      {"opaque rectangles on whole and fractional pixels",
       [](NVGcontext* vg) {
         nvgBeginPath(vg);
         nvgRect(vg, 10, 10, 70, 30);
         nvgRect(vg, 90.5f, 10.25f, 60.3f, 70.5f);
         nvgFillColor(vg, nvgRGB(30, 250, 120));
         nvgFill(vg);
       }},
      {"rectangles that overlap, left to Cairo",
       [](NVGcontext* vg) {
         nvgBeginPath(vg);
         nvgRect(vg, 10, 10, 60, 40);
         nvgRect(vg, 40.5f, 30.5f, 60, 40);
         nvgFillColor(vg, nvgRGBA(255, 255, 255, 120));
         nvgFill(vg);
       }},
      {"a rectangle with a hole, left to Cairo",
       [](NVGcontext* vg) {
         nvgBeginPath(vg);
         nvgRect(vg, 10, 10, 100, 70);
         nvgRect(vg, 30.5f, 30.5f, 20, 20);
         nvgPathWinding(vg, NVG_HOLE);
         nvgFillColor(vg, nvgRGBA(255, 255, 255, 200));
         nvgFill(vg);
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

// A glow-like picture, straight-alpha RGBA: clear but for a soft blob around (cx, cy) and, when
// `edge`, a band along the picture's left edge, which the padded extend repeats outwards.
std::vector<unsigned char> GlowPicture(int w, int h, float cx, float cy, bool edge) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float d = std::hypot((x - cx) / 6.0f, (y - cy) / 9.0f);
      float a = std::max(0.0f, 1.0f - d);
      if (edge && x < 2) a = 0.8f;
      if (!(a > 0)) continue;
      unsigned char* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<unsigned char>(60 + 190 * a);
      p[1] = static_cast<unsigned char>(230 - 40 * a);
      p[2] = static_cast<unsigned char>(240 * (1 - a) + 10);
      p[3] = static_cast<unsigned char>(255 * a);
    }
  }
  return rgba;
}

// Pictures drawn through a rectangle straight into the target against Cairo's compositing of
// them: scaled up and down, unscaled, on fractional edges, through scissors, faded, lit up to
// the padded edge, reaching past the target (and, left to Cairo, filtered to the nearest texel).
TEST(NanovgImageFill, PicturesInRectanglesMatchCairo) {
  struct Case {
    const char* name;
    int flags;
    bool edge;
    float x, y, w, h;  // the picture's place, which the rectangle fills
    float alpha;
    bool scissor;
  } cases[] = {
      {"scaled up", 0, false, 10, 8, 131, 83, 1, false},
      {"unscaled", 0, false, 20, 10, 64, 48, 1, false},
      {"scaled down", 0, false, 12, 6, 41.5f, 30.25f, 1, false},
      {"on fractional edges, faded", 0, false, 10.3f, 7.6f, 120.45f, 80.2f, 0.6f, false},
      {"through a scissor on fractional edges", 0, false, 5, 5, 140, 90, 1, true},
      {"to the nearest texel, left to Cairo", NVG_IMAGE_NEAREST, false, 10, 8, 131, 83, 1, false},
      {"lit to the padded edge", 0, true, 30.5f, 12, 100, 70, 1, false},
      {"reaching past the target", 0, true, -20.5f, -10, 200, 130, 0.8f, false},
      {"flipped", NVG_IMAGE_FLIPY, false, 10, 8, 131, 83, 1, false},
  };
  const std::vector<unsigned char> picture = GlowPicture(64, 48, 40, 20, false);
  const std::vector<unsigned char> edged = GlowPicture(64, 48, 40, 20, true);
  for (const Case& c : cases) {
    for (const float ratio : {1.0f, 2.0f}) {
      Pair pair(static_cast<int>(160 * ratio), static_cast<int>(100 * ratio), ratio);
      pair.Frame([&](NVGcontext* vg) {
        Background(vg);
        const int image =
            nvgCreateImageRGBA(vg, 64, 48, c.flags, (c.edge ? edged : picture).data());
        if (c.scissor) nvgScissor(vg, 15.3f, 12.6f, 90.45f, 61.7f);
        nvgBeginPath(vg);
        nvgRect(vg, c.x, c.y, c.w, c.h);
        nvgFillPaint(vg, nvgImagePattern(vg, c.x, c.y, c.w, c.h, 0, image, c.alpha));
        nvgFill(vg);
        nvgDeleteImage(vg, image);
      });
      const std::string what = std::string(c.name) + " at ratio " + std::to_string(ratio);
      const Difference d = Compare(pair);
      EXPECT_GT(d.changed, 0) << what;
      EXPECT_LE(d.largestFlat, 1) << what;
      EXPECT_LE(d.largest, 2) << what << " at (" << d.x << ", " << d.y << ")";
      EXPECT_LE(d.mean, 0.05) << what;
    }
  }
}

TEST(NanovgSpanFill, PolygonsOverlappingThemselvesAreLeftToCairo) {
  Pair pair(160, 100, 1);
  pair.Frame([](NVGcontext* vg) {
    // Twice round the same ring: winding two inside.
    nvgBeginPath(vg);
    for (int i = 0; i <= 160; ++i) {
      const float a = i * 4 * 3.14159265f / 160;
      const float x = 80 + 40 * std::cos(a), y = 50 + 40 * std::sin(a);
      if (i == 0) {
        nvgMoveTo(vg, x, y);
      } else {
        nvgLineTo(vg, x, y);
      }
    }
    nvgFillColor(vg, nvgRGBA(255, 255, 255, 128));
    nvgFill(vg);
  });
  const Difference d = Compare(pair);
  EXPECT_EQ(d.largest, 0);
  EXPECT_GT(d.changed, 0);
}

TEST(NanovgSpanFill, FarOutAndNearlyFlatEdgesNeverStopLaterDrawing) {
  TestCanvas canvas(64, 48, 2);
  NVGcontext* vg = canvas.vg();
  canvas.Begin();
  nvgBeginPath(vg);
  for (int i = 0; i < 100; ++i) {
    const float x = i % 2 ? 3e7f : -3e7f;
    const float y = i % 3 ? 1e-30f * i : 20 + 1e-6f * i;
    if (i == 0) {
      nvgMoveTo(vg, x, y);
    } else {
      nvgLineTo(vg, x, y);
    }
  }
  nvgFillColor(vg, nvgRGB(255, 0, 0));
  nvgFill(vg);
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 64, 48);
  nvgFillColor(vg, nvgRGB(0, 255, 0));
  nvgFill(vg);
  canvas.End();
  EXPECT_EQ(canvas.At(40, 40).g, 255);
  EXPECT_EQ(canvas.At(40, 40).r, 0);
}

void SurfaceLight(NVGcontext* vg, NVGcolor inner) {
  nvgBeginPath(vg);
  nvgRoundedRect(vg, 10.5f, 8, 130, 80, 6);
  nvgFillPaint(vg, nvgRadialGradient(vg, 10.5f, 8, 0, 0.45f * std::hypot(130.0f, 80.0f), inner,
                                     nvgRGBA(72, 74, 78, 0)));
  nvgFill(vg);
}

// A solid fill the span rasteriser leaves alone, over the opaque background: a ring (a circle
// with a hole) and a row of dots, translucent.
void SolidRingAndDots(NVGcontext* vg) {
  Background(vg);
  nvgBeginPath(vg);
  nvgCircle(vg, 40.3f, 45.6f, 22);
  nvgCircle(vg, 40.3f, 45.6f, 11);
  nvgPathWinding(vg, NVG_HOLE);
  for (int i = 0; i < 12; ++i) nvgCircle(vg, 80.5f + 5.0f * static_cast<float>(i), 20.2f, 1.2f);
  nvgFillColor(vg, nvgRGBA(150, 155, 162, 170));
  nvgFill(vg);
}

TEST(NanovgFillCache, RepeatedFillsMatchCairoInEveryFrame) {
  struct Case {
    const char* name;
    Draw draw;
  } cases[] = {
      {"solid fill with a hole, and dots", SolidRingAndDots},
      {"surface light", [](NVGcontext* vg) { SurfaceLight(vg, nvgRGBA(72, 74, 78, 64)); }},
      {"opaque background", Background},
      {"box shadow under a transform, scissor and global alpha",
       [](NVGcontext* vg) {
         nvgTranslate(vg, 5.5f, 3);
         nvgRotate(vg, 0.1f);
         nvgScissor(vg, 10, 10, 100, 60);
         nvgGlobalAlpha(vg, 0.7f);
         nvgBeginPath(vg);
         nvgRect(vg, 0, 0, 150, 90);
         nvgFillPaint(vg, nvgBoxGradient(vg, 30, 20, 80, 40, 6, 12, nvgRGBA(90, 140, 255, 200),
                                         nvgRGBA(200, 100, 0, 0)));
         nvgFill(vg);
       }},
  };
  for (const Case& c : cases) {
    Pair pair(160, 100, 1);
    // Drawn directly (a gradient) or through a picture (a solid fill), then into the cached
    // picture, then from it.
    std::vector<std::uint32_t> first;
    for (int frame = 1; frame <= 3; ++frame) {
      pair.Frame(c.draw);
      const Difference d = Compare(pair);
      EXPECT_LE(d.largest, 2) << c.name << ", frame " << frame << " at (" << d.x << ", " << d.y
                              << ")";
      EXPECT_GT(d.changed, 0) << c.name;
      if (frame == 1) first = pair.fast.Pixels();
    }
    // A solid fill looks the same from its first frame on.
    if (&c == &cases[0]) {
      EXPECT_EQ(pair.fast.Pixels(), first) << c.name;
    }
  }
}

TEST(NanovgFillCache, ChangedGradientIsNeverDrawnFromAStalePicture) {
  struct Case {
    const char* name;
    Draw change;
  } cases[] = {
      {"colour", [](NVGcontext* vg) { SurfaceLight(vg, nvgRGBA(200, 40, 40, 200)); }},
      {"global alpha",
       [](NVGcontext* vg) {
         nvgGlobalAlpha(vg, 0.3f);
         SurfaceLight(vg, nvgRGBA(72, 74, 78, 64));
       }},
      {"transform",
       [](NVGcontext* vg) {
         nvgTranslate(vg, 7, 2);
         SurfaceLight(vg, nvgRGBA(72, 74, 78, 64));
       }},
      {"scissor",
       [](NVGcontext* vg) {
         nvgScissor(vg, 0, 0, 60, 50);
         SurfaceLight(vg, nvgRGBA(72, 74, 78, 64));
       }},
  };
  for (const Case& c : cases) {
    Pair pair(160, 100, 1);
    const auto clear = [](NVGcontext* vg) {
      nvgBeginPath(vg);
      nvgRect(vg, 0, 0, 160, 100);
      nvgFillColor(vg, nvgRGB(0, 0, 0));
      nvgFill(vg);
    };
    for (int frame = 0; frame < 3; ++frame) {
      pair.Frame([&](NVGcontext* vg) {
        clear(vg);
        SurfaceLight(vg, nvgRGBA(72, 74, 78, 64));
      });
    }
    pair.Frame([&](NVGcontext* vg) {
      clear(vg);
      c.change(vg);
    });
    const Difference d = Compare(pair);
    EXPECT_LE(d.largest, 2) << c.name << " at (" << d.x << ", " << d.y << ")";
  }
}

}  // namespace

namespace {

// Folding coverage over a chunk of pixels, whichever vector units do it, is exactly the
// compositing of each pixel on its own: with one colour and with a colour for each pixel, over
// covers and colours from none to full, and whole chunks of opaque colours over full cover.
TEST(NanovgBlend, FoldingAChunkEqualsBlendingEachPixel) {
  constexpr int kPixels = nvg_cairo::PixelChunk::kPixels;
  std::uint32_t seed = 12345;
  const auto byte = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  // A premultiplied pixel: no channel above its alpha.
  const auto pixel = [&byte] {
    const std::uint32_t a = byte();
    const auto channel = [&] { return a == 0 ? 0 : byte() % (a + 1); };
    return a << 24 | channel() << 16 | channel() << 8 | channel();
  };
  for (int round = 0; round < 200; ++round) {
    for (const bool perPixel : {false, true}) {
      std::uint32_t target[kPixels], colours[kPixels];
      std::uint16_t cover[kPixels];
      for (int i = 0; i < kPixels; ++i) {
        target[i] = pixel();
        colours[i] = pixel();
        // Runs of nothing and of full cover among partial ones.
        const std::uint32_t kind = byte() % 4;
        cover[i] = static_cast<std::uint16_t>(kind == 0 ? 0 : kind == 1 ? 255 : byte());
      }
      if (round % 10 == 0) colours[0] = 0xFF000000u | (colours[0] & 0xFFFFFFu);
      // Opaque colours over full cover, which are stored without reading the pixels, with now
      // and then one pixel a little short of either.
      if (round % 5 == 1) {
        for (int i = 0; i < kPixels; ++i) {
          colours[i] = 0xFF000000u | (colours[i] & 0xFFFFFFu);
          cover[i] = 255;
        }
        if (round % 3 == 0) cover[byte() % kPixels] = 254;
        if (round % 3 == 1) colours[byte() % kPixels] = 0xFE7F7F7Fu;
      }
      std::uint32_t folded[kPixels];
      std::copy(target, target + kPixels, folded);
      nvg_cairo::FoldPixels(folded, cover, colours, perPixel);
      for (int i = 0; i < kPixels; ++i) {
        const std::uint32_t c = colours[perPixel ? i : 0];
        nvg_cairo::SolidBlend s;
        s.a = c >> 24, s.r = c >> 16 & 255, s.g = c >> 8 & 255, s.b = c & 255;
        const std::uint32_t expected =
            cover[i] == 0 ? target[i] : nvg_cairo::BlendPixel(target[i], cover[i], s);
        ASSERT_EQ(folded[i], expected)
            << "round " << round << " pixel " << i << (perPixel ? " per pixel" : " one colour");
      }
    }
  }
}

}  // namespace
