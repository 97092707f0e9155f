// Runs the real analyser with a generated signal and writes its window as a PNG, drawn headless:
// the plug-in as the host builds it, its layout function with the analyser view, 64-frame
// blocks through the wrapper, and one window frame per 1/60 s of audio on a clock that steps
// with the audio. Runs under a temporary HOME, so no session or settings file of the user is
// read or written and the picture depends only on the command line.

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_headless.h"
#include "plugin/editor_layout.h"
#include "plugin/spectrum_analyzer.h"
#include "support/option_text.h"
#include "ui/module_layout.h"
#include "view/analyzer_view.h"

namespace {

// Printed to stdout for --help, and to stderr after an unknown option or a missing value; a bad
// value prints only its own message.
constexpr const char* kUsage =
    "usage: analyzer_probe [options]\n"
    "  --signal tone|pink|silence  the generated input (default tone)\n"
    "  --tone HZ                   tone frequency (default 1000)\n"
    "  --level DBFS                peak level of the tone, RMS level of the noise (default -12)\n"
    "  --channels 1|2              connected inputs: one is analysed as L = R; on two, pink\n"
    "                              noise is two independent noises (default 2)\n"
    "  --frames N                  window frames, each 1/60 s of audio (default 120)\n"
    "  --rate HZ                   sample rate (default 48000)\n"
    "  --size WxH                  window size in points (default 1100x640)\n"
    "  --scale S                   drawing scale 1..4 (default 1)\n"
    "  --layout TEXT               module layout text, kinds with their shares, such as\n"
    "                              T:V(H(0@0.6,1@0.4)@0.6,H(2@0.5,4@0.5)@0.4)\n"
    "                              (default: spectrum, goniometer and level meter)\n"
    "  --set INDEX=VALUE           sets a parameter before the run (may repeat)\n"
    "  --png PATH                  where the window goes (default analyzer.png)\n"
    "  --help                      this text\n";

enum class Signal { Tone, Pink, Silence };

// The run as the command line sets it; each default matches the usage text.
struct Options {
  Signal signal = Signal::Tone;
  double toneHz = 1000.0;
  double levelDb = -12.0;
  int channels = 2;
  long frames = 120;
  double rate = 48000.0;
  int width = 1100;
  int height = 640;
  float scale = 1.f;
  // The layout text is only stored during parsing. main parses it after the plug-in exists, and
  // only when the option was given; otherwise the plug-in's own layout stays.
  bool hasLayout = false;
  std::string layout;
  // Index and value pairs are kept in command-line order and sent in that order, so a later --set
  // for the same index is applied last.
  std::vector<std::pair<int, double>> sets;
  std::string png = "analyzer.png";
};

using kelsarn_options::ReadNumber;

bool ParseSize(std::string_view text, int& w, int& h) {
  // Only sizes within the analyser's own width and height limits pass.
  return kelsarn_options::ReadSize(text, w, h) && w >= SpectrumAnalyzer::kMinWidth &&
         w <= SpectrumAnalyzer::kMaxWidth && h >= SpectrumAnalyzer::kMinHeight &&
         h <= SpectrumAnalyzer::kMaxHeight;
}

// 0 to go on, 1 after --help, 2 on a bad command line.
int ParseOptions(int argc, char** argv, Options& o) {
  // Every option but --help takes one value, so i advances by two per option. --help or -h ends
  // parsing wherever it appears, even after bad options.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 1;
    }
    // An option in last place has no value to read.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "analyzer_probe: %s needs a value\n%s", argv[i], kUsage);
      return 2;
    }
    const std::string_view value = argv[++i];
    bool ok = true;
    if (arg == "--signal") {
      if (value == "tone") {
        o.signal = Signal::Tone;
      } else if (value == "pink") {
        o.signal = Signal::Pink;
      } else if (value == "silence") {
        o.signal = Signal::Silence;
      } else {
        ok = false;
      }
    } else if (arg == "--tone") {
      ok = ReadNumber(value, o.toneHz) && o.toneHz >= 0 && o.toneHz <= 200000;
    } else if (arg == "--level") {
      ok = ReadNumber(value, o.levelDb) && o.levelDb >= -240 && o.levelDb <= 24;
    } else if (arg == "--channels") {
      ok = ReadNumber(value, o.channels) && (o.channels == 1 || o.channels == 2);
    } else if (arg == "--frames") {
      // The limit of 60 × 600 frames is ten minutes of audio at 60 frames a second.
      ok = ReadNumber(value, o.frames) && o.frames >= 1 && o.frames <= 60 * 600;
    } else if (arg == "--rate") {
      ok = ReadNumber(value, o.rate) && o.rate >= 8000 && o.rate <= 384000;
    } else if (arg == "--size") {
      ok = ParseSize(value, o.width, o.height);
    } else if (arg == "--scale") {
      ok = ReadNumber(value, o.scale) && o.scale >= 1.f && o.scale <= 4.f;
    } else if (arg == "--layout") {
      o.hasLayout = true;
      o.layout = value;
    } else if (arg == "--set") {
      int index = 0;
      double v = 0;
      ok = kelsarn_options::ReadSetting(value, kNumParams, index, v);
      if (ok) o.sets.emplace_back(index, v);
    } else if (arg == "--png") {
      // An empty path is refused; the run stops on it even though o.png was assigned first.
      ok = !value.empty();
      o.png = value;
    } else {
      // i has already been advanced to the value, so argv[i - 1] is the option's name.
      std::fprintf(stderr, "analyzer_probe: unknown option %s\n%s", argv[i - 1], kUsage);
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "analyzer_probe: bad value for %s: %s\n", argv[i - 1], argv[i]);
      return 2;
    }
  }
  return 0;
}

