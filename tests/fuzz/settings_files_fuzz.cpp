// The three interface settings files under arbitrary bytes: no crash, names always valid UTF-8,
// and whatever is read writes back to a text that reads the same again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/utf8_text.h"
#include "ui/colour_scheme.h"
#include "ui/presets.h"
#include "ui/saved_colours.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes are read as each of the three file kinds in turn.
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string colours = spectrum_ui::SerializeColours(spectrum_ui::ParseColours(text));
  // Reading arbitrary text may drop content, so the check is that one write-read-write round
  // reaches a fixed point.
  if (spectrum_ui::SerializeColours(spectrum_ui::ParseColours(colours)) != colours) std::abort();

  const auto presets = spectrum_ui::ParsePresets(text);
  // Whatever the input, at most kMaxUserPresets presets come back, each with a non-empty, valid
  // UTF-8 name.
  if (presets.size() > spectrum_ui::kMaxUserPresets) std::abort();
  for (const auto& preset : presets) {
    if (preset.name.empty() || !kelsarn_text::IsValidUtf8(preset.name)) std::abort();
  }
  const std::string presetText = spectrum_ui::SerializePresets(presets);
  const auto reread = spectrum_ui::ParsePresets(presetText);
  // Rereading must keep every preset, not merely give the same text.
  if (reread.size() != presets.size()) std::abort();
  if (spectrum_ui::SerializePresets(reread) != presetText) std::abort();

  const auto sets = spectrum_ui::ParseSavedColours(text);
  for (const auto& set : sets) {
    if (set.name.empty() || !kelsarn_text::IsValidUtf8(set.name)) std::abort();
  }
  const std::string setText = spectrum_ui::SerializeSavedColours(sets);
  if (spectrum_ui::SerializeSavedColours(spectrum_ui::ParseSavedColours(setText)) != setText) {
    std::abort();
  }
  return 0;
}
