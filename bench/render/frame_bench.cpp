// Cost of whole interface frames drawn through the headless backend on one thread, at the
// default window size and at a large one: the frame alone, the module panels with their chrome,
// and everything that draws no plot; the spectrum module with live curves (generated sound
// through the real engine) in each of its looks, whole and where only the curves changed; all
// ten modules at full scale, and each analysis module alone filling the module area; the
// settings page (a module's page, the REMOTE page, the AUDIO INPUT page and a module's COLOURS
// page), the about page over the modules and the window with the add menu open.
//
// Frames that the program draws again and again under the same layout, size, theme and settings
// (live curves, full-scale readings) are drawn under a fixed static key, as the view draws them:
// the window frame's and the modules' static parts come from the static layer, taken in the first
// frame. The pages and menus are drawn only when such an input changed, so they draw everything.

#include <benchmark/benchmark.h>

#include "render/frame.h"
#include "render/gonio_glow_image.h"
#include "render/primitives.h"
#include "render/probe/analysis_demo.h"
#include "render/probe/meter_demo.h"
#include "render/spectrum_module.h"
#include "tests/render/headless_frame.h"
#include "tests/render/live_spectrum.h"
#include "tests/ui/module_kinds.h"
#include "ui/parameters.h"
#include "ui/window_layout.h"

namespace {

using render_test::HeadlessFrame;

// A window of the given size with the plug-in's default parameters and the default layout
// (spectrum, goniometer, level meter), the pointer over the spectrum module.
struct Window {
  explicit Window(const benchmark::State& state)
      : frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))) {
    spectrum_ui::Model& m = frame.model();
    m.params = spectrum_plugin::DefaultParamValues();
    m.hoverModule = spectrum_ui::ModuleKind::Spectrum;
    layout = spectrum_ui::ComputeLayout(m);
  }
  HeadlessFrame frame;
  spectrum_ui::Layout layout;
};

void Label(benchmark::State& state, const Window& w) {
  if (!w.frame.FontsLoaded()) state.SkipWithError("fonts not found");
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}

// Draw() as the view calls it, with the back buffer cleared first as every frame does.
void WholeFrame(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  for (auto _ : state) w.frame.Draw();
}

void WindowFrameOnly(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  w.frame.SetPaint([&](NVGcontext* vg) { spectrum_ui::DrawFrame(vg, w.frame.model(), w.layout); });
  for (auto _ : state) w.frame.Draw();
}

// The panel of each placed module with the module chrome: what every module costs before it
// draws its content.
void SurfacesAndChrome(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  const bool light = state.range(2) != 0;
  w.frame.SetPaint([&](NVGcontext* vg) {
    for (const auto& placed : w.layout.modules) spectrum_ui::ModuleSurface(vg, placed.rect, light);
    spectrum_ui::DrawModuleChrome(vg, w.frame.model(), w.layout);
  });
  for (auto _ : state) w.frame.Draw();
}

// Everything of the default window that is not a plot: the frame, each module's panel and
// title, and the chrome.
void PlotFreeParts(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  w.frame.SetPaint([&](NVGcontext* vg) {
    const spectrum_ui::Model& m = w.frame.model();
    spectrum_ui::DrawFrame(vg, m, w.layout);
    for (const auto& placed : w.layout.modules) {
      nvgSave(vg);
      spectrum_ui::ModuleSurface(vg, placed.rect, m.colours.surfaceLight);
      spectrum_ui::Label(vg, placed.rect.x + 22, placed.rect.y + 23,
                         spectrum_ui::ModuleInfoOf(placed.module).name,
                         {.face = spectrum_ui::kSaira,
                          .size = 13,
                          .colour = spectrum_ui::kTextMuted,
                          .tracking = 2.4f,
                          .align = spectrum_ui::kAlignLeft});
      nvgRestore(vg);
    }
    spectrum_ui::DrawModuleChrome(vg, m, w.layout);
  });
  for (auto _ : state) w.frame.Draw();
}

