// Draws the whole window with a live spectrum into a PNG, headless: generated sound (pink noise
// and a tone) goes through the real engine and a real spectrum display into the model, so the
// spectrum module can be looked at in each look and size without a sound device or a display.
//
//   spectrum_probe [--size WxH] [--scale S] [--look plain|level|light|classic]
//                  [--set INDEX=VALUE]... [--pink DB] [--tone HZ] [--tone-db DB]
//                  [--pointer X,Y] [--crop X,Y,W,H] [--png PATH]
//
// --pointer puts the pointer at (X, Y) in points, over the plot or a button (the hover is found
// by the hit test); --crop keeps only that rectangle (in points), for a close look at --scale 4.
// Parameters start at the plug-in's defaults.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "render/frame.h"
#include "support/option_text.h"
#include "tests/render/canvas.h"
#include "tests/render/live_spectrum.h"
#include "ui/hit_test.h"

namespace {

using kelsarn_options::ReadNumber;
using kelsarn_options::SplitAt;

// On stderr with status 2 after a bad option; on stdout with status 0 when asked for.
int Usage(bool asked = false) {
  std::fprintf(asked ? stdout : stderr,
               "usage: spectrum_probe [--size WxH] [--scale S] [--look plain|level|light|classic] "
               "[--set INDEX=VALUE]... [--pink DB] [--tone HZ] [--tone-db DB] [--pointer X,Y] "
               "[--crop X,Y,W,H] [--png PATH]\n");
  return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  float w = 1100, h = 640, scale = 1;
  std::string look = "plain";
  std::string png = "spectrum.png";
  live_spectrum::Sound sound;
  spectrum_ui::Model m;
  m.params = spectrum_plugin::DefaultParamValues();
  bool pointer = false;
  float crop[4] = {0, 0, 0, 0};
  float px = 0, py = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const std::string_view value = hasValue ? argv[i + 1] : "";
    if (arg == "--help" || arg == "-h") return Usage(true);
    std::string_view a, b;
    if (arg == "--size" && hasValue) {
      int wi = 0, hi = 0;
      if (!kelsarn_options::ReadSize(value, wi, hi) || wi < 1 || hi < 1 || wi > 8192 || hi > 8192)
        return Usage();
      w = static_cast<float>(wi);
      h = static_cast<float>(hi);
    } else if (arg == "--scale" && hasValue) {
      if (!ReadNumber(value, scale) || !(scale >= 0.5f && scale <= 4)) return Usage();
    } else if (arg == "--look" && hasValue) {
      look = value;
      if (look != "plain" && look != "level" && look != "light" && look != "classic")
        return Usage();
    } else if (arg == "--set" && hasValue) {
      int index = 0;
      double v = 0;
      if (!kelsarn_options::ReadSetting(value, kNumParams, index, v)) return Usage();
      m.params[static_cast<size_t>(index)] = v;
    } else if (arg == "--pink" && hasValue) {
      if (!ReadNumber(value, sound.pinkDb)) return Usage();
    } else if (arg == "--tone" && hasValue) {
      if (!ReadNumber(value, sound.toneHz)) return Usage();
    } else if (arg == "--tone-db" && hasValue) {
      if (!ReadNumber(value, sound.toneDb)) return Usage();
    } else if (arg == "--pointer" && hasValue) {
      if (!kelsarn_options::ReadPoint(value, px, py)) return Usage();
      pointer = true;
    } else if (arg == "--crop" && hasValue) {
      std::string_view c, d, e, f;
      if (!SplitAt(value, ',', a, b) || !SplitAt(b, ',', c, d) || !SplitAt(d, ',', e, f) ||
          !ReadNumber(a, crop[0]) || !ReadNumber(c, crop[1]) || !ReadNumber(e, crop[2]) ||
          !ReadNumber(f, crop[3]) || !(crop[2] > 0 && crop[3] > 0)) {
        return Usage();
      }
    } else if (arg == "--png" && hasValue) {
      png = value;
    } else {
      return Usage();
    }
    ++i;
  }
  m.width = w;
  m.height = h;
  m.params[kSpectrumLevelColours] = look == "level" ? 1 : 0;
  if (look == "light") m.params[kSpectrumColours] = 1;
  if (look == "classic") m.colours.ApplyTheme(5);

  spectrum::SpectrumDisplay display;
  live_spectrum::Feed(display, m, live_spectrum::Measure(m, sound), 90);
  m.spectrum = &display;
  if (pointer) {
    m.mouseX = px;
    m.mouseY = py;
    m.hover = spectrum_ui::HitTest(m, px, py);
    const auto k = m.hover.kind;
    using spectrum_ui::HitKind;
    m.plotHover = k == HitKind::SpectrumPlot || k == HitKind::StereoSpectrumPlot ||
                  k == HitKind::SpectrogramPlot || k == HitKind::PhasePlot;
  }

  render_test::Canvas canvas(static_cast<int>(w), static_cast<int>(h), scale);
  spectrum_ui::FrameResources resources;
  spectrum_ui::Draw(canvas.vg(), m, resources);
  canvas.End();
  const bool written =
      crop[2] > 0 ? canvas.WritePng(png, crop[0], crop[1], crop[2], crop[3]) : canvas.WritePng(png);
  if (!written) {
    std::fprintf(stderr, "spectrum_probe: could not write %s\n", png.c_str());
    return 1;
  }
  std::printf("%s: %dx%d, %s look, reference %.1f dB\n", png.c_str(), canvas.width(),
              canvas.height(), look.c_str(), display.reference);
  return 0;
}
