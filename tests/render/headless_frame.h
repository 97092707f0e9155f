#pragma once
// A window of the headless backend whose one control draws a whole frame of the interface from a
// model, with the four interface fonts loaded as the plug-in core loads them. Shared by the
// drawing tests and the frame benchmark. Main thread.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/igraphics/igraphics_headless.h"
#include "platform/iplug/ieditor_delegate.h"
#include "platform/nanovg/nanovg_layer.h"
#include "render/frame.h"
#include "tests/platform/nanovg/pixel_difference.h"
#include "ui/fonts.h"
#include "ui/model.h"

namespace render_test {

class FrameControl : public iplug::igraphics::IControl {
 public:
  explicit FrameControl(const iplug::igraphics::IRECT& bounds) : IControl(bounds) {}
  void Draw(iplug::igraphics::IGraphics& g) override {
    nvgStaticInputs(g.GetDrawContext(), staticKey);
    if (paint) {
      paint(g.GetDrawContext());
    } else {
      const iplug::igraphics::IRECT& a = g.GetDrawArea();
      spectrum_ui::Draw(g.GetDrawContext(), model, spectrum_ui::ComputeLayout(model),
                        spectrum_ui::Rect{a.L, a.T, a.W(), a.H()}, resources);
    }
  }
  // The model changes without telling: every frame draws it whole, or only `damage` once set.
  void AddDamage(bool full, std::vector<iplug::igraphics::IRECT>& areas) override {
    if (full || damage.empty()) {
      areas.push_back(GetRECT());
    } else {
      areas.insert(areas.end(), damage.begin(), damage.end());
    }
  }
  std::vector<iplug::igraphics::IRECT> damage;
  // The key of the model's static inputs the frames are drawn under (nanovg_layer.h): whoever
  // changes those in the model changes the key too. 0: every frame draws everything.
  unsigned long long staticKey = 0;
  spectrum_ui::Model model;
  spectrum_ui::FrameResources resources;
  // When set, drawn instead of the model's frame (for tests of single primitives).
  std::function<void(NVGcontext*)> paint;
};

class HeadlessFrame {
 public:
  HeadlessFrame(int width, int height, float scale = 1.f)
      : delegate(0),
        window(std::make_unique<iplug::igraphics::IGraphicsHeadless>(delegate, width, height, 60,
                                                                     scale)) {
    fontsLoaded = spectrum_ui::LoadFonts(*window);
    frameControl =
        static_cast<FrameControl*>(window->AttachControl(new FrameControl(window->GetBounds())));
    frameControl->model.width = static_cast<float>(width);
    frameControl->model.height = static_cast<float>(height);
  }

  bool FontsLoaded() const { return fontsLoaded; }
  spectrum_ui::Model& model() { return frameControl->model; }
  // The window's images of the picture caches, for drawers called on their own.
  spectrum_ui::FrameResources& resources() { return frameControl->resources; }
  void SetPaint(std::function<void(NVGcontext*)> paint) { frameControl->paint = std::move(paint); }
  // The parts the frames after the first redraw, as the view reports what changed; empty: all.
  void SetDamage(std::vector<iplug::igraphics::IRECT> damage) {
    frameControl->damage = std::move(damage);
  }
  // The static layer kept under `key` from the next frame on (see FrameControl::staticKey).
  void SetStaticKey(unsigned long long key) { frameControl->staticKey = key; }
  iplug::igraphics::IGraphicsHeadless& graphics() { return *window; }

  // Draws one frame of the current model.
  void Draw() { window->Draw(); }
  iplug::igraphics::IColor At(int x, int y) const { return window->PixelAt(x, y); }

  // Draws one frame with `paint` instead of the model's frame and returns its pixels.
  std::vector<std::uint32_t> Paint(std::function<void(NVGcontext*)> paint) {
    SetPaint(std::move(paint));
    Draw();
    SetPaint(nullptr);
    return Pixels();
  }

  // Every pixel of the last frame, row by row.
  std::vector<std::uint32_t> Pixels() const {
    return nanovg_test::SurfaceWords(window->GetBackBuffer());
  }

 private:
  iplug::IEditorDelegate delegate;
  std::unique_ptr<iplug::igraphics::IGraphicsHeadless> window;
  FrameControl* frameControl = nullptr;
  bool fontsLoaded = false;
};

}  // namespace render_test
