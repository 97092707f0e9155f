#pragma once
// The Cairo backend of nanovg.h: a drawing context that renders into a Cairo image surface.
// Main thread only.

#include <cairo.h>

#include "platform/nanovg/nanovg.h"

#ifdef __cplusplus
extern "C" {
#endif

enum NVGcairoFlags {
  // Every fill and stroke goes straight to Cairo, without the renderer's caches and span
  // rasteriser: the reference the fast paths are tested against.
  NVG_CAIRO_PLAIN = 1 << 0,
};

// Creates a context with no target; flags are NVGcairoFlags (0 for normal drawing).
NVGcontext* nvgCreateCairo(int flags);
void nvgDeleteCairo(NVGcontext* ctx);

// Switches a context to the plain reference drawing (non-zero) or back, from the next draw on:
// for tests that compare a program's own frames drawn both ways.
void nvgCairoSetPlain(NVGcontext* ctx, int plain);

// Sets the ARGB32 image surface the next frames draw into (the context keeps a reference).
// Its pixel size should be the window size times the device pixel ratio given to nvgBeginFrame.
// Static pictures are copied only where the pixels no longer hold them: the context takes the
// surface's pixels to be as its own last frame there left them. A caller that changes them by
// other means between frames sets another target (null will do) before drawing again.
void nvgCairoSetTarget(NVGcontext* ctx, cairo_surface_t* surface);

// Limits the rest of the current frame to a rectangle of the target in device pixels: nothing
// outside it is touched, and inside it the pixels come out as the frame drawn without the limit.
// The next nvgBeginFrame lifts it.
void nvgCairoSetClip(NVGcontext* ctx, int x, int y, int width, int height);

// Fills a rectangle of the target (device pixels, within the frame's clip) with opaque black, as
// the first thing of the current frame there. The fill waits, as a static part's copy does, until
// something draws there or the frame ends, and is dropped where a static picture is copied over
// it: a frame whose static layer covers the rectangle never writes it twice.
void nvgCairoClear(NVGcontext* ctx, int x, int y, int width, int height);

#ifdef __cplusplus
}
#endif
