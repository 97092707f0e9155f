#pragma once
// Recording: what the fills, strokes and text between nvgBeginRecording and nvgEndRecording
// would put on the target, written down instead of drawn, at the precision it is drawn at. Two
// recordings that match (nvgRecordingsMatch) draw pixels that differ by at most a level: a
// caller can tell whether a drawer's picture changed without drawing it. Main thread only.

#include <cstdint>
#include <vector>

typedef struct NVGcontext NVGcontext;

struct NVGrecording {
  // Device pixels (points, widths, the reach of paints and scissors), each with how many levels
  // of a pixel (in 0..1) a move of it by one pixel may change at most.
  std::vector<float> pixels, weights;
  // Colour channels and alphas, 0..1.
  std::vector<float> levels;
  // Directions and scales of transforms, matched within kNvgRecordRatio.
  std::vector<float> ratios;
  // For each draw: where its points (x, y pairs: a path's corners or a text's glyphs) begin
  // among the pixels, where its pixels end and where its levels end; how far from its points
  // it may change pixels; and the box (device pixels x0, y0, x1, y1) it may change.
  std::vector<std::uint32_t> draws;
  std::vector<float> reaches, boxes;
  // Everything else (what kind of draw, counts of points, joins, caps, images, glyphs), which
  // must be the same.
  std::uint64_t exact = 0;
  void Clear() {
    pixels.clear();
    weights.clear();
    levels.clear();
    ratios.clear();
    draws.clear();
    reaches.clear();
    boxes.clear();
    exact = 0;
  }
};

// What two matching recordings may change of a pixel at most, summed over the draws that may
// reach it: a level of 8 bits.
inline constexpr float kNvgRecordBudget = 1.0f / 255;
inline constexpr float kNvgRecordRatio = 1e-6f;

// From here on the context's fills, strokes and text are written into `into` (cleared first) and
// draw nothing, with `devicePixelRatio` as a frame's would be; the drawing state (transform,
// scissor, paints) starts reset. Static parts neither open nor copy, and images are neither made,
// updated nor deleted: an image paint is written down by its handle, so what the image holds
// must be compared by the caller. Outside a frame only.
void nvgBeginRecording(NVGcontext* ctx, NVGrecording* into, float devicePixelRatio);
// Ends the recording and restores the state and device pixel ratio of before it.
void nvgEndRecording(NVGcontext* ctx);
// Whether the two recordings draw the same pixels within a level: what each draw may
// change of a pixel (a weighted move of a point near it, twice a change of a colour or alpha, a
// weighted move of what the whole draw reads), summed over the draws that reach it, stays
// within kNvgRecordBudget everywhere.
bool nvgRecordingsMatch(const NVGrecording& a, const NVGrecording& b);
