#pragma once
// The stereo spectrum's cloud: for every frequency row, where the sound sits between left and
// right. The classic look keeps the brightest recent splat per cell; the glow look accumulates
// jittered streaks into two decaying energy layers (ordinary and rows above their own average).
// Pixels are rebuilt after every change. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/nanovg/nanovg.h"
#include "render/image_upload.h"
#include "ui/colour_scheme.h"

namespace spectrum_ui {

struct StereoCloudImage {
  std::int32_t width = 0;            // pan columns, 2..512; column 0 is fully left
  std::int32_t height = 0;           // frequency rows, 2..1024; row 0 is the highest frequency
  std::vector<float> intensity;      // classic: brightness 0..1; glow: ordinary energy, at most 1.5
  std::vector<std::uint8_t> pixels;  // RGBA8, alpha 255
  std::array<Rgb, 256> palette{};    // classic look's colour table
  bool glow = false;
  Rgb glowA{62, 232, 242};  // colour of `intensity` in the glow look
  Rgb glowB{255, 183, 74};  // colour of `glowLayer`
  std::vector<Rgb> tint;    // one colour per image row; counts only with exactly `height` entries
  std::vector<float> glowLayer;    // energy of rows above their own average, at most 1.5
  std::vector<double> rowAverage;  // running linear power per row value; 0 = none yet
  std::vector<float> rowPosition;  // the row's pan column last frame; -1 = none
  std::uint32_t randomState = 1;
  float thickness = 1.0f;
  std::int32_t blurLevel = 2;
  double reference = -200;  // running maximum row level in dB

  // Counts every rebuild of `pixels`, so an upload can be left out while nothing changed.
  std::uint64_t version = 1;

  std::uint64_t shape = 1;  // counts the size changes: an image of another size goes

  // width limited to 2..512, height to 2..1024; a new size clears everything accumulated.
  void Resize(int width, int height);
  // A change of look clears the energies; a change of colour only recolours.
  void SetGlow(bool glow, Rgb glowA, Rgb glowB);
  // left, right: the two column curves in dB, value 0 = the lowest frequency = the bottom row;
  // skipped when either is shorter than `height`. Non-finite values are silence.
  void Update(const std::vector<float>& left, const std::vector<float>& right, double rangeDb,
              double dt, double persistSeconds);
  void UpdateGlow(const std::vector<float>& left, const std::vector<float>& right, double rangeDb,
                  double dt, double persistSeconds);
  // Called after writing `thickness`, `blurLevel`, `palette` or `tint`.
  void Recolour();
  void RecolourGlow();

  // Hands the pixels to `ctx` through `handle`; returns the image to draw with (0: draw
  // nothing). Nothing is handed over while the handle's image already holds the current pixels.
  int Upload(NVGcontext* ctx, ImageHandle& handle) const;
};

}  // namespace spectrum_ui
