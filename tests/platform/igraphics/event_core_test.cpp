/*
 * Headless editors are built whose RecordingControls append a line per event to a shared log. The
 * tests then feed mouse moves, presses with times in milliseconds, releases, wheel steps and the
 * pointer leaving, and compare the log with what is expected. ClassifyPress is checked on its own
 * against the time and distance limits of a double click and against its series of presses. Wheel
 * deltas, cursor requests and drawing driven by dirty controls are checked too, the last with the
 * damaged region of each frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/igraphics/click_series.h"
#include "tests/platform/igraphics/test_controls.h"

namespace igraphics_test {
namespace {

using Log = std::vector<std::string>;

// Two side-by-side controls, "left" over 0..100 and "right" over 100..200, 100 high.
struct TwoControls {
  // Declared before editor, so the log exists before the editor builds the controls that write to
  // it.
  Log log;
  HeadlessEditor editor{
      200, 100, [this](IGraphics* g) {
        // Without this no over or out reaches a control, as the test without it shows.
        g->EnableMouseOver(true);
        g->AttachControl(new RecordingControl(IRECT(0, 0, 100, 100), "left", log));
        g->AttachControl(new RecordingControl(IRECT(100, 0, 200, 100), "right", log));
      }};
  // The window opens here so that both controls are attached before any event arrives.
  TwoControls() { editor.OpenWindow(nullptr); }
  // The pointer arrives over (x, y) before the test presses there.
  void HoverThenForget(float x, float y) {
    ui().OnMouseMove(x, y, IMouseMod{});
    // The hover's "over" line is dropped so that the expectations start at the press.
    log.clear();
  }
  IGraphicsHeadless& ui() { return editor.UI(); }
};

const IMouseMod kLeft{true, false, false, false, false};
const IMouseMod kNone{};

// A second press 200 ms later and a pixel away is a double click; 401 ms is past the limit and
// gives a plain down.
TEST(EventCore, PressReleasePressReleaseWithinDoubleClickTimeGivesDownUpDoubleClickUp) {
  struct Case {
    const char* name;
    std::int64_t gapMs;
    const char* secondPress;
  };
  const Case cases[] = {{"within the double-click time", 200, "left dblclick"},
                        {"after the double-click time", 401, "left down"}};
  for (const Case& c : cases) {
    TwoControls t;
    t.HoverThenForget(10, 10);
    // The last argument is the press time in milliseconds, which the double-click rule measures.
    t.ui().OnMouseDown(10, 10, kLeft, 1000);
    t.ui().OnMouseUp(10, 10, kLeft);
    t.ui().OnMouseDown(11, 10, kLeft, 1000 + c.gapMs);
    t.ui().OnMouseUp(11, 10, kLeft);
    EXPECT_EQ(t.log, (Log{"left down", "left up", c.secondPress, "left up"})) << c.name;
  }
}

// Each case starts from a single press at 10000 ms at (50, 50). A second press at 10400 ms is
// still a double, since the limit of 400 is inclusive, but 10401 is single. A press 6 px away
// after 100 ms is single, and so is one stamped 5 ms before the first.
TEST(ClickSeries, ClassifiesPressesByTimeDistanceAndSeries) {
  struct Case {
    const char* name;
    std::int64_t secondMs;
    float secondX;
    ClickKind expected;
  };
  const Case cases[] = {
      {"at once", 0, 0.f, ClickKind::Double},
      {"at the limit", 400, 0.f, ClickKind::Double},
      {"too late", 401, 0.f, ClickKind::Single},
      {"too far", 100, 6.f, ClickKind::Single},
      {"clock went back", -5, 0.f, ClickKind::Single},
  };
  for (const Case& c : cases) {
    ClickSeries series;
    EXPECT_EQ(ClassifyPress(series, 10000, 50.f, 50.f), ClickKind::Single) << c.name;
    EXPECT_EQ(ClassifyPress(series, 10000 + c.secondMs, 50.f + c.secondX, 50.f), c.expected)
        << c.name;
  }
}

// A double click closes its series: the next quick press is single again and starts a new pair.
TEST(ClickSeries, ThirdQuickPressStartsANewSeries) {
  ClickSeries series;
  EXPECT_EQ(ClassifyPress(series, 0, 1, 1), ClickKind::Single);
  EXPECT_EQ(ClassifyPress(series, 100, 1, 1), ClickKind::Double);
  EXPECT_EQ(ClassifyPress(series, 200, 1, 1), ClickKind::Single);
  EXPECT_EQ(ClassifyPress(series, 300, 1, 1), ClickKind::Double);
}

// The press in the left control captures the drag. Deltas are taken from the previous position, so
// the move from (50, 50) to (150, 60) is by 100,10 and the next one is by 10,10, and both go to
// the left control though the pointer is over the right one.
TEST(EventCore, DragsGoToTheControlThatTookThePressEvenOverAnother) {
  TwoControls t;
  t.ui().OnMouseDown(50, 50, kLeft, 0);
  t.ui().OnMouseMove(150, 60, kLeft);
  t.ui().OnMouseMove(160, 70, kLeft);
  t.ui().OnMouseUp(160, 70, kLeft);
  ASSERT_GE(t.log.size(), 4u);
  EXPECT_EQ(t.log[0], "left down");
  EXPECT_EQ(t.log[1], "left drag 150,60 by 100,10");
  EXPECT_EQ(t.log[2], "left drag 160,70 by 10,10");
  EXPECT_EQ(t.log[3], "left up");
}

// Over and out are held back while the button is down and are sent on release, once the pointer is
// found over the right control.
TEST(EventCore, AfterReleaseOverAnotherControlThatControlHearsOver) {
  TwoControls t;
  t.ui().OnMouseMove(50, 50, kNone);
  t.ui().OnMouseDown(50, 50, kLeft, 0);
  t.ui().OnMouseMove(150, 50, kLeft);
  t.ui().OnMouseUp(150, 50, kLeft);
  EXPECT_EQ(t.log, (Log{"left over", "left down", "left drag 150,50 by 100,0", "left up",
                        "left out", "right over"}));
}

// Each move inside a control repeats its over; crossing to the other control gives out and then
// over; leaving the window sends out to the last control and clears both flags.
TEST(EventCore, OverAndOutAreDeliveredAsThePointerMoves) {
  TwoControls t;
  t.ui().OnMouseMove(10, 10, kNone);
  t.ui().OnMouseMove(20, 10, kNone);
  t.ui().OnMouseMove(120, 10, kNone);
  t.ui().OnMouseLeave();
  EXPECT_EQ(t.log, (Log{"left over", "left over", "left out", "right over", "right out"}));
  EXPECT_FALSE(t.ui().GetControl(0)->GetMouseIsOver());
  EXPECT_FALSE(t.ui().GetControl(1)->GetMouseIsOver());
}

TEST(EventCore, PointerIsOverFlagFollowsTheBaseHandlers) {
  TwoControls t;
  t.ui().OnMouseMove(10, 10, kNone);
  EXPECT_TRUE(t.ui().GetControl(0)->GetMouseIsOver());
  t.ui().OnMouseMove(110, 10, kNone);
  EXPECT_FALSE(t.ui().GetControl(0)->GetMouseIsOver());
  EXPECT_TRUE(t.ui().GetControl(1)->GetMouseIsOver());
}

TEST(EventCore, WithoutMouseOverEnabledNoOverOrOutIsSent) {
  Log log;
  HeadlessEditor editor(100, 100, [&log](IGraphics* g) {
    g->AttachControl(new RecordingControl(IRECT(0, 0, 100, 100), "c", log));
  });
  editor.OpenWindow(nullptr);
  editor.UI().OnMouseMove(10, 10, kNone);
  editor.UI().OnMouseLeave();
  EXPECT_TRUE(log.empty());
}

// Where two controls overlap the later-attached one takes the press; at (80, 80) only the lower
// one covers. The press at 5000 ms is far enough from the first not to count as a double click.
TEST(EventCore, TheTopmostControlTakesThePress) {
  Log log;
  HeadlessEditor editor(100, 100, [&log](IGraphics* g) {
    g->AttachControl(new RecordingControl(IRECT(0, 0, 100, 100), "under", log));
    g->AttachControl(new RecordingControl(IRECT(20, 20, 60, 60), "above", log));
  });
  editor.OpenWindow(nullptr);
  editor.UI().OnMouseDown(30, 30, kLeft, 0);
  editor.UI().OnMouseUp(30, 30, kLeft);
  editor.UI().OnMouseDown(80, 80, kLeft, 5000);
  EXPECT_EQ(log, (Log{"above down", "above up", "under down"}));
}

TEST(EventCore, WheelUpIsPositiveAndDownNegative) {
  TwoControls t;
  t.ui().OnMouseWheel(10, 10, kNone, WheelDeltaFromScroll(ScrollDirection::Up, 0));
  t.ui().OnMouseWheel(110, 10, kNone, WheelDeltaFromScroll(ScrollDirection::Down, 0));
  t.ui().OnMouseWheel(10, 10, kNone, WheelDeltaFromScroll(ScrollDirection::Smooth, -1.0));
  t.ui().OnMouseWheel(10, 10, kNone, WheelDeltaFromScroll(ScrollDirection::Smooth, 0.5));
  EXPECT_EQ(t.log, (Log{"left wheel 1", "right wheel -1", "left wheel 1", "left wheel -0.5"}));
}

// Sideways steps and NaN deltas give no wheel event at all, so no control logs one.
TEST(EventCore, SidewaysScrollAndNonFiniteDeltasReachNoControl) {
  TwoControls t;
  t.ui().OnMouseWheel(10, 10, kNone, WheelDeltaFromScroll(ScrollDirection::Left, 0));
  t.ui().OnMouseWheel(10, 10, kNone, WheelDeltaFromScroll(ScrollDirection::Smooth, NAN));
  EXPECT_TRUE(t.log.empty());
}

TEST(EventCore, CursorRequestsAreRecordedInOrder) {
  TwoControls t;
  for (ECursor c :
       {ECursor::SIZEWE, ECursor::SIZENS, ECursor::SIZEALL, ECursor::IBEAM, ECursor::ARROW}) {
    t.ui().SetMouseCursor(c);
  }
  // Every request is kept in order, repeats included, while GetMouseCursor gives only the last
  // one.
  EXPECT_EQ(t.ui().cursorRequests,
            (std::vector<ECursor>{ECursor::SIZEWE, ECursor::SIZENS, ECursor::SIZEALL,
                                  ECursor::IBEAM, ECursor::ARROW}));
  EXPECT_EQ(t.ui().GetMouseCursor(), ECursor::ARROW);
  EXPECT_STREQ(CursorName(ECursor::SIZEALL), "move");
  EXPECT_STREQ(CursorName(ECursor::IBEAM), "text");
}

// A new UI is dirty until its first frame. After that, one control asking marks the UI dirty, and
// a single DrawIfDirty draws it and clears it, giving two frames in all.
TEST(EventCore, IsDirtyUntilDrawnThenOnlyWhenAControlAsks) {
  TwoControls t;
  EXPECT_TRUE(t.ui().IsDirty());
  t.ui().Draw();
  EXPECT_FALSE(t.ui().IsDirty());
  t.ui().GetControl(1)->SetDirty(false);
  EXPECT_TRUE(t.ui().IsDirty());
  EXPECT_TRUE(t.ui().DrawIfDirty());
  EXPECT_FALSE(t.ui().DrawIfDirty());
  EXPECT_EQ(t.ui().FrameCount(), 2);
  // A frame draws only the damaged part: the control that asked, not its neighbour.
  EXPECT_EQ(static_cast<RecordingControl*>(t.ui().GetControl(0))->draws, 1);
  EXPECT_EQ(static_cast<RecordingControl*>(t.ui().GetControl(1))->draws, 2);
  ASSERT_EQ(t.ui().LastDamage().size(), 1u);
  // The damage is the right control's rectangle alone, 100..200 wide by 0..100 high.
  EXPECT_EQ(t.ui().LastDamage()[0], (PixelBox{100, 0, 100, 100}));
}

// Always reports dirty, so DrawIfDirty can never find a frame with nothing to draw.
class AlwaysDirty : public RecordingControl {
 public:
  using RecordingControl::RecordingControl;
  bool IsDirty() override { return true; }
};

TEST(EventCore, AControlThatIsAlwaysDirtyIsDrawnEveryFrame) {
  Log log;
  HeadlessEditor editor(50, 50, [&log](IGraphics* g) {
    g->AttachControl(new AlwaysDirty(IRECT(0, 0, 50, 50), "view", log));
  });
  editor.OpenWindow(nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(editor.UI().DrawIfDirty());
}

}  // namespace
}  // namespace igraphics_test
