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
void nvgCairoSetTarget(NVGcontext* ctx, cairo_surface_t* surface);

#ifdef __cplusplus
}
#endif
