/*
 * Builds the RGBA picture of a stereo cloud, one image row per input row. Each Update decays what
 * is already there, measures each row's combined level against a running reference, and marks the
 * row's left–right position. In plain mode the mark is a soft blob; in glow mode it is random
 * streaks split between an ordinary layer and a loud layer. Recolour then turns the values into
 * pixels. Resize must give the buffers a size before Update does anything. Resize and a mode
 * change in SetGlow clear the accumulated state, and Upload sends pixels again only when shape,
 * version or context change.
 */
#include "render/stereo_cloud_image.h"

#include <algorithm>
#include <cmath>

#include "render/glow_tone.h"
#include "render/gonio_glow_image.h"
#include "render/image_upload.h"
#include "ui/trace_style.h"

namespace spectrum_ui {
namespace {

// Resize clamps the image to 2..kMaxWidth by 2..kMaxHeight.
constexpr int kMaxWidth = 512;
constexpr int kMaxHeight = 1024;
constexpr double kFloorDb = -200.0;
constexpr double kCeilingDb = 200.0;
// No deposit can lift a glow cell above this.
constexpr float kGlowCap = 1.5f;
// The exponent e in exp(-q^e), indexed by blurLevel: 4 at level 0 gives a flat-topped blob with
// steep edges, 2 at level 1 a rounder one, and 1 above that a plain Gaussian.
constexpr std::array<int, 5> kEdge = {4, 2, 1, 1, 1};
// Decayed values below this drop to exactly 0 rather than shrinking without end.
constexpr float kNegligible = 1e-30f;

// Negative or non-finite time counts as no time passing.
double SafeDt(double dt) { return std::isfinite(dt) ? std::max(dt, 0.0) : 0.0; }

// A curve value in dB: silence for anything that is not a number, and limited to +200 dB so
// that no power overflows and one absurd frame cannot hold the reference up for good.
double RowDb(float v) {
  return std::isfinite(v) ? std::clamp(static_cast<double>(v), kFloorDb, kCeilingDb) : kFloorDb;
}

void Decay(std::vector<float>& layer, float f) {
  for (float& v : layer) {
    v *= f;
    if (v < kNegligible) v = 0.0f;
  }
}

// Where a row sits between left (-1) and right (+1), widened so small differences show.
double Pan(double leftDb, double rightDb) {
  // Levels become amplitudes. With left -6 dB and right 0 dB, p = (1-0.501)/(1+0.501) ≈ 0.33, and
  // the 0.54 power widens that to about 0.55. Equal levels give 0.
  const double al = std::pow(10.0, leftDb / 20.0);
  const double ar = std::pow(10.0, rightDb / 20.0);
  const double p = std::clamp((ar - al) / (al + ar), -1.0, 1.0);
  return std::copysign(std::pow(std::fabs(p), 0.54), p);
}

// Row levels (total power of both channels) of the frame and the running reference: it jumps up
// at once and falls 6 dB per second.
void RowLevels(const std::vector<float>& left, const std::vector<float>& right, int height,
               double dt, double& reference, std::vector<double>& power) {
  power.resize(static_cast<std::size_t>(height));
  double loudest = kFloorDb;
  for (int j = 0; j < height; ++j) {
    const double l = RowDb(left[j]), r = RowDb(right[j]);
    // Powers add before returning to dB, so both channels at -6 dB give about -3 dB. The 1e-30
    // keeps the logarithm's argument above zero.
    power[j] = 10.0 * std::log10(std::pow(10.0, l / 10.0) + std::pow(10.0, r / 10.0) + 1e-30);
    loudest = std::max(loudest, power[j]);
  }
  // A reference that is not finite restarts from the floor.
  if (!std::isfinite(reference)) reference = kFloorDb;
  // Example: a reference of 0 dB, a loudest row of -20 dB and dt of 0.5 s give -3 dB. The
  // reference never falls below this frame's loudest row.
  reference = loudest > reference ? loudest : std::max(reference - 6.0 * dt, loudest);
}

// At least 6 dB, so the brightness division never uses a smaller range.
double SafeRange(double rangeDb) { return std::isfinite(rangeDb) ? std::max(rangeDb, 6.0) : 6.0; }

// Negatives and NaN give 0; values truncate and stop at 255.
std::uint8_t Byte(double v) {
  return v >= 0 ? static_cast<std::uint8_t>(std::min(v, 255.0)) : std::uint8_t{0};
}

// A uniform number in [0, 1) from one linear congruential step: cheap, and the same streaks for
// the same input.
double NextUniform(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  // Keeps the top 24 bits and divides by 2^24, so the result lies in [0, 1).
  return static_cast<double>(state >> 8) * (1.0 / 16777216.0);
}

// One image row of the two glow layers; a deposit splits between them by the row's hot share.
struct StreakRow {
  float* ordinary = nullptr;
  float* loud = nullptr;
  int width = 0;
  double hotShare = 0;

