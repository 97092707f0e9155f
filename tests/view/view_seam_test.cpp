// The plug-in reaches the view only through the factory the program registers with its layout
// function; these tests open the analyser's window headless with and without it.

#include <gtest/gtest.h>

#include <memory>

#include "platform/audiodev/fake_device_system.h"
#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_headless.h"
#include "plugin/editor_layout.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/common/temp_home.h"
#include "tests/plugin/device_control_fixture.h"
#include "view/analyzer_view.h"

namespace {

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphicsHeadless;
using iplug::igraphics::IRECT;

// The panel's fill as PixelAt reports it. This colour at the window's middle means nothing was
// drawn over the panel.
constexpr IColor kPanel(255, 16, 17, 19);

// The device system, factory and backend are set before the plug-in is made, because its window
// and poller are built from them.
struct OpenWindow {
  explicit OpenWindow(AnalyzerViewFactory factory) {
    audiodev::UseDeviceSystem(&devices);
    SetAnalyzerViewFactory(factory);
    iplug::igraphics::SetGraphicsBackend(iplug::igraphics::GraphicsBackend::Headless);
    plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});
    iplug::igraphics::OpenWindow(*plug, nullptr);
  }
  // The window closes while the plug-in still exists. The poller handle is kept so that its end
  // can be awaited after the plug-in is gone. The process-wide backend, factory and device system
  // are then put back for later tests.
  ~OpenWindow() {
    iplug::igraphics::CloseWindow(*plug);
    const auto poller = plug->poller;
    plug.reset();
    plugin_test::AwaitFinished(poller);
    iplug::igraphics::SetGraphicsBackend(iplug::igraphics::GraphicsBackend::Gtk);
    SetAnalyzerViewFactory(nullptr);
    audiodev::UseDeviceSystem(nullptr);
  }
  IGraphicsHeadless& ui() { return *static_cast<IGraphicsHeadless*>(plug->GetUI()); }

  // Declared first, so the temporary home exists before the plug-in does and outlives it.
  test_support::TempHome home;
  audiodev::FakeDeviceSystem devices;
  std::unique_ptr<SpectrumAnalyzer> plug;
};

TEST(AnalyzerViewSeam, TheRegisteredFactoryPutsTheViewOverTheWholeWindow) {
  OpenWindow w(&spectrum_ui::MakeAnalyzerView);
  ASSERT_EQ(w.ui().NControls(), 2) << "the panel, then the view";
  auto* view = dynamic_cast<AnalyzerView*>(w.ui().GetControl(1));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetRECT(), IRECT(0, 0, 1100, 640));
  EXPECT_EQ(view->GetTag(), iplug::kNoTag);
  EXPECT_EQ(&view->Plugin(), w.plug.get());

  // The view must follow the new size itself; no second view may be attached.
  w.ui().Resize(1400, 900, 1.f, true);
  EXPECT_EQ(w.ui().NControls(), 2) << "a resize attaches nothing";
  EXPECT_EQ(view->GetRECT(), IRECT(0, 0, 1400, 900));

  w.ui().Draw();
  EXPECT_EQ(view->CurrentModel().width, 1400) << "the frame reads the window";
  EXPECT_EQ(view->CurrentModel().height, 900);
  EXPECT_NE(w.ui().PixelAt(700, 450), kPanel) << "the view draws over the panel";
}

TEST(AnalyzerViewSeam, WithoutAFactoryTheWindowShowsItsPanelOnly) {
  OpenWindow w(nullptr);
  EXPECT_EQ(w.ui().NControls(), 1);
  w.ui().Draw();
  EXPECT_EQ(w.ui().PixelAt(700, 450), kPanel);
}

}  // namespace
