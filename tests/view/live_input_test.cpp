// The program's real window on a private Xvfb display, driven by xdotool's synthetic pointer and
// keys: a module added from the add menu, and a value typed into the text field, are in the
// session the program saves when it is ended with SIGTERM, and the next start shows them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "plugin/spectrum_analyzer.h"
#include "tests/common/program_run.h"
#include "tests/common/pulse_server.h"
#include "tests/common/temp_home.h"
#include "tests/common/xvfb_server.h"
#include "tests/ui/module_kinds.h"
#include "tests/view/x_window_grab.h"
#include "ui/model.h"
#include "ui/parameters.h"
#include "ui/setting_widgets.h"
#include "ui/window_layout.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 1100;
constexpr int kHeight = 640;

struct Session {
  spectrum_ui::ModuleLayout layout;
  double tilt = 0;
};

// What the saved session holds, read by the plug-in as the program reads it at start.
Session SavedSession() {
  SpectrumAnalyzer plug({});
  return {plug.ReadLayout(), plug.GetParam(kSpectrumTilt)->Value()};
}

class LiveInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "xdotool missing";
    if (server.missing()) GTEST_SKIP() << server.problem();
    ASSERT_TRUE(server.running()) << server.problem();
    if (xvfb.missing()) GTEST_SKIP() << xvfb.problem();
    ASSERT_TRUE(xvfb.running()) << xvfb.problem();
    std::filesystem::create_directories(home.dataFolder());
    std::ofstream(home.dataFolder() + "/settings.ini", std::ios::binary)
        << "[audio]\ndriver=0\nindev=Sine source at 1000 Hz\nbuffer=512\nsr=48000\n"
           "[midi]\nindev=off\noutdev=off\n";
  }

  // Starts the program and waits for its window and its first picture there; false when no
  // window appeared. A window is mapped before the program has drawn into it, and on a busy
  // machine its first picture may follow a second or more later: until then the window is black.
  bool Start() {
    pid = test_support::StartProgram(QUELMORA_PATH, xvfb.display(), output);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      origin = view_test::ContentOrigin(xvfb.display(), kWidth, kHeight);
      if (origin) break;
      std::this_thread::sleep_for(50ms);
    }
    while (origin && std::chrono::steady_clock::now() < deadline) {
      const auto picture = view_test::GrabWindow(xvfb.display(), kWidth, kHeight);
      if (picture &&
          std::any_of(picture->begin(), picture->end(), [](std::uint32_t v) { return v != 0; })) {
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(1s);
    return origin.has_value();
  }
  std::string Stop() {
    const std::string text = test_support::StopProgram(pid, output);
    pid = -1;
    return text;
  }
  void Xdotool(const std::string& arguments) {
    const std::string command = "DISPLAY=" + xvfb.display() + " xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::this_thread::sleep_for(300ms);
  }
  void ClickAt(float x, float y) {
    Xdotool("mousemove " + std::to_string(origin->x + static_cast<int>(x)) + " " +
            std::to_string(origin->y + static_cast<int>(y)) + " click 1");
  }
  void ClickIn(const spectrum_ui::Rect& r) { ClickAt(r.x + r.w / 2, r.y + r.h / 2); }
  spectrum_ui::Layout LayoutOf(const Session& s, int settingsModule = -1) {
    spectrum_ui::Model model;
    model.width = kWidth;
    model.height = kHeight;
    model.layout = s.layout;
    if (settingsModule >= 0) {
      model.settingsOpen = true;
      model.settingsModule = spectrum_ui::ModuleKindOf(settingsModule);
    }
    return spectrum_ui::ComputeLayout(model);
  }

  test_support::TempHome home;
  test_support::PulseServer server;
  test_support::XvfbServer xvfb;
  pid_t pid = -1;
  int output = -1;
  std::optional<view_test::ScreenPoint> origin;
};

TEST_F(LiveInput, AModuleAddedFromTheMenuIsThereAfterARestart) {
  ASSERT_EQ(spectrum_ui::ModuleLayout::Find(SavedSession().layout.root, MK(5)), nullptr);
  ASSERT_TRUE(Start()) << Stop();
  const spectrum_ui::Layout before = LayoutOf(SavedSession());
  ClickIn(before.addTab);
  ClickIn(before.addMenuRows[MK(5)]);
  const std::string first = Stop();
  const Session saved = SavedSession();
  ASSERT_NE(spectrum_ui::ModuleLayout::Find(saved.layout.root, MK(5)), nullptr)
      << "the oscilloscope is in the saved layout\n"
      << first;

  ASSERT_TRUE(Start()) << Stop();
  const auto picture = view_test::GrabWindow(xvfb.display(), kWidth, kHeight);
  const std::string second = Stop();
  ASSERT_TRUE(picture) << second;
  // The oscilloscope's place shows its module panel, not the window's background.
  const spectrum_ui::Rect r = LayoutOf(saved).moduleRect[spectrum_ui::ModuleKind::Scope];
  ASSERT_GT(r.w, 0);
  const std::uint32_t background = (*picture)[static_cast<std::size_t>(kHeight - 2) * kWidth + 2];
  const auto at = [&](float x, float y) {
    return (*picture)[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
  };
  EXPECT_NE(at(r.x + r.w / 2, r.y + r.h / 2), background) << second;
}

TEST_F(LiveInput, TextTypedIntoTheFieldReachesTheValue) {
  ASSERT_TRUE(Start()) << Stop();
  const Session start = SavedSession();
  ClickIn(LayoutOf(start).gearButton[spectrum_ui::ModuleKind::Spectrum]);
  const spectrum_ui::Layout page = LayoutOf(start, 0);
  int row = -1;
  const auto& rows = spectrum_ui::SettingWidgets();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].param == kSpectrumTilt) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  ClickIn(page.widgetRows[static_cast<std::size_t>(row)]);
  Xdotool("key ctrl+a");
  Xdotool("type --delay 50 '3,5'");
  Xdotool("key Return");
  const std::string text = Stop();
  EXPECT_EQ(SavedSession().tilt, 3.5) << text;
}

// The grip dragged outward leaves the window at once; the drag goes on outside it while the
// button is held (GTK holds the pointer for the pressed button) and ends at the release there.
TEST_F(LiveInput, TheGripDraggedOutOfTheWindowGrowsIt) {
  ASSERT_TRUE(Start()) << Stop();
  const int gripX = origin->x + kWidth - 6;
  const int gripY = origin->y + kHeight - 6;
  Xdotool("mousemove " + std::to_string(gripX) + " " + std::to_string(gripY) + " mousedown 1");
  Xdotool("mousemove " + std::to_string(gripX + 300) + " " + std::to_string(gripY + 200));
  Xdotool("mouseup 1");
  // Back over the window without a button: the drag has ended and the size stays.
  Xdotool("mousemove " + std::to_string(origin->x + kWidth / 2) + " " +
          std::to_string(origin->y + kHeight / 2));
  std::optional<view_test::ScreenPoint> grown;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!grown && std::chrono::steady_clock::now() < deadline) {
    grown = view_test::ContentOrigin(xvfb.display(), kWidth + 300, kHeight + 200);
    if (!grown) std::this_thread::sleep_for(50ms);
  }
  const std::string text = Stop();
  EXPECT_TRUE(grown) << "no window of 1400 x 840 after the drag\n" << text;
}

}  // namespace
