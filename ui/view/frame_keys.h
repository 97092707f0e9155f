#pragma once
// What a frame's picture depends on, boiled down to numbers: one key for everything outside the
// modules' live readings (size, scale, layout, settings, colours, pages, menus, the pointer where
// it lies outside a module, the status texts) and one per placed module for its readings and the
// pointer over it. Two frames with equal keys draw the same pixels, so the view draws only what
// changed. Keys read values bit by bit: a NaN that stays a NaN is no change.
//
// No field can be left out by hand: the window's key takes every field of the model but the
// modules' own, and the records the drawers read (the meters, the display objects, the picture
// caches) each have one table that gives every field the module kinds that draw it, which the
// compiler holds against the record's fields. A field no drawer reads (a timer, a layer a picture
// is made from) is in no key, so that its changes alone draw nothing. UI thread.

#include <array>
#include <cstdint>
#include <vector>

#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

struct FrameKeys {
  std::uint64_t global = 0;
  std::array<std::uint64_t, kModuleKinds> module{};
};

// `layout` is the one computed for `model`; `pixelScale` the window's device pixels per point.
FrameKeys KeysOf(const Model& model, const Layout& layout, float pixelScale);

// The global key of KeysOf alone: what a frame would draw whole when it changed.
std::uint64_t WindowKeyOf(const Model& model, float pixelScale);

// What a frame with keys `now` must draw over one drawn with keys `drawn` (`layout` computed for
// the new frame): false when the whole window changed, else true with `areas` (window points)
// holding each module whose key changed, grown by the reach of its drawing (none: nothing).
bool DamageOf(const FrameKeys& drawn, const FrameKeys& now, const Layout& layout,
              std::vector<Rect>& areas);

}  // namespace spectrum_ui
