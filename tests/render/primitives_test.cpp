#include "render/primitives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/render/finite_paths.h"
#include "tests/render/headless_frame.h"
#include "tests/ui/module_kinds.h"

namespace spectrum_ui {
namespace {

using Pixels = std::vector<std::uint32_t>;

// Largest difference of any channel between two frames of the same size.
int MaxDifference(const Pixels& a, const Pixels& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      worst = std::max(worst, std::abs(static_cast<int>(a[i] >> shift & 255) -
                                       static_cast<int>(b[i] >> shift & 255)));
    }
  }
  return worst;
}

class Primitives : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(canvas.FontsLoaded()); }

  Pixels Blank() {
    return canvas.Paint([](NVGcontext*) {});
  }

  // Sum of the advances of each piece alone in a face and size.
  float Advances(const std::vector<std::string>& pieces, float size, const char* face = kSaira) {
    float sum = 0;
    canvas.Paint([&](NVGcontext* vg) {
      nvgFontFace(vg, face);
      nvgFontSize(vg, size);
      for (const std::string& p : pieces) {
        sum += nvgTextBounds(vg, 0, 0, p.data(), p.data() + p.size(), nullptr);
      }
    });
    return sum;
  }

  // The tracked width of a text of single-byte characters, measured independently of the code
  // under test.
  float AsciiWidth(const std::string& text, float size, float tracking) {
    std::vector<std::string> pieces;
    for (char c : text) pieces.emplace_back(1, c);
    const float n = static_cast<float>(text.size());
    return Advances(pieces, size) + (text.size() > 1 ? tracking * (n - 1) : 0);
  }

  Pixels LabelAt(const std::string& text, float size, float tracking, int align = kAlignLeft,
                 float x = 20) {
    return canvas.Paint([&](NVGcontext* vg) {
      Label(vg, x, 40, text.c_str(),
            {.size = size, .colour = kTextBright, .tracking = tracking, .align = align});
    });
  }

  render_test::HeadlessFrame canvas{400, 80};
};

TEST_F(Primitives, EmptyTextDrawsNothingAndIsZeroWide) {
  float width = -1;
  const Pixels drawn = canvas.Paint([&](NVGcontext* vg) {
    nvgFontFace(vg, kSaira);
    nvgFontSize(vg, 14);
    nvgFillColor(vg, kTextBright);
    width = DrawTracked(vg, 100, 40, "", 5, kAlignCentre);
  });
  EXPECT_EQ(width, 0);
  EXPECT_EQ(drawn, Blank());
}

// The tracked width counts code points: well-formed sequences of any length once, and every
// byte that starts no well-formed sequence once, measured as the replacement character the
// renderer draws for it.
TEST_F(Primitives, WidthIsTheCodePointAdvancesPlusTrackingBetweenThem) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string text;
    float tracking;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"one code point adds no tracking", "W", 7, {"W"}},
      {"two-byte last letter counts once", "Ab\xC3\xA9", 2, {"A", "b", "\xC3\xA9"}},
      {"three- and four-byte letters",
       "\xE2\x82\xAC\xF0\x9F\x8E\xB5",
       1,
       {"\xE2\x82\xAC", "\xF0\x9F\x8E\xB5"}},
      {"stray byte",
       "a\xFF"
       "b",
       2,
       {"a", replacement, "b"}},
      {"lead byte without its continuation",
       "\xC3"
       "A",
       3,
       {replacement, "A"}},
      {"sequence cut by the end", "ab\xE2\x82", 1, {"a", "b", replacement, replacement}},
      {"surrogate half", "\xED\xA0\x80", 1, {replacement, replacement, replacement}},
  };
  for (const Case& c : cases) {
    float width = -1;
    canvas.Paint([&](NVGcontext* vg) {
      nvgFontFace(vg, kSaira);
      nvgFontSize(vg, 14);
      width = DrawTracked(vg, 10, 40, c.text.c_str(), c.tracking, kAlignLeft);
    });
    const float n = static_cast<float>(c.pieces.size());
    EXPECT_NEAR(width, Advances(c.pieces, 14) + c.tracking * (n - 1), 1e-3) << c.name;
  }
}

