// Frames as the running program draws them while music plays: the real analyser view over the
// real plug-in, drawn by damage through the headless backend, fed every frame the next of a
// stream of snapshots that the engine made of pink noise, 1/60 s apart. Every curve and reading
// changes from one frame to the next, as in the program, so no coverage kept from one frame
// serves the next. The window as the program lays it out (a panel under the view, the resize
// grip over it). The default layout (spectrum, goniometer, level meter) in each spectrum look,
// at the default window size and a large one; CPU time per frame on the drawing thread. And the
// frame that answers a click on the + MODULE tab while the music plays (ProgramClick), and the
// frames of a steady tone (ProgramTone), whose readings move in their last bits alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "engine/meter_core.h"
#include "platform/igraphics/igraphics_headless.h"
#include "platform/iplug/ieditor_delegate.h"
#include "platform/nanovg/nanovg_layer.h"
#include "plugin/editor_layout.h"
#include "tests/render/live_spectrum.h"
#include "tests/view/view_rig.h"
#include "ui/colour_scheme.h"
#include "ui/module_layout.h"
#include "ui/parameters.h"
#include "view/analyzer_view.h"

namespace {

using view_test::kFrame;

// Snapshots of pink noise at about -20 dBFS, one per 1/60 s, after a second of lead-in so the
// spectrum, the levels and the loudness have settled; made once for every case.
const std::vector<spectrum::Snapshot>& PinkNoiseStream() {
  static const std::vector<spectrum::Snapshot> stream = [] {
    constexpr double kRate = 48000;
    constexpr int kLeadIn = 60, kKept = 180;
    constexpr auto kPerFrame = static_cast<std::size_t>(kRate / 60);
    live_spectrum::Sound sound;
    sound.pinkDb = -20;
    sound.toneHz = 0;
    sound.seconds = (kLeadIn + kKept) / 60.0;
    const std::vector<float> frames = live_spectrum::Frames(sound, kRate);
    spectrum::MeterCore core(kRate);
    std::vector<spectrum::Snapshot> out;
    out.reserve(kKept);
    for (int f = 0; f < kLeadIn + kKept; ++f) {
      core.process(frames.data() + 2 * kPerFrame * static_cast<std::size_t>(f), kPerFrame);
      if (f >= kLeadIn) out.push_back(core.snapshot());
    }
    return out;
  }();
  return stream;
}

constexpr int kToneFrames = 192;
constexpr double kToneCycleSeconds = kToneFrames * 800 / 48000.0;

// A steady 1 kHz sine at -12 dBFS on both channels, as the program's analysis publishes it: the
// levels after every block of 256 frames and everything every fourth block, each frame of the
// view (1/60 s) taking the newest publication, so that the scope's age and the levels' phase
// against the tone vary from frame to frame as in the program. 192 frames, a whole number of
// the tone's periods and of the publications' cycle, made once.
const std::vector<spectrum::Snapshot>& ToneStream() {
  static const std::vector<spectrum::Snapshot> stream = [] {
    constexpr double kRate = 48000;
    constexpr std::size_t kBlock = 256, kPerFrame = 800;
    constexpr int kLeadIn = 300, kKept = kToneFrames;
    // One period of 48 samples repeated, every period the same to the bit, as a generator that
    // plays one period from a table gives it.
    constexpr std::size_t kPeriod = 48;
    const double amplitude = std::pow(10.0, -12 / 20.0);
    const std::size_t count = (kLeadIn + kKept) * kPerFrame + kBlock;
    std::vector<float> frames(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
      const double phase = 2 * std::numbers::pi * static_cast<double>(i % kPeriod) / kPeriod;
      frames[2 * i] = frames[2 * i + 1] = static_cast<float>(amplitude * std::sin(phase));
    }
    spectrum::MeterCore core(kRate);
    // The FFT length the program measures with by default.
    core.setFftSize(16384);
    spectrum::Snapshot published = core.snapshot();
    std::vector<spectrum::Snapshot> out;
    out.reserve(kKept);
    std::size_t done = 0, blocks = 0;
    for (int f = 1; f <= kLeadIn + kKept; ++f) {
      for (; done + kBlock <= kPerFrame * static_cast<std::size_t>(f); done += kBlock) {
        core.process(frames.data() + 2 * done, kBlock);
        if (++blocks % 4 == 0) {
          core.snapshot(published);
        } else {
          core.levels(published);
        }
      }
      if (f > kLeadIn) out.push_back(published);
    }
    return out;
  }();
  return stream;
}

// The view the window's layout made last (its factory takes no state).
AnalyzerView* madeView = nullptr;

iplug::igraphics::IControl* MakeView(const iplug::igraphics::IRECT& bounds,
                                     SpectrumAnalyzer& plug) {
  madeView = new AnalyzerView(bounds, plug);
  return madeView;
}

constexpr const char* kLookNames[] = {"plain", "level", "light", "classic"};

// The plug-in's default layout and parameters with the spectrum in one of its looks (third
// argument): plain, level colours (the default), visible light, or the rich level colours of
// the CLASSIC palette.
struct Program {
  // The snapshots of pink noise, or `tone`: those of the steady tone, each at its own time.
  explicit Program(benchmark::State& state, bool tone = false);
  ~Program() { g.reset(); }
  // The next snapshot of the stream, 1/60 s later, and a frame drawn by damage.
  void Frame() {
    next = (next + 1) % stream->size();
    if (next == 0) ++cycles;
    seconds += kFrame;
    rig.now += std::chrono::duration_cast<AnalyzerView::Clock::duration>(
        std::chrono::duration<double>(kFrame));
    g->Draw();
  }

