// End to end through real parts for the meter modules: a private PulseAudio server's sine source
// (1 kHz at half of full scale) feeds the host's audio stream, the plug-in's window (headless
// backend) draws the loudness, level, VU and goniometer modules from the analyser view's model,
// and the readouts in the model that drew the last picture agree with the engine's own figures.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/iplug_app_host.h"
#include "host/message_box.h"
#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_headless.h"
#include "plugin/editor_layout.h"
#include "plugin/spectrum_analyzer.h"
#include "render/loudness_module.h"
#include "render/meter_strip.h"
#include "tests/common/pulse_server.h"
#include "tests/common/temp_home.h"
#include "ui/module_layout.h"
#include "view/analyzer_view.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kSine = "Sine source at 1000 Hz";

TEST(LiveMeters, TheSineSourcesReadoutsInTheDrawnModelAreTheEnginesFigures) {
  test_support::TempHome home;
  test_support::PulseServer server;
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();
  std::filesystem::create_directories(home.dataFolder());
  std::ofstream(home.dataFolder() + "/settings.ini", std::ios::binary)
      << "[audio]\ndriver=0\nindev=" << kSine
      << "\nbuffer=512\nsr=48000\n[midi]\nindev=off\noutdev=off\n";
  iplug::SetMessageBoxPoster([](const std::string&, const std::string&, iplug::BoxButtons,
                                std::function<void(bool)> closed) { closed(false); });

  iplug::igraphics::SetGraphicsBackend(iplug::igraphics::GraphicsBackend::Headless);
  SetAnalyzerViewFactory(&spectrum_ui::MakeAnalyzerView);
  iplug::IPlugAPPHost* host = iplug::IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  spectrum_ui::ModuleLayout layout;
  ASSERT_TRUE(
      spectrum_ui::ModuleLayout::Parse("T:V(H(1@0.5,2@0.5)@0.5,H(3@0.5,4@0.5)@0.5)", layout));
  plug.WriteLayout(layout);
  plug.SetEditorSize(1100, 640);
  ASSERT_NE(iplug::igraphics::OpenWindow(plug, nullptr), nullptr);
  auto& ui = *static_cast<iplug::igraphics::IGraphicsHeadless*>(plug.GetUI());
  AnalyzerView* view = nullptr;
  for (int i = 0; i < ui.NControls() && !view; ++i)
    view = dynamic_cast<AnalyzerView*>(ui.GetControl(i));
  ASSERT_NE(view, nullptr);

  ASSERT_TRUE(host->TryToChangeAudio()) << host->lastAudioError;
  // A second of audio with frames drawn as it comes: the momentary window (0.4 s) is full and the
  // meters have settled.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (plug.worker->copySnapshot().seconds < 1.0 && std::chrono::steady_clock::now() < deadline) {
    ui.Draw();
    std::this_thread::sleep_for(16ms);
  }
  ASSERT_GE(plug.worker->copySnapshot().seconds, 1.0) << "no audio arrived";
  // With the stream closed the engine's figures stand still; the next frame draws them.
  host->CloseAudio();
  // The analysis first takes every frame still in its ring (slow on a busy machine), then
  // publishes its last block within a few milliseconds.
  for (int i = 0; i < 1000 && plug.worker->queued() != 0; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(300ms);
  ui.Draw();
  ASSERT_TRUE(ui.WritePng(home.path() + "/meters.png"));
  const spectrum::Snapshot engine = plug.worker->copySnapshot();
  const spectrum_ui::Model& model = view->CurrentModel();

  // The level meter's true-peak readout: the sine's half of full scale, -6.0 dBFS.
  const std::string truePeak = spectrum_ui::Db1(model.meters.truePeak[0], "-.-");
  EXPECT_EQ(truePeak, spectrum_ui::Db1(engine.truePeak[0], "-.-"));
  EXPECT_NEAR(model.meters.truePeak[0], -6.02, 0.2);
  EXPECT_NEAR(model.meters.peakMax[0], engine.peakMax[0], 1e-9);
  EXPECT_NEAR(model.meters.peakMax[0], -6.02, 0.1);

  // The loudness module's momentary readout.
  const spectrum_ui::LoudnessScale scale = spectrum_ui::LoudnessScaleOf(model);
  ASSERT_TRUE(std::isfinite(engine.momentary));
  EXPECT_EQ(spectrum_ui::LoudnessText(model.loudness.momentary, scale),
            spectrum_ui::LoudnessText(engine.momentary, scale));
  // A 1 kHz sine at -6 dBFS reads about -9 LUFS in one channel, -6 LUFS in two.
  EXPECT_GT(engine.momentary, -12.0);
  EXPECT_LT(engine.momentary, -4.0);

  iplug::SetMessageBoxPoster({});
  iplug::IPlugAPPHost::sInstance.reset();
}

}  // namespace