  void Deposit(int x, double amount) const {
    // A hotShare of 0.25 sends a quarter of the amount to the loud layer; each layer is capped
    // separately.
    ordinary[x] = std::min(ordinary[x] + static_cast<float>(amount * (1 - hotShare)), kGlowCap);
    loud[x] = std::min(loud[x] + static_cast<float>(amount * hotShare), kGlowCap);
  }
};

// A few jittered streaks about the row's pan column k, each with a tail that fades towards where
// the row sat last frame; louder rows (b up to 1) get more and brighter ones.
void DepositStreaks(const StreakRow& row, double k, double previous, double b, double jitter,
                    std::uint32_t& random) {
  // No tail is longer than a quarter of the image width.
  const int longest = row.width / 4;
  // b is at most 1, so a row gets 1 to 4 streaks. b = 1 always gives 4; b = 0.5 gives 1 or 2.
  const int streaks = 1 + static_cast<int>(3 * b * b + NextUniform(random));
  for (int n = 0; n < streaks; ++n) {
    const double r1 = NextUniform(random), r2 = NextUniform(random), r3 = NextUniform(random),
                 r4 = NextUniform(random), r5 = NextUniform(random);
    // The sum of three uniforms minus 1.5 clusters around 0 within ±1.5, so heads land within ±2.4
    // jitter of k, mostly near it.
    const long head = std::lroundf(static_cast<float>((r1 + r2 + r3 - 1.5) * 1.6 * jitter + k));
    // The tail heads towards last frame's position, jittered. With no previous position, previous
    // equals k and only the jitter sets direction and length.
    const double travel = (previous - k) + (2 * r4 - 1) * jitter;
    const int tail = std::min(static_cast<int>(std::fabs(travel)) + 1, longest);
    const double w = (0.45 + 0.55 * r5) * b;
    // A head outside the image drops the whole streak, tail included.
    if (head < 0 || head >= row.width) continue;
    row.Deposit(static_cast<int>(head), 0.32 * w);
    const int direction = travel < 0 ? -1 : 1;
    for (int d = 1; d <= tail; ++d) {
      const long x = head + direction * d;
      if (x < 0 || x >= row.width) break;
      // The tail fades quadratically: with tail 3, the first cell gets 0.75² ≈ 0.56 of the tail
      // weight.
      const double fade = 1.0 - static_cast<double>(d) / (tail + 1);
      row.Deposit(static_cast<int>(x), 0.12 * w * fade * fade);
    }
  }
}

}  // namespace

void StereoCloudImage::Resize(int w, int h) {
  w = std::clamp(w, 2, kMaxWidth);
  h = std::clamp(h, 2, kMaxHeight);
  // An unchanged size keeps the accumulated picture. Any change resets every buffer, and
  // rowPosition -1 marks "no previous position".
  if (w == width && h == height) return;
  width = w;
  height = h;
  const std::size_t cells = static_cast<std::size_t>(w) * h;
  intensity.assign(cells, 0.0f);
  glowLayer.assign(cells, 0.0f);
  rowAverage.assign(static_cast<std::size_t>(h), 0.0);
  rowPosition.assign(static_cast<std::size_t>(h), -1.0f);
  pixels.assign(cells * 4, 0);
  Recolour();
  // The new shape makes Upload create a fresh image rather than reuse the old one.
  ++shape;
}

void StereoCloudImage::SetGlow(bool newGlow, Rgb a, Rgb b) {
  if (newGlow == glow && a == glowA && b == glowB) return;
  // Only a mode switch clears the layers and averages; a colour change only recolours. With the
  // reference at the floor, the next frame's loudest row sets it.
  if (newGlow != glow) {
    std::fill(intensity.begin(), intensity.end(), 0.0f);
    std::fill(glowLayer.begin(), glowLayer.end(), 0.0f);
    std::fill(rowAverage.begin(), rowAverage.end(), 0.0);
    reference = kFloorDb;
  }
  glow = newGlow;
  glowA = a;
  glowB = b;
  Recolour();
}

void StereoCloudImage::Update(const std::vector<float>& left, const std::vector<float>& right,
                              double rangeDb, double dt, double persistSeconds) {
  // Rows are read by index, so both inputs need at least height values.
  if (width <= 0 || height <= 0) return;
  if (left.size() < static_cast<std::size_t>(height) ||
      right.size() < static_cast<std::size_t>(height))
    return;
  if (intensity.size() < static_cast<std::size_t>(width) * height) return;
  if (glow) {
    UpdateGlow(left, right, rangeDb, dt, persistSeconds);
    return;
  }
  const double step = SafeDt(dt);
  // Exponential decay with time constant persistSeconds (at least 0.05 s). At 1 s and 60 fps each
  // frame keeps about 98.3%.
  Decay(intensity, static_cast<float>(std::exp(-step / std::fmax(persistSeconds, 0.05))));

  // In pixels: a 400-wide image gives 10 × thickness. A NaN thickness fails the test below and
  // becomes 0.6.
  double spread = std::max(width / 40.0, 1.2) * thickness;
  if (!(spread >= 0.6)) spread = 0.6;
  const int e = kEdge[std::clamp(blurLevel, 0, 4)];
  thread_local std::vector<double> power;
  RowLevels(left, right, height, step, reference, power);
  const double range = SafeRange(rangeDb);
  for (int j = 0; j < height; ++j) {
    // 1 at the reference, 0 at range below it: with a range of 60 dB, a row 30 dB down gets 0.5.
    const double b = std::clamp((power[j] - reference + range) / range, 0.0, 1.0);
    if (!(b > 0)) continue;
    // Maps pan -1..+1 to columns 0..width-1.
    const double k = (Pan(RowDb(left[j]), RowDb(right[j])) + 1.0) * 0.5 * (width - 1);
    // Input row 0 is the bottom image row.
    float* row = &intensity[static_cast<std::size_t>(height - 1 - j) * width];
    // Columns beyond three spreads from k are skipped, since the blob is negligible there.
    const int from = std::max(0, static_cast<int>(std::floor(k - 3 * spread)));
    const int to = std::min(width - 1, static_cast<int>(std::ceil(k + 3 * spread)));
    for (int x = from; x <= to; ++x) {
      const double q = (x - k) * (x - k) / (2 * spread * spread);
      // At x = k the value is b. One spread away, q = 0.5, giving 0.78b with e = 2 and 0.61b with
      // e = 1. Taking the maximum means a fresh blob never dims a brighter, still-decaying trail.
      const float value = static_cast<float>(b * std::exp(-std::pow(q, e)));
      row[x] = std::max(row[x], value);
    }
  }
  Recolour();
}

void StereoCloudImage::UpdateGlow(const std::vector<float>& left, const std::vector<float>& right,
                                  double rangeDb, double dt, double persistSeconds) {
  const std::size_t cells = static_cast<std::size_t>(width) * height;
  if (width <= 0 || height <= 0 || intensity.size() < cells || glowLayer.size() < cells ||
      rowAverage.size() < static_cast<std::size_t>(height) ||
      rowPosition.size() < static_cast<std::size_t>(height) ||
      left.size() < static_cast<std::size_t>(height) ||
      right.size() < static_cast<std::size_t>(height))
    return;
  const double step = SafeDt(dt);
  // Glow mode fades faster, with a time constant of 0.6 × persistSeconds.
  const float f = static_cast<float>(std::exp(-step / std::fmax(0.6 * persistSeconds, 0.05)));
  Decay(intensity, f);
  Decay(glowLayer, f);

  thread_local std::vector<double> power;
  RowLevels(left, right, height, step, reference, power);
  const double range = SafeRange(rangeDb);
  // The per-row average has a time constant of about 3 s: at 60 fps s ≈ 0.0055.
  const double s = 1.0 - std::exp(-step / 3.0);
  const double jitter = std::max(width / 60.0, 1.5);
  for (int j = 0; j < height; ++j) {
    const double q = std::pow(10.0, power[j] / 10.0);
    double& average = rowAverage[j];
    // An unset or broken average starts at the current power instead of climbing from zero.
    if (!(average > 0) || !std::isfinite(average)) {
      average = q;
    } else {
      average += (q - average) * s;
    }
    const double b = std::clamp((power[j] - reference + range) / range, 0.0, 1.0);
    if (!(b > 0)) {
      // A silent row forgets its position, so its next streaks carry no tail from a stale place.
      rowPosition[j] = -1.0f;
      continue;
    }
    // How far the row rises above its own long average: 3 dB or less sends nothing to the loud
    // layer, 6 dB sends half, and 9 dB or more sends all.
    const double hotShare =
        std::clamp((power[j] - 10.0 * std::log10(average + 1e-30) - 3.0) / 6.0, 0.0, 1.0);
    const double k = (Pan(RowDb(left[j]), RowDb(right[j])) + 1.0) * 0.5 * (width - 1);
    const double previous = rowPosition[j] < 0 ? k : rowPosition[j];
    rowPosition[j] = static_cast<float>(k);
    const std::size_t rowStart = static_cast<std::size_t>(height - 1 - j) * width;
    const StreakRow row{.ordinary = &intensity[rowStart],
                        .loud = &glowLayer[rowStart],
                        .width = width,
                        .hotShare = hotShare};
    DepositStreaks(row, k, previous, b, jitter, randomState);
  }
  Recolour();
}

void StereoCloudImage::Recolour() {
  // The version rises even when the early return below leaves pixels unchanged.
  ++version;
  const std::size_t cells = static_cast<std::size_t>(width) * height;
  if (width <= 0 || height <= 0 || intensity.size() < cells) return;
  if (glow) {
    RecolourGlow();
    return;
  }
  pixels.resize(cells * 4);
  thread_local std::vector<float> blurred;
  const bool extraBlur = blurLevel == 3 || blurLevel == 4;
  // Blur levels 3 and 4 blur a copy with radius 1 or 2 and boost it. The maximum with the original
  // keeps the blur from dimming any cell below its own value.
  if (extraBlur) {
    const int r = blurLevel == 3 ? 1 : 2;
    const float gain = blurLevel == 3 ? 1.35f : 1.8f;
    blurred = intensity;
    GlowBlur(blurred, width, height, r, r);
    for (std::size_t i = 0; i < cells; ++i) blurred[i] = std::max(blurred[i] * gain, intensity[i]);
  }
  const float* value = extraBlur ? blurred.data() : intensity.data();
  // A tint applies only when it has exactly one colour per image row; otherwise the palette
  // colours the picture.
  const bool tinted = tint.size() == static_cast<std::size_t>(height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      Rgb colour;
      if (tinted) {
        const double v =
            std::isfinite(value[i]) ? std::clamp(static_cast<double>(value[i]), 0.0, 1.0) : 0.0;
        // v = 0 gives the background byte. v = 1 gives tc + 0.4 × (255 - tc): a tint of 100
        // becomes 162. The white share starts above 0.8.
        const double lift = std::pow(v, 0.8);
        const double white = std::max(0.0, v - 0.8) / 0.2 * 0.4;
        const Rgb t = tint[y];
        auto channel = [&](std::uint8_t tc, std::uint8_t bc) {
          return Byte(white * (255 - tc) + lift * (tc - bc) + bc);
        };
        colour = {channel(t.r, kPlotBackgroundBytes[0]), channel(t.g, kPlotBackgroundBytes[1]),
                  channel(t.b, kPlotBackgroundBytes[2])};
      } else {
        const float v = std::isfinite(value[i]) ? value[i] : 0.0f;
        // Values are capped at 2, scaled by 255 and clamped to 0..255, so any value of 1 or more
        // takes index 255.
        colour = palette[std::clamp(std::lroundf(std::min(v, 2.0f) * 255), 0L, 255L)];
      }
      std::uint8_t* p = &pixels[i * 4];
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
      p[3] = 255;
    }
  }
}

