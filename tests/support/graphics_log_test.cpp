/*
 * Checks GraphicsLog, which counts two kinds of drawing trouble: frames skipped for want of a
 * drawable, and frames drawn late after no free surface. It writes throttled lines through an
 * injected clock and sink. The first event of a kind writes at once. Later events of that kind are
 * counted, and the next line, at least 60 s after the last one, reports the count since then and
 * resets it. A headless window shows the frame loop feeding the log.
 */
#include "support/graphics_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_headless.h"

namespace {

using kelsarn_health::GraphicsLine;
using kelsarn_health::GraphicsLog;

// The test controls the clock through now and collects every written line.
struct Recorder {
  double now = 1000;
  std::vector<std::string> lines;
  // The log's lambdas capture this, so a Recorder must stay where it was built. lines and now are
  // declared before log, so both exist when the log is made.
  GraphicsLog log{[this] { return now; }, [this](const char* text) { lines.emplace_back(text); }};
};

TEST(GraphicsLog, FirstMissWritesAtOnceThenAtMostOneLineAMinuteWithTheCountSince) {
  Recorder r;
  // No drawable for 5 s at 60 frames a second.
  for (int frame = 0; frame < 300; ++frame) {
    r.now = 1000 + frame / 60.0;
    r.log.FrameSkipped();
  }
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], "graphics: frame skipped, no drawable from the system (1 times)");
  // Of 300 misses only the first was written. The other 299 are waiting in the count.
  EXPECT_EQ(r.log.Skipped(), 299);
  r.now = 1059.9;
  r.log.FrameSkipped();
  EXPECT_EQ(r.lines.size(), 1u);
  // At 59.9 s after the first line the throttle still holds. At exactly 60 s it writes, reporting
  // 299 + 2 = 301 misses, and the count starts again from zero.
  r.now = 1060;
  r.log.FrameSkipped();
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1], "graphics: frame skipped, no drawable from the system (301 times)");
  EXPECT_EQ(r.log.Skipped(), 0);
}

// Each kind has its own throttle. A frame skip right after a late frame still writes its first
// line, while the second late frame, 1 s later, is only counted.
TEST(GraphicsLog, TheTwoKindsCountAndThrottleApart) {
  Recorder r;
  r.log.NoFreeSurface();
  r.log.FrameSkipped();
  r.now += 1;
  r.log.NoFreeSurface();
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0],
            "graphics: the graphics driver returned no buffer within 0.5 s, drawing anyway "
            "(1 times)");
  EXPECT_EQ(r.log.Late(), 1);
  EXPECT_EQ(r.log.Skipped(), 0);
}

TEST(GraphicsLog, ALineIsCutToTheBufferOf160Bytes) {
  const std::string longText(400, 'x');
  const auto line = GraphicsLine(longText.c_str(), 12);
  // The result is a 160-byte buffer, so 400 characters are cut to 159 plus the terminator. The
  // "graphics: " prefix is kept.
  EXPECT_EQ(std::strlen(line.data()), 159u);
  EXPECT_EQ(std::string(line.data(), 10), "graphics: ");
}

}  // namespace

namespace {

// The frame loop of a headless window reporting to the log.
TEST(GraphicsLog, AFrameThatWaitedInVainAndHadNothingToDrawOnWritesBothLinesAndEndsOnce) {
  using namespace iplug::igraphics;
  // Sets up a 40 by 30 headless window whose layout only attaches a background.
  Recorder r;
  iplug::IEditorDelegate editor(0);
  editor.SetEditorSize(40, 30);
  editor.makeGraphicsFunc = [&editor] { return new IGraphicsHeadless(editor, 40, 30); };
  editor.layoutFunc = [](IGraphics* g) { g->AttachPanelBackground(IColor(255, 1, 2, 3)); };
  OpenWindow(editor, nullptr);
  auto& ui = *static_cast<IGraphicsHeadless*>(editor.GetUI());
  // The first frame event reports to NoFreeSurface and the second to FrameSkipped.
  ui.SetFrameEvents({[&r] { r.log.NoFreeSurface(); }, [&r] { r.log.FrameSkipped(); }});
  // A presentation that never hands its surface back, and a window that went away meanwhile.
  ui.GetSurfaces().Take();
  // A surface is taken and not given back, and the target is made undrawable. The next Draw waits
  // for a surface and then finds nothing to draw on.
  ui.headlessTarget = DrawTarget::Undrawable;
  ui.Draw();
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0],
            "graphics: the graphics driver returned no buffer within 0.5 s, drawing anyway "
            "(1 times)");
  EXPECT_EQ(r.lines[1], "graphics: frame skipped, no drawable from the system (1 times)");
  // No frame is counted as drawn. Afterwards one surface is free again.
  EXPECT_EQ(ui.FrameCount(), 0);
  EXPECT_EQ(ui.GetSurfaces().FreeCount(), 1);
  // Zero-sized: cancelled without a line.
  ui.headlessTarget = DrawTarget::Empty;
  ui.Draw();
  EXPECT_EQ(r.lines.size(), 2u);
  // An empty target cancels the frame silently and counts nothing of either kind.
  EXPECT_EQ(r.log.Late() + r.log.Skipped(), 0);
  CloseWindow(editor);
}

}  // namespace