// The spectrum module's looks by the benchmark's third argument: plain, level colours, visible
// light, and the rich level colours of the CLASSIC palette.
void ApplyLook(spectrum_ui::Model& m, int look) {
  m.params[kSpectrumColours] = look == 2 ? 1 : 0;
  m.params[kSpectrumLevelColours] = look == 1 ? 1 : 0;
  m.colours.ApplyTheme(look == 3 ? 5 : 0);
}

constexpr const char* kLookNames[] = {"plain", "level", "light", "classic"};

// A window whose spectrum module shows live curves of pink noise and a 1 kHz tone, in stereo
// (two curves) with the peak hold on, as a fresh plug-in draws them.
struct LiveWindow : Window {
  explicit LiveWindow(benchmark::State& state) : Window(state) {
    spectrum_ui::Model& m = frame.model();
    m.hoverModule = std::nullopt;
    frame.SetStaticKey(1);
    ApplyLook(m, static_cast<int>(state.range(2)));
    live_spectrum::Feed(display, m, live_spectrum::Measure(m, {}));
    m.spectrum = &display;
    Label(state, *this);
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + " " +
                   kLookNames[state.range(2)]);
  }
  spectrum::SpectrumDisplay display;
};

// The whole default window with live spectrum curves.
void WholeFrameLive(benchmark::State& state) {
  LiveWindow w(state);
  // The first frame takes the static layer.
  w.frame.Draw();
  for (auto _ : state) w.frame.Draw();
}

// The whole default window with live spectrum curves where only the curves changed since the
// last frame: the spectrum module alone is drawn again (with what reaches into its part of the
// window), clipped, as the view's damage asks for.
void CurvesOnlyFrame(benchmark::State& state) {
  LiveWindow w(state);
  const spectrum_ui::Rect& r = w.layout.moduleRect[spectrum_ui::ModuleKind::Spectrum];
  w.frame.Draw();
  w.frame.SetDamage({{r.x, r.y, r.right(), r.bottom()}});
  for (auto _ : state) w.frame.Draw();
}

// The spectrum module alone (its panel, grid, curves, keyboard and legend) with live curves.
void SpectrumModule(benchmark::State& state) {
  LiveWindow w(state);
  w.frame.SetPaint(
      [&](NVGcontext* vg) { spectrum_ui::DrawSpectrumModule(vg, w.frame.model(), w.layout); });
  for (auto _ : state) w.frame.Draw();
}

// All ten modules in one window, or one module alone filling the module area (by the third
// argument: -1 for all ten, else the kind), every reading at full scale: independent full-scale
// noise through the real engine, the oscilloscope's worst case, and 7.1 for the surround meter.
struct ModulesWindow : Window {
  explicit ModulesWindow(benchmark::State& state) : Window(state) {
    spectrum_ui::Model& m = frame.model();
    m.hoverModule = std::nullopt;
    const int kind = static_cast<int>(state.range(2));
    const char* ten =
        "T:V(H(0@0.4,1@0.3,2@0.3)@0.34,H(3@0.12,4@0.22,5@0.33,8@0.33)@0.33,"
        "H(6@0.4,7@0.2,9@0.4)@0.33)";
    const std::string layout = kind < 0 ? ten : "T:" + std::to_string(kind);
    if (!spectrum_ui::ModuleLayout::Parse(layout, m.layout)) state.SkipWithError("layout");
    m.params[kPhaseCorrelationLowestHold] = 1;
    m.params[kPhaseCorrelationHistory] = 2;
    m.params[kScopeTrigger] = 1;
    frame.SetStaticKey(1);
    spectrum_ui::FillMeters(m, spectrum_ui::MeterFill::FullScale, &glow);
    spectrum_ui::FillAnalysis(m, spectrum_ui::MeterFill::FullScale, demo, 8);
    live_spectrum::Feed(display, m, live_spectrum::Measure(m, {}));
    m.spectrum = &display;
    Label(state, *this);
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + " " +
                   (kind < 0 ? std::string("all ten") : spectrum_ui::ModuleInfoOf(kind).name));
  }
  spectrum_ui::GonioGlowImage glow;
  spectrum_ui::AnalysisDemo demo;
  spectrum::SpectrumDisplay display;
};

