/*
 * Drives the analyser's editor on the headless graphics backend and checks what an open window
 * holds: its size and frame rate, the fonts loaded into the draw context, the single panel
 * control, the corner resize grip, and the panel colour in drawn pixels. OpenAnalyzer selects the
 * headless backend before it constructs the plug-in and opens the window while capturing standard
 * error. On destruction it closes the window and switches back to Gtk, so every test starts and
 * ends with the same global backend. Later tests resize the window directly, from an editor-size
 * chunk and from restored state, and check that closing saves a session the next instance opens
 * at.
 */
#include "plugin/editor_layout.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_headless.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/plugin/analyzer_fixture.h"

namespace {

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphicsHeadless;
using iplug::igraphics::IRECT;

// Expected colour of the background panel, sampled near the top-left, centre and bottom-right
// after drawing.
constexpr IColor kPanel(255, 16, 17, 19);

// The analyser with its editor open on the headless backend, under a temporary HOME.
struct OpenAnalyzer {
  // Declared first so it is destroyed last: the destructor body closes the window, then the
  // plug-in goes, and only then is the temporary HOME removed.
  test_support::TempHome home;
  std::unique_ptr<SpectrumAnalyzer> plug;
  std::string opening;  // what the opening wrote to the standard error stream

  OpenAnalyzer() {
    // The backend is a process-wide setting read when the window opens, so it has to be chosen
    // before OpenWindow runs.
    iplug::igraphics::SetGraphicsBackend(iplug::igraphics::GraphicsBackend::Headless);
    plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});
    Open();
  }
  ~OpenAnalyzer() {
    if (plug) iplug::igraphics::CloseWindow(*plug);
    iplug::igraphics::SetGraphicsBackend(iplug::igraphics::GraphicsBackend::Gtk);
  }
  void Open() {
    // Everything the open writes to standard error lands in opening, so tests can check for
    // font-loading messages.
    testing::internal::CaptureStderr();
    void* view = iplug::igraphics::OpenWindow(*plug, nullptr);
    opening = testing::internal::GetCapturedStderr();
    ASSERT_NE(view, nullptr);
  }
  // The unchecked downcast relies on the headless backend having been selected in the constructor.
  IGraphicsHeadless& ui() { return *static_cast<IGraphicsHeadless*>(plug->GetUI()); }
};

TEST(AnalyzerEditor, OpensWithItsFourFontsThePanelAndTheCornerGrip) {
  OpenAnalyzer t;
  // When the bundled fonts load, no "font failed" message may appear among the captured output.
  EXPECT_EQ(t.opening.find("font failed"), std::string::npos) << t.opening;
  EXPECT_EQ(t.ui().Width(), 1100);
  EXPECT_EQ(t.ui().Height(), 640);
  EXPECT_EQ(t.ui().FPS(), 60);
  EXPECT_EQ(t.ui().GetDrawScale(), 1.f);
  EXPECT_EQ(t.ui().GetSharedResourcesSubPath(), "KN Quelmora Free");
  for (const char* font : {"Michroma", "Saira", "Rajdhani", "PermanentMarker"})
    EXPECT_GE(nvgFindFont(t.ui().GetDrawContext(), font), 0) << font;
  EXPECT_TRUE(t.ui().MouseOverEnabled());
  EXPECT_EQ(t.ui().NControls(), 1) << "the panel; no program registered the analyser view";
  auto* grip = dynamic_cast<ResizeGripControl*>(t.ui().GetCornerResizer());
  ASSERT_NE(grip, nullptr);
  // The grip is a 20-pixel square ending one pixel inside the 1100x640 window, at 1079 to 1099
  // across and 619 to 639 down.
  EXPECT_EQ(grip->GetRECT(), IRECT(1079, 619, 1099, 639));
  EXPECT_EQ(grip->GetSize(), 22.f);
  // Size mode means dragging the grip changes the window size, and layout on resize then
  // repositions the controls.
  EXPECT_EQ(t.ui().GetResizerMode(), iplug::igraphics::EUIResizerMode::Size);
  EXPECT_TRUE(t.ui().GetLayoutOnResize());
  EXPECT_EQ(t.plug->GetOpenEditor(), static_cast<iplug::IEditorView*>(&t.ui()));

  // Pixels can only be sampled after Draw has rendered into the headless surface.
  t.ui().Draw();
  EXPECT_EQ(t.ui().PixelAt(10, 10), kPanel);
  EXPECT_EQ(t.ui().PixelAt(550, 320), kPanel);
  EXPECT_EQ(t.ui().PixelAt(1060, 600), kPanel);
}

