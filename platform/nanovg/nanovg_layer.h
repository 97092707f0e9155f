#pragma once
// Static parts: pictures of drawing that depends only on a frame's static inputs (the window's
// size and scale, the layout, the settings, the colours), kept between frames and copied into
// the target instead of being drawn again. Main thread only.
//
// A part runs from nvgBeginStatic to nvgBeginLive. Its contract: the target's pixels in the
// part's rectangle, as they stand at nvgBeginLive, depend only on the static inputs named by the
// frame's key (nvgStaticInputs); that covers what was drawn there before the part began too.
// While a part's picture is valid for the key, its rectangle and the target's size, the fills,
// strokes and text of the part whose scissor lies within the rectangle draw nothing, every state
// call still applies, and nvgBeginLive copies the picture into the target (within the frame's
// clip). Otherwise nvgBeginLive takes the picture from the target, where the whole rectangle was
// drawn in this frame. Equal keys must mean equal pictures: a key that misses an input leaves a
// stale picture on the screen.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NVGcontext NVGcontext;

// The key of the static inputs of the current frame's drawing; 0 (the default at each
// nvgBeginFrame) draws every part and keeps no picture. Plain contexts (NVG_CAIRO_PLAIN) never
// use the pictures.
void nvgStaticInputs(NVGcontext* ctx, unsigned long long key);

// Opens static part `id` over the rectangle (local units, taken through the current transform),
// closing the open one first. Ids name the parts of a window; each keeps one picture.
void nvgBeginStatic(NVGcontext* ctx, int id, float x, float y, float w, float h);

// nvgBeginStatic for a part whose drawing also depends on `inputs` (a hash of them; 0: nothing
// beyond the frame's static inputs): its picture is kept under the frame's key and these
// together. Such a part may begin after live drawing, where nothing live reaches its rectangle.
void nvgBeginStaticWith(NVGcontext* ctx, int id, float x, float y, float w, float h,
                        unsigned long long inputs);

// Closes the open static part, if any: what follows is drawn as usual.
void nvgBeginLive(NVGcontext* ctx);

// How many pictures the context took from its target and how many it copied in so far (for
// tests: a part drawn again under an unchanged key takes none). Either pointer may be null.
void nvgStaticPictureCounts(NVGcontext* ctx, unsigned long long* taken, unsigned long long* copied);

// How many pixels of pictures the context copied into its target so far. A picture is copied
// only where the frames since it was last copied or taken drew over it (or where another
// picture or a clear lies), so a frame whose live drawing moves little copies little.
unsigned long long nvgStaticCopiedPixels(NVGcontext* ctx);

#ifdef __cplusplus
}
#endif
