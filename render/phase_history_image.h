#pragma once
// The picture under the phase correlation module's band curve: the meter's last 160 rows of
// per-band correlation, newest at the top, brighter where the correlation is lower so problems
// stand out, and dimmed for quiet bands. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/phase_meter.h"
#include "platform/nanovg/nanovg.h"
#include "render/image_upload.h"
#include "ui/colour_scheme.h"

namespace spectrum_ui {

struct PhaseHistoryImage {
  std::int32_t width = spectrum::PhaseMeter::kBands;  // one column per band, 20 Hz at the left
  std::int32_t height = spectrum::PhaseMeter::kHistoryRows;  // row 0 is the newest
  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4);

  // Repaints every pixel from the meter's history with the module palette's In phase, Wide and
  // Out of phase slots over `background`. Non-finite correlations and levels read as silence
  // (correlation 1 at the display floor), as does anything outside the meter's history.
  void Fill(const spectrum::PhaseMeter& meter, const PaletteView& palette, Rgb background);

  // Hands the pixels to `ctx` through `handle`, updating its image in place while the context
  // stays the same; returns the image to draw with (0: draw nothing).
  int Upload(NVGcontext* ctx, ImageHandle& handle) const;
};

// Repaints the picture as the phase correlation module shows it: from the meter in the module's
// palette of `colours` over the history panel. Called before drawing (the view's update step),
// so that drawing only reads the picture.
void FillPhaseHistory(PhaseHistoryImage& image, const spectrum::PhaseMeter& meter,
                      const ColourScheme& colours);

}  // namespace spectrum_ui
