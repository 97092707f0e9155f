#include "render/resize_grip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_headless.h"
#include "plugin/editor_layout.h"

namespace {

using namespace iplug::igraphics;

constexpr IColor kPanel(255, 16, 17, 19);

// A headless window of w x h points at the given draw scale with the panel and the grip, as the
// analyser lays them out.
struct GripWindow {
  iplug::IEditorDelegate editor{0};
  GripWindow(int w, int h, float scale) {
    editor.SetEditorSizeLimits(900, 2600, 540, 1600);
    editor.SetEditorSize(w, h);
    editor.SetEditorScale(scale);
    editor.makeGraphicsFunc = [this] { return new IGraphicsHeadless(editor, 1100, 640); };
    editor.layoutFunc = [](IGraphics* g) {
      if (g->NControls() > 0) {
        g->GetControl(0)->SetTargetAndDrawRECTs(g->GetBounds());
        return;
      }
      const float gw = g->GetBounds().W();
      const float gh = g->GetBounds().H();
      g->AttachPanelBackground(kPanel);
      g->AttachCornerResizer(
          new ResizeGripControl(IRECT(gw - 21.f, gh - 21.f, gw - 1.f, gh - 1.f), 22.f),
          EUIResizerMode::Size, true);
    };
    OpenWindow(editor, nullptr);
  }
  ~GripWindow() { CloseWindow(editor); }
  IGraphicsHeadless& ui() { return *static_cast<IGraphicsHeadless*>(editor.GetUI()); }
  ResizeGripControl& grip() { return *static_cast<ResizeGripControl*>(ui().GetCornerResizer()); }
  // The pixel at a point given in points from the window's bottom-right corner.
  IColor FromCorner(float dx, float dy) {
    const float s = ui().GetDrawScale();
    return ui().PixelAt(static_cast<int>(std::floor((ui().Width() - 1 - dx) * s)),
                        static_cast<int>(std::floor((ui().Height() - 1 - dy) * s)));
  }
};

bool Cyan(const IColor& c) { return c.G - c.R > 60 && c.B - c.R > 60; }
bool Grey(const IColor& c) { return c != kPanel && std::abs(c.G - c.R) < 10 && c.R > 40; }

TEST(ResizeGrip, DoubleClickBringsBackTheDefaultSizeAndKeepsTheScale) {
  GripWindow t(1600, 1000, 1.25f);
  ASSERT_EQ(t.ui().Width(), 1600);
  t.ui().resizeRequests.clear();
  t.grip().OnMouseDblClick(1590, 990, IMouseMod{true});
  EXPECT_EQ(t.ui().Width(), 1100);
  EXPECT_EQ(t.ui().Height(), 640);
  EXPECT_EQ(t.ui().GetDrawScale(), 1.25f);
  ASSERT_EQ(t.ui().resizeRequests.size(), 1u);
  EXPECT_TRUE(t.ui().resizeRequests[0].needsPlatformResize);
}

// Grey at rest; the accent at alpha 200 under the pointer; the full accent while resizing,
// whether or not the pointer is over it. The two cyan looks differ: over the dark panel the
// stroke at alpha 255 is brighter than at 200.
TEST(ResizeGrip, ColourFollowsHoverAndResizing) {
  GripWindow t(1100, 640, 1.f);
  // The middle stroke crosses the diagonal 6.7 points in from the corner (22-point grip).
  const auto look = [&t](bool hover, bool resizing) {
    t.grip().SetMouseIsOver(hover);
    if (resizing) t.ui().StartDragResize();
    t.ui().Draw();
    if (resizing) t.ui().EndDragResize();
    t.grip().SetMouseIsOver(false);
    return t.FromCorner(6.7f, 6.7f);
  };
  const IColor rest = look(false, false);
  const IColor hover = look(true, false);
  const IColor resizing = look(false, true);
  const IColor both = look(true, true);
  EXPECT_TRUE(Grey(rest));
  EXPECT_TRUE(Cyan(hover));
  EXPECT_TRUE(Cyan(resizing));
  EXPECT_GT(resizing.G, hover.G + 10);
  EXPECT_GT(resizing.B, hover.B + 10);
  EXPECT_EQ(both, resizing);
}

TEST(ResizeGrip, KeepsItsOnScreenSizeAtDrawScaleTwo) {
  GripWindow t(1100, 640, 2.f);
  t.ui().Draw();
  // 11 points across: the middle stroke crosses the diagonal 3.4 points in, and nothing is
  // drawn where the 22-point grip's middle stroke would lie.
  EXPECT_TRUE(Grey(t.FromCorner(3.4f, 3.4f)));
  EXPECT_EQ(t.FromCorner(6.7f, 6.7f), kPanel);
}

TEST(ResizeGrip, SizeFollowsTheDrawScaleDownToATenth) {
  struct Case {
    float scale;
    float size;
  };
  const Case cases[] = {{1, 22},      {2, 11},  {0.5f, 44}, {0.1f, 220},
                        {0.05f, 220}, {0, 220}, {-1, 220},  {std::nanf(""), 220}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(spectrum_ui::GripSize(22, c.scale), c.size) << c.scale;
}

}  // namespace
