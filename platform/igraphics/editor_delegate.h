#pragma once
// The graphics layer's side of the plug-in's editor: the framework core's delegate
// (iplug::IEditorDelegate) keeps the editor size, its limits, the registered factory and layout
// function and the open window; these functions build the window's graphics object from them,
// open it in a host window and close it again. Main thread.

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/ieditor_delegate.h"

namespace iplug::igraphics {

enum class GraphicsBackend { Gtk, Headless };

// Which backend MakeGraphics builds from now on (GTK unless a program or test asks otherwise).
void SetGraphicsBackend(GraphicsBackend backend);
GraphicsBackend GetGraphicsBackend();

// Creates the platform graphics object for the delegate with the given size, frame rate and
// draw scale; a plug-in's identifiers and product name are stored in it. The caller owns it.
IGraphics* MakeGraphics(iplug::IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);

// Builds the graphics object through the delegate's factory at the delegate's editor size and
// limits, lays it out and opens it in parent (a GtkContainer for the GTK backend; null opens a
// window of its own); the delegate then owns it and hears OnUIOpen. An editor already open is
// opened again in place. Returns the view, or null when none was made.
void* OpenWindow(iplug::IEditorDelegate& dlg, void* parent);
// Keeps the window's size in the delegate, runs OnUIClose, then closes and destroys the graphics
// object. Harmless when none is open; a call from inside OnUIClose finds nothing to close.
void CloseWindow(iplug::IEditorDelegate& dlg);

}  // namespace iplug::igraphics
