#pragma once
// One whole frame of the window from a filled model: the window frame (background, header,
// settings button, status line), then the placed modules with their chrome, the divider under the
// pointer and the feedback of a module being moved. Everything is repainted every frame from the
// model and the layout computed for it, both only read; nothing is kept between frames but the
// drawing context's images in the frame's resources (and, behind the drawing calls, the static
// layer's pictures: render/static_layer.h). Main thread, inside the frame callback.

#include <array>
#include <cstddef>

#include "platform/nanovg/nanovg.h"
#include "render/frame_resources.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// Paints the frame for a target clipped to `area` (window points) from the model's layout
// (ComputeLayout(model), computed once by the caller), leaving out the modules whose rectangle
// lies wholly outside the area: each module is drawn within its own rectangle (its scissor),
// so a module changes no pixel outside it. The picture caches reach the context through
// `resources`.
void Draw(NVGcontext* vg, const Model& model, const Layout& layout, const Rect& area,
          FrameResources& resources);

// The whole frame, the layout computed here: for probes and tests.
void Draw(NVGcontext* vg, const Model& model, FrameResources& resources);

// Background, border, header, settings button and status line.
void DrawFrame(NVGcontext* vg, const Model& model, const Layout& layout);

// The module of kind `kind` as placed in `layout`; kinds outside 0..9 draw nothing. The picture
// caches the model points to reach the context through `resources`.
void DrawModule(NVGcontext* vg, const Model& model, const Layout& layout, ModuleKind kind,
                FrameResources& resources);

// The "CURVE" switch on the loudness module's top edge.
void DrawLoudCurveButton(NVGcontext* vg, const Model& model, const Layout& layout);

// Drag handles, gear and close buttons of every placed module whose rectangle meets `area`
// (window points; each module's chrome lies within its rectangle).
void DrawModuleChrome(NVGcontext* vg, const Model& model, const Layout& layout,
                      const Rect& area = Rect{-1e9f, -1e9f, 3e9f, 3e9f});

// While a module is moved: the edge bands, the drop preview with its hint and the chip at the
// pointer.
void DrawDragFeedback(NVGcontext* vg, const Model& model, const Layout& layout);

// The window frame's settings button: lit while the settings page is open or the pointer is
// over it (the frame draws it in its static part).
struct SettingsButton {
  bool open = false;
  bool hovered = false;
};
SettingsButton SettingsButtonOf(const Model& model);

// The status line's text and colour: the first of the analysis error, the analysis gap, the
// spectrum form, the loudness form and the VU form that applies.
inline constexpr std::size_t kStatusTextBytes = 160;
struct StatusLine {
  std::array<char, kStatusTextBytes> text{};
  NVGcolor colour{};
};
StatusLine StatusLineOf(const Model& model);

}  // namespace spectrum_ui
