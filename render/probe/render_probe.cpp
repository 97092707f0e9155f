// Draws one whole frame of the interface for a chosen layout, window size and a few model flags
// into a PNG, headless, so the drawing can be looked at without a display or a sound device.
//
//   render_probe [--size WxH] [--scale S] [--layout TEXT] [--set INDEX=VALUE]... [--settings]
//                [--no-light] [--hover WHAT] [--over K] [--in-handle] [--move K@X,Y]
//                [--invalid] [--dropped N] [--meters-demo] [--meters WHAT] [--analysis WHAT]
//                [--surround 0|6|8|12] [--pointer X,Y] [--crop X,Y,W,H] [--png PATH]
//                [--page K] [--tab N] [--add-menu] [--host] [--remote] [--about] [--build DATE]
//                [--platform NAME] [--audio ok|mismatch|stopped] [--colours]
//
// --hover takes status, curve, about-site, about-mail, gear:K, close:K, handle:K, divider:N,
// add:K (an add-menu row) or widget:N (the plus side of settings row N); --over K puts the pointer
// over module K (--in-handle: inside its drag handle); --move K@X,Y shows module K being moved
// with the pointer at (X, Y); --crop keeps only that rectangle (in points) of the frame, for a
// close look at --scale 4. --meters fills the meter readings by hand (silence, music, full or
// nonfinite; --meters-demo is music), with the goniometer's glow picture fed from them;
// --analysis fills those and the analysis modules' readings (scope, phase, pictures) from the
// engine, --surround measuring 6, 8 or 12 channels for the surround module; --pointer puts the
// pointer over a plot at (X, Y) to show its readout. --page K opens module K's settings page,
// --tab N the global page on tab N (6 remote, 7 audio input); --host shows the input chip and the
// no-signal banner; --remote fills the REMOTE page (on, an address, its QR code); --audio
// ok|mismatch|stopped opens the AUDIO INPUT tab on a sample device; --colours switches a module
// page (--page K) to its COLOURS; --about opens the about page. Parameters start at the plug-in's
// defaults. The PNG (default frame.png) is written to a temporary file and renamed into place.

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <qrcodegen/qrcodegen.hpp>
#include <string>
#include <string_view>

#include "platform/iplug/resource_paths.h"
#include "platform/nanovg/nanovg_cairo.h"
#include "render/frame.h"
#include "render/probe/analysis_demo.h"
#include "render/probe/meter_demo.h"
#include "support/app_files.h"
#include "support/option_text.h"
#include "ui/fonts.h"
#include "ui/hit_test.h"
#include "ui/model.h"
#include "ui/parameters.h"
#include "ui/window_layout.h"

