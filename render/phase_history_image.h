#pragma once
// The picture under the phase correlation module's band curve: the meter's last 160 rows of
// per-band correlation, newest at the top, brighter where the correlation is lower so problems
// stand out, and dimmed for quiet bands. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/phase_meter.h"
#include "platform/nanovg/nanovg.h"
#include "ui/colour_scheme.h"

namespace spectrum_ui {

struct PhaseHistoryImage {
  std::int32_t width = spectrum::PhaseMeter::kBands;  // one column per band, 20 Hz at the left
  std::int32_t height = spectrum::PhaseMeter::kHistoryRows;  // row 0 is the newest
  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4);

  // The drawing-context image; a new context gets a new image, otherwise it is updated in place.
  mutable std::int32_t image = 0;
  mutable std::uint64_t owner = 0;

  // Repaints every pixel from the meter's history with the module palette's In phase, Wide and
  // Out of phase slots over `background`. Non-finite correlations and levels read as silence
  // (correlation 1 at the display floor), as does anything outside the meter's history.
  void Fill(const spectrum::PhaseMeter& meter, const PaletteView& palette, Rgb background);

  // Returns the handle to draw with (0: draw nothing).
  int Upload(NVGcontext* ctx) const;
};

}  // namespace spectrum_ui
