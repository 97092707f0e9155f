/*
 * Intercepts NanoVG's path, scissor, stroke-width, paint and text calls using the linker's __wrap_
 * and __real_ naming: each wrapper checks its numeric arguments and then forwards the call
 * unchanged. The count of failing calls and the first one's name sit in file-scope state that the
 * accessors read and reset. The text wrapper also appends what it drew to a list that joins
 * consecutive code points into whole texts. Nothing resets this state by itself, so tests reset it
 * before drawing and read it afterwards.
 */
#include "tests/render/finite_paths.h"

#include <cmath>

#include "platform/nanovg/nanovg.h"

namespace render_test {
namespace {

// Counts failing calls since the last reset; first only ever points at string literals, so it
// stays valid.
int count = 0;
const char* first = "";
std::vector<DrawnText> texts;

// Extends the last text when the piece shares its baseline and starts between 0.01 before and
// kTrackingGap after its end, otherwise starts a new text. Example: "A" at x 10 ending at 17, then
// "B" at 19 on the same y, give one text "AB" whose right is B's end; "B" at 22 would start a new
// text.
void Record(float x, float y, const char* s, const char* e, float right) {
  // A null end means the string runs to its terminating zero, as nvgText reads it.
  const std::string piece = e != nullptr ? std::string(s, e) : std::string(s);
  if (!texts.empty()) {
    DrawnText& last = texts.back();
    if (last.y == y && x >= last.right - 0.01f && x <= last.right + kTrackingGap) {
      last.text += piece;
      last.right = right;
      return;
    }
  }
  texts.push_back({piece, x, y, right});
}

template <typename... T>
void Check(const char* name, T... values) {
  // Fold over all arguments: a single NaN or infinity makes the call count, while finite values
  // return at once.
  if ((std::isfinite(static_cast<double>(values)) && ...)) return;
  // Later failures only raise the count, so the name points at the first one.
  if (count++ == 0) first = name;
}

}  // namespace

int NonFiniteCalls() { return count; }
void ResetNonFiniteCalls() {
  count = 0;
  first = "";
}
const char* FirstNonFiniteCall() { return first; }

const std::vector<DrawnText>& DrawnTexts() { return texts; }
void ResetDrawnTexts() { texts.clear(); }
// The pointer is into the list and holds only until the next reset or recorded text, since
// push_back may reallocate.
const DrawnText* FindDrawnText(const std::string& text, float top) {
  for (const DrawnText& t : texts) {
    if (t.text == text && t.y > top) return &t;
  }
  return nullptr;
}

}  // namespace render_test

using render_test::Check;

extern "C" {

// The linker resolves these to NanoVG's own functions when the binary is linked with wrapping, and
// sends calls to the plain names to the __wrap_ functions below.
void __real_nvgMoveTo(NVGcontext*, float, float);
void __real_nvgLineTo(NVGcontext*, float, float);
void __real_nvgBezierTo(NVGcontext*, float, float, float, float, float, float);
void __real_nvgRect(NVGcontext*, float, float, float, float);
void __real_nvgRoundedRect(NVGcontext*, float, float, float, float, float);
void __real_nvgCircle(NVGcontext*, float, float, float);
void __real_nvgEllipse(NVGcontext*, float, float, float, float);
void __real_nvgScissor(NVGcontext*, float, float, float, float);
void __real_nvgIntersectScissor(NVGcontext*, float, float, float, float);
void __real_nvgStrokeWidth(NVGcontext*, float);
float __real_nvgText(NVGcontext*, float, float, const char*, const char*);
NVGpaint __real_nvgLinearGradient(NVGcontext*, float, float, float, float, NVGcolor, NVGcolor);
NVGpaint __real_nvgRadialGradient(NVGcontext*, float, float, float, float, NVGcolor, NVGcolor);
NVGpaint __real_nvgImagePattern(NVGcontext*, float, float, float, float, float, int, float);

void __wrap_nvgMoveTo(NVGcontext* c, float x, float y) {
  Check("nvgMoveTo", x, y);
  __real_nvgMoveTo(c, x, y);
}
void __wrap_nvgLineTo(NVGcontext* c, float x, float y) {
  Check("nvgLineTo", x, y);
  __real_nvgLineTo(c, x, y);
}
void __wrap_nvgBezierTo(NVGcontext* c, float a, float b, float d, float e, float x, float y) {
  Check("nvgBezierTo", a, b, d, e, x, y);
  __real_nvgBezierTo(c, a, b, d, e, x, y);
}
void __wrap_nvgRect(NVGcontext* c, float x, float y, float w, float h) {
  Check("nvgRect", x, y, w, h);
  __real_nvgRect(c, x, y, w, h);
}
void __wrap_nvgRoundedRect(NVGcontext* c, float x, float y, float w, float h, float r) {
  Check("nvgRoundedRect", x, y, w, h, r);
  __real_nvgRoundedRect(c, x, y, w, h, r);
}
void __wrap_nvgCircle(NVGcontext* c, float x, float y, float r) {
  Check("nvgCircle", x, y, r);
  __real_nvgCircle(c, x, y, r);
}
void __wrap_nvgEllipse(NVGcontext* c, float x, float y, float rx, float ry) {
  Check("nvgEllipse", x, y, rx, ry);
  __real_nvgEllipse(c, x, y, rx, ry);
}
void __wrap_nvgScissor(NVGcontext* c, float x, float y, float w, float h) {
  Check("nvgScissor", x, y, w, h);
  __real_nvgScissor(c, x, y, w, h);
}
void __wrap_nvgIntersectScissor(NVGcontext* c, float x, float y, float w, float h) {
  Check("nvgIntersectScissor", x, y, w, h);
  __real_nvgIntersectScissor(c, x, y, w, h);
}
void __wrap_nvgStrokeWidth(NVGcontext* c, float w) {
  Check("nvgStrokeWidth", w);
  __real_nvgStrokeWidth(c, w);
}
float __wrap_nvgText(NVGcontext* c, float x, float y, const char* s, const char* e) {
  // Only the position is numeric; the returned right edge is handed back unchanged once the text
  // is recorded.
  Check("nvgText", x, y);
  const float right = __real_nvgText(c, x, y, s, e);
  if (s != nullptr) render_test::Record(x, y, s, e, right);
  return right;
}
NVGpaint __wrap_nvgLinearGradient(NVGcontext* c, float sx, float sy, float ex, float ey, NVGcolor a,
                                  NVGcolor b) {
  Check("nvgLinearGradient", sx, sy, ex, ey);
  return __real_nvgLinearGradient(c, sx, sy, ex, ey, a, b);
}
NVGpaint __wrap_nvgRadialGradient(NVGcontext* c, float cx, float cy, float i, float o, NVGcolor a,
                                  NVGcolor b) {
  Check("nvgRadialGradient", cx, cy, i, o);
  return __real_nvgRadialGradient(c, cx, cy, i, o, a, b);
}
NVGpaint __wrap_nvgImagePattern(NVGcontext* c, float ox, float oy, float ex, float ey, float angle,
                                int image, float alpha) {
  // The image handle is an int and is not checked; the angle and alpha are.
  Check("nvgImagePattern", ox, oy, ex, ey, angle, alpha);
  return __real_nvgImagePattern(c, ox, oy, ex, ey, angle, image, alpha);
}

}  // extern "C"