// All ten: the whole window, as the view draws it; one module: that module's drawing alone.
void ModulesFrame(benchmark::State& state) {
  ModulesWindow w(state);
  const int kind = static_cast<int>(state.range(2));
  spectrum_ui::Model& m = w.frame.model();
  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(m);
  if (kind >= 0) {
    w.frame.SetPaint([&](NVGcontext* vg) {
      nvgSave(vg);
      spectrum_ui::DrawModule(vg, m, layout, spectrum_ui::ModuleKind{kind}, w.frame.resources());
      nvgRestore(vg);
    });
  }
  // The spectrogram gains a column each frame, as it does while sound comes in, so a strip of
  // its picture is handed to the context every frame.
  const std::vector<float> column(static_cast<size_t>(std::max(w.demo.spectrogram.height, 2)),
                                  -3.0f);
  w.frame.Draw();
  for (auto _ : state) {
    w.demo.spectrogram.WriteColumn(column, 0);
    w.frame.Draw();
  }
}

void ModuleSets(benchmark::internal::Benchmark* b) {
  for (int kind : {-1, 5, 6, 7, 8, 9}) {
    b->Args({1100, 640, kind})->Args({2600, 1600, kind});
  }
  b->Unit(benchmark::kMillisecond);
}

// The settings page over the module area: the spectrum module's own page (its parameter rows,
// with a hovered stepper), and the global REMOTE page with the remote display on and its QR code.
void SettingsPage(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  spectrum_ui::Model& m = w.frame.model();
  m.settingsOpen = true;
  m.settingsModule = spectrum_ui::ModuleKind::Spectrum;
  m.hover = {spectrum_ui::HitKind::Widget, 1, 1};
  for (auto _ : state) w.frame.Draw();
}

void RemotePage(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  spectrum_ui::Model& m = w.frame.model();
  m.settingsOpen = true;
  m.settingsTab = spectrum_ui::SettingsTab::Remote;
  m.remote.on = true;
  m.remote.server.running = true;
  m.remote.server.port = 8080;
  m.remote.server.clients = 2;
  m.remote.server.address = "192.168.1.20";
  m.remote.server.localName = "studio-desk";
  m.remote.server.serverText = "Serving on port 8080";
  // A version 3 code's size, every other module dark: as many rectangles as a real code.
  m.remote.qrSize = 29;
  m.remote.qr.assign(29 * 29, false);
  for (std::size_t i = 0; i < m.remote.qr.size(); i += 2) m.remote.qr[i] = true;
  for (auto _ : state) w.frame.Draw();
}

// The AUDIO INPUT page of an interface with four inputs, three rates and three clocks, samples
// arriving at another rate and a pair hovered: every part of the page drawn.
void AudioPage(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  spectrum_ui::Model& m = w.frame.model();
  m.settingsOpen = true;
  m.settingsTab = spectrum_ui::SettingsTab::AudioInput;
  spectrum_ui::Model::AudioIn& a = m.audio;
  a.host = true;
  a.running = true;
  a.inputs = {"Built-in Audio Analog Stereo", "USB Audio Interface Analog Stereo",
              "Monitor of Built-in Audio", "Mikrofon \xc3\x9c \xe2\x80\x93 Eingang"};
  a.input = a.inputs[1];
  a.channels = 4;
  a.streamRate = 48000;
  a.rates = {44100, 48000, 96000};
  a.clockNames = {"Internal", "S/PDIF", "Word Clock"};
  a.currentClock = 1;
  a.channelNames = {"Front Left", "Front Right", "Rear Left", "Rear Right"};
  a.measuredRate = 44150;
  a.noSignal = true;
  m.hover = {spectrum_ui::HitKind::ChannelPair, 1, 0};
  for (auto _ : state) w.frame.Draw();
}

