// Colour helpers and 2-D affine transforms. Pure functions: thread-neutral.

#include <algorithm>
#include <cmath>

#include "platform/nanovg/nanovg.h"

namespace {

// A NaN fails both comparisons and comes back unchanged.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// One channel of the HSL model: m1 and m2 bound the channel, h is the hue shifted for it.
float HueChannel(float h, float m1, float m2) {
  // Callers pass a hue in [0, 1) shifted by at most a third either way, so one wrap brings it back
  // into [0, 1].
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  // The channel rises linearly from m1 to m2 over the first sixth. For example, h = 1/12 gives the
  // midpoint of m1 and m2.
  if (h < 1.0f / 6.0f) return m1 + (m2 - m1) * h * 6.0f;
  if (h < 3.0f / 6.0f) return m2;
  if (h < 4.0f / 6.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
  return m1;
}

}  // namespace

extern "C" {

NVGcolor nvgRGB(unsigned char r, unsigned char g, unsigned char b) { return nvgRGBA(r, g, b, 255); }

NVGcolor nvgRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  NVGcolor color;
  color.r = r / 255.0f;
  color.g = g / 255.0f;
  color.b = b / 255.0f;
  color.a = a / 255.0f;
  return color;
}

NVGcolor nvgRGBAf(float r, float g, float b, float a) {
  NVGcolor color;
  color.r = r;
  color.g = g;
  color.b = b;
  color.a = a;
  return color;
}

NVGcolor nvgLerpRGBA(NVGcolor c0, NVGcolor c1, float u) {
  // Clamping keeps the result between the two colours; u = 0.25 gives 0.75 of c0 plus 0.25 of c1
  // in each channel.
  u = Clamp01(u);
  NVGcolor color;
  for (int i = 0; i < 4; ++i) color.rgba[i] = c0.rgba[i] * (1.0f - u) + c1.rgba[i] * u;
  return color;
}

NVGcolor nvgTransRGBA(NVGcolor c0, unsigned char a) {
  c0.a = a / 255.0f;
  return c0;
}

NVGcolor nvgTransRGBAf(NVGcolor c0, float a) {
  c0.a = a;
  return c0;
}

NVGcolor nvgHSL(float h, float s, float l) { return nvgHSLA(h, s, l, 255); }

NVGcolor nvgHSLA(float h, float s, float l, unsigned char a) {
  // std::fmod keeps the sign of h, so h = -0.25 becomes -0.25 and then 0.75, and h = 1.25 becomes
  // 0.25.
  h = std::fmod(h, 1.0f);
  if (h < 0.0f) h += 1.0f;
  s = Clamp01(s);
  l = Clamp01(l);
  // m1 and m2 are the lowest and highest a channel can reach. With s = 0 both equal l, giving
  // grey; with l = 0.5 and s = 1 they are 0 and 1.
  const float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
  const float m1 = 2 * l - m2;
  NVGcolor color;
  color.r = Clamp01(HueChannel(h + 1.0f / 3.0f, m1, m2));
  color.g = Clamp01(HueChannel(h, m1, m2));
  color.b = Clamp01(HueChannel(h - 1.0f / 3.0f, m1, m2));
  color.a = a / 255.0f;
  return color;
}

// The layout is [a b c d e f], with x' = a*x + c*y + e and y' = b*x + d*y + f, as
// nvgTransformPoint applies it.
void nvgTransformIdentity(float* t) {
  t[0] = 1.0f, t[1] = 0.0f;
  t[2] = 0.0f, t[3] = 1.0f;
  t[4] = 0.0f, t[5] = 0.0f;
}

// This overwrites t rather than composing with it; the scale and rotate builders do the same.
void nvgTransformTranslate(float* t, float tx, float ty) {
  nvgTransformIdentity(t);
  t[4] = tx;
  t[5] = ty;
}

void nvgTransformScale(float* t, float sx, float sy) {
  nvgTransformIdentity(t);
  t[0] = sx;
  t[3] = sy;
}

void nvgTransformRotate(float* t, float a) {
  const float cs = std::cos(a), sn = std::sin(a);
  t[0] = cs, t[1] = sn;
  t[2] = -sn, t[3] = cs;
  t[4] = 0.0f, t[5] = 0.0f;
}

// dst becomes "dst, then src": a point goes through dst first.
void nvgTransformMultiply(float* dst, const float* src) {
  // All six results are computed before any write, so dst and src may be the same array.
  const float a = dst[0] * src[0] + dst[1] * src[2];
  const float c = dst[2] * src[0] + dst[3] * src[2];
  const float e = dst[4] * src[0] + dst[5] * src[2] + src[4];
  const float b = dst[0] * src[1] + dst[1] * src[3];
  const float d = dst[2] * src[1] + dst[3] * src[3];
  const float f = dst[4] * src[1] + dst[5] * src[3] + src[5];
  dst[0] = a, dst[1] = b, dst[2] = c, dst[3] = d, dst[4] = e, dst[5] = f;
}

// dst becomes "src, then dst".
void nvgTransformPremultiply(float* dst, const float* src) {
  // Working on a copy of src lets the product land in s without changing src, and the product is
  // then copied back into dst.
  float s[6];
  std::copy(src, src + 6, s);
  nvgTransformMultiply(s, dst);
  std::copy(s, s + 6, dst);
}

int nvgTransformInverse(float* inv, const float* t) {
  // The determinant is computed in double to limit cancellation when the two products are close.
  const double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
  // Written as a negated comparison, so a NaN determinant also returns 0 and sets inv to the
  // identity.
  if (!(std::fabs(det) > 1e-6)) {
    nvgTransformIdentity(inv);
    return 0;
  }
  const double invdet = 1.0 / det;
  inv[0] = static_cast<float>(t[3] * invdet);
  inv[2] = static_cast<float>(-t[2] * invdet);
  inv[4] = static_cast<float>(
      (static_cast<double>(t[2]) * t[5] - static_cast<double>(t[3]) * t[4]) * invdet);
  inv[1] = static_cast<float>(-t[1] * invdet);
  inv[3] = static_cast<float>(t[0] * invdet);
  inv[5] = static_cast<float>(
      (static_cast<double>(t[1]) * t[4] - static_cast<double>(t[0]) * t[5]) * invdet);
  return 1;
}

void nvgTransformPoint(float* dx, float* dy, const float* t, float sx, float sy) {
  *dx = sx * t[0] + sy * t[2] + t[4];
  *dy = sx * t[1] + sy * t[3] + t[5];
}

}  // extern "C"
