// Texts drawn by the interface come from device names, files and the user, and coordinates
// from measurements that may be NaN or huge. Whatever arrives, the renderer must not crash and
// its Cairo target must stay usable: after the fuzzed drawing one plain rectangle still fills.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/nanovg/nanovg_cairo.h"

namespace {

// Owns a 64×48 ARGB32 Cairo image surface and a NanoVG context drawing into it; made once as a
// function static, so every input draws on the same target.
struct Renderer {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 48);
  NVGcontext* vg = nvgCreateCairo(0);
  Renderer() {
    nvgCairoSetTarget(vg, surface);
    // QUELMORA_SOURCE_DIR_FALLBACK is a build macro naming the source tree; both fonts load from
    // its resources folder.
    const std::string fonts = std::string(QUELMORA_SOURCE_DIR_FALLBACK) + "/resources/";
    nvgCreateFont(vg, "Saira", (fonts + "Saira-Medium.ttf").c_str());
    nvgCreateFont(vg, "Marker", (fonts + "PermanentMarker-Regular.ttf").c_str());
  }
};

// Hands out fuzz bytes in order; once they run out, Byte gives 0 and Float gives 0 without
// advancing.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : bytes(data), length(size) {}
  bool More() const { return next < length; }
  uint8_t Byte() { return next < length ? bytes[next++] : 0; }
  // Copies raw bytes, so any float bit pattern, NaN, infinity and denormals included, reaches the
  // drawing calls.
  float Float() {
    float v = 0;
    if (length - next >= sizeof v) {
      std::memcpy(&v, bytes + next, sizeof v);
      next += sizeof v;
    }
    return v;
  }
  std::string Text() {
    // A length byte of up to 255, cut to the bytes left, so the text may hold any bytes, invalid
    // UTF-8 included.
    const size_t n = std::min<size_t>(Byte(), length - next);
    std::string text(reinterpret_cast<const char*>(bytes + next), n);
    next += n;
    return text;
  }

 private:
  const uint8_t* bytes;
  size_t length;
  size_t next = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Renderer renderer;
  NVGcontext* vg = renderer.vg;
  Reader in(data, size);
  // The low bit of the first byte picks a pixel ratio of 1 or 2.
  nvgBeginFrame(vg, 64, 48, 1.0f + (in.Byte() & 1));
  // Each step consumes at least its selector byte and at most 64 run, so the loop ends even when
  // floats run short.
  for (int steps = 0; in.More() && steps < 64; ++steps) {
    // Selectors 0 to 14 have their own call; 15 falls to default.
    switch (in.Byte() % 16) {
      case 0:
        nvgMoveTo(vg, in.Float(), in.Float());
        break;
      case 1:
        nvgLineTo(vg, in.Float(), in.Float());
        break;
      case 2:
        nvgArc(vg, in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Byte() % 3);
        break;
      case 3:
        nvgRoundedRect(vg, in.Float(), in.Float(), in.Float(), in.Float(), in.Float());
        break;
      case 4:
        nvgTransform(vg, in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float());
        break;
      case 5:
        nvgScissor(vg, in.Float(), in.Float(), in.Float(), in.Float());
        break;
      case 6:
        nvgIntersectScissor(vg, in.Float(), in.Float(), in.Float(), in.Float());
        break;
      case 7:
        nvgFillPaint(
            vg, nvgBoxGradient(vg, in.Float(), in.Float(), in.Float(), in.Float(), in.Float(),
                               in.Float(), nvgRGBA(255, 0, 0, 255), nvgRGBA(0, 0, 255, in.Byte())));
        break;
      case 8:
        nvgStrokePaint(vg, nvgLinearGradient(vg, in.Float(), in.Float(), in.Float(), in.Float(),
                                             nvgRGB(1, 2, 3), nvgRGBA(4, 5, 6, 0)));
        break;
      case 9:
        nvgFill(vg);
        break;
      case 10:
        nvgStrokeWidth(vg, in.Float());
        nvgStroke(vg);
        break;
      case 11:
        // Face ids 0 to 2 are tried against the fonts loaded in Renderer.
        nvgFontFaceId(vg, in.Byte() % 3);
        nvgFontSize(vg, in.Float());
        nvgTextLetterSpacing(vg, in.Float());
        break;
      case 12: {
        const std::string t = in.Text();
        nvgText(vg, in.Float(), in.Float(), t.data(), t.data() + t.size());
        break;
      }
      case 13: {
        const std::string t = in.Text();
        nvgTextBox(vg, in.Float(), in.Float(), in.Float(), t.data(), t.data() + t.size());
        break;
      }
      case 14: {
        const std::string t = in.Text();
        float b[4];
        nvgTextBounds(vg, in.Float(), in.Float(), t.data(), t.data() + t.size(), b);
        break;
      }
      default:
        nvgTextAlign(vg, in.Byte());
        nvgBeginPath(vg);
        break;
    }
  }
  // The context outlives this input, so the fuzzed transform, scissor and any open path are
  // cleared before the check rectangle.
  nvgResetTransform(vg);
  nvgResetScissor(vg);
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 64, 48);
  nvgFillColor(vg, nvgRGB(10, 200, 30));
  nvgFill(vg);
  nvgEndFrame(vg);
  if (cairo_surface_status(renderer.surface) != CAIRO_STATUS_SUCCESS) std::abort();
  const auto* pixels =
      reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(renderer.surface));
  // Cairo's ARGB32 holds a pixel as one native word 0xAARRGGBB, so this is the opaque fill 10,
  // 200, 30 on the top-left pixel.
  if (pixels[0] != 0xFF0AC81Eu) std::abort();
  return 0;
}
