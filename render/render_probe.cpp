// Draws one whole frame of the interface for a chosen layout, window size and a few model flags
// into a PNG, headless, so the drawing can be looked at without a display or a sound device.
//
//   render_probe [--size WxH] [--scale S] [--layout TEXT] [--set INDEX=VALUE]... [--settings]
//                [--no-light] [--hover WHAT] [--over K] [--in-handle] [--move K@X,Y]
//                [--invalid] [--dropped N] [--crop X,Y,W,H] [--png PATH]
//
// --hover takes status, curve, gear:K, close:K, handle:K or divider:N; --over K puts the pointer
// over module K (--in-handle: inside its drag handle); --move K@X,Y shows module K being moved
// with the pointer at (X, Y); --crop keeps only that rectangle (in points) of the frame, for a
// close look at --scale 4. Parameters start at the plug-in's defaults. The PNG (default
// frame.png) is written to a temporary file and renamed into place.

#include <cairo.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/igraphics/resource_paths.h"
#include "platform/nanovg/nanovg_cairo.h"
#include "plugin/parameters.h"
#include "render/frame.h"
#include "support/app_files.h"
#include "ui/model.h"

namespace {

template <typename T>
bool Read(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ReadPair(std::string_view text, char separator, std::string_view& a, std::string_view& b) {
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return false;
  a = text.substr(0, at);
  b = text.substr(at + 1);
  return true;
}

bool ReadSize(std::string_view text, float& w, float& h) {
  std::string_view a, b;
  int wi = 0;
  int hi = 0;
  if (!ReadPair(text, 'x', a, b) || !Read(a, wi) || !Read(b, hi)) return false;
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
  if (text == "curve") {
    hit = {HitKind::LoudnessCurve, -1, 0};
    return true;
  }
  std::string_view name, index;
  int n = 0;
  if (!ReadPair(text, ':', name, index) || !Read(index, n)) return false;
  if (name == "gear") {
    hit = {HitKind::ModuleGear, n, 0};
  } else if (name == "close") {
    hit = {HitKind::ModuleClose, n, 0};
  } else if (name == "handle") {
    hit = {HitKind::DragHandle, n, 0};
  } else if (name == "divider") {
    hit = {HitKind::Divider, n, 0};
  } else {
    return false;
  }
  return true;
}

bool ReadMove(std::string_view text, spectrum_ui::Model& model) {
  std::string_view kind, at, x, y;
  return ReadPair(text, '@', kind, at) && Read(kind, model.movingModule) &&
         ReadPair(at, ',', x, y) && Read(x, model.dragX) && Read(y, model.dragY);
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct FontFile {
  const char* name;
  const char* file;
};
constexpr FontFile kFonts[] = {{"Michroma", "Michroma-Regular.ttf"},
                               {"Saira", "Saira-Medium.ttf"},
                               {"Rajdhani", "Rajdhani-SemiBold.ttf"},
                               {"PermanentMarker", "PermanentMarker-Regular.ttf"}};

struct Crop {
  int x = 0, y = 0, w = 0, h = 0;  // points; w = 0 keeps the whole frame
};

bool ReadCrop(std::string_view text, Crop& crop) {
  std::string_view x, rest, y, rest2, w, h;
  return ReadPair(text, ',', x, rest) && ReadPair(rest, ',', y, rest2) &&
         ReadPair(rest2, ',', w, h) && Read(x, crop.x) && Read(y, crop.y) && Read(w, crop.w) &&
         Read(h, crop.h) && crop.x >= 0 && crop.y >= 0 && crop.w > 0 && crop.h > 0;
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
    for (const FontFile& font : kFonts) {
      const std::string file = iplug::igraphics::FindResourceFile(font.file);
      if (file.empty() || nvgCreateFont(vg, font.name, file.c_str()) < 0) {
        std::fprintf(stderr, "render_probe: font %s not found; its texts are missing\n", font.file);
      }
    }
    nvgCairoSetTarget(vg, surface);
    nvgBeginFrame(vg, model.width, model.height, scale);
    spectrum_ui::Draw(vg, model);
    nvgEndFrame(vg);
    cairo_surface_flush(surface);
    cairo_surface_t* shown = Cropped(surface, crop, scale);
    std::string bytes;
    ok = cairo_surface_write_to_png_stream(shown, AppendBytes, &bytes) == CAIRO_STATUS_SUCCESS &&
         kelsarn_files::WriteFileAtomically(path, bytes);
    cairo_surface_destroy(shown);
  }
  if (vg) nvgDeleteCairo(vg);
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "render_probe: could not write %s\n", path.c_str());
  return ok;
}

int Usage() {
  std::fprintf(stderr,
               "usage: render_probe [--size WxH] [--scale S] [--layout TEXT] "
               "[--set INDEX=VALUE]... [--settings] [--no-light] [--hover WHAT] [--over K] "
               "[--in-handle] [--move K@X,Y] [--invalid] [--dropped N] [--crop X,Y,W,H] "
               "[--png PATH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  spectrum_ui::Model model;
  for (const auto& spec : spectrum_plugin::kParamSpecs) {
    model.params[static_cast<size_t>(spec.index)] = spec.defaultValue;
  }
  float scale = 1.0f;
  Crop crop;
  std::string png = "frame.png";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const std::string_view value = hasValue ? argv[i + 1] : "";
    bool ok = true;
    if (arg == "--settings") {
      model.settingsOpen = true;
    } else if (arg == "--no-light") {
      model.colours.surfaceLight = false;
    } else if (arg == "--in-handle") {
      model.hoverHandle = true;
    } else if (arg == "--invalid") {
      model.valid = false;
    } else if (!hasValue) {
      return Usage();
    } else {
      ++i;
      if (arg == "--size") {
        ok = ReadSize(value, model.width, model.height);
      } else if (arg == "--scale") {
        ok = Read(value, scale) && scale >= 0.5f && scale <= 4.0f;
      } else if (arg == "--layout") {
        ok = spectrum_ui::ModuleLayout::Parse(value, model.layout);
      } else if (arg == "--set") {
        std::string_view index, number;
        int n = 0;
        double v = 0;
        ok = ReadPair(value, '=', index, number) && Read(index, n) && Read(number, v) && n >= 0 &&
             n < kNumParams;
        if (ok) model.params[static_cast<size_t>(n)] = v;
      } else if (arg == "--hover") {
        ok = ReadHover(value, model.hover);
      } else if (arg == "--over") {
        ok = Read(value, model.hoverModule);
      } else if (arg == "--move") {
        ok = ReadMove(value, model);
      } else if (arg == "--dropped") {
        ok = Read(value, model.dropped);
      } else if (arg == "--crop") {
        ok = ReadCrop(value, crop);
      } else if (arg == "--png") {
        png = value;
      } else {
        return Usage();
      }
    }
    if (!ok) {
      std::fprintf(stderr, "render_probe: cannot read %s %s\n", argv[i - 1], argv[i]);
      return 2;
    }
  }
  if (!Render(model, scale, crop, png)) return 1;
  std::printf("%s: %gx%g at scale %g\n", png.c_str(), model.width, model.height, scale);
  return 0;
}
