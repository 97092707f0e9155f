#pragma once
// What a frame's picture depends on, boiled down to numbers: one key for everything outside the
// modules' live readings (size, scale, layout, settings, colours, pages, menus, the pointer where
// it lies outside a module, the status texts) and one per placed module for its readings and the
// pointer over it. Two frames with equal keys draw the same pixels, so the view draws only what
// changed. Keys read values bit by bit: a NaN that stays a NaN is no change. UI thread.

#include <array>
#include <cstdint>

#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

struct FrameKeys {
  std::uint64_t global = 0;
  std::array<std::uint64_t, kModuleKinds> module{};
};

// `layout` is the one computed for `model`; `pixelScale` the window's device pixels per point.
FrameKeys KeysOf(const Model& model, const Layout& layout, float pixelScale);

}  // namespace spectrum_ui