namespace {

using kelsarn_options::ReadNumber;
using kelsarn_options::SplitAt;

bool ReadSize(std::string_view text, float& w, float& h) {
  int wi = 0;
  int hi = 0;
  if (!kelsarn_options::ReadSize(text, wi, hi)) return false;
  if (wi < 1 || hi < 1 || wi > 8192 || hi > 8192) return false;
  w = static_cast<float>(wi);
  h = static_cast<float>(hi);
  return true;
}

bool ReadHover(std::string_view text, spectrum_ui::Hit& hit) {
  using spectrum_ui::HitKind;
  if (text == "status") {
    hit = {HitKind::StatusButton, -1, 0};
    return true;
  }
  if (text == "about-site") {
    hit = {HitKind::AboutSiteLink, -1, 0};
    return true;
  }
  if (text == "about-mail") {
    hit = {HitKind::AboutMailLink, -1, 0};
    return true;
  }
  if (text == "curve") {
    hit = {HitKind::LoudnessCurve, -1, 0};
    return true;
  }
  std::string_view name, index;
  int n = 0;
  if (!SplitAt(text, ':', name, index) || !ReadNumber(index, n)) return false;
  if (name == "gear") {
    hit = {HitKind::ModuleGear, n, 0};
  } else if (name == "close") {
    hit = {HitKind::ModuleClose, n, 0};
  } else if (name == "handle") {
    hit = {HitKind::DragHandle, n, 0};
  } else if (name == "divider") {
    hit = {HitKind::Divider, n, 0};
  } else if (name == "add") {
    hit = {HitKind::AddMenuItem, n, 0};
  } else if (name == "widget") {
    hit = {HitKind::Widget, n, 1};
  } else {
    return false;
  }
  return true;
}

// A sample audio record for the AUDIO INPUT tab: "ok", "mismatch" (samples at another rate and an
// outside clock) or "stopped" (an audio library error).
bool ReadAudio(std::string_view text, spectrum_ui::Model::AudioIn& audio) {
  audio.host = true;
  audio.inputs = {"Built-in Audio Analog Stereo", "USB Audio Interface Analog Stereo",
                  "Monitor of Built-in Audio", "Mikrofon Ü \xe2\x80\x93 Eingang"};
  audio.input = audio.inputs[1];
  audio.channels = 4;
  audio.firstChannel = 1;
  audio.streamRate = 48000;
  audio.rates = {44100, 48000, 96000};
  audio.clockNames = {"Internal", "S/PDIF", "Word Clock"};
  audio.currentClock = 0;
  audio.channelNames = {"Front Left", "Front Right", "Rear Left", "Rear Right"};
  if (text == "ok") {
    audio.running = true;
  } else if (text == "mismatch") {
    audio.running = true;
    audio.noSignal = true;
    audio.currentClock = 1;
    audio.measuredRate = 44150;
  } else if (text == "stopped") {
    audio.running = false;
    audio.error = "RtApiPulse::probeDeviceOpen: error connecting input to PulseAudio server.";
  } else {
    return false;
  }
  return true;
}

bool ReadFill(std::string_view text, spectrum_ui::MeterFill& fill) {
  using spectrum_ui::MeterFill;
  if (text == "silence") {
    fill = MeterFill::Silence;
  } else if (text == "music") {
    fill = MeterFill::Music;
  } else if (text == "full") {
    fill = MeterFill::FullScale;
  } else if (text == "nonfinite") {
    fill = MeterFill::NotFinite;
  } else {
    return false;
  }
  return true;
}

// A module kind by its number; -1 for none.
bool ReadKind(std::string_view text, std::optional<spectrum_ui::ModuleKind>& kind) {
  int number = 0;
  if (!ReadNumber(text, number)) return false;
  kind = spectrum_ui::ModuleKindOf(number);
  return kind.has_value() || number == -1;
}

bool ReadMove(std::string_view text, spectrum_ui::Model& model) {
  std::string_view kind, at, x, y;
  return SplitAt(text, '@', kind, at) && ReadKind(kind, model.movingModule) &&
         SplitAt(at, ',', x, y) && ReadNumber(x, model.dragX) && ReadNumber(y, model.dragY);
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct Crop {
  int x = 0, y = 0, w = 0, h = 0;  // points; w = 0 keeps the whole frame
};

bool ReadCrop(std::string_view text, Crop& crop) {
  std::string_view x, rest, y, rest2, w, h;
  return SplitAt(text, ',', x, rest) && SplitAt(rest, ',', y, rest2) && SplitAt(rest2, ',', w, h) &&
         ReadNumber(x, crop.x) && ReadNumber(y, crop.y) && ReadNumber(w, crop.w) &&
         ReadNumber(h, crop.h) && crop.x >= 0 && crop.y >= 0 && crop.w > 0 && crop.h > 0;
}

// The crop of a drawn frame, in pixels; the whole frame without a crop.
cairo_surface_t* Cropped(cairo_surface_t* frame, const Crop& crop, float scale) {
  if (crop.w == 0) return cairo_surface_reference(frame);
  const int w = static_cast<int>(crop.w * scale + 0.5f);
  const int h = static_cast<int>(crop.h * scale + 0.5f);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, frame, -crop.x * scale, -crop.y * scale);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

bool Render(const spectrum_ui::Model& model, float scale, const Crop& crop,
            const std::string& path) {
  const int w = static_cast<int>(model.width * scale + 0.5f);
  const int h = static_cast<int>(model.height * scale + 0.5f);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  NVGcontext* vg = nvgCreateCairo(0);
  bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && vg != nullptr;
  if (ok) {
    for (const spectrum_ui::FontFile& font : spectrum_ui::kFontFiles) {
      const std::string file = iplug::FindResourceFile(font.file);
      if (file.empty() || nvgCreateFont(vg, font.face, file.c_str()) < 0) {
        std::fprintf(stderr, "render_probe: font %s not found; its texts are missing\n", font.file);
      }
    }
    nvgCairoSetTarget(vg, surface);
    nvgBeginFrame(vg, model.width, model.height, scale);
    spectrum_ui::FrameResources resources;
    spectrum_ui::Draw(vg, model, resources);
    nvgEndFrame(vg);
    cairo_surface_flush(surface);
    cairo_surface_t* shown = Cropped(surface, crop, scale);
    std::string bytes;
    ok = cairo_surface_write_to_png_stream(shown, AppendBytes, &bytes) == CAIRO_STATUS_SUCCESS &&
         kelsarn_files::WriteFileAtomically(path, bytes, kelsarn_files::FileAccess::kFollowUmask);
    cairo_surface_destroy(shown);
  }
  if (vg) nvgDeleteCairo(vg);
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "render_probe: could not write %s\n", path.c_str());
  return ok;
}

// On stderr with status 2 after a bad option; on stdout with status 0 when asked for.
int Usage(bool asked = false) {
  std::fprintf(asked ? stdout : stderr,
               "usage: render_probe [--size WxH] [--scale S] [--layout TEXT] "
               "[--set INDEX=VALUE]... [--settings] [--no-light] [--hover WHAT] [--over K] "
               "[--in-handle] [--move K@X,Y] [--invalid] [--dropped N] [--meters-demo] "
               "[--meters silence|music|full|nonfinite] [--analysis silence|music|full|nonfinite] "
               "[--surround 0|6|8|12] [--pointer X,Y] [--crop X,Y,W,H] [--png PATH] [--page K] "
               "[--tab N] [--add-menu] [--host] [--remote] [--about] [--build DATE] "
               "[--platform NAME] [--audio ok|mismatch|stopped] [--colours]\n");
  return asked ? 0 : 2;
}

// The remote display on, one phone connected, its address and QR code.
void ShowRemote(spectrum_ui::Model& model) {
  model.remote.on = true;
  model.remote.server.running = true;
  model.remote.server.port = 8080;
  model.remote.server.clients = 1;
  model.remote.server.address = "192.168.1.20";
  model.remote.server.localName = "studio-desk";
  model.remote.server.serverText = "Serving the meters";
  const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(model.remote.server.Url().c_str(),
                                                               qrcodegen::QrCode::Ecc::MEDIUM);
  model.remote.qrSize = code.getSize();
  for (int y = 0; y < code.getSize(); ++y)
    for (int x = 0; x < code.getSize(); ++x) model.remote.qr.push_back(code.getModule(x, y));
}

// The stand-alone host's input chip, with a stream that runs without signal.
void ShowHost(spectrum_ui::Model& model) {
  model.audio.host = true;
  model.audio.running = true;
  model.audio.noSignal = true;
  model.audio.input = "USB Audio Interface Analog Stereo";
  model.audio.streamRate = 48000;
}

void OpenColourPage(spectrum_ui::Model& model) {
  // The page as the view opens it: the module's own group, its first row selected, one own
  // colour and two saved sets of that group.
  const int group = std::max(spectrum_ui::ColourGroupOf(model.settingsModule), 0);
  model.colourGroup = group;
  model.colourSlot = 5 * group + 1;
  model.pickerHue = 0.02f;
  model.pickerSat = 0.69f;
  model.pickerValue = 1.0f;
  const std::size_t row = model.settingsModule ? Index(*model.settingsModule) : 0;
  model.colours.module[row][static_cast<size_t>(model.colourSlot)] = spectrum_ui::Hex(0xFF5A50);
  spectrum_ui::SavedColours warm{"Warm stage", group, {}};
  spectrum_ui::SavedColours longNamed{"A very long name for a set of colours", group, {}};
  for (int c = 0; c < 5; ++c) {
    warm.colours[static_cast<size_t>(c)] = spectrum_ui::QuickColours[static_cast<size_t>(5 + c)];
    longNamed.colours[static_cast<size_t>(c)] = spectrum_ui::QuickColours[static_cast<size_t>(c)];
  }
  model.savedColours = {warm, longNamed};
}

// What the command line asks for besides the model.
struct Probe {
  spectrum_ui::Model model;
  float scale = 1.0f;
  Crop crop;
  std::string png = "frame.png";
  bool meters = false;
  bool analysis = false;
  bool pointer = false;
  int surround = 0;
  spectrum_ui::MeterFill fill = spectrum_ui::MeterFill::Music;
};

enum class OptionRead { Read, Bad, Unknown };

// Reads an option that takes a value.
OptionRead ReadValueOption(std::string_view arg, std::string_view value, Probe& probe) {
  bool ok = true;
  if (arg == "--size") {
    ok = ReadSize(value, probe.model.width, probe.model.height);
  } else if (arg == "--scale") {
    ok = ReadNumber(value, probe.scale) && probe.scale >= 0.5f && probe.scale <= 4.0f;
  } else if (arg == "--layout") {
    ok = spectrum_ui::ModuleLayout::Parse(value, probe.model.layout);
  } else if (arg == "--set") {
    int n = 0;
    double v = 0;
    ok = kelsarn_options::ReadSetting(value, kNumParams, n, v);
    if (ok) probe.model.params[static_cast<size_t>(n)] = v;
  } else if (arg == "--hover") {
    ok = ReadHover(value, probe.model.hover);
  } else if (arg == "--page") {
    probe.model.settingsOpen = true;
    ok = ReadKind(value, probe.model.settingsModule);
  } else if (arg == "--audio") {
    probe.model.settingsOpen = true;
    probe.model.settingsTab = spectrum_ui::SettingsTab::AudioInput;
    ok = ReadAudio(value, probe.model.audio);
  } else if (arg == "--tab") {
    probe.model.settingsOpen = true;
    int tab = 0;
    const std::optional<spectrum_ui::SettingsTab> known =
        ReadNumber(value, tab) ? spectrum_ui::SettingsTabOf(tab) : std::nullopt;
    ok = known.has_value();
    if (ok) probe.model.settingsTab = *known;
  } else if (arg == "--over") {
    ok = ReadKind(value, probe.model.hoverModule);
  } else if (arg == "--move") {
    ok = ReadMove(value, probe.model);
  } else if (arg == "--dropped") {
    ok = ReadNumber(value, probe.model.dropped);
  } else if (arg == "--meters") {
    probe.meters = ok = ReadFill(value, probe.fill);
  } else if (arg == "--analysis") {
    probe.analysis = ok = ReadFill(value, probe.fill);
  } else if (arg == "--pointer") {
    ok = kelsarn_options::ReadPoint(value, probe.model.mouseX, probe.model.mouseY);
    probe.pointer = ok;
  } else if (arg == "--surround") {
    ok = ReadNumber(value, probe.surround) && (probe.surround == 0 || probe.surround == 6 ||
                                               probe.surround == 8 || probe.surround == 12);
  } else if (arg == "--crop") {
    ok = ReadCrop(value, probe.crop);
  } else if (arg == "--build") {
    probe.model.buildDate = value;
  } else if (arg == "--platform") {
    probe.model.platform = value;
  } else if (arg == "--png") {
    probe.png = value;
  } else {
    return OptionRead::Unknown;
  }
  return ok ? OptionRead::Read : OptionRead::Bad;
}

}  // namespace

