/*
 * Paints the phase correlation history as an RGBA picture and hands it to the renderer. Fill walks
 * the meter's ring of history rows back from its newest row and colours each cell from its
 * correlation through the palette's phase slots. It scales that colour's strength by how far the
 * cell's level sits below the meter's largest level and blends the result over the background.
 * FillPhaseHistory supplies the phase palette and the panel colour, and Upload passes the finished
 * pixels on.
 */
#include "render/phase_history_image.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis_records.h"
#include "render/image_upload.h"

namespace spectrum_ui {
namespace {

constexpr int kSlotInPhase = 20;
constexpr int kSlotWide = 21;
constexpr int kSlotOutOfPhase = 22;

struct Colour {
  double r, g, b;
};

// Each channel is rounded to a whole byte value but kept as a double for the blend in Fill.
Colour Mix(Rgb from, Rgb to, double t) {
  auto channel = [t](std::uint8_t a, std::uint8_t b) {
    return static_cast<double>(std::lround(a + (b - a) * t));
  };
  return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}

// Lower correlation is brighter: 1 gives 0.16, 0.5 gives 0.28, 0 gives 0.625, and -1 or below
// gives 1.0.
double Brightness(double c) {
  if (c >= 0.5) return (1.0 - c) * 0.24 + 0.16;
  if (c >= 0) return (0.5 - c) * 0.45 + 0.4;
  return std::min(-c, 1.0) * 0.2 + 0.8;
}

// From 0.5 up the colour is In phase alone, from 0 to 0.5 it runs from Wide to In phase, and below
// 0 it reaches Out of phase at -0.3 and stays there.
Colour CorrelationColour(double c, const PaletteView& palette) {
  if (c >= 0.5) return Mix(palette[kSlotInPhase], palette[kSlotInPhase], 0);
  if (c >= 0) return Mix(palette[kSlotWide], palette[kSlotInPhase], std::clamp(2 * c, 0.0, 1.0));
  return Mix(palette[kSlotWide], palette[kSlotOutOfPhase], std::clamp(-c / 0.3, 0.0, 1.0));
}

}  // namespace

void PhaseHistoryImage::Fill(const spectrum::PhaseMeter& meter, const PaletteView& palette,
                             Rgb background) {
  if (width <= 0 || height <= 0 || palette.colours == nullptr) return;
  constexpr int kBands = spectrum::PhaseMeter::kBands;
  constexpr int kRows = spectrum::PhaseMeter::kHistoryRows;
  pixels.resize(static_cast<std::size_t>(width) * height * 4);
  const int rows = std::clamp(meter.rows, 0, kRows);
  const double maxLevel =
      std::isfinite(meter.maxLevel) ? meter.maxLevel : static_cast<double>(spectrum::displayFloor);
  for (int i = 0; i < height; ++i) {
    // h is the ring slot i rows before meter.row, wrapped into 0..kRows-1: with row 2, i = 5 gives
    // (-3 % 160 + 160) % 160 = 157. Image rows past kRows all read the oldest slot.
    const int h = ((meter.row - std::min(i, kRows - 1)) % kRows + kRows) % kRows;
    for (int j = 0; j < width; ++j) {
      double c = 1.0;
      double level = spectrum::displayFloor;
      const std::size_t cell = static_cast<std::size_t>(h) * kBands + j;
      // Columns past the band count and cells outside the stored vectors keep the silent defaults.
      if (j < kBands && cell < meter.historyCorrelation.size() &&
          cell < meter.historyLevel.size()) {
        if (std::isfinite(meter.historyCorrelation[cell])) c = meter.historyCorrelation[cell];
        if (std::isfinite(meter.historyLevel[cell])) level = meter.historyLevel[cell];
      }
      // Rows the meter has not filled yet get brightness 0 and show plain background.
      const double brightness = i < rows ? Brightness(c) : 0.0;
      const Colour colour = CorrelationColour(c, palette);
      // A level 18 dB or less below the largest gives 1, one 36 dB below gives 0.5, and anything
      // from about 50 dB below is held at 0.12.
      const double weight = std::clamp((level - maxLevel + 54.0) / 36.0, 0.12, 1.0);
      const double a = std::clamp(brightness * weight, 0.0, 1.0);
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(i) * width + j) * 4];
      // Each channel is colour·a + background·(1−a), so a = 0 leaves the background untouched.
      p[0] = static_cast<std::uint8_t>(std::lround(colour.r * a + (1 - a) * background.r));
      p[1] = static_cast<std::uint8_t>(std::lround(colour.g * a + (1 - a) * background.g));
      p[2] = static_cast<std::uint8_t>(std::lround(colour.b * a + (1 - a) * background.b));
      p[3] = 255;
    }
  }
}

void FillPhaseHistory(PhaseHistoryImage& image, const spectrum::PhaseMeter& meter,
                      const ColourScheme& colours) {
  image.Fill(meter, PaletteOf(colours, ModuleKind::Phase), Rgb{20, 22, 26});
}

int PhaseHistoryImage::Upload(NVGcontext* ctx, ImageHandle& handle) const {
  // A buffer smaller than width·height·4 bytes uploads nothing, so the upload never reads past the
  // pixels.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height * 4)
    return 0;
  // The size never changes, so the image is only ever updated in place.
  return UploadImage(ctx, handle, handle.shape, width, height, 0, pixels.data());
}

}  // namespace spectrum_ui
