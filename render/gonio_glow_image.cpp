#include "render/gonio_glow_image.h"

#include <algorithm>
#include <cmath>

#include "render/image_upload.h"
#include "ui/trace_style.h"

namespace spectrum_ui {
namespace {

constexpr int kMinSize = 32;
constexpr int kMaxSize = 512;
constexpr float kCellCap = 2.0f;
// Decayed energy this small can never show; zeroing it keeps the layers out of denormals.
constexpr float kNegligible = 1e-30f;

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

void Decay(std::vector<float>& layer, float f) {
  for (float& v : layer) {
    v *= f;
    if (v < kNegligible) v = 0.0f;
  }
}

// One pass of the box filter along rows (stride 1) or columns (stride = width).
void BlurLines(const float* in, float* out, int lines, int length, int lineStride, int step,
               int r) {
  const double scale = 1.0 / (2 * r + 1);
  for (int line = 0; line < lines; ++line) {
    const float* src = in + static_cast<std::size_t>(line) * lineStride;
    float* dst = out + static_cast<std::size_t>(line) * lineStride;
    auto at = [&](int i) {
      return src[static_cast<std::size_t>(std::clamp(i, 0, length - 1)) * step];
    };
    double sum = 0;
    for (int k = -r; k <= r; ++k) sum += at(k);
    for (int x = 0; x < length; ++x) {
      dst[static_cast<std::size_t>(x) * step] = static_cast<float>(sum * scale);
      sum += at(x + r + 1) - at(x - r);
    }
  }
}

}  // namespace

void GlowBlur(std::vector<float>& image, int width, int height, int radiusX, int radiusY) {
  if (image.empty() || width <= 0 || height <= 0 ||
      image.size() < static_cast<std::size_t>(width) * height)
    return;
  thread_local std::vector<float> scratch;
  scratch.assign(static_cast<std::size_t>(width) * height, 0.0f);
  BlurLines(image.data(), scratch.data(), height, width, width, 1, std::max(radiusX, 0));
  BlurLines(scratch.data(), image.data(), width, height, 1, width, std::max(radiusY, 0));
}

void GonioGlowImage::Resize(int n) {
  n = std::clamp(n, kMinSize, kMaxSize);
  if (n == size) return;
  size = n;
  const std::size_t cells = static_cast<std::size_t>(n) * n;
  trace.assign(cells, 0.0f);
  hot.assign(cells, 0.0f);
  pixels.assign(cells * 4, 0);
  dirty = true;
}

void GonioGlowImage::Update(const std::vector<float>& pairs, float gain, double dt,
                            double persistSeconds) {
  if (size <= 0) return;
  const double step = std::isfinite(dt) ? std::max(dt, 0.0) : 0.0;
  const float f = static_cast<float>(std::exp(-step / std::fmax(persistSeconds, 0.05)));
  Decay(trace, f);
  Decay(hot, f);

  const std::size_t count = pairs.size() / 2;
  if (count > 0) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const double l = Finite(pairs[2 * i]), r = Finite(pairs[2 * i + 1]);
      sum += (l * l + r * r) * 0.5;
    }
    const double m = sum / static_cast<double>(count);
    if (meanSquare > 0) {
      meanSquare += (m - meanSquare) * (1.0 - std::exp(-step / 3.0));
    } else {
      meanSquare = m;
    }
    const float w0 = std::clamp(600.0f / static_cast<float>(count), 0.15f, 1.0f);
    const float pointWeight = 0.2f * w0;
    const float lineWeight = 0.03f * w0;
    const float n = static_cast<float>(size);
    const float c = n / 2;
    const float k = (n / 2 - 3 * n / 220) * 0.5f * gain;
    const float rms = static_cast<float>(std::sqrt(std::max(1e-12, meanSquare)));
    float px = -1, py = -1;
    bool hasPrevious = false;
    for (std::size_t i = 0; i < count; ++i) {
      const float l = Finite(pairs[2 * i]), r = Finite(pairs[2 * i + 1]);
      const float x = c + (r - l) * k;
      const float y = c - (l + r) * k;
      const float peak = std::max(std::fabs(l), std::fabs(r));
      const float level = peak > 1e-6f ? 20.0f * std::log10(peak / rms) : -100.0f;
      const float hotShare = std::clamp((level - 5.0f) / 6.0f, 0.0f, 1.0f);
      Splat(x, y, pointWeight, hotShare);
      if (hasPrevious && px >= 0) {
        const float d = std::hypot(x - px, y - py);
        const int steps = d < 0.06f * n ? static_cast<int>(d) : 0;
        for (int s = 1; s < steps; ++s) {
          const float t = static_cast<float>(s) / steps;
          Splat(px + t * (x - px), py + t * (y - py), t * lineWeight, hotShare);
        }
      }
      px = x;
      py = y;
      hasPrevious = true;
    }
  }
  Recolour();
}