TEST_F(Primitives, CentredAndRightAlignedTextStartByHalfAndAllOfItsWidth) {
  const std::string text = "Quelmora";
  const float tracking = (100 - AsciiWidth(text, 14, 0)) / 7;
  float width = 0;
  const Pixels left = canvas.Paint([&](NVGcontext* vg) {
    width =
        Label(vg, 150, 40, text.c_str(), {.size = 14, .colour = kTextBright, .tracking = tracking});
  });
  ASSERT_NEAR(width, 100, 1e-3);
  EXPECT_LE(MaxDifference(LabelAt(text, 14, tracking, kAlignCentre, 200), left), 2);
  EXPECT_LE(MaxDifference(LabelAt(text, 14, tracking, kAlignRight, 250), left), 2);
  EXPECT_NE(left, Blank());
}

TEST_F(Primitives, InvalidBytesDrawAsReplacementCharacters) {
  EXPECT_EQ(LabelAt("a\xFFz\xC3", 14, 2), LabelAt("a\xEF\xBF\xBDz\xEF\xBF\xBD", 14, 2));
}

// FitText tries sizes from 12 down in half points while above three quarters of it, tightening
// the tracking by 0.2 per step (not below 0.3), and draws at the first size that fits or at the
// last one tried.
TEST_F(Primitives, FitTextShrinksInHalfPointStepsDownToThreeQuartersOfTheSize) {
  const std::string text = "STEREO SPECTRUM";
  struct Case {
    int steps;  // shrinks the width allows
    float size, tracking;
  };
  const Case cases[] = {{0, 12, 2}, {1, 11.5f, 1.8f}, {3, 10.5f, 1.4f}, {6, 9, 0.8f}};
  for (const Case& c : cases) {
    const float maxWidth = AsciiWidth(text, c.size, c.tracking);
    const Pixels fitted = canvas.Paint([&](NVGcontext* vg) {
      FitText(vg, 20, 40, text, maxWidth, {.size = 12, .colour = kTextBright, .tracking = 2});
    });
    EXPECT_EQ(fitted, LabelAt(text, c.size, c.tracking)) << c.steps << " steps";
  }
}

TEST_F(Primitives, FitTextShortensAtTheSmallestSizeWhenNothingFits) {
  const std::string text = "PHASE CORRELATION";
  const float maxWidth = 70;
  // The shortening as defined: take off the last byte until the text and "..." fit at size 9
  // with the tracking reached after six shrinks.
  std::string kept = text;
  while (!kept.empty() && AsciiWidth(kept + "...", 9, 0.8f) > maxWidth) kept.pop_back();
  ASSERT_FALSE(kept.empty());
  ASSERT_LT(kept.size(), text.size());
  const Pixels fitted = canvas.Paint([&](NVGcontext* vg) {
    FitText(vg, 20, 40, text, maxWidth, {.size = 12, .colour = kTextBright, .tracking = 2});
  });
  EXPECT_EQ(fitted, LabelAt(kept + "...", 9, 0.8f));
}

TEST_F(Primitives, FitTextRaisesTrackingZeroToPointThreeAfterAShrink) {
  const std::string text = "MWMWMWMW";
  const float maxWidth = AsciiWidth(text, 11.5f, 0.3f);
  ASSERT_GT(AsciiWidth(text, 12, 0), maxWidth);
  const Pixels fitted = canvas.Paint([&](NVGcontext* vg) {
    FitText(vg, 20, 40, text, maxWidth, {.size = 12, .colour = kTextBright});
  });
  EXPECT_EQ(fitted, LabelAt(text, 11.5f, 0.3f));
}

TEST_F(Primitives, FitLabelShortensOnCodePointBoundaries) {
  const std::string e = "\xC3\x89";  // two bytes
  struct Case {
    const char* name;
    std::string text;
    std::string widthOf;  // the text whose width is the limit; empty: a limit of 1
    std::string expected;
  };
  const Case cases[] = {
      {"fits", "LEVEL", "LEVEL", "LEVEL"},
      {"shortened", "LOUDNESS", "LOU...", "LOU..."},
      {"nothing fits", "LOUDNESS", "", "..."},
      {"two-byte letters stay whole", e + e + e + e + e, e + e + "...", e + e + "..."},
      {"stray bytes count as one each",
       "AB\xFF\xFE"
       "CD",
       "AB\xFF...", "AB\xFF..."},
  };
  for (const Case& c : cases) {
    float maxWidth = 1;
    std::string result;
    canvas.Paint([&](NVGcontext* vg) {
      nvgFontFace(vg, kSaira);
      nvgFontSize(vg, 12);
      if (!c.widthOf.empty()) maxWidth = TrackedWidth(vg, c.widthOf.c_str(), 1.5f);
      result = FitLabel(vg, c.text, 12, 1.5f, maxWidth);
    });
    EXPECT_EQ(result, c.expected) << c.name;
  }
}