void StereoCloudImage::RecolourGlow() {
  ++version;
  const std::size_t cells = static_cast<std::size_t>(width) * height;
  if (width <= 0 || height <= 0 || intensity.size() < cells || glowLayer.size() < cells) return;
  pixels.resize(cells * 4);
  const int level = std::min(blurLevel, 4);
  float g = 0;
  thread_local std::vector<float> blurredIntensity, blurredGlow;
  if (level > 0) {
    g = kBlurStrength[level];
    const float z = kBlurSize[level];
    int base = width / 28;
    if (base < 3) base = 2;
    // The horizontal radius grows with image width, the vertical one only with the level's size
    // factor; both end up at least 1.
    long rx = std::lroundf(static_cast<float>(base) * z);
    long ry = std::lroundf(2 * z);
    if (rx < 2) rx = 1;
    if (ry < 2) ry = 1;
    blurredIntensity = intensity;
    blurredGlow = glowLayer;
    GlowBlur(blurredIntensity, width, height, static_cast<int>(rx), static_cast<int>(ry));
    GlowBlur(blurredGlow, width, height, static_cast<int>(rx), static_cast<int>(ry));
  }
  const bool tinted = tint.size() == static_cast<std::size_t>(height);
  const float none = 0.0f;
  // Without blur the blurred pointers point at one zero with a step of 0, so no blurred buffer is
  // needed.
  const float* extraA = level > 0 ? blurredIntensity.data() : &none;
  const float* extraH = level > 0 ? blurredGlow.data() : &none;
  const std::size_t extraStep = level > 0 ? 1 : 0;
  // One row at a time in three plain passes (exponents, tone curve, bytes) that the compiler
  // can vectorise.
  thread_local std::vector<double> tone;
  tone.resize(static_cast<std::size_t>(width) * 3);
  double* t = tone.data();
  for (int y = 0; y < height; ++y) {
    const Rgb ca = tinted ? tint[y] : glowA;
    // Tinted rows run from the row's tint towards white; untinted rows use the two glow colours.
    const Rgb cb = tinted ? Rgb{255, 255, 255} : glowB;
    const GlowMix mix{ca.r / 255.0, ca.g / 255.0, ca.b / 255.0,
                      cb.r / 255.0, cb.g / 255.0, cb.b / 255.0};
    const std::size_t row = static_cast<std::size_t>(y) * width;
    const GlowRow energies{.trace = &intensity[row],
                           .hot = &glowLayer[row],
                           .blurredTrace = extraA + row * extraStep,
                           .blurredHot = extraH + row * extraStep,
                           .blurStep = extraStep,
                           .traceWeight = 1.8 * g,
                           .hotWeight = 2.2 * g};
    GlowTone(t, GlowExponents<false>(t, width, energies, mix));
    std::uint8_t* p = &pixels[row * 4];
    for (int x = 0; x < width; ++x, p += 4) {
      for (int c = 0; c < 3; ++c) {
        const double v = t[3 * x + c];
        // The tone value blends white over the background: v = 0.5 on a background byte of 20
        // gives 137.
        p[c] = Byte(v * 255.0 + (1.0 - v) * kPlotBackgroundBytes[c]);
      }
      p[3] = 255;
    }
  }
}

int StereoCloudImage::Upload(NVGcontext* ctx, ImageHandle& handle) const {
  const std::size_t cells = static_cast<std::size_t>(width) * height;
  if (width <= 0 || height <= 0 || pixels.size() < cells * 4) return 0;
  // The uploaded image is reused only if shape, context and version all match. The version is
  // stored only after a successful upload, so a failed one is retried on the next call.
  if (handle.image != 0 && handle.shape == shape && handle.owner == nvgContextId(ctx) &&
      handle.version == version)
    return handle.image;
  const int image = UploadImage(ctx, handle, shape, width, height, 0, pixels.data());
  if (image != 0) handle.version = version;
  return image;
}

}  // namespace spectrum_ui
