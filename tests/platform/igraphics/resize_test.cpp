/*
 * Drives resizing of a headless editor window through direct Resize calls, dragging the corner
 * grip and parent window resizes. It also covers the editor size saved in state and restored from
 * it, including its twelve-byte chunk. GripWindow opens a 1100 by 640 window limited to 900 to
 * 2600 wide and 540 to 1600 high. Its layout function runs at opening and again after each resize,
 * and each resize is recorded in resizeRequests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/platform/igraphics/test_controls.h"

namespace igraphics_test {
namespace {

using Log = std::vector<std::string>;

// The window of the analyser: panel, one full-size view and the corner grip, laid out again
// after every resize.
struct GripWindow {
  Log log;
  int layouts = 0;
  // The first run attaches the panel as control 0, the view as control 1, and the corner grip.
  // Later runs only stretch controls 0 and 1 to the new bounds, so nothing is attached twice. At
  // 1100 by 640 the grip is (1079,619)-(1099,639).
  HeadlessEditor editor{1100, 640, [this](IGraphics* g) {
                          ++layouts;
                          const IRECT all = g->GetBounds();
                          if (g->NControls() > 0) {
                            g->GetControl(0)->SetTargetAndDrawRECTs(all);
                            g->GetControl(1)->SetTargetAndDrawRECTs(all);
                            return;
                          }
                          g->AttachPanelBackground(IColor(255, 16, 17, 19));
                          g->AttachControl(new RecordingControl(all, "view", log));
                          const float w = all.W();
                          const float h = all.H();
                          g->AttachCornerResizer(
                              new ICornerResizerControl(IRECT(w - 21, h - 21, w - 1, h - 1), 22),
                              EUIResizerMode::Size, true);
                        }};
  GripWindow() {
    // The limits are minimum and maximum width, then minimum and maximum height, as the clamping
    // tests show.
    editor.SetEditorSizeLimits(900, 2600, 540, 1600);
    editor.OpenWindow(nullptr);
  }
  IGraphicsHeadless& ui() { return editor.UI(); }
};

TEST(Resize, ResizesRecordsTheRequestAndLaysOutAgain) {
  GripWindow t;
  t.ui().Resize(1600, 1000, 1.f, true);
  EXPECT_EQ(t.ui().Width(), 1600);
  EXPECT_EQ(t.ui().Height(), 1000);
  ASSERT_EQ(t.ui().resizeRequests.size(), 1u);
  EXPECT_EQ(t.ui().resizeRequests[0].width, 1600);
  EXPECT_TRUE(t.ui().resizeRequests[0].needsPlatformResize);
  // There is one layout at opening and one after the resize. The grip is not among the two
  // controls counted, and it is expected at w-21,h-21,w-1,h-1, here (1579,979)-(1599,999).
  EXPECT_EQ(t.layouts, 2);
  EXPECT_EQ(t.ui().NControls(), 2);
  EXPECT_EQ(t.ui().GetControl(1)->GetRECT(), IRECT(0, 0, 1600, 1000));
  EXPECT_EQ(t.ui().GetCornerResizer()->GetRECT(), IRECT(1579, 979, 1599, 999));
  EXPECT_EQ(t.editor.EditorSizeForState().width, 1600);
}

TEST(Resize, SizesAreLimitedAndAnUnchangedSizeDoesNothing) {
  GripWindow t;
  // 100 rises to the minimum width 900 and 5000 falls to the maximum height 1600; asking for that
  // clamped size again records nothing new.
  t.ui().Resize(100, 5000, 1.f, true);
  EXPECT_EQ(t.ui().Width(), 900);
  EXPECT_EQ(t.ui().Height(), 1600);
  t.ui().Resize(900, 1600, 1.f, true);
  EXPECT_EQ(t.ui().resizeRequests.size(), 1u);
}

TEST(Resize, NonFiniteScaleKeepsTheCurrentScale) {
  GripWindow t;
  t.ui().Resize(1200, 700, std::numeric_limits<float>::quiet_NaN(), true);
  EXPECT_EQ(t.ui().GetDrawScale(), 1.f);
  EXPECT_EQ(t.ui().Width(), 1200);
}

TEST(Resize, DraggingTheCornerResizesTheWindowWhileReportingAResizeInProgress) {
  GripWindow t;
  const IMouseMod left{true};
  // (1090,630) lies on the grip, and moving by (100,50) grows the window from 1100 by 640 to 1200
  // by 690.
  t.ui().OnMouseDown(1090, 630, left, 0);
  EXPECT_TRUE(t.ui().GetResizingInProcess());
  t.ui().OnMouseMove(1190, 680, left);
  EXPECT_EQ(t.ui().Width(), 1200);
  EXPECT_EQ(t.ui().Height(), 690);
  t.ui().OnMouseUp(1190, 680, left);
  EXPECT_FALSE(t.ui().GetResizingInProcess());
  EXPECT_TRUE(t.log.empty()) << "the view under the grip heard the drag";
}

TEST(Resize, ParentWindowResizeResizesWithoutAskingThePlatform) {
  GripWindow t;
  // The request is recorded but marked as needing no platform resize.
  t.ui().OnParentWindowResize(1300, 800);
  EXPECT_EQ(t.ui().Width(), 1300);
  ASSERT_EQ(t.ui().resizeRequests.size(), 1u);
  EXPECT_FALSE(t.ui().resizeRequests[0].needsPlatformResize);
}

TEST(EditorSize, ClosedEditorKeepsItsLastSizeForTheStateAndNextOpening) {
  GripWindow t;
  t.ui().Resize(1500, 900, 1.f, true);
  t.editor.CloseWindow();
  EXPECT_EQ(t.editor.uiCloses, 1);
  EXPECT_EQ(t.editor.GetUI(), nullptr);
  const SavedEditorSize size = t.editor.EditorSizeForState();
  EXPECT_EQ(size.width, 1500);
  EXPECT_EQ(size.height, 900);
  EXPECT_EQ(size.scale, 1.f);
}

TEST(EditorSize, SizeFromStateIsCheckedLimitedAndAppliedAtOnceWhenOpen) {
  struct Case {
    const char* name;
    std::int32_t w, h;
    float scale;
    bool taken;
    int expectW, expectH;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Sizes out of range are clamped and still taken. Zero or negative sizes and a zero or NaN scale
  // are refused, leaving the opening size of 1100 by 640.
  const Case cases[] = {
      {"normal", 1200, 700, 1.f, true, 1200, 700},
      {"too big", 99999, 99999, 1.f, true, 2600, 1600},
      {"too small", 10, 10, 1.f, true, 900, 540},
      {"zero", 0, 700, 1.f, false, 1100, 640},
      {"negative", 1200, -5, 1.f, false, 1100, 640},
      {"zero scale", 1200, 700, 0.f, false, 1100, 640},
      {"nan scale", 1200, 700, nan, false, 1100, 640},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh window, so no case starts from another's size.
    GripWindow open;
    EXPECT_EQ(open.editor.ApplyEditorSizeFromState(c.w, c.h, c.scale), c.taken) << c.name;
    EXPECT_EQ(open.ui().Width(), c.expectW) << c.name;
    EXPECT_EQ(open.ui().Height(), c.expectH) << c.name;
  }
}

TEST(EditorSize, SizeFromStateWithoutAWindowIsKeptForTheNextOpening) {
  GripWindow t;
  t.editor.CloseWindow();
  // With no window open, the size is stored on the editor and used when the next window opens and
  // lays out.
  EXPECT_TRUE(t.editor.ApplyEditorSizeFromState(1400, 800, 1.f));
  EXPECT_EQ(t.editor.GetEditorWidth(), 1400);
  EXPECT_EQ(t.editor.GetEditorHeight(), 800);
  ASSERT_NE(t.editor.OpenWindow(nullptr), nullptr);
  EXPECT_EQ(t.ui().Width(), 1400);
  EXPECT_EQ(t.ui().Height(), 800);
  EXPECT_EQ(t.ui().GetControl(1)->GetRECT(), IRECT(0, 0, 1400, 800)) << "laid out at the new size";
}

// The framework chunk's shape as the editor size needs it: Put appends, Get reads at a position.
struct TinyChunk {
  std::vector<unsigned char> bytes;
  template <class T>
  void Put(const T* value) {
    const auto* p = reinterpret_cast<const unsigned char*>(value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
  }
  // Get returns the position after the value, or -1 if the value would run past the end. With 12
  // bytes, an int32 read at 8 gives 12, and one at 10 gives -1.
  template <class T>
  int Get(T* value, int pos) const {
    if (pos < 0 || static_cast<std::size_t>(pos) + sizeof(T) > bytes.size()) return -1;
    std::memcpy(value, bytes.data() + pos, sizeof(T));
    return pos + static_cast<int>(sizeof(T));
  }
};

TEST(EditorSize, SerialisesTwelveBytesAndReadsThemBack) {
  GripWindow t;
  t.ui().Resize(1234, 777, 1.f, true);
  TinyChunk chunk;
  EXPECT_TRUE(t.editor.SerializeEditorSize(chunk));
  // Width and height are stored as 32-bit ints and the scale as a float, 4 bytes each, matching
  // the chunk built by hand in the next test.
  ASSERT_EQ(chunk.bytes.size(), 12u);
  GripWindow other;
  EXPECT_EQ(other.editor.UnserializeEditorSize(chunk, 0), 12);
  EXPECT_EQ(other.ui().Width(), 1234);
  EXPECT_EQ(other.ui().Height(), 777);
  // Eleven bytes cannot hold the scale, so reading fails with -1.
  chunk.bytes.pop_back();
  EXPECT_EQ(other.editor.UnserializeEditorSize(chunk, 0), -1);
}

}  // namespace
}  // namespace igraphics_test

namespace igraphics_test {
namespace {

TEST(EditorSize, FrameworkCoreResizesTheOpenWindowThroughItsEditorView) {
  GripWindow t;
  iplug::IEditorDelegate core(0);
  core.SetEditorSizeLimits(900, 2600, 540, 1600);
  // Points the core at the open window so an unserialised size resizes it; the pointer is cleared
  // at the end so the core keeps nothing into t's window.
  core.SetOpenEditor(&t.ui(), &t.ui());
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{1300});
  chunk.Put(std::int32_t{700});
  chunk.Put(1.f);
  EXPECT_EQ(core.UnserializeEditorSize(chunk, 0), 12);
  EXPECT_EQ(t.ui().Width(), 1300);
  EXPECT_EQ(t.ui().Height(), 700);
  core.SetOpenEditor(nullptr, nullptr);
}

}  // namespace
}  // namespace igraphics_test