// The spectrum module's COLOURS page: its rows, quick colours, picker and two saved sets.
void ColoursPage(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  spectrum_ui::Model& m = w.frame.model();
  m.settingsOpen = true;
  m.settingsModule = spectrum_ui::ModuleKind::Spectrum;
  m.colourPage = true;
  m.colourSlot = 1;
  m.pickerHue = 0.3f;
  m.pickerSat = 0.7f;
  m.pickerValue = 0.9f;
  spectrum_ui::SavedColours set{"Warm stage", 0, {}};
  m.savedColours = {set, set};
  m.savedColours[1].name = "A very long name for a set of colours";
  m.hover = {spectrum_ui::HitKind::SavedColoursApply, 1, 0};
  for (auto _ : state) w.frame.Draw();
}

// The about card over the default window, its first link hovered.
void AboutPage(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  spectrum_ui::Model& m = w.frame.model();
  m.aboutOpen = true;
  m.buildDate = "2026-12-16";
  m.hover = {spectrum_ui::HitKind::AboutSiteLink, -1, 0};
  for (auto _ : state) w.frame.Draw();
}

// The default window with the add menu open over it, a row under the pointer.
void AddMenuOpen(benchmark::State& state) {
  Window w(state);
  Label(state, w);
  spectrum_ui::Model& m = w.frame.model();
  m.addMenuOpen = true;
  m.hover = {spectrum_ui::HitKind::AddMenuItem, 3, 0};
  for (auto _ : state) w.frame.Draw();
}

void SizesAndLooks(benchmark::internal::Benchmark* b) {
  for (int look = 0; look < 4; ++look) {
    b->Args({1100, 640, look})->Args({2600, 1600, look});
  }
  b->Unit(benchmark::kMillisecond);
}

// Full-scale noise in every meter: the worst case of the goniometer's classic traces (22 frames
// of 2399 pairs) and every bar at the top.
void FullScale(Window& w, spectrum_ui::GonioGlowImage& glow) {
  spectrum_ui::FillMeters(w.frame.model(), spectrum_ui::MeterFill::FullScale, &glow);
  w.layout = spectrum_ui::ComputeLayout(w.frame.model());
}

// The default layout complete (live spectrum curves, goniometer, level meter) as Draw() paints
// it, with the goniometer in its classic look (third argument 0; 2 with a new trace frame for
// each drawing) or the glow picture (1).
void DefaultLayoutFullScale(benchmark::State& state) {
  Window w(state);
  spectrum_ui::Model& m = w.frame.model();
  const bool arriving = state.range(2) == 2;
  m.params[kGoniometerStyle] = arriving ? 0.0 : static_cast<double>(state.range(2));
  spectrum::SpectrumDisplay display;
  live_spectrum::Feed(display, m, live_spectrum::Measure(m, {}));
  m.spectrum = &display;
  spectrum_ui::GonioGlowImage glow;
  FullScale(w, glow);
  w.frame.SetStaticKey(1);
  Label(state, w);
  static const char* const kStyles[] = {" classic", " glow", " classic, a new trace frame each"};
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) +
                 kStyles[state.range(2)]);
  // A new trace frame arrives for each drawing, as it does while sound comes in: the full-scale
  // frames and as many again at another gain take turns, the oldest leaving.
  std::vector<std::vector<float>>& frames = m.meters.gonioFrames;
  std::vector<std::vector<float>> pool = frames;
  for (const auto& frame : frames) {
    pool.push_back(frame);
    for (float& v : pool.back()) v *= 0.93f;
  }
  std::size_t next = frames.size() % pool.size();
  // One drawing first: the frames after it are the steady state the window keeps drawing.
  w.frame.Draw();
  for (auto _ : state) {
    if (arriving && !frames.empty()) {
      frames.erase(frames.begin());
      frames.push_back(pool[next]);
      next = (next + 1) % pool.size();
    }
    w.frame.Draw();
  }
}

