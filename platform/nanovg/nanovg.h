#pragma once
// The vector drawing interface the interface code draws through: the published NanoVG calls,
// implemented by our own backend (see nanovg_cairo.h). Everything above this header only ever
// calls these functions, so a different backend can replace the current one without touching
// the drawing code. All calls happen on the main thread.
//
// The calls behave as the published interface documents them. The comments below say only what a
// reader of that interface would not assume: limits, values that are ignored, and what happens to
// bad input. Throughout, a setter given a value that is not finite leaves the state unchanged, and
// a path command with such a value adds nothing, so one bad number never blanks a frame.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NVGcontext NVGcontext;

struct NVGcolor {
  union {
    float rgba[4];
    struct {
      float r, g, b, a;
    };
  };
};
typedef struct NVGcolor NVGcolor;

struct NVGpaint {
  float xform[6];
  float extent[2];
  float radius;
  float feather;
  NVGcolor innerColor;
  NVGcolor outerColor;
  int image;
};
typedef struct NVGpaint NVGpaint;

enum NVGwinding {
  NVG_CCW = 1,  // winding of solid shapes
  NVG_CW = 2,   // winding of holes
};

enum NVGsolidity {
  NVG_SOLID = 1,
  NVG_HOLE = 2,
};

enum NVGlineCap {
  NVG_BUTT,
  NVG_ROUND,
  NVG_SQUARE,
  NVG_BEVEL,
  NVG_MITER,
};

enum NVGalign {
  // Horizontal
  NVG_ALIGN_LEFT = 1 << 0,
  NVG_ALIGN_CENTER = 1 << 1,
  NVG_ALIGN_RIGHT = 1 << 2,
  // Vertical
  NVG_ALIGN_TOP = 1 << 3,
  NVG_ALIGN_MIDDLE = 1 << 4,
  NVG_ALIGN_BOTTOM = 1 << 5,
  NVG_ALIGN_BASELINE = 1 << 6,
};

enum NVGimageFlags {
  NVG_IMAGE_GENERATE_MIPMAPS = 1 << 0,
  NVG_IMAGE_REPEATX = 1 << 1,
  NVG_IMAGE_REPEATY = 1 << 2,
  NVG_IMAGE_FLIPY = 1 << 3,
  NVG_IMAGE_PREMULTIPLIED = 1 << 4,
  NVG_IMAGE_NEAREST = 1 << 5,
};

// Frames
// Drops every saved state and resets the one left to the defaults (white fill, black stroke 1
// wide, butt caps, miter joins, miter limit 10, no scissor, font size 16, alignment LEFT |
// BASELINE, alpha 1, anti-aliasing on). The window size is not used: the target surface's pixels
// are the window times devicePixelRatio, and a ratio that is not finite and positive reads as 1.
// Fills, strokes and text outside a frame draw nothing.
void nvgBeginFrame(NVGcontext* ctx, float windowWidth, float windowHeight, float devicePixelRatio);
// The same as nvgEndFrame: every draw has already reached the target, so nothing is taken back.
// Flushes the target and drops cached gradient pictures that were not used for a while.
void nvgEndFrame(NVGcontext* ctx);

// Colours
NVGcolor nvgRGB(unsigned char r, unsigned char g, unsigned char b);
NVGcolor nvgRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
NVGcolor nvgRGBAf(float r, float g, float b, float a);
NVGcolor nvgLerpRGBA(NVGcolor c0, NVGcolor c1, float u);
NVGcolor nvgTransRGBA(NVGcolor c0, unsigned char a);
NVGcolor nvgTransRGBAf(NVGcolor c0, float a);
NVGcolor nvgHSL(float h, float s, float l);
NVGcolor nvgHSLA(float h, float s, float l, unsigned char a);

// State. The stack holds at most 32 states, the current one included.
// Past 32 the call is ignored; the nvgRestore paired with it then pops the state saved before, so
// an over-deep drawer leaves its caller one state short: keep nesting well below the limit.
void nvgSave(NVGcontext* ctx);
// With only the frame's first state left the call is ignored.
void nvgRestore(NVGcontext* ctx);
// The current state back to the defaults nvgBeginFrame sets; the saved ones stay.
void nvgReset(NVGcontext* ctx);

