#pragma once
// The analyser view over the real plug-in, without a window: the test holds the view's clock
// and the snapshot each frame copies, and a stand-in host stream answers the audio polls. The
// device system is the in-memory one, so the poller thread never reaches a real device.

#include <chrono>
#include <initializer_list>
#include <memory>

#include "platform/audiodev/fake_device_system.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/common/temp_home.h"
#include "tests/plugin/device_control_fixture.h"
#include "tests/ui/module_kinds.h"
#include "view/analyzer_view.h"

namespace view_test {

struct ViewRig {
  explicit ViewRig(std::initializer_list<int> kinds, bool withHost = true) {
    audiodev::UseDeviceSystem(&devices);
    plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});
    if (withHost) {
      auto standIn = std::make_unique<plugin_test::StandInHost>();
      host = standIn.get();
      host->state.running = true;
      host->state.input = " Test Input";
      host->state.streamRate = 48000;
      plug->SetHostLink(std::move(standIn));
    }
    spectrum_ui::ModuleLayout layout;
    for (int kind : kinds) layout.Add(MK(kind));
    plug->WriteLayout(layout);
    view = std::make_unique<AnalyzerView>(iplug::igraphics::IRECT(0, 0, 1100, 640), *plug);
    view->clock = [this] { return now; };
    view->snapshotSource = [this](spectrum::Snapshot& copy) { copy = snapshot; };
  }
  ~ViewRig() {
    view.reset();
    const auto poller = plug->poller;
    plug.reset();
    plugin_test::AwaitFinished(poller);
    audiodev::UseDeviceSystem(nullptr);
  }

  // One frame, `seconds` after the previous one.
  void Step(double seconds) {
    now += std::chrono::duration_cast<AnalyzerView::Clock::duration>(
        std::chrono::duration<double>(seconds));
    view->Frame();
  }
  void StepFrames(int frames, double seconds) {
    for (int i = 0; i < frames; ++i) Step(seconds);
  }
  void SetParam(int index, double value) { plug->GetParam(index)->Set(value); }

  test_support::TempHome home;
  audiodev::FakeDeviceSystem devices;
  std::unique_ptr<SpectrumAnalyzer> plug;
  plugin_test::StandInHost* host = nullptr;
  std::unique_ptr<AnalyzerView> view;
  spectrum::Snapshot snapshot;
  AnalyzerView::TimePoint now{std::chrono::seconds(1000)};
};

// 1/60 s on a nanosecond clock, as a 60 Hz frame timer delivers it.
inline constexpr double kFrame = 16'666'667e-9;

}  // namespace view_test
