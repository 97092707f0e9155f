/*
 * Checks the colour page's helpers (hue to colour, the look a module shows, whether a scheme holds
 * colours of its own), then draws the settings colour page for two module kinds and checks which
 * controls appear. The drawing test reads pixels of a headless frame inside rectangles taken from
 * the computed layout, so it follows the layout wherever it places them.
 */
#include "render/colours_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/render/headless_frame.h"
#include "tests/ui/module_kinds.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

TEST(ColoursPage, HueColoursFollowTheSixBands) {
  struct Case {
    float h;
    Rgb want;
  };
  // The cases include hues below 0 and at 1, so HueColour has to accept values outside 0 to 1.
  const Case cases[] = {{0, {255, 0, 0}},        {1.0f / 6, {255, 255, 0}}, {0.5f, {0, 255, 255}},
                        {-0.25f, {128, 0, 255}}, {1, {255, 0, 0}},          {0.99f, {255, 0, 15}}};
  for (const Case& c : cases) EXPECT_EQ(HueColour(c.h), c.want) << c.h;
}

TEST(ColoursPage, TheCurrentLookFollowsTheColourModeAndTheTheme) {
  Model model;
  EXPECT_EQ(CurrentLook(model, MK(0)), 0);
  // Parameter 42 switches kind 0 to look 1, while kind 1 ignores it and takes its look from its
  // theme instead.
  model.params[42] = 1;
  EXPECT_EQ(CurrentLook(model, MK(0)), 1);
  EXPECT_EQ(CurrentLook(model, MK(1)), 0) << "the loudness module has no colour mode";
  model.colours.moduleTheme[1] = 1;  // ICE
  EXPECT_EQ(CurrentLook(model, MK(1)), -1);
  model.colours.moduleTheme[1] = 2;  // AMBER
  EXPECT_EQ(CurrentLook(model, MK(1)), 3);
}

TEST(ColoursPage, OwnColoursAreTheOnesThatDifferFromTheTheme) {
  ColourScheme scheme;
  EXPECT_FALSE(HasOwnColours(scheme, MK(0)));
  // One changed entry in kind 0's row is enough to give it its own colours, and leaves kind 1
  // unaffected.
  scheme.module[0][3] = Hex(0xFF5A50);
  EXPECT_TRUE(HasOwnColours(scheme, MK(0)));
  EXPECT_FALSE(HasOwnColours(scheme, MK(1)));
}

// Brightest channel in a rectangle of the last frame.
int BrightestIn(render_test::HeadlessFrame& frame, const Rect& r) {
  // Edges are truncated to whole pixels, and the far row and column are left out.
  int most = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y) {
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
      const auto c = frame.At(x, y);
      most = std::max({most, static_cast<int>(c.R), static_cast<int>(c.G), static_cast<int>(c.B)});
    }
  }
  return most;
}

TEST(ColoursPage, AModuleWithoutAColourGroupEndsAfterItsLook) {
  struct Case {
    int kind;
    bool editor;
  };
  for (const Case c : {Case{0, true}, Case{5, false}}) {
    render_test::HeadlessFrame frame(1100, 640);
    ASSERT_TRUE(frame.FontsLoaded());
    Model& model = frame.model();
    model.settingsOpen = true;
    model.settingsModule = MK(c.kind);
    model.colourPage = true;
    // The clamp keeps colourGroup at 0 or above when ColourGroupOf returns a negative value.
    model.colourGroup = std::max(ColourGroupOf(MK(c.kind)), 0);
    frame.Draw();
    const Layout layout = ComputeLayout(model);
    // A channel above 150 counts as drawn; only kind 0 is expected to show the defaults button and
    // picker square.
    EXPECT_EQ(BrightestIn(frame, layout.defaultsButton) > 150, c.editor) << c.kind;
    EXPECT_EQ(BrightestIn(frame, layout.pickerSquare) > 150, c.editor) << c.kind;
  }
}

}  // namespace
}  // namespace spectrum_ui