TEST(AnalyzerEditor, ResizingLaysOutAgainWithoutAttachingAnything) {
  OpenAnalyzer t;
  // The final true also asks for the platform window to resize. The panel then spans 1600x1000,
  // and the grip moves to 1579 to 1599 and 979 to 999.
  t.ui().Resize(1600, 1000, 1.f, true);
  EXPECT_EQ(t.ui().NControls(), 1);
  EXPECT_EQ(t.ui().GetControl(0)->GetRECT(), IRECT(0, 0, 1600, 1000));
  EXPECT_EQ(t.ui().GetCornerResizer()->GetRECT(), IRECT(1579, 979, 1599, 999));
  EXPECT_EQ(t.plug->GetEditorWidth(), 1600);
  t.ui().Draw();
  EXPECT_EQ(t.ui().PixelAt(1500, 900), kPanel) << "the panel follows the window";
}

TEST(AnalyzerEditor, AFontThatFailsWritesOneLineAndTheWindowStillOpens) {
  test_support::TempHome fonts;
  const std::string folder = fonts.dataFolder();
  std::filesystem::create_directories(folder);
  // Two broken font files: found first, refused by the font loader.
  for (const char* name : {"Saira-Medium.ttf", "Michroma-Regular.ttf"})
    std::ofstream(folder + "/" + name) << "not a font";
  // The resource folder comes from the environment, so it is set before the window opens. It is
  // unset after the inner scope has closed the window, because the environment is shared by the
  // whole process.
  setenv("QUELMORA_RESOURCES", folder.c_str(), 1);
  {
    OpenAnalyzer t;
    // Both broken files together must produce exactly the one line kFontFailedLine, and nothing
    // else on standard error.
    EXPECT_EQ(t.opening, kFontFailedLine);
    EXPECT_GE(nvgFindFont(t.ui().GetDrawContext(), "Rajdhani"), 0) << "every font is attempted";
    t.ui().Draw();
    EXPECT_EQ(t.ui().PixelAt(550, 320), kPanel);
  }
  unsetenv("QUELMORA_RESOURCES");
}

TEST(AnalyzerEditor, EditorSizeFromAChunkResizesTheOpenWindowAtOnce) {
  OpenAnalyzer t;
  iplug::IByteChunk chunk;
  plugin_test::PutEditorSize(chunk, 1300, 800, 1.f);
  // Reading the chunk must return position 12 and resize the open window at once, including the
  // platform window, with the panel laid out at 1300x800.
  EXPECT_EQ(t.plug->UnserializeEditorSize(chunk, 0), 12);
  EXPECT_EQ(t.ui().Width(), 1300);
  EXPECT_EQ(t.ui().Height(), 800);
  ASSERT_FALSE(t.ui().resizeRequests.empty());
  EXPECT_TRUE(t.ui().resizeRequests.back().needsPlatformResize) << "the window itself follows";
  EXPECT_EQ(t.ui().GetControl(0)->GetRECT(), IRECT(0, 0, 1300, 800));
}

TEST(AnalyzerEditor, StateRestoredWhileOpenResizesTheWindowOnTheNextTimerTick) {
  OpenAnalyzer t;
  iplug::IByteChunk state;
  {
    // A second instance supplies state that carries a 1500x900 editor size.
    SpectrumAnalyzer other({});
    other.SetEditorSize(1500, 900);
    other.SerializeState(state);
  }
  EXPECT_GT(t.plug->UnserializeState(state, 0), 0);
  EXPECT_EQ(t.ui().Width(), 1100) << "not from inside the state reader";
  // The pending size is applied on the timer tick, taking the window from 1100 to 1500 wide.
  t.plug->OnTimer();
  EXPECT_EQ(t.ui().Width(), 1500);
  EXPECT_EQ(t.ui().Height(), 900);
}

TEST(AnalyzerEditor, ClosingSavesTheSessionWithTheWindowSizeAndTheNextStartOpensAtIt) {
  OpenAnalyzer t;
  t.ui().Resize(1400, 820, 1.f, true);
  // Closing must clear the UI and write the session under the temporary HOME. The next instance
  // reads that session at construction, before any window opens.
  iplug::igraphics::CloseWindow(*t.plug);
  EXPECT_EQ(t.plug->GetUI(), nullptr);
  EXPECT_FALSE(plugin_test::SessionBytes(t.home).empty()) << "the session is saved on closing";
  t.plug.reset();

  t.plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});
  EXPECT_EQ(t.plug->GetEditorWidth(), 1400);
  t.Open();
  EXPECT_EQ(t.ui().Width(), 1400);
  EXPECT_EQ(t.ui().Height(), 820);
  // 1400x820 puts the grip at 1379 to 1399 across and 799 to 819 down.
  EXPECT_EQ(t.ui().GetCornerResizer()->GetRECT(), IRECT(1379, 799, 1399, 819))
      << "laid out at the restored size";
}

TEST(AnalyzerEditor, APlugInDestroyedWithItsWindowOpenTakesTheWindowWithIt) {
  OpenAnalyzer t;
  // Destroying the plug-in with its window still open must leave no session bytes behind.
  t.plug.reset();
  EXPECT_TRUE(plugin_test::SessionBytes(t.home).empty()) << "no close hook runs in the destructor";
}

}  // namespace
