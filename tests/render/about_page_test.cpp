#include "render/about_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/render/finite_paths.h"
#include "tests/render/headless_frame.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

class AboutPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.FontsLoaded());
    frame.model().aboutOpen = true;
    frame.model().buildDate = "2026-12-16";
  }
  // Most accent-like pixel (green and blue well above red) in a rectangle of card space.
  int AccentIn(float x0, float y0, float x1, float y1) {
    const Layout layout = ComputeLayout(frame.model());
    const float s = layout.aboutScale;
    int most = 0;
    for (int y = static_cast<int>(layout.aboutCard.y + y0 * s);
         y < static_cast<int>(layout.aboutCard.y + y1 * s); ++y) {
      for (int x = static_cast<int>(layout.aboutCard.x + x0 * s);
           x < static_cast<int>(layout.aboutCard.x + x1 * s); ++x) {
        const auto c = frame.At(x, y);
        most = std::max(most, std::min(c.G, c.B) - c.R);
      }
    }
    return most;
  }
  // Brightest pixel in a rectangle of card space.
  int BrightIn(float x0, float y0, float x1, float y1) {
    const Layout layout = ComputeLayout(frame.model());
    const float s = layout.aboutScale;
    int most = 0;
    for (int y = static_cast<int>(layout.aboutCard.y + y0 * s);
         y < static_cast<int>(layout.aboutCard.y + y1 * s); ++y) {
      for (int x = static_cast<int>(layout.aboutCard.x + x0 * s);
           x < static_cast<int>(layout.aboutCard.x + x1 * s); ++x) {
        most = std::max(most, static_cast<int>(frame.At(x, y).R));
      }
    }
    return most;
  }
  render_test::HeadlessFrame frame{1100, 640};
};

TEST_F(AboutPage, HoveringALinkUnderlinesOnlyThatLink) {
  frame.Draw();
  const int plainLeft = AccentIn(36, 142.5f, 120, 145);
  const int plainRight = AccentIn(420, 142.5f, 504, 145);
  frame.model().hover = {HitKind::AboutSiteLink, -1, 0};
  frame.Draw();
  EXPECT_GT(AccentIn(36, 142.5f, 120, 145), plainLeft + 40);
  EXPECT_EQ(AccentIn(420, 142.5f, 504, 145), plainRight);
}

TEST_F(AboutPage, EmptyBuildDateOmitsOnlyTheBuildLine) {
  frame.Draw();
  const int build = BrightIn(400, 98, 504, 114);
  const int version = BrightIn(36, 98, 150, 114);
  frame.model().buildDate.clear();
  frame.Draw();
  EXPECT_GT(build, 80);
  EXPECT_LT(BrightIn(400, 98, 504, 114), 60);
  EXPECT_EQ(BrightIn(36, 98, 150, 114), version);
  // The closing hint lies below the card, outside its clip.
  EXPECT_GT(BrightIn(380, 382, 526, 394), 80);
}

// At the smallest window the card's scale is set by the height, leaving 20 points below it; the
// closing hint moves up just enough to be drawn whole inside the window, still below the card.
TEST(AboutPageSmallest, ClosingHintStaysWholeInsideTheWindow) {
  render_test::HeadlessFrame frame(900, 540);
  ASSERT_TRUE(frame.FontsLoaded());
  frame.model().aboutOpen = true;
  const Layout layout = ComputeLayout(frame.model());
  const float s = layout.aboutScale;
  const Rect& card = layout.aboutCard;
  render_test::ResetDrawnTexts();
  frame.Draw();
  const render_test::DrawnText* hint = render_test::FindDrawnText("CLICK ANYWHERE TO CLOSE");
  ASSERT_NE(hint, nullptr);
  const float centre = card.y + s * hint->y;
  EXPECT_GT(centre, card.y + card.h);
  EXPECT_LE(centre + s * 10.5f * 0.5f, 540);
  // Its ink: rows of text below the card, none in the window's last row.
  const int x0 = static_cast<int>(card.x + s * hint->x);
  const int x1 = static_cast<int>(card.x + s * hint->right);
  int inkRows = 0;
  bool lastRowInk = false;
  for (int y = static_cast<int>(card.y + card.h) + 2; y < 540; ++y) {
    bool ink = false;
    for (int x = x0; x < x1; ++x) ink |= frame.At(x, y).R > 70;
    inkRows += ink;
    if (y == 539) lastRowInk = ink;
  }
  EXPECT_GE(inkRows, static_cast<int>(0.6f * 10.5f * s)) << "the hint is cut";
  EXPECT_FALSE(lastRowInk);
}

TEST(AboutNotices, OnlyAPlatformWithATrademarkNoticeGetsASecondLine) {
  const auto onLinux = AboutNotices("Linux");
  ASSERT_EQ(onLinux.size(), 1u);
  EXPECT_EQ(onLinux[0].text, "Standalone Application for Linux");
  EXPECT_TRUE(onLinux[0].emphasised);
  const auto mac = AboutNotices("macOS");
  ASSERT_EQ(mac.size(), 2u);
  EXPECT_FALSE(mac[1].emphasised);
}

}  // namespace
}  // namespace spectrum_ui
