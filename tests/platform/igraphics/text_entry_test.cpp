/*
 * Exercises the headless editor's text entry field through one recording control. Each test opens
 * a field with CreateTextEntry and drives it with typed text, Enter, Escape, focus loss or a
 * click. It then reads the recorded request, the removal count or the control's log. A delivered
 * entry logs as "c text '<text>' <index>" and a click as "c down", so each expectation shows both
 * what reached the control and in what order.
 */
#include <gtest/gtest.h>

#include "tests/platform/igraphics/test_controls.h"

namespace igraphics_test {
namespace {

using Log = std::vector<std::string>;

// Holds one control named "c" that fills the 200 by 100 window. log is declared before editor, so
// it is constructed before the lambda that writes into it and destroyed after it.
struct OneControl {
  Log log;
  HeadlessEditor editor{200, 100, [this](IGraphics* g) {
                          g->AttachControl(new RecordingControl(IRECT(0, 0, 200, 100), "c", log));
                        }};
  // OpenWindow runs the attach lambda, so control() only finds GetControl(0) once construction is
  // done.
  OneControl() { editor.OpenWindow(nullptr); }
  IGraphicsHeadless& ui() { return editor.UI(); }
  IControl& control() { return *ui().GetControl(0); }
};

// Background and foreground entry colours differ, so the request test can tell which field each
// one reached.
const IText kStyle(13.f, COLOR_WHITE, "Rajdhani", EAlign::Near, EVAlign::Middle, 0.f,
                   IColor(255, 10, 20, 30), IColor(255, 200, 210, 220));

TEST(TextEntry, RequestCarriesStyleRectangleTextAndLength) {
  OneControl t;
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(4, 3, 96, 27), "Preset 1", 0);
  ASSERT_EQ(t.ui().textEntryRequests.size(), 1u);
  const TextEntryRequest& r = t.ui().textEntryRequests[0];
  EXPECT_EQ(r.control, &t.control());
  EXPECT_EQ(r.text.font, "Rajdhani");
  EXPECT_EQ(r.text.size, 13.f);
  EXPECT_EQ(r.text.align, EAlign::Near);
  EXPECT_EQ(r.text.textEntryBGColor, IColor(255, 10, 20, 30));
  EXPECT_EQ(r.text.textEntryFGColor, IColor(255, 200, 210, 220));
  EXPECT_EQ(r.bounds, IRECT(4, 3, 96, 27));
  EXPECT_EQ(r.initialText, "Preset 1");
  // 32 is the length used when the control sets none; compare the SetTextEntryLength test below.
  EXPECT_EQ(r.maxLength, 32);
  EXPECT_TRUE(t.ui().IsTextEntryOpen());
}

TEST(TextEntry, EnterDeliversTheTypedTextWithItsValueIndex) {
  OneControl t;
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(0, 0, 50, 20), "-18", 0);
  t.ui().TypeText("-12.5");
  t.ui().PressEnter();
  // The trailing 0 is the value index given as the last argument of CreateTextEntry.
  EXPECT_EQ(t.log, (Log{"c text '-12.5' 0"}));
  EXPECT_FALSE(t.ui().IsTextEntryOpen());
  EXPECT_EQ(t.ui().textEntryRemovals, 1);
}

TEST(TextEntry, FocusLossConfirmsAndEscapeCancels) {
  OneControl t;
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(0, 0, 50, 20), "a", 0);
  t.ui().TypeText("kept");
  // Losing focus confirms like Enter. The second field's "dropped" is discarded by Escape, so the
  // log holds one line.
  t.ui().FocusOut();
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(0, 0, 50, 20), "b", 0);
  t.ui().TypeText("dropped");
  t.ui().PressEscape();
  EXPECT_EQ(t.log, (Log{"c text 'kept' 0"}));
  EXPECT_FALSE(t.ui().IsTextEntryOpen());
}

TEST(TextEntry, ClickingBesideTheFieldConfirmsItBeforeTheClick) {
  OneControl t;
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(0, 0, 50, 20), "", 0);
  t.ui().TypeText("name");
  // (150, 50) lies outside the field's 50 by 20 rectangle but inside the control, so the
  // confirmation is logged before the control's own mouse-down.
  t.ui().OnMouseDown(150, 50, IMouseMod{true}, 0);
  EXPECT_EQ(t.log, (Log{"c text 'name' 0", "c down"}));
}

TEST(TextEntry, TextIsCutToThirtyTwoCharactersOnACharacterBoundary) {
  OneControl t;
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(0, 0, 50, 20), "", 0);
  std::string typed;
  // 40 two-byte characters make 80 bytes. The limit counts characters, so 32 whole characters (64
  // bytes) survive and none is split.
  for (int i = 0; i < 40; ++i) typed += "\xC3\xA9";  // é, two bytes each
  t.ui().TypeText(typed);
  t.ui().PressEnter();
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(t.log, (Log{"c text '" + expected + "' 0"}));
}

TEST(TextEntry, InvalidUtf8NeverReachesTheControl) {
  OneControl t;
  // The invalid byte 0xFF in the initial text becomes U+FFFD (EF BF BD), as does the lone lead
  // byte left at the end of the typed text below.
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(0, 0, 50, 20), "ok\xFF", 0);
  EXPECT_EQ(t.ui().textEntryRequests[0].initialText, "ok\xEF\xBF\xBD");
  t.ui().TypeText("a\xC3");
  t.ui().PressEnter();
  ASSERT_EQ(t.log.size(), 1u);
  EXPECT_EQ(t.log[0], "c text 'a\xEF\xBF\xBD' 0");
}

TEST(TextEntry, OpeningASecondFieldConfirmsTheFirst) {
  OneControl t;
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(0, 0, 50, 20), "first", 1);
  // Opening the second field delivers the first with its own index 1. Enter then delivers the
  // second with index 2.
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(0, 0, 50, 20), "second", 2);
  t.ui().PressEnter();
  EXPECT_EQ(t.log, (Log{"c text 'first' 1", "c text 'second' 2"}));
}

TEST(TextEntry, ControlTextEntryLengthLimitsTheField) {
  OneControl t;
  t.control().SetTextEntryLength(4);
  // The control's length of 4 sets maxLength and also cuts the initial text to its first four
  // characters.
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(0, 0, 50, 20), "abcdefgh", 0);
  EXPECT_EQ(t.ui().textEntryRequests[0].maxLength, 4);
  EXPECT_EQ(t.ui().textEntryRequests[0].initialText, "abcd");
}

TEST(TextEntry, RemovingTheControlsCancelsTheOpenField) {
  OneControl t;
  t.ui().CreateTextEntry(t.control(), kStyle, IRECT(0, 0, 50, 20), "x", 0);
  // Removing the controls closes the field without delivering it, so the later Enter reaches no
  // one.
  t.ui().RemoveAllControls();
  EXPECT_FALSE(t.ui().IsTextEntryOpen());
  t.ui().PressEnter();  // nothing left to hear it
  EXPECT_TRUE(t.log.empty());
}

}  // namespace
}  // namespace igraphics_test