int main(int argc, char** argv) {
  Probe probe;
  spectrum_ui::Model& model = probe.model;
  model.params = spectrum_plugin::DefaultParamValues();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage(true);
    if (arg == "--settings") {
      model.settingsOpen = true;
    } else if (arg == "--colours") {
      model.colourPage = true;
    } else if (arg == "--about") {
      model.aboutOpen = true;
    } else if (arg == "--no-light") {
      model.colours.surfaceLight = false;
    } else if (arg == "--in-handle") {
      model.hoverHandle = true;
    } else if (arg == "--invalid") {
      model.valid = false;
    } else if (arg == "--remote") {
      ShowRemote(model);
    } else if (arg == "--add-menu") {
      model.addMenuOpen = true;
    } else if (arg == "--host") {
      ShowHost(model);
    } else if (arg == "--meters-demo") {
      probe.meters = true;
    } else if (i + 1 >= argc) {
      return Usage();
    } else {
      ++i;
      const OptionRead read = ReadValueOption(arg, argv[i], probe);
      if (read == OptionRead::Unknown) return Usage();
      if (read == OptionRead::Bad) {
        std::fprintf(stderr, "render_probe: cannot read %s %s\n", argv[i - 1], argv[i]);
        return 2;
      }
    }
  }
  spectrum_ui::GonioGlowImage glow;
  if (probe.meters || probe.analysis) spectrum_ui::FillMeters(model, probe.fill, &glow);
  spectrum_ui::AnalysisDemo demo;
  if (probe.analysis) spectrum_ui::FillAnalysis(model, probe.fill, demo, probe.surround);
  if (probe.pointer) {
    // Over a plot the view shows its readout.
    model.hover = spectrum_ui::HitTest(model, model.mouseX, model.mouseY);
    model.plotHover = true;
  }
  if (model.colourPage) OpenColourPage(model);
  if (!Render(model, probe.scale, probe.crop, probe.png)) return 1;
  std::printf("%s: %gx%g at scale %g\n", probe.png.c_str(), model.width, model.height, probe.scale);
  return 0;
}