// A loudness module (with its history graph) beside a VU module, classic (0) or horizon (1).
void LoudnessAndVuFullScale(benchmark::State& state) {
  Window w(state);
  spectrum_ui::Model& m = w.frame.model();
  spectrum_ui::ModuleLayout::Parse("T:H(1@0.5,2@0.5)", m.layout);
  m.params[kVuStyle] = static_cast<double>(state.range(2));
  m.params[kLoudnessCurve] = 1;
  spectrum_ui::GonioGlowImage glow;
  FullScale(w, glow);
  w.frame.SetStaticKey(1);
  Label(state, w);
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) +
                 (state.range(2) ? " horizon" : " classic"));
  w.frame.Draw();
  for (auto _ : state) w.frame.Draw();
}

// One meter module alone, drawn into its place of the default-size window (third argument: the
// kind), full scale.
void MeterModuleAlone(benchmark::State& state) {
  Window w(state);
  spectrum_ui::Model& m = w.frame.model();
  const int kind = static_cast<int>(state.range(2));
  spectrum_ui::ModuleLayout::Parse("T:H(" + std::to_string(kind) + "@0.5,0@0.5)", m.layout);
  m.params[kGoniometerStyle] = 0;
  spectrum_ui::GonioGlowImage glow;
  FullScale(w, glow);
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + " " +
                 spectrum_ui::ModuleInfoOf(kind).name);
  if (!w.frame.FontsLoaded()) state.SkipWithError("fonts not found");
  w.frame.SetPaint([&](NVGcontext* vg) {
    nvgSave(vg);
    spectrum_ui::DrawModule(vg, m, w.layout, spectrum_ui::ModuleKind{kind}, w.frame.resources());
    nvgRestore(vg);
  });
  // One drawing first, as for the whole layout: what a module keeps from one frame to the next
  // (the goniometer's trace coverage) is the steady state.
  w.frame.Draw();
  for (auto _ : state) w.frame.Draw();
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1100, 640})->Args({2600, 1600})->Unit(benchmark::kMillisecond);
}

BENCHMARK(WholeFrame)->Apply(Sizes);
BENCHMARK(WindowFrameOnly)->Apply(Sizes);
// The third argument switches the module light (the panels' radial glow) on or off.
BENCHMARK(SurfacesAndChrome)
    ->Args({1100, 640, 1})
    ->Args({1100, 640, 0})
    ->Args({2600, 1600, 1})
    ->Args({2600, 1600, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlotFreeParts)->Apply(Sizes);
BENCHMARK(WholeFrameLive)->Apply(SizesAndLooks);
BENCHMARK(CurvesOnlyFrame)->Apply(SizesAndLooks);
BENCHMARK(SpectrumModule)->Apply(SizesAndLooks);
BENCHMARK(SettingsPage)->Apply(Sizes);
BENCHMARK(RemotePage)->Apply(Sizes);
BENCHMARK(AddMenuOpen)->Apply(Sizes);
BENCHMARK(DefaultLayoutFullScale)
    ->Args({1100, 640, 0})
    ->Args({1100, 640, 1})
    ->Args({1100, 640, 2})
    ->Args({2600, 1600, 0})
    ->Args({2600, 1600, 1})
    ->Args({2600, 1600, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoudnessAndVuFullScale)
    ->Args({1100, 640, 0})
    ->Args({1100, 640, 1})
    ->Args({2600, 1600, 0})
    ->Args({2600, 1600, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MeterModuleAlone)
    ->Args({1100, 640, 1})
    ->Args({1100, 640, 2})
    ->Args({1100, 640, 3})
    ->Args({1100, 640, 4})
    ->Args({2600, 1600, 1})
    ->Args({2600, 1600, 2})
    ->Args({2600, 1600, 3})
    ->Args({2600, 1600, 4})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ModulesFrame)->Apply(ModuleSets);
BENCHMARK(AudioPage)->Apply(Sizes);
BENCHMARK(ColoursPage)->Apply(Sizes);
BENCHMARK(AboutPage)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
