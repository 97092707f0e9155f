#include "render/audio_tab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/render/headless_frame.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

// Brightest channel in a rectangle of the last frame.
int BrightestIn(render_test::HeadlessFrame& frame, float x0, float y0, float x1, float y1) {
  int most = 0;
  for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
    for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
      const auto c = frame.At(x, y);
      most = std::max({most, static_cast<int>(c.R), static_cast<int>(c.G), static_cast<int>(c.B)});
    }
  }
  return most;
}

TEST(AudioTab, ALongDeviceNameIsCutInsideItsRowAndControlsAreNotDrawn) {
  render_test::HeadlessFrame frame(1100, 640);
  ASSERT_TRUE(frame.FontsLoaded());
  Model& model = frame.model();
  model.settingsOpen = true;
  model.settingsTab = SettingsTab::AudioInput;
  model.audio.host = true;
  model.audio.running = true;
  model.audio.streamRate = 48000;
  std::string name = "\t";
  for (int i = 0; i < 60; ++i) name += "Mikrofon \xc3\x9c ";
  model.audio.inputs = {name, "\x1b\x1b\x1b"};
  frame.Draw();
  const Layout layout = ComputeLayout(model);
  ASSERT_EQ(layout.deviceRows.size(), 2u);
  const Rect& row = layout.deviceRows[0];
  // Text up to the row's end, nothing between the row and the column divider.
  EXPECT_GT(BrightestIn(frame, row.x + row.w - 60, row.y, row.x + row.w - 8, row.y + row.h), 120);
  EXPECT_LT(BrightestIn(frame, row.x + row.w + 1, row.y, layout.contentCentre - 2, row.y + row.h),
            60);
  // A name of control characters alone shows nothing after its dot.
  const Rect& second = layout.deviceRows[1];
  EXPECT_LT(BrightestIn(frame, second.x + 28, second.y, second.x + 200, second.y + second.h), 60);
}

}  // namespace
}  // namespace spectrum_ui