TEST_F(Primitives, ModuleSurfaceGlowsInTheTopLeftCornerOnlyWithTheLightOn) {
  const Rect panel{10, 10, 300, 60};
  const auto draw = [&](bool light) {
    canvas.Paint([&](NVGcontext* vg) { ModuleSurface(vg, panel, light); });
  };
  draw(true);
  const auto litCorner = canvas.At(16, 16);
  const auto litFar = canvas.At(300, 64);
  draw(false);
  const auto darkCorner = canvas.At(16, 16);
  const auto darkFar = canvas.At(300, 64);
  EXPECT_GT(litCorner.G, darkCorner.G + 5);
  EXPECT_EQ(litFar, darkFar);
  // The panel's own gradient at its top, under the border.
  EXPECT_NEAR(darkCorner.R, 27, 1);
  EXPECT_NEAR(darkCorner.G, 29, 1);
  EXPECT_NEAR(darkCorner.B, 33, 1);
}

TEST_F(Primitives, GearHasTeethAroundAHole) {
  canvas.Paint([](NVGcontext* vg) { Gear(vg, 200, 40, 20, nvgRGB(255, 255, 255)); });
  EXPECT_EQ(canvas.At(200, 40).R, 0) << "hole";
  EXPECT_EQ(canvas.At(200 + 12, 40).R, 255) << "body";
  EXPECT_EQ(canvas.At(200 + 25, 40).R, 0) << "outside";
}

TEST_F(Primitives, ModuleIconsDrawOnlyForTheTenKinds) {
  const Pixels blank = Blank();
  for (int kind = -1; kind <= 10; ++kind) {
    const Pixels icon =
        canvas.Paint([&](NVGcontext* vg) { ModuleIcon(vg, MK(kind), 200, 40, kAccent); });
    EXPECT_EQ(icon == blank, kind < 0 || kind > 9) << "kind " << kind;
  }
}

TEST(Utf8, FormatCCutsOnACodePointBoundary) {
  char out[6];
  EXPECT_EQ(FormatC(out, sizeof out, "%s", "ab\xC3\xA9\xC3\xA9"), 4u);
  EXPECT_STREQ(out, "ab\xC3\xA9");
  EXPECT_EQ(WholeCodePoints("a\xE2\x82\xAC", 3), 1u);
  EXPECT_EQ(WholeCodePoints("a\xE2\x82\xAC", 4), 4u);
  EXPECT_EQ(WholeCodePoints("a\xFF"
                            "b",
                            3),
            3u);
}

// Labels of one axis drawn in order: one that would come within the gap of the last one drawn is
// left out; the next one that keeps clear is drawn; across the axis a label is size x 0.4 high
// either side of its line.
TEST(AxisLabel, LeavesOutALabelThatWouldOverlapTheOneBefore) {
  struct Step {
    float x, y;
    const char* text;
    bool drawn;
  };
  struct Case {
    const char* name;
    bool vertical;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"side by side",
       false,
       {{100, 50, "100", true},
        {110, 50, "200", false},
        {150, 50, "500", true},
        {150, 50, "", false},
        {200, 50, "1K", true}}},
      {"one above another",
       true,
       {{100, 20, "0", true},
        {100, 28, "-6", false},
        {100, 34.9f, "-12", true},
        {100, 44, "-18", false},
        {100, 49.9f, "-24", true}}},
  };
  render_test::HeadlessFrame frame(300, 100);
  ASSERT_TRUE(frame.FontsLoaded());
  for (const Case& c : cases) {
    render_test::ResetDrawnTexts();
    std::vector<bool> drawn;
    frame.Paint([&](NVGcontext* vg) {
      AxisLabels axis{.vertical = c.vertical};
      for (const Step& s : c.steps) {
        // 12 points: 4.8 either side across the axis, 5 points of gap.
        drawn.push_back(
            AxisLabel(vg, axis, s.x, s.y, s.text,
                      {.size = 12, .colour = kTextHint, .tracking = 1, .align = kAlignCentre}));
      }
    });
    size_t texts = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(drawn[i], c.steps[i].drawn) << c.name << ", label " << i;
      texts += c.steps[i].drawn;
    }
    EXPECT_EQ(render_test::DrawnTexts().size(), texts) << c.name;
  }
}

}  // namespace
}  // namespace spectrum_ui