// A fresh HOME for the run, removed again at the end.
class ScratchHome {
 public:
  ScratchHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "analyzer-probe-XXXXXX").string();
    // mkdtemp replaces the six X's in place and creates the folder. On failure the path stays
    // empty, ok() is false, and HOME is left unchanged. XDG_DATA_HOME is unset so that anything
    // following the XDG rules derives its data folder from the new HOME.
    if (::mkdtemp(pattern.data()) != nullptr) {
      path = pattern;
      ::setenv("HOME", path.c_str(), 1);
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  ~ScratchHome() {
    std::error_code ignored;
    // The error_code overload is used so that a failed removal throws nothing out of the
    // destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  bool ok() const { return !path.empty(); }

 private:
  std::string path;
};

// One input sample after another: a sine, pink noise (white noise through a fixed set of
// first-order filters, seeded, so runs repeat) or silence.
class Generator {
 public:
  Generator(const Options& o, unsigned seed) : options(o), random(seed), white(-1.0, 1.0) {
    // Decibels become a linear factor: -12 dB gives about 0.251. That is the tone's peak, and
    // after the division by 1.74 below, the noise's RMS.
    amplitude = std::pow(10.0, o.levelDb / 20.0);
  }

  double Next() {
    // Time comes from the sample count rather than a running sum, so sample 48000 at 48000 Hz is
    // exactly 1 s.
    const double t = static_cast<double>(samples++) / options.rate;
    switch (options.signal) {
      case Signal::Tone:
        return amplitude * std::sin(2.0 * M_PI * options.toneHz * t);
      case Signal::Pink: {
        const double w = white(random);
        stages[0] = 0.99886 * stages[0] + w * 0.0555179;
        stages[1] = 0.99332 * stages[1] + w * 0.0750759;
        stages[2] = 0.96900 * stages[2] + w * 0.1538520;
        stages[3] = 0.86650 * stages[3] + w * 0.3104856;
        stages[4] = 0.55000 * stages[4] + w * 0.5329522;
        stages[5] = -0.7616 * stages[5] - w * 0.0168980;
        const double pink = stages[0] + stages[1] + stages[2] + stages[3] + stages[4] + stages[5] +
                            stages[6] + w * 0.5362;
        // Stage 6 is updated after the sum, so each sample's sum uses the value it got on the
        // previous sample.
        stages[6] = w * 0.115926;
        // The sum has an RMS of about 1.74 for uniform white noise in -1..1.
        return amplitude * pink / 1.74;
      }
      case Signal::Silence:
        return 0.0;
    }
    // This return is reached only for a value outside the three enumerators.
    return 0.0;
  }

 private:
  const Options& options;
  double amplitude = 0;
  long samples = 0;
  std::mt19937 random;
  std::uniform_real_distribution<double> white;
  double stages[7] = {};
};

// Feeds o.frames frames of the generated signal through the plug-in in 64-frame blocks and draws
// the window after each, with the view's clock stepping 1/60 s a frame.
void RunFrames(const Options& o, SpectrumAnalyzer& plug, iplug::igraphics::IGraphicsHeadless& ui,
               AnalyzerView::TimePoint& now) {
  // Fixed seeds make every run draw the same picture. The second seed gives the right channel its
  // own pink noise; for tone and silence the right copies the left and its generator is never
  // advanced.
  Generator left(o, 12345), right(o, 67890);
  std::vector<double> inL(64), inR(64), outL(64), outR(64);
  double* inputs[2] = {inL.data(), inR.data()};
  double* outputs[2] = {outL.data(), outR.data()};
  std::uint64_t fed = 0;
  // owed carries the fraction of a block from frame to frame. At 48000 Hz a frame owes 800
  // samples, 12.5 blocks: frame one runs 12 blocks and keeps 32 samples, frame two runs 13, and
  // each pair of frames feeds exactly 1600 samples.
  double owed = 0;
  for (long frame = 0; frame < o.frames; ++frame) {
    owed += o.rate / 60.0;
    while (owed >= 64) {
      for (int i = 0; i < 64; ++i) {
        inL[i] = left.Next();
        inR[i] = o.signal == Signal::Pink ? right.Next() : inL[i];
      }
      plug.AppProcess(inputs, outputs, 64);
      fed += 64;
      owed -= 64;
    }
    // This waits, with 10 as the limit passed to the call, for the worker to analyse every sample
    // fed so far before the frame is drawn.
    plug.worker->waitUntilAnalysed(fed, 10.0);
    // 16,666,667 ns is 1/60 s rounded to the nanosecond; `now` is what the view's clock returns,
    // so the view sees time advance only here.
    now += std::chrono::nanoseconds(16'666'667);
    ui.Draw();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // --help exits with 0, and a bad command line with 2.
  if (const int parsed = ParseOptions(argc, argv, o); parsed != 0) return parsed == 1 ? 0 : 2;

  // The scratch HOME is made before the plug-in is built, so anything it reads or writes under
  // HOME lands in the temporary folder.
  ScratchHome home;
  if (!home.ok()) {
    std::fputs("analyzer_probe: no temporary folder for the run\n", stderr);
    return 1;
  }
  // The backend and the view factory are set before the plug-in and its window are created.
  iplug::igraphics::SetGraphicsBackend(iplug::igraphics::GraphicsBackend::Headless);
  SetAnalyzerViewFactory(&spectrum_ui::MakeAnalyzerView);

  auto plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});
  for (const auto& [index, value] : o.sets)
    plug->SendParameterValueFromUI(index, plug->GetParam(index)->ToNormalized(value));
  if (o.hasLayout) {
    spectrum_ui::ModuleLayout layout;
    if (!spectrum_ui::ModuleLayout::Parse(o.layout, layout)) {
      std::fprintf(stderr, "analyzer_probe: the layout text is not a layout: %s\n",
                   o.layout.c_str());
      return 2;
    }
    // The layout is written before the reset and before the window opens.
    plug->WriteLayout(layout);
  }

  plug->SetSampleRate(o.rate);
  // 64 matches the block length RunFrames passes to AppProcess.
  plug->SetBlockSize(64);
  plug->SetStreamInputs(o.channels);  // a mono device is one connected input
  // The resets come after the rate, block size and inputs are set.
  plug->OnParamReset(iplug::kReset);
  plug->OnReset();

  plug->SetEditorSize(o.width, o.height);
  if (iplug::igraphics::OpenWindow(*plug, nullptr) == nullptr) {
    std::fputs("analyzer_probe: the window did not open\n", stderr);
    return 1;
  }
  // The headless backend was selected above, so the window's graphics are the headless kind.
  auto& ui = *static_cast<iplug::igraphics::IGraphicsHeadless*>(plug->GetUI());
  // The window is resized only when a scale other than 1 was asked for.
  if (o.scale != 1.f) ui.Resize(o.width, o.height, o.scale, true);
  AnalyzerView* view = nullptr;
  // The controls are scanned for the analyser view, stopping at the first one found.
  for (int i = 0; i < ui.NControls() && !view; ++i)
    view = dynamic_cast<AnalyzerView*>(ui.GetControl(i));
  if (!view) {
    std::fputs("analyzer_probe: the window has no analyser view\n", stderr);
    return 1;
  }
  // The view's clock steps with the audio, so every frame sees exactly 1/60 s.
  AnalyzerView::TimePoint now = AnalyzerView::Clock::now();
  // The lambda holds `now` by reference; `now` lives until main returns, after the window has
  // closed.
  view->clock = [&now] { return now; };

  RunFrames(o, *plug, ui, now);

  if (!ui.WritePng(o.png)) {
    std::fprintf(stderr, "analyzer_probe: cannot write %s\n", o.png.c_str());
    return 1;
  }
  // The summary line reads the worker's last snapshot: the highest peak and the RMS per channel,
  // and the correlation.
  const spectrum::Snapshot s = plug->worker->copySnapshot();
  std::printf(
      "%ld frames of %s at %.1f dBFS, %d channel(s), %.0f Hz: peak L %.2f R %.2f dBFS,"
      " rms L %.2f R %.2f dBFS, correlation %.2f\n",
      o.frames,
      o.signal == Signal::Tone   ? "tone"
      : o.signal == Signal::Pink ? "pink noise"
                                 : "silence",
      o.levelDb, o.channels, o.rate, s.peakMax[0], s.peakMax[1], s.rms[0], s.rms[1], s.correlation);
  std::printf("window %dx%d at scale %.2f, layout %s -> %s\n", ui.Width(), ui.Height(),
              ui.GetDrawScale(), plug->ReadLayout().Serialize().c_str(), o.png.c_str());
  // The window closes before the plug-in is destroyed at the end of main. The scratch HOME,
  // declared earlier, is removed after both.
  iplug::igraphics::CloseWindow(*plug);
  return 0;
}