  view_test::ViewRig rig{{}};
  iplug::IEditorDelegate delegate{0};
  std::unique_ptr<iplug::igraphics::IGraphicsHeadless> g;
  AnalyzerView* view = nullptr;
  const std::vector<spectrum::Snapshot>* stream = &PinkNoiseStream();
  bool toneTimes = false;
  std::size_t next = 0;
  int cycles = 0;
  double seconds = 0;
};

Program::Program(benchmark::State& state, bool tone) {
  if (tone) {
    stream = &ToneStream();
    toneTimes = true;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int look = static_cast<int>(state.range(2));
  rig.plug->WriteLayout(spectrum_ui::ModuleLayout::Default());
  rig.plug->SetSampleRate(48000);
  g = std::make_unique<iplug::igraphics::IGraphicsHeadless>(delegate, w, h);
  // The program's window: its panel under the view, the view, and the resize grip.
  SetAnalyzerViewFactory(&MakeView);
  LayoutAnalyzerEditor(*rig.plug, *g);
  SetAnalyzerViewFactory(nullptr);
  view = std::exchange(madeView, nullptr);
  if (view == nullptr || nvgFindFont(g->GetDrawContext(), "Saira") < 0) {
    state.SkipWithError("no view or fonts not found");
    return;
  }
  view->clock = [this] { return rig.now; };
  view->snapshotSource = [this](spectrum::Snapshot& copy) {
    copy = (*stream)[next];
    // The tone's publications keep their own times, a cycle of the stream later each time round.
    copy.seconds = toneTimes ? copy.seconds + cycles * kToneCycleSeconds : seconds;
  };
  g->OpenWindow(nullptr);
  view->ApplyLook(spectrum_ui::ModuleKind::Spectrum, look == 3 ? 6 : look == 1 ? 1 : 0);
  rig.SetParam(kSpectrumColours, look == 2 ? 1 : 0);
  rig.SetParam(kSpectrumLevelColours, look == 1 ? 1 : 0);
  // A second of frames first: the static layer taken, the peak hold and averages running; ten
  // for the tone, whose crest factor and automatic zoom come to rest over seconds.
  for (int i = 0; i < (tone ? 600 : 60); ++i) Frame();
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " " + kLookNames[look]);
}

// The frame that answers a click on the + MODULE tab (the add menu opened or closed) while the
// music plays, as program_bench.sh's click cases click it: the frames between the clicks are not
// timed.
void ProgramClick(benchmark::State& state) {
  Program p(state);
  const spectrum_ui::Rect tab = spectrum_ui::ComputeLayout(p.view->CurrentModel()).addTab;
  iplug::igraphics::IMouseMod left;
  left.L = true;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 3; ++i) p.Frame();
    p.g->OnMouseDown(tab.x + tab.w / 2, tab.y + tab.h / 2, left, 0);
    p.g->OnMouseUp(tab.x + tab.w / 2, tab.y + tab.h / 2, left);
    state.ResumeTiming();
    p.Frame();
  }
}

void ProgramPinkNoise(benchmark::State& state) {
  Program p(state);
  NVGcontext* vg = p.g->GetDrawContext();
  const unsigned long long copiedBefore = nvgStaticCopiedPixels(vg);
  for (auto _ : state) p.Frame();
  // The static layer's pixels copied in per frame.
  state.counters["copied_px"] = benchmark::Counter(
      static_cast<double>(nvgStaticCopiedPixels(vg) - copiedBefore) /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)));
}

// A frame the benchmark times, apart from the frames that lead up to it: a profiler can count
// these alone (valgrind --tool=callgrind --toggle-collect='*TimedFrame*').
[[gnu::noinline]] void TimedFrame(Program& p) { p.Frame(); }

// The frames of a steady tone in the default look: every reading moves by its last bits at every
// frame while the picture hardly does.
void ProgramTone(benchmark::State& state) {
  Program p(state, true);
  for (auto _ : state) TimedFrame(p);
}

void SizesAndLooks(benchmark::internal::Benchmark* b) {
  for (int look = 0; look < 4; ++look) {
    b->Args({1100, 640, look})->Args({2600, 1600, look});
  }
  // The drawing may hand parts of a frame to helper threads: the CPU is the whole process's.
  b->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(ProgramPinkNoise)->Apply(SizesAndLooks);
BENCHMARK(ProgramTone)
    ->Args({1100, 640, 1})
    ->Args({2600, 1600, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ProgramClick)->Args({1100, 640, 1})->Args({2600, 1600, 1})->Unit(benchmark::kMillisecond);

}  // namespace
