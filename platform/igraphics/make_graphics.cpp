/*
 * Chooses which graphics implementation MakeGraphics builds: a process-wide backend switch, GTK by
 * default, selects between a GTK window and a headless one.
 */
#include <atomic>

#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_gtk.h"
#include "platform/igraphics/igraphics_headless.h"

namespace iplug::igraphics {
namespace {

std::atomic<GraphicsBackend> gBackend{GraphicsBackend::Gtk};

}  // namespace

void SetGraphicsBackend(GraphicsBackend backend) { gBackend = backend; }

GraphicsBackend GetGraphicsBackend() { return gBackend; }

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale) {
  // Any backend value other than Headless gets the GTK implementation.
  if (gBackend == GraphicsBackend::Headless) return new IGraphicsHeadless(dlg, w, h, fps, scale);
  return new IGraphicsGtk(dlg, w, h, fps, scale);
}

}  // namespace iplug::igraphics