// Render styles. Each is part of the saved state; state one drawer sets stays for the next.
// 0 draws fills and strokes with hard edges (text keeps its smoothing).
void nvgShapeAntiAlias(NVGcontext* ctx, int enabled);
void nvgStrokeColor(NVGcontext* ctx, NVGcolor color);
void nvgStrokePaint(NVGcontext* ctx, NVGpaint paint);
void nvgFillColor(NVGcontext* ctx, NVGcolor color);
void nvgFillPaint(NVGcontext* ctx, NVGpaint paint);
void nvgMiterLimit(NVGcontext* ctx, float limit);
// In local units. At the stroke, a width below one device pixel is drawn one pixel wide with its
// alpha scaled by (width in device pixels)², so a hairline fades instead of thinning; a width of 0
// or less draws nothing, and widths are capped at 200 device pixels.
void nvgStrokeWidth(NVGcontext* ctx, float size);
void nvgLineCap(NVGcontext* ctx, int cap);
void nvgLineJoin(NVGcontext* ctx, int join);
void nvgGlobalAlpha(NVGcontext* ctx, float alpha);

// Transforms: [a c e; b d f; 0 0 1] stored as {a, b, c, d, e, f}
void nvgResetTransform(NVGcontext* ctx);
void nvgTransform(NVGcontext* ctx, float a, float b, float c, float d, float e, float f);
void nvgTranslate(NVGcontext* ctx, float x, float y);
void nvgRotate(NVGcontext* ctx, float angle);
void nvgSkewX(NVGcontext* ctx, float angle);
void nvgScale(NVGcontext* ctx, float x, float y);
void nvgCurrentTransform(NVGcontext* ctx, float* xform);
void nvgTransformIdentity(float* dst);
void nvgTransformTranslate(float* dst, float tx, float ty);
void nvgTransformScale(float* dst, float sx, float sy);
void nvgTransformRotate(float* dst, float a);
void nvgTransformMultiply(float* dst, const float* src);
void nvgTransformPremultiply(float* dst, const float* src);
int nvgTransformInverse(float* dst, const float* src);
void nvgTransformPoint(float* dstx, float* dsty, const float* xform, float srcx, float srcy);

// Images: RGBA bytes with straight (not premultiplied) alpha, row-major, top row first.
// A handle belongs to the context that made it: numbered from 1, never reused by that context, and
// freed with it by nvgDeleteCairo if not deleted before. 0 means no image. Every call given an
// unknown handle (0, deleted, or another context's) does nothing; a paint using one draws nothing.
// The pixels are copied; the caller keeps its bytes. Filtering is bilinear (NVG_IMAGE_NEAREST:
// nearest) with the edges continued outwards; NVG_IMAGE_REPEATX alone repeats along x only, with
// REPEATY both ways; GENERATE_MIPMAPS is ignored. Sides above 32767 pixels, or 0, give 0.
int nvgCreateImageRGBA(NVGcontext* ctx, int w, int h, int imageFlags, const unsigned char* data);
// Any picture format stb_image reads; 0 when it cannot.
int nvgCreateImageMem(NVGcontext* ctx, int imageFlags, unsigned char* data, int ndata);
// data holds the whole picture at the size it was created with; only the copy is replaced.
void nvgUpdateImage(NVGcontext* ctx, int image, const unsigned char* data);
// 0 × 0 for an unknown handle.
void nvgImageSize(NVGcontext* ctx, int image, int* w, int* h);
void nvgDeleteImage(NVGcontext* ctx, int image);
// A number naming the context for its whole life, never given to another context of the process
// (unlike its address, which a later context may reuse); 0 for null. Image handles are only
// meaningful in the context that made them, so holders of handles compare this, not pointers.
unsigned long long nvgContextId(NVGcontext* ctx);

// Paints. A paint is fixed to the transform in force when it is set as fill or stroke paint, not
// when it is made; colours are interpolated premultiplied. The feather of a linear or box gradient
// and the ramp of a radial one are at least 1 unit wide. Box gradients are drawn once into a
// cached picture and reused while their parameters stay the same.
NVGpaint nvgLinearGradient(NVGcontext* ctx, float sx, float sy, float ex, float ey, NVGcolor icol,
                           NVGcolor ocol);
NVGpaint nvgBoxGradient(NVGcontext* ctx, float x, float y, float w, float h, float r, float f,
                        NVGcolor icol, NVGcolor ocol);
NVGpaint nvgRadialGradient(NVGcontext* ctx, float cx, float cy, float inr, float outr,
                           NVGcolor icol, NVGcolor ocol);
NVGpaint nvgImagePattern(NVGcontext* ctx, float ox, float oy, float ex, float ey, float angle,
                         int image, float alpha);

// Scissoring. The scissor is part of the saved state, kept by us and applied to each draw (the
// surface's own clip can only narrow), so nvgScissor may widen it again and nvgRestore brings the
// saved one back. It is a rectangle in the local space in force when it is set.
// Replaces the scissor; a negative width or height makes it empty, so nothing draws.
void nvgScissor(NVGcontext* ctx, float x, float y, float w, float h);
// Intersects with the old scissor's bounding box in the current local space (under a rotation
// that box is larger than the old scissor); without a scissor it acts as nvgScissor.
void nvgIntersectScissor(NVGcontext* ctx, float x, float y, float w, float h);
void nvgResetScissor(NVGcontext* ctx);

