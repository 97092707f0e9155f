#include <atomic>

#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_gtk.h"
#include "platform/igraphics/igraphics_headless.h"
#include "platform/iplug/iplug_base.h"

namespace iplug::igraphics {
namespace {

std::atomic<GraphicsBackend> gBackend{GraphicsBackend::Gtk};

}  // namespace

void SetGraphicsBackend(GraphicsBackend backend) { gBackend = backend; }

GraphicsBackend GetGraphicsBackend() { return gBackend; }

IGraphics* MakeGraphics(iplug::IEditorDelegate& dlg, int w, int h, int fps, float scale) {
  IGraphics* graphics = nullptr;
  if (gBackend == GraphicsBackend::Headless) {
    graphics = new IGraphicsHeadless(dlg, w, h, fps, scale);
  } else {
    graphics = new IGraphicsGtk(dlg, w, h, fps, scale);
  }
  if (const auto* plug = dynamic_cast<const iplug::IPluginBase*>(&dlg)) {
    graphics->SetBundleID(plug->GetBundleID().c_str());
    graphics->SetAppGroupID(plug->GetAppGroupID().c_str());
    graphics->SetSharedResourcesSubPath(plug->GetProductName().c_str());
  }
  return graphics;
}

}  // namespace iplug::igraphics
