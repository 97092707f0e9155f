// Any window size, parameter values, page state, layout text and pointer position: the geometry,
// the hit testing and the drops must neither crash nor leave a layout that cannot be stored.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ui/hit_test.h"
#include "ui/model.h"
#include "ui/module_drop.h"
#include "ui/window_layout.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;

  template <typename T>
  T Take() {
    T value{};
    if (size >= sizeof value) {
      std::memcpy(&value, data, sizeof value);
      data += sizeof value;
      size -= sizeof value;
    }
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  spectrum_ui::Model model;
  model.width = in.Take<float>();
  model.height = in.Take<float>();
  const uint8_t flags = in.Take<uint8_t>();
  model.settingsOpen = flags & 1;
  model.colourPage = flags & 2;
  model.addMenuOpen = flags & 4;
  model.presetMenuOpen = flags & 8;
  model.aboutOpen = flags & 16;
  model.audio.host = flags & 32;
  model.audio.running = flags & 64;
  model.audio.noSignal = flags & 128;
  model.settingsModule = spectrum_ui::ModuleKindOf(in.Take<int8_t>());
  // Any number, tabs that do not exist included: the enum's fixed type holds them all.
  model.settingsTab = static_cast<spectrum_ui::SettingsTab>(in.Take<int8_t>());
  model.colourGroup = in.Take<int8_t>();
  model.hoverModule = spectrum_ui::ModuleKindOf(in.Take<int8_t>());
  model.movingModule = spectrum_ui::ModuleKindOf(in.Take<int8_t>());
  model.audio.channels = in.Take<int16_t>();
  model.audio.inputs.assign(in.Take<uint8_t>(), "in");
  model.audio.clockNames.assign(in.Take<uint8_t>() % 8, "clock");
  model.audio.currentClock = in.Take<int8_t>();
  model.audio.rates.assign(in.Take<uint8_t>() % 16, 48000);
  in.Take<uint8_t>();  // once a driver count: kept, so the corpus reads as it always did
  model.presets.resize(in.Take<uint8_t>() % 30);
  const uint8_t sets = in.Take<uint8_t>() % 20;
  for (uint8_t i = 0; i < sets; ++i) model.savedColours.push_back({"s", i % 6, {}});
  for (int p : {2, 9, 19, 37, 46, 61}) model.params[static_cast<size_t>(p)] = in.Take<double>();
  const float x = in.Take<float>();
  const float y = in.Take<float>();
  model.dragX = x;
  model.dragY = y;
  spectrum_ui::ModuleLayout::Parse(
      std::string_view(reinterpret_cast<const char*>(in.data), in.size), model.layout);

  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(model);
  spectrum_ui::HitTest(model, x, y);
  const spectrum_ui::Drop drop = spectrum_ui::DropAt(model, layout, x, y);
  spectrum_ui::ModuleLayout moved = model.layout;
  if (model.movingModule && spectrum_ui::ApplyDrop(drop, *model.movingModule, moved) &&
      !moved.Storable())
    std::abort();
  if (!(moved == model.layout) && spectrum_ui::ModuleLayout::Count(moved.root) !=
                                      spectrum_ui::ModuleLayout::Count(model.layout.root)) {
    std::abort();  // a move never loses or adds a module
  }
  return 0;
}
