// Stored layouts come from the session file and presets.cfg, both of which a user (or a broken
// disk) can hand us in any shape. Reading must never crash, and whatever it accepts must write
// back to text that reads again to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/module_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  spectrum_ui::ModuleLayout layout = spectrum_ui::ModuleLayout::Default();
  const spectrum_ui::ModuleLayout before = layout;
  if (!spectrum_ui::ModuleLayout::Parse(text, layout)) {
    if (!(layout == before)) std::abort();
    return 0;
  }
  const std::string written = layout.Serialize();
  spectrum_ui::ModuleLayout again;
  if (!spectrum_ui::ModuleLayout::Parse(written, again)) std::abort();
  if (again.Serialize() != written) std::abort();
  if (!layout.Storable()) std::abort();

  // Placement and editing of whatever was read must hold up too.
  const spectrum_ui::Rect area{8, 48, 1084, 560};
  layout.Place(area);
  layout.Groups(area);
  for (const spectrum_ui::ModuleDivider& divider : layout.Dividers(area)) {
    layout.DragDivider(divider, 37.5f, area);
  }
  for (const spectrum_ui::ModuleKind kind : spectrum_ui::kAllModuleKinds) {
    if (size > 0 && (data[0] >> (spectrum_ui::KindNumber(kind) % 8)) & 1) {
      layout.Remove(kind);
    } else {
      layout.Add(kind);
    }
  }
  spectrum_ui::ModuleLayout edited;
  if (!spectrum_ui::ModuleLayout::Parse(layout.Serialize(), edited)) std::abort();
  return 0;
}