void GonioGlowImage::Splat(float x, float y, float weight, float hotShare) {
  // Also keeps the conversion to int defined for a point thrown far off by a huge gain.
  if (!(x > -2.0f && x < size + 1.0f && y > -2.0f && y < size + 1.0f)) return;
  if (!std::isfinite(weight) || !std::isfinite(hotShare)) return;
  const std::size_t cells = static_cast<std::size_t>(size) * size;
  if (trace.size() < cells || hot.size() < cells) return;
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const float fx = x - ix, fy = y - iy;
  const float shares[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  for (int corner = 0; corner < 4; ++corner) {
    const int cx = ix + (corner & 1);
    const int cy = iy + (corner >> 1);
    if (cx < 0 || cx >= size || cy < 0 || cy >= size) continue;
    const float s = weight * shares[corner];
    const std::size_t cell = static_cast<std::size_t>(cy) * size + cx;
    trace[cell] = std::min(trace[cell] + s * (1 - hotShare), kCellCap);
    hot[cell] = std::min(hot[cell] + s * hotShare, kCellCap);
  }
}

void GonioGlowImage::Recolour() {
  const std::size_t cells = static_cast<std::size_t>(size) * size;
  if (size <= 0 || trace.size() < cells || hot.size() < cells) return;
  pixels.resize(cells * 4);
  const int b = std::clamp(blurLevel, 0, 4);
  thread_local std::vector<float> blurredTrace, blurredHot;
  float g = 0;
  if (b > 0) {
    int base = size / 56;
    if (base < 3) base = 2;
    long r = std::lroundf(static_cast<float>(base) * kBlurSize[b]);
    if (r < 2) r = 1;
    blurredTrace = trace;
    blurredHot = hot;
    GlowBlur(blurredTrace, size, size, static_cast<int>(r), static_cast<int>(r));
    GlowBlur(blurredHot, size, size, static_cast<int>(r), static_cast<int>(r));
    g = kBlurStrength[b];
  }
  const double ar = colourA.r / 255.0, ag = colourA.g / 255.0, ab = colourA.b / 255.0;
  const double br = colourB.r / 255.0, bg = colourB.g / 255.0, bb = colourB.b / 255.0;
  for (std::size_t i = 0; i < cells; ++i) {
    double a = trace[i], h = hot[i];
    if (b > 0) {
      a += 1.1 * g * blurredTrace[i];
      h += 1.6 * g * blurredHot[i];
    }
    std::uint8_t* p = &pixels[i * 4];
    const double o = std::max(0.0, a + h - 1.2) * 0.25;
    const double xr = 1.4 * (a * ar + h * br + o);
    const double xg = 1.4 * (a * ag + h * bg + o);
    const double xb = 1.4 * (a * ab + h * bb + o);
    // 1 - exp(-x) <= x: below this no channel can reach the visible threshold, so the
    // exponentials are skipped for the empty part of the picture.
    if (std::max({xr, xg, xb}) < 1.0 / 255.0) {
      p[3] = 0;
      continue;
    }
    const double vr = 1.0 - std::exp(-xr), vg = 1.0 - std::exp(-xg), vb = 1.0 - std::exp(-xb);
    const double d = std::max({vr, vg, vb});
    if (d < 1.0 / 255.0) {
      p[3] = 0;
      continue;
    }
    p[0] = static_cast<std::uint8_t>(std::clamp(vr / d * 255.0, 0.0, 255.0));
    p[1] = static_cast<std::uint8_t>(std::clamp(vg / d * 255.0, 0.0, 255.0));
    p[2] = static_cast<std::uint8_t>(std::clamp(vb / d * 255.0, 0.0, 255.0));
    p[3] = static_cast<std::uint8_t>(std::clamp(d * 255.0, 0.0, 255.0));
  }
}

int GonioGlowImage::Upload(NVGcontext* ctx) const {
  const std::size_t cells = static_cast<std::size_t>(size) * size;
  if (size <= 0 || pixels.size() < cells * 4) return 0;
  return UploadImage(ctx, image, owner, dirty, size, size, 0, pixels.data());
}

}  // namespace spectrum_ui