// Paths. Points are taken through the transform in force at each command, so changing the
// transform mid-path bends only what follows. Curves are cut into lines at most 0.25 device pixels
// from the true curve.
void nvgBeginPath(NVGcontext* ctx);
void nvgMoveTo(NVGcontext* ctx, float x, float y);
void nvgLineTo(NVGcontext* ctx, float x, float y);
void nvgBezierTo(NVGcontext* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y);
void nvgClosePath(NVGcontext* ctx);
// Sets the orientation of the last sub-path: NVG_HOLE (= NVG_CW) or NVG_SOLID (= NVG_CCW, the
// default for every sub-path). At nvgFill each sub-path is turned to its orientation whatever
// the order its points were given in, and the fill is non-zero: overlapping solid sub-paths add
// up and only holes cut.
void nvgPathWinding(NVGcontext* ctx, int dir);
void nvgArc(NVGcontext* ctx, float cx, float cy, float r, float a0, float a1, int dir);
void nvgRect(NVGcontext* ctx, float x, float y, float w, float h);
// Each radius is clamped to half the width across and half the height down; with every radius
// below 0.1 it is a plain rectangle.
void nvgRoundedRect(NVGcontext* ctx, float x, float y, float w, float h, float r);
void nvgRoundedRectVarying(NVGcontext* ctx, float x, float y, float w, float h, float radTopLeft,
                           float radTopRight, float radBottomRight, float radBottomLeft);
void nvgEllipse(NVGcontext* ctx, float cx, float cy, float rx, float ry);
void nvgCircle(NVGcontext* ctx, float cx, float cy, float r);
// Closes every sub-path; sub-paths of fewer than three points fill nothing.
void nvgFill(NVGcontext* ctx);
// See nvgStrokeWidth for thin and wide strokes; SQUARE caps and BEVEL or ROUND joins as
// published.
void nvgStroke(NVGcontext* ctx);

// Text. The font size is the em size in points (scale = size / units per em). Each glyph's
// advance, and kerning plus letter spacing, are rounded to whole device pixels, so widths depend on
// the device pixel ratio. Vertical metrics are the font's hhea ascent + line gap and descent,
// normalised so that ascender − descender = 1 em: TOP puts the baseline one ascender below y,
// BOTTOM one descender above it, MIDDLE halfway between. UTF-8 that does not decode draws as
// U+FFFD. With no font chosen (or an unknown id) text draws nothing.
// A font is a number from 0 up, its index in the context; -1 on failure. Files above 64 MiB
// are refused.
int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename);
// The bytes are copied; with freeData they are freed (free()) even when the call fails.
int nvgCreateFontMem(NVGcontext* ctx, const char* name, unsigned char* data, int ndata,
                     int freeData);
int nvgFindFont(NVGcontext* ctx, const char* name);
// Negative sizes read as 0, which lays text out but draws no glyphs.
void nvgFontSize(NVGcontext* ctx, float size);
// Kept in the state but not drawn: text is never blurred.
void nvgFontBlur(NVGcontext* ctx, float blur);
void nvgTextLetterSpacing(NVGcontext* ctx, float spacing);
// Used by nvgTextBox only, as a multiple of the font size.
void nvgTextAlign(NVGcontext* ctx, int align);
void nvgFontFaceId(NVGcontext* ctx, int font);
// An unknown name selects no font.
void nvgFontFace(NVGcontext* ctx, const char* font);
// Draws the text; returns the x after it (x itself when nothing can be drawn). `end` may be null
// (the text ends at its NUL).
float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end);
// Rows break at line feeds, at spaces, and inside a word wider than the row; each row is aligned
// within breakRowWidth and placed fontSize × line height below the one before.
void nvgTextBox(NVGcontext* ctx, float x, float y, float breakRowWidth, const char* string,
                const char* end);
// Returns the advance width (0 with no font); bounds (may be null) gets {xmin, ymin, xmax, ymax}:
// across, the start and the glyphs' ink (not the advance) with the start always inside; down, the
// normalised ascender to descender box, one font size tall.
float nvgTextBounds(NVGcontext* ctx, float x, float y, const char* string, const char* end,
                    float* bounds);
// ascender and descender (negative) of the normalised box, times the font size; lineh is the font
// size. With no font nothing is written.
void nvgTextMetrics(NVGcontext* ctx, float* ascender, float* descender, float* lineh);

#ifdef __cplusplus
}
#endif
