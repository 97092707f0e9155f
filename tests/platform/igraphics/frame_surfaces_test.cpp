/*
 * The tests check how a headless editor's Draw ends a frame for each kind of draw target and for a
 * surface in an error state or one never given back. They count the frames drawn and the late and
 * skipped events that the UI reports through SetFrameEvents. Each frame must leave one surface
 * free. SurfaceRing is also checked on its own: which slot it hands out, what Take does when none
 * is free, and a Give of an unknown slot.
 */
#include "platform/igraphics/frame_surfaces.h"

#include <gtest/gtest.h>

#include "tests/platform/igraphics/test_controls.h"

namespace igraphics_test {
namespace {

struct EventCounts {
  int late = 0;
  int skipped = 0;
};

// A 40 by 30 editor whose frame events only count; the callbacks capture this, so the Window must
// not move while the editor is open.
struct Window {
  HeadlessEditor editor{40, 30,
                        [](IGraphics* g) { g->AttachPanelBackground(IColor(255, 1, 2, 3)); }};
  EventCounts counts;
  Window() {
    editor.OpenWindow(nullptr);
    editor.UI().SetFrameEvents({[this] { ++counts.late; }, [this] { ++counts.skipped; }});
  }
  ~Window() { editor.CloseWindow(); }
};

TEST(FrameSurfaces, EveryTargetKindEndsTheFrameOnceAndReportsOnlyWhatCannotBeDrawn) {
  struct Case {
    const char* name;
    DrawTarget target;
    int frames;
    int skipped;
  };
  // Ready draws one frame; a zero-sized target draws none and reports nothing; an unrealised one
  // draws none and reports one skip.
  const Case cases[] = {
      {"ready", DrawTarget::Ready, 1, 0},
      {"zero-sized", DrawTarget::Empty, 0, 0},
      {"unrealised", DrawTarget::Undrawable, 0, 1},
  };
  for (const Case& c : cases) {
    Window w;
    w.editor.UI().headlessTarget = c.target;
    w.editor.UI().Draw();
    EXPECT_EQ(w.editor.UI().FrameCount(), c.frames) << c.name;
    EXPECT_EQ(w.counts.skipped, c.skipped) << c.name;
    EXPECT_EQ(w.counts.late, 0) << c.name;
    EXPECT_EQ(w.editor.UI().GetSurfaces().FreeCount(), 1) << c.name;
  }
}

TEST(FrameSurfaces, ASurfaceInAnErrorStateSkipsTheFrame) {
  Window w;
  // Far beyond the largest image surface Cairo makes.
  w.editor.UI().SetSizeConstraints({1, 40000, 1, 40000});
  w.editor.UI().Resize(40000, 30, 1.f, true);
  w.editor.UI().Draw();
  EXPECT_EQ(w.counts.skipped, 1);
  EXPECT_EQ(w.editor.UI().FrameCount(), 0);
  EXPECT_EQ(w.editor.UI().GetSurfaces().FreeCount(), 1);
}

TEST(FrameSurfaces, AFrameWhoseSurfaceNeverCameBackWaitsThenDrawsAnyway) {
  Window w;
  // A presentation that never hands its surface back.
  const SurfaceRing::Taken held = w.editor.UI().GetSurfaces().Take();
  ASSERT_FALSE(held.late);
  w.editor.UI().Draw();
  EXPECT_EQ(w.counts.late, 1);
  EXPECT_EQ(w.editor.UI().FrameCount(), 1);
  EXPECT_EQ(w.editor.UI().GetSurfaces().FreeCount(), 1);
  w.editor.UI().Draw();
  EXPECT_EQ(w.counts.late, 1);
}

TEST(SurfaceRing, TakesTheFirstFreeSlotAndTakesAllBackWhenNoneComesFree) {
  SurfaceRing ring(3);
  EXPECT_EQ(ring.Take().slot, 0);
  EXPECT_EQ(ring.Take().slot, 1);
  EXPECT_EQ(ring.Take().slot, 2);
  ring.Give(1);
  EXPECT_EQ(ring.Take().slot, 1);
  // With all three slots taken and no wait, Take reports late and takes all back, handing out slot
  // 0 again, so two stay free.
  const SurfaceRing::Taken fourth = ring.Take(std::chrono::milliseconds(0));
  EXPECT_TRUE(fourth.late);
  EXPECT_EQ(fourth.slot, 0);
  EXPECT_EQ(ring.FreeCount(), 2);
  // A slot outside the ring is ignored, and the free count is unchanged.
  ring.Give(7);  // not a slot
  EXPECT_EQ(ring.FreeCount(), 2);
}

}  // namespace
}  // namespace igraphics_test
