#pragma once
// The drawing context behind the nvg* calls, shared by the renderer's source files. Nothing
// outside platform/nanovg includes this: callers only see nanovg.h and nanovg_cairo.h, so the
// Cairo backend can be replaced without touching the drawing code. Main thread only.

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/nanovg/nanovg.h"
#include "platform/nanovg/nanovg_record.h"
#include "platform/nanovg/nanovg_workers.h"

namespace nvg_cairo {

constexpr int kMaxStates = 32;
// Curves are cut into straight pieces that stray at most this far from the true curve.
constexpr double kTessellationTolerance = 0.25;  // device pixels

struct Scissor {
  float xform[6];
  float extent[2];  // half width and height; negative when there is no scissor
};

struct State {
  NVGpaint fill;
  NVGpaint stroke;
  float strokeWidth;
  float miterLimit;
  int lineJoin;
  int lineCap;
  float alpha;
  bool shapeAntiAlias;
  float xform[6];
  Scissor scissor;
  float fontSize;
  float letterSpacing;
  float fontBlur;
  int textAlign;
  int fontId;
};

struct Point {
  double x, y;
};

// Points are kept in device pixels: the transform in force when a command is given applies.
struct SubPath {
  std::vector<Point> points;
  bool closed = false;
  int winding = NVG_SOLID;
};

// Metrics in font units, cached per face so a glyph is looked up once.
struct Glyph {
  unsigned index = 0;
  long advance = 0;
  long xMin = 0, xMax = 0;
};

struct Font {
  std::string name;
  FT_Face face = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  double unitsPerEm = 1000;
  double ascender = 0.8;    // (ascent + line gap) / (ascent + line gap - descent)
  double descender = -0.2;  // descent / (ascent + line gap - descent), negative
  bool hasKerning = false;
  std::unordered_map<char32_t, Glyph> glyphs;
};

struct Image {
  int width = 0, height = 0, flags = 0;
  // Premultiplied ARGB32. Images repeated along x carry one copied row above and below the
  // picture, so that filtering at the top and bottom edges never wraps to the other edge.
  cairo_surface_t* surface = nullptr;
  cairo_surface_t* topRow = nullptr;  // views into `surface`, repeat-x images only
  cairo_surface_t* bottomRow = nullptr;
  // The texels [litX0, litX1) x [litY0, litY1) hold every one that is not transparent (none:
  // an empty box), so that a fill need not read the clear rest of a mostly clear picture.
  int litX0 = 0, litY0 = 0, litX1 = 0, litY1 = 0;
};

// A fill drawn once into its own picture and composited from there while the path, paint, alpha
// and scissor stay exactly the same. A gradient's picture is only drawn on its second sighting,
// so a gradient that changes every frame costs no more than drawing it directly; a solid fill
// is drawn through a picture from the first (CachedFill says why).
struct FillCacheEntry {
  std::vector<double> key;
  std::size_t hash = 0;
  cairo_surface_t* surface = nullptr;
  int originX = 0, originY = 0;
  bool opaque = false;
  std::uint64_t lastUse = 0;
};

// A buffer that grows on demand and is not initialised.
template <typename T>
struct Scratch {
  std::unique_ptr<T[]> data;
  std::size_t size = 0;
  T* Reserve(std::size_t n) {
    if (n > size) {
      data.reset(new T[n]);
      size = n;
    }
    return data.get();
  }
};

// A part of a stroke's outline as the column rasteriser meets it (nanovg_columns.cpp): a
// straight edge y = y0 + (x - x0) * slope within [yLo, yHi] over [minX, maxX], or the arc of
// the disc of the stroke's radius around (x0, y0) where it lies on the side {q : (q - centre)
// . cut >= 0} of each cut. `line` is the sub-path it outlines.
struct ColumnPiece {
  // What every vertical line meeting an edge reads comes first, within one cache line.
  double minX = 0, maxX = 0;
  double x0 = 0, y0 = 0, slope = 0, yLo = 0, yHi = 0;
  std::uint32_t line = 0;
  bool arc = false;
  std::uint8_t cuts = 0;
  Point cut[2] = {};
};

// Coverage bytes as a rasteriser writes them: row j of the box [x0, x1) x [y0, y1) at
// data + j * stride, zero until written; `mark(owner, j, lo, hi)` is told of every row's
// written columns (relative to the box, inclusive; more than were written is harmless).
struct CoverageRows {
  unsigned char* data = nullptr;
  int stride = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  void* owner = nullptr;
  void (*mark)(void* owner, int j, int lo, int hi) = nullptr;
};

// The coverage of a stroke kept for the next frames: a dense trace (the goniometer's) is
// stroked again, with another alpha, in each of the frames after it arrives.
struct MaskCacheEntry {
  std::vector<double> key;
  std::size_t hash = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // device pixels
  int stride = 0, chunksPerRow = 0;
  std::vector<unsigned char> mask, chunks;
  std::vector<int> lo, hi;
  std::uint64_t lastUse = 0;
};

// A solid colour composited through a coverage as Cairo's compositor does it (colour in the
// mask, then over): premultiplied in 16 bits and cut to the top byte, within an upright clip
// whose partly covered border pixels scale the coverage.
struct SolidBlend {
  std::uint32_t a = 0, r = 0, g = 0, b = 0;
  double clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // device pixels
  int iStart = 0, iEnd = 0, jStart = 0, jEnd = 0;         // the pixels it may change, [start, end)
  bool Empty() const { return a == 0 || iStart >= iEnd || jStart >= jEnd; }
  // The colour as a premultiplied pixel word (alpha in the top byte), as the target holds it.
  std::uint32_t Word() const { return a << 24 | r << 16 | g << 8 | b; }
  // A blend of the colour `word`, without a clip.
  static SolidBlend OfWord(std::uint32_t word) {
    SolidBlend s;
    s.a = word >> 24, s.r = word >> 16 & 255, s.g = word >> 8 & 255, s.b = word & 255;
    return s;
  }
};

// A kept coverage waiting to be composited (see FlushKeptTraces).
struct PendingTrace {
  std::size_t entry = 0;  // in KeptTraces::masks
  SolidBlend blend;
};

// What the strokes of one curve with round joins share whatever their width (nanovg_curves.cpp):
// each segment's slope and unit normal towards its upper side (smaller y), and each inner
// point's join, in single precision, x from an integer origin. Built once per curve and queue.
struct CurveFrame {
  struct Segment {
    float slope, nx, ny, length;
    bool upright;  // no extent in x: its sides bound nothing
  };
  struct Join {
    // The ends of the join's arc as unit vectors from its corner, (1 + cos of the angle between
    // them) / 2, and the sine of the turn.
    float e1x, e1y, e2x, e2y, halfCos2, sine;
    // 0: no arc (straight on), 1: wholly above its corner, 2: wholly below, 3: neither.
    std::uint8_t kind;
    bool straightBack;
  };
  double originX = 0;
  std::vector<float> x, y;
  std::vector<Segment> segments;
  std::vector<Join> joins;  // by point; the ends' unused
};

// A curve waiting in the queue of curves (nanovg_curves.cpp): the stroke of one open polyline
// whose x never turns back, or the area between two chains running left to right, and what
// drawing it builds. Shapes are kept and reused so their buffers are allocated once.
struct CurveShape {
  bool fill = false;
  // A stroke's distinct points (device pixels), or a fill's upper and lower chains, and the
  // number of the path they came from (PathState::serial).
  std::vector<Point> points, lower;
  std::uint64_t serial = 0;
  double radius = 0, miterLimit = 0;
  int join = 0, cap = 0;
  int samples = 0;  // outline samples per pixel along x (strokes)
  // A stroke with round joins whose x never falls: its curve's frame, kept in the first shape
  // of the queue drawing the curve (frameShape), or frameShape == the queue's size.
  CurveFrame frame;
  std::size_t frameShape = 0;
  // Built when the queue is drawn: the columns and rows its draws may change, [lo, hi); its x
  // extent; a stroke's outline at the extent's ends and at samples across the columns, sample
  // k at x = sampleCol + k / samples.
  int colLo = 0, colHi = 0, rowLo = 0, rowHi = 0, sampleCol = 0;
  double xs = 0, xe = 0;
  float startTop = 0, startBottom = 0, endTop = 0, endBottom = 0;
  std::vector<float> top, bottom;  // samples, then room for a vector's lanes
  std::size_t sampleCount = 0;
};

// A rectangle of the current path as nvgRect gave it: its corners in device pixels, in the order
// its sub-path takes them.
struct RectCorners {
  Point p[4];
};

// An upright rectangle in device pixels, [x0, x1) x [y0, y1).
struct UprightRect {
  double x0, y0, x1, y1;
};

// A paint as the renderer's own blends take it: a colour (ramp 0), or a linear gradient whose
// colour changes only down the rows (ramp 1) or only across the columns (ramp 2) of device
// pixels, at position scale * (the pixel centre's y or x) + offset, from `inner` at 0 to
// `outer` at 1 (both with the global alpha).
struct AxisPaint {
  int ramp = 0;
  double scale = 0, offset = 0;
  NVGcolor inner{}, outer{};
  // The premultiplied colour (alpha, red, green, blue bytes, high to low) at row or column p,
  // as Cairo's compositor reads the gradient.
  std::uint32_t ColourAt(int p) const;
};

// What each column c of a tile of the queue of curves covers of one shape: rows [first[c],
// last[c]), of which those in [insideLo[c], insideHi[c]) are covered by inside[c] (the rest as
// the tile's bytes say). Planes, so that a row's columns are read a chunk at a time.
struct TileColumns {
  static constexpr int kColumns = 64;
  std::int16_t first[kColumns], last[kColumns], insideLo[kColumns], insideHi[kColumns];
  std::uint16_t inside[kColumns];
  void Clear() {
    for (int c = 0; c < kColumns; ++c) first[c] = last[c] = insideLo[c] = insideHi[c] = 0;
  }
};

// What a shape covers of the tile a thread is drawing: rows [tileLo, tileHi], and in each of
// its two chunks of PixelChunk::kPixels columns rows [chunkLo, chunkHi); and how far the thread
// has read a fill's chains.
struct ShapeTile {
  int tileLo = 0, tileHi = -1;
  int chunkLo[2] = {}, chunkHi[2] = {};
  std::size_t upperAt = 0, lowerAt = 0;
};

// What one thread drawing tiles of the queue of curves works in: each shape's coverage of its
// tile (every shape's rows of the target, zero between uses), columns and rows there, the lines
// of a column, the pieces of an outline, and the rows it blended, [rowLo, rowHi).
struct CurveBand {
  std::vector<unsigned char> tiles;
  std::vector<TileColumns> columns;
  std::vector<ShapeTile> shapes;
  std::vector<float> lanes;
  std::vector<ColumnPiece> pieces;
  int rowLo = 0, rowHi = 0;
};

// A draw waiting in the queue of curves: its shape and paint (a colour, or a linear ramp that
// changes only down the rows or only across the columns) within its clip.
struct CurveDraw {
  std::uint32_t shape = 0;
  SolidBlend blend;  // the clip, and the colour when there is no ramp
  AxisPaint paint;
  std::size_t colours = 0;  // where the ramp's colours begin in the queue's table
};

// The picture of a static part (nanovg_layer.h): the target's pixels over [x0, x1) x [y0, y1)
// (device pixels) where the part's live drawing began, under the static inputs `key`.
struct StaticPicture {
  int id = 0;
  std::uint64_t key = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int targetWidth = 0, targetHeight = 0;
  // Fonts the context had: text drawn before a font was added may have drawn nothing.
  std::size_t fonts = 0;
  std::vector<std::uint32_t> pixels;
  std::uint64_t lastUse = 0;
  // A number for the pixels, new with every picture taken (never 0): a tile of the target
  // owned by it holds exactly these pixels (NVGcontext::tileOwners).
  std::uint32_t serial = 0;
};

// A part of a picture still to be copied into the target: copies wait until something draws
// there (or the frame ends), so that a part copied over another one costs one copy, not two.
// The picture kSolidPicture is the opaque colour `solid` everywhere (nvgCairoClear's black, or
// a panel's colour: QueueSolid).
struct PendingCopy {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // device pixels, within the picture
  std::size_t picture = 0;
  std::uint32_t solid = 0;  // a premultiplied pixel word
};
inline constexpr std::size_t kSolidPicture = ~std::size_t{0};

// A tile of the target holding two pictures: `over` within its rectangle (device pixels), and
// `under`, which covered the whole tile, elsewhere (a tile across a module's edge).
struct MixedOwner {
  std::uint32_t over = 0, under = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What the open static part does: nothing (no part, or one that can neither be copied nor
// taken), take its picture at its end, or copy its picture in at its end with its drawing muted.
enum class StaticMode { None, Take, Copy };

struct BoxGradientCacheEntry {
  std::vector<float> key;
  cairo_surface_t* surface = nullptr;
  int originX = 0, originY = 0;
  std::uint64_t lastUse = 0;
};

}  // namespace nvg_cairo

namespace nvg_cairo {
// How the current path stands against the last one built (nanovg_cairo.cpp).
enum class PathBuild {
  Building,   // built from its commands as they come
  Replaying,  // its commands so far are the last path's first ones, not yet built
  Copied,     // all of the last path's commands: the last path's result copied
};

// The context's state, a record per subsystem (NVGcontext below).

// The current path and the last one built (nanovg_cairo.cpp). Points are device pixels.
struct PathState {
  std::vector<SubPath> subPaths;
  bool hasCurrentPoint = false;
  Point currentPoint{0, 0};
  // The commands of the current path and of the last one built (each its kind and its points as
  // given, with the transforms they were given under), with the last one's result: a path given
  // again, as a curve is for each band and pass of its paint, is copied instead of flattened.
  std::vector<float> log, lastLog;
  bool logged = true;  // every command of the current path is in `log`
  PathBuild build = PathBuild::Building;
  std::size_t replayAt = 0;  // in lastLog, while replaying
  // The transform the current path's last command was given under, as logged, and the count of
  // transform changes (NVGcontext::xformVersion) that command saw.
  bool xformLogged = false;
  float xform[8] = {};
  std::uint64_t xformVersion = 0;
  // A number for the current path, new with every change to it; a path replaying all of the
  // last one's commands shares the last one's: equal numbers, equal points.
  std::uint64_t serials = 0, serial = 0, lastSerial = 0;
  std::vector<SubPath> last;
  // While the current path is nothing but rectangles (a meter's segments), they are kept as
  // corners here instead of sub-paths: four commands logged and built for each would cost more
  // than filling it. Any other command or draw builds them into `subPaths` first
  // (BuildPathRects).
  std::vector<RectCorners> rects;
  bool lastHasCurrentPoint = false;
  Point lastCurrentPoint{0, 0};
};

// Images by handle (nanovg_image.cpp).
struct ImageTable {
  std::map<int, Image> byId;
  int next = 1;
};

// Fonts, and the glyphs of the text being drawn (nanovg_text.cpp).
struct TextState {
  std::vector<std::unique_ptr<Font>> fonts;
  std::vector<cairo_glyph_t> glyphs;
};

// The fast fills and strokes (nanovg_fast.cpp).
struct FastPaths {
  std::vector<FillCacheEntry> fillCache;
  // Coverage of the span rasteriser, kept zero between uses.
  std::vector<unsigned char> coverage;
  std::vector<unsigned char> coverageChunks;
  // Only read where written in the same stroke, so never cleared: left uninitialised, their
  // pages cost nothing until a stroke needs them.
  Scratch<std::int32_t> coverageOwners;
  Scratch<std::uint16_t> coverageSamples;
  std::vector<float> fillAccumulation;    // zero between uses
  std::vector<unsigned char> fillBlocks;  // zero between uses
  // Hashes of the long strokes drawn in frame `strokesFrame`, to find one drawn again.
  std::vector<std::size_t> strokesSeen;
  std::uint64_t strokesFrame = 0;
  // The one curve of the path last stroked: its distinct points and whether x never turns back
  // along them, for the path numbered curveLineSerial.
  std::vector<Point> curveLine;
  bool curveLineGraph = false;
  std::uint64_t curveLineSerial = 0;
};

// A fill of rectangles (nanovg_blend.cpp): the rectangles, a ramp's colours over one of them,
// and a rectangle's row of cover with zeros a chunk wide after it.
struct BoxFill {
  std::vector<UprightRect> rects;
  std::vector<std::uint32_t> colours;
  std::vector<std::uint16_t> cover;
};

// The kept coverages of dense traces (nanovg_fast.cpp keeps them, nanovg_blend.cpp composites
// them): the coverages, those stroked since anything else touched the target, in order, and per
// 32 columns of a row the ones that reach them (one bit each; zero between uses).
struct KeptTraces {
  std::vector<MaskCacheEntry> masks;
  std::vector<PendingTrace> pending;
  std::vector<std::uint64_t> columns;
};

// The column rasteriser (nanovg_columns.cpp): its outline parts, listed by column, and its
// per-column sums (the sums zero between uses); a line's distinct points and a polygon's two
// chains; the levels and sums of its columns.
struct ColumnRaster {
  std::vector<ColumnPiece> pieces;
  std::vector<std::uint32_t> start, entries;
  std::vector<Point> line, chains[2];
  std::vector<std::vector<std::pair<double, double>>> levels;
  std::vector<float> partial, steps;
};

// The queue of curves (nanovg_curves.cpp): the shapes in use first, the draws in order, the
// ramps' colours, one band per thread that draws the queue's tiles, and the threads beside this
// one that draw a large queue (started at the first).
struct CurveQueue {
  std::vector<CurveShape> shapes;
  std::size_t shapeCount = 0;
  std::vector<CurveDraw> draws;
  std::vector<std::uint32_t> colours;
  std::vector<CurveBand> bands;
  std::unique_ptr<WorkerPool> workers;
};

// While a recording runs (nanovg_record.h): where draws are written instead of drawn, and the
// device pixel ratio and depth of the state stack to restore at its end.
struct RecordingState {
  NVGrecording* into = nullptr;
  float ratio = 1.0f;
  std::size_t states = 0;
};

}  // namespace nvg_cairo

struct NVGcontext {
  std::uint64_t id = 0;  // see nvgContextId
  // The surface given to nvgCairoSetTarget. Drawing never goes to it directly but to `target`,
  // a surface of our own over the same pixels: Cairo records some errors (a glyph FreeType
  // cannot load, for one) on the surface drawn on, a surface never leaves an error state, and
  // the caller's must not be the one that carries it. Ours is rebuilt when it fails.
  cairo_surface_t* callerSurface = nullptr;
  cairo_surface_t* target = nullptr;
  cairo_t* cr = nullptr;
  float devicePixelRatio = 1.0f;
  bool inFrame = false;
  std::uint64_t frameCount = 0;
  // The part of the target the current frame may change (nvgCairoSetClip), device pixels
  // [clipX0, clipX1) x [clipY0, clipY1); the whole target while `clipped` is false.
  bool clipped = false;
  int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
  // Reference rendering: every fill and stroke goes straight to Cairo (see nanovg_cairo.h).
  bool plain = false;
  std::vector<nvg_cairo::State> states;
  // Counts every change of any state's transform and every state popped.
  std::uint64_t xformVersion = 0;
  nvg_cairo::PathState path;
  nvg_cairo::ImageTable images;
  nvg_cairo::TextState text;
  // Box gradients drawn into pictures of their own (nanovg_cairo.cpp).
  std::vector<nvg_cairo::BoxGradientCacheEntry> boxGradients;
  nvg_cairo::FastPaths fast;
  nvg_cairo::BoxFill boxes;
  nvg_cairo::KeptTraces traces;
  nvg_cairo::ColumnRaster columns;
  nvg_cairo::CurveQueue curves;
  // Static parts (nanovg_layer.cpp): the frame's key, the pictures, the open part (an index
  // into the pictures), the key it is kept under and what it does.
  std::uint64_t staticKey = 0;
  std::uint64_t partKey = 0;
  std::vector<nvg_cairo::StaticPicture> staticPictures;
  nvg_cairo::StaticMode staticMode = nvg_cairo::StaticMode::None;
  std::size_t staticPart = 0;
  std::vector<nvg_cairo::PendingCopy> staticPending, staticPendingScratch;
  std::uint64_t staticTaken = 0, staticCopied = 0, staticCopiedPixels = 0;
  std::uint32_t pictureSerials = 0;
  // What the target's pixels hold between frames, by tiles of kTileWidth x kTileHeight device
  // pixels (nanovg_layer.cpp): the serial of the picture whose pixels a tile holds untouched,
  // two pictures (mixedOwners), or 0. A picture copied in again skips the tiles that still
  // hold it, so a frame copies only what the frames before it drew over. The stamp names the
  // target and its last frame.
  std::vector<std::uint32_t> tileOwners;
  int tileColumns = 0, tileRows = 0;
  // Owners of tiles that hold two pictures, named in tileOwners by their index with the top bit
  // set (nanovg_layer.cpp); the queued copies of the picture under them, where the one over
  // them lies.
  std::vector<nvg_cairo::MixedOwner> mixedOwners;
  std::vector<nvg_cairo::PendingCopy> underCopies;
  std::uintptr_t targetStamp = 0, targetStamps = 0;
  // The rows the edges of the path numbered footprintSerial reach, by strips of kTileWidth
  // columns, and the edges a fill adds to close its open sub-paths (nanovg_layer.cpp).
  std::vector<std::pair<float, float>> footprintStrips, footprintFilled;
  std::vector<std::pair<nvg_cairo::Point, nvg_cairo::Point>> footprintClosers;
  std::uint64_t footprintSerial = 0;
  nvg_cairo::RecordingState recording;
};

namespace nvg_cairo {

State& CurrentState(NVGcontext* ctx);
void ResetState(State& state);

// The transform from the current local space to device pixels (state transform times the
// device pixel ratio).
void DeviceTransform(NVGcontext* ctx, const float* xform, double* out);
double AverageScale(const float* xform);
// The inverse of the transform `t`; false where it has none.
bool InvertDouble(const double* t, double* inv);

// Pattern geometry reaches pixman in 16.16 fixed point: where it leaves that, Cairo draws
// something else, which only its general path reproduces.
inline constexpr double kPatternLimit = 30000.0;
inline bool WithinPatternLimit(std::initializer_list<double> values) {
  for (const double v : values) {
    if (!(std::fabs(v) <= kPatternLimit)) return false;
  }
  return true;
}

// A linear gradient's ramp in device pixels: u = gx * x + gy * y + h runs from 0 at the inner
// colour to 1 at the outer one. Cairo is handed it as two points, p0 at u = 0 nearest the
// middle of the target and p1 at u = 1.
struct LinearRamp {
  double gx = 0, gy = 0, h = 0;
  double p0x = 0, p0y = 0, p1x = 0, p1y = 0;
};
// The ramp of a linear gradient of extent `ey` and feather `f` (at least 1) whose device
// transform has the inverse `inv`, on a target whose middle is (mx, my); false where it runs in
// no direction.
bool ReadLinearRamp(const double* inv, double ey, double f, double mx, double my, LinearRamp& out);

// Builds the rectangles kept in path.rects into sub-paths of path.subPaths, as nvgRect would have
// built them; a no-op when there are none.
void BuildPathRects(NVGcontext* ctx);

// Cairo context of the current frame with the scissor applied, or null when nothing is drawn.
// Every BeginDraw that returns non-null is followed by one EndDraw. `asked`: the draw asked
// StaticMuted already (a fill or stroke), which let it through and copied what waits under it.
cairo_t* BeginDraw(NVGcontext* ctx, bool asked = false);
void EndDraw(NVGcontext* ctx);
// Replaces a Cairo context or drawing surface that went into an error state by a fresh one over
// the same pixels; a no-op while both are sound.
void RecoverFailedDrawing(NVGcontext* ctx);
// Clips the frame's Cairo context to the frame's clip rectangle, if any (see nvgCairoSetClip).
void ApplyFrameClip(NVGcontext* ctx);
// Clips `cr` (in device pixels) to the current scissor, if any.
void ApplyScissor(NVGcontext* ctx, cairo_t* cr);
// Replaces the Cairo path with the current path as it is filled: every closed sub-path forced
// to the solid or hole orientation.
void AppendFillPath(NVGcontext* ctx, cairo_t* cr);
// A colour made safe for Cairo with its alpha scaled by `alpha`.
NVGcolor ScaleAlpha(NVGcolor c, float alpha);

// Sets the Cairo source from a paint whose colours are scaled by `alpha`. Returns false when
// the paint draws nothing (unknown image, singular transform).
bool SetSource(NVGcontext* ctx, cairo_t* cr, const NVGpaint& paint, float alpha);

// Images (nanovg_image.cpp).
const Image* FindImage(NVGcontext* ctx, int image);
void DeleteAllImages(NVGcontext* ctx);
// Paints an image paint within the current clip, its colours scaled by `alpha`; with a mask,
// the mask's alpha limits it instead.
void PaintImage(NVGcontext* ctx, cairo_t* cr, const NVGpaint& paint, float alpha,
                cairo_pattern_t* mask);
// Fills the current path with its image paint straight into the target, as Cairo composites it
// (filtered bilinearly, its edges padded), when the path is one upright rectangle, the picture
// is neither repeated, turned nor filtered to the nearest texel, and the scissor is upright;
// false, with nothing drawn, for any other fill.
bool FillImageRect(NVGcontext* ctx);

// Fonts (nanovg_text.cpp).
void DeleteAllFonts(NVGcontext* ctx);

// A premultiplied colour's alpha and channels (0 to 1) as a pixel word, each rounded to a byte.
inline std::uint32_t PixelWord(double a, double r, double g, double b) {
  const auto byte = [](double v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
  };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// x * y / 255 rounded, as the compositor computes it.
inline std::uint32_t MulByte(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t t = x * y + 0x80;
  return (t + (t >> 8)) >> 8;
}

// The part of each pixel's span [i, i + 1) inside [lo, hi].
inline double Overlap(int i, double lo, double hi) {
  return std::clamp(std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i)), 0.0, 1.0);
}

// A coverage byte of a pixel of which the clip holds `part`.
inline std::uint32_t ClippedCover(std::uint32_t cover, double part) {
  return static_cast<std::uint32_t>(cover * part + 0.5);
}

// The pixel `d` with the blend's colour composited over it through `cover`.
inline std::uint32_t BlendPixel(std::uint32_t d, std::uint32_t cover, const SolidBlend& s) {
  const std::uint32_t a = MulByte(s.a, cover);
  const std::uint32_t keep = 255 - a;
  const std::uint32_t outA = a + MulByte(d >> 24, keep);
  const std::uint32_t outR = MulByte(s.r, cover) + MulByte(d >> 16 & 255, keep);
  const std::uint32_t outG = MulByte(s.g, cover) + MulByte(d >> 8 & 255, keep);
  const std::uint32_t outB = MulByte(s.b, cover) + MulByte(d & 255, keep);
  return std::min(outA, 255u) << 24 | std::min(outR, 255u) << 16 | std::min(outG, 255u) << 8 |
         std::min(outB, 255u);
}

// Folds a colour through coverage over 32 pixels (premultiplied words, as the target holds
// them) with exactly the arithmetic of BlendPixel: one colour, or with `perPixel` one for each
// pixel; a pixel of zero coverage comes out unchanged. Where the machine has AVX2 (and the
// build no sanitizer) eight pixels at a time, chosen at the first call (nanovg_blend.cpp).
void FoldPixels(std::uint32_t* px, const std::uint16_t* cover, const std::uint32_t* colours,
                bool perPixel);

// One draw's part of a chunk of 32 pixels of row j, for FoldChunk: its coverage of pixels
// [from, to] of the chunk, either from a shape's coverage bytes of the row and its columns'
// insides (rows [insideLo, insideHi) of a column are covered by `inside`; the bytes there are
// zero, so an or takes either), or given whole in `cover` (zero outside [from, to]); and its
// colour, or with `perPixel` a colour for each pixel.
struct ChunkDraw {
  const unsigned char* bytes = nullptr;
  const std::int16_t* insideLo = nullptr;
  const std::int16_t* insideHi = nullptr;
  const std::uint16_t* inside = nullptr;
  const std::uint16_t* cover = nullptr;
  const std::uint32_t* colours = nullptr;
  bool perPixel = false;
  int from = 0, to = 0;
};

// The coverage of a ChunkDraw from its bytes and insides, in row j, a byte value a pixel.
inline void ChunkCover(const ChunkDraw& d, int j, std::uint16_t* cover) {
  constexpr int kPixels = 32;
  const auto j16 = static_cast<std::int16_t>(j);
  for (int i = 0; i < kPixels; ++i) {
    const auto within = static_cast<std::uint16_t>(
        -static_cast<int>((j16 >= d.insideLo[i]) & (j16 < d.insideHi[i])));
    cover[i] = static_cast<std::uint16_t>(d.bytes[i] | (d.inside[i] & within));
  }
  for (int i = 0; i < d.from; ++i) cover[i] = 0;
  for (int i = d.to + 1; i < kPixels; ++i) cover[i] = 0;
}

// Folds the draws over the 32 pixels at px, in order, each as FoldPixels with its coverage of
// row j; the pixels are read once and written once (nanovg_blend.cpp).
void FoldChunk(std::uint32_t* px, const ChunkDraw* draws, int count, int j);

// A chunk of a row while several draws are folded over it, each with exactly the arithmetic of
// BlendPixel. Colours are premultiplied pixel words (alpha in the top byte), as the target
// holds them.
struct PixelChunk {
  static constexpr int kPixels = 32;
  alignas(32) std::uint32_t px[kPixels];

  // A whole chunk as one fixed-size copy, which the compiler inlines; a library call only for
  // the short chunk at a row's end.
  void Load(const std::uint32_t* p, int count) {
    if (count == kPixels) {
      std::memcpy(px, p, sizeof px);
      return;
    }
    std::memcpy(px, p, static_cast<std::size_t>(count) * 4);
    std::memset(px + count, 0, static_cast<std::size_t>(kPixels - count) * 4);
  }
  void Store(std::uint32_t* p, int count) const {
    if (count == kPixels) {
      std::memcpy(p, px, sizeof px);
      return;
    }
    std::memcpy(p, px, static_cast<std::size_t>(count) * 4);
  }
  // One colour through `cover` (a byte value a pixel).
  void Fold(const std::uint16_t* cover, std::uint32_t colour) {
    FoldPixels(px, cover, &colour, false);
  }
  void Fold(const std::uint16_t* cover, const SolidBlend& s) { Fold(cover, s.Word()); }
  // A colour for each pixel.
  void Fold(const std::uint16_t* cover, const std::uint32_t* colours) {
    FoldPixels(px, cover, colours, true);
  }
};

// Solid blends (nanovg_blend.cpp).
// The blend of `c` through a coverage of the device box [x0, x1) x [y0, y1), within the
// scissor and the frame's clip. False when the scissor is not an upright rectangle (Cairo
// must draw it); an Empty() blend changes nothing.
bool PrepareSolidBlend(NVGcontext* ctx, int x0, int y0, int x1, int y1, NVGcolor c,
                       SolidBlend& out);
// The paint times `alpha` as an AxisPaint; false for any other (an image, a radial or box
// gradient, a linear one along neither axis or placed beyond Cairo's fixed point).
bool ReadAxisPaint(NVGcontext* ctx, const NVGpaint& paint, float alpha, AxisPaint& out);
// A run of a row's pixels to composite through coverage bytes: the row's pixels and coverage
// (both indexed by target column), and the colour of a ramp down the rows there, or the colours
// of a ramp across the columns (entry 0 at column colourFrom).
struct CoverRow {
  std::uint32_t* pixels;
  const unsigned char* cover;
  int row;
  std::uint32_t rowColour;
  const std::uint32_t* colours;
  int colourFrom;
};
// Composites the blend's colour, or the ramp, through the coverage over columns [from, to) of
// the row (at most PixelChunk::kPixels of them), within the blend's clip; a pixel of zero
// coverage stays as it is.
void BlendCoverageRun(const CoverRow& run, int from, int to, const SolidBlend& clip,
                      const AxisPaint& paint);
// The colours of a ramp over rows or columns [from, to) into `out`, after a chunk's width of
// the first and before as much of the last, which a chunk reaching past them reads: entry
// PixelChunk::kPixels is row or column `from`.
void AxisColours(const AxisPaint& paint, int from, int to, std::vector<std::uint32_t>& out);
// Fills the current path when it is made only of upright rectangles that do not overlap, with a
// colour or a ramp along an axis, within an upright scissor; false, with nothing drawn, for any
// other fill.
bool FillBoxes(NVGcontext* ctx);
// Fills the current path when it is one rectangle of whole device pixels in an opaque colour,
// without a scissor, by leaving the colour waiting with the static layer's copies (QueueSolid);
// false, with nothing drawn, for any other fill. Before StaticMuted: it covers whatever waits.
bool QueueOpaqueBox(NVGcontext* ctx);
// Takes the kept coverage traces.masks[entry], stroked with `paint` times `alpha`, to be
// composited with the others stroked after it in one pass over the target. False when it
// cannot be (a paint that is no solid colour, a scissor that is not upright): composite it
// now, after FlushKeptTraces.
bool QueueKeptTrace(NVGcontext* ctx, std::size_t entry, const NVGpaint& paint, float alpha);
// Composites the queued kept coverages, each pixel folding them in the order they were
// stroked with exactly the arithmetic of compositing them one by one, and empties the queue.
void FlushKeptTraces(NVGcontext* ctx);
// Draws every queued draw (the curves, then the kept coverages; at most one of the two queues
// holds any at a time). Whatever reads or writes the target's pixels by any other way calls
// this first (BeginDraw, Composite and the end of a frame do).
void FlushPendingDraws(NVGcontext* ctx);
// Whether a queued draw may change a pixel of [x0, x1) x [y0, y1) (device pixels).
bool PendingDrawsReach(NVGcontext* ctx, int x0, int y0, int x1, int y1);

// Where the compiler may use the wider vector units of the machine it runs on, a loop over
// pixels takes a half or a quarter of the instructions; the choice is made once, at load.
// Not in sanitizer builds: the loader runs the choice before the sanitizer's runtime is set up.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define NVG_WIDE_VECTORS __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define NVG_WIDE_VECTORS
#endif

// Curves (nanovg_curves.cpp). A curve whose x never turns back is drawn from its outline: the
// upper and lower edge of a stroke (the envelope of its segments' offsets, joins and caps)
// sampled a few times per pixel, or the two chains of an area under a curve; the area between
// them is integrated exactly for each pixel and blended straight into the target. Draws are
// queued while they follow each other, so that a curve drawn again (through other scissors, with
// other paints, or wider for a glow) is outlined once and every pixel under the queue is read
// and written once.
// Queues the stroke of one open polyline (device pixels, no repeated points) whose x never
// turns back, with `paint` times `alpha`; false when it is not one the queue draws (a paint
// that is neither a colour nor a linear ramp along x or y, a scissor that is not an upright
// rectangle, turns too sharp for its outline's samples): draw it another way.
// `serial` is the number of the path the points came from: one queued with the same number and
// stroke is the same curve again.
bool QueueCurveStroke(NVGcontext* ctx, const std::vector<Point>& pts, std::uint64_t serial,
                      double radius, int join, int cap, double miterLimit, const NVGpaint& paint,
                      float alpha);
// Queues the fill of a polygon made of two chains from its leftmost corner to its rightmost;
// false, as above, or for any other polygon.
bool QueueCurveFill(NVGcontext* ctx, const std::vector<Point>& polygon, std::uint64_t serial,
                    const NVGpaint& paint, float alpha);
// Draws the queued curves and empties the queue.
void FlushCurves(NVGcontext* ctx);

// Fast paths (nanovg_fast.cpp). Each returns false when the draw is not one it handles, and
// the caller draws it through Cairo as usual; true means the draw is done.
bool FastFill(NVGcontext* ctx);
// `width` in device pixels (at least 1) and `alpha` after the thin-stroke fading.
bool FastStroke(NVGcontext* ctx, double width, float alpha);
// Drops cached pictures not used for a while (`all`: every one).
void TrimFastCaches(NVGcontext* ctx, bool all);

// The column rasteriser (nanovg_columns.cpp). Whether x never turns back along the points
// (either way), bar rounding.
bool GraphOfX(const std::vector<Point>& pts);
// The coverage of the stroke of open polylines
// (device pixels, without repeated points) whose x never turns back, into `out`; false, with
// nothing written, when a line turns back or they pile up like no graph of x.
bool ColumnStrokeCoverage(NVGcontext* ctx, const std::vector<std::vector<Point>>& lines,
                          double radius, int join, int cap, double miterLimit, CoverageRows& out);
// The coverage of a polygon whose outline is two chains that run left to right from its
// leftmost corner to its rightmost (the area under a curve), into `out`; false, with nothing
// written, for any other polygon.
bool ColumnFillCoverage(NVGcontext* ctx, const std::vector<Point>& polygon, CoverageRows& out);
// The polygon without repeated points (into `distinct`) split into its two chains from its
// leftmost corner to its rightmost, each running left to right; false when x turns back along
// either (the polygon is no area under a curve).
bool AreaChains(const std::vector<Point>& polygon, std::vector<Point>& distinct,
                std::vector<Point>& upper, std::vector<Point>& lower);

// Recording (nanovg_record.cpp), while ctx->recording.into is set. The fill (stroke: null) or
// stroke of the current path, built, with `paint` times `alpha`; a stroke `width` device pixels
// wide with the joins and caps of `stroke`.
void RecordPathDraw(NVGcontext* ctx, const NVGpaint& paint, float alpha, const State* stroke,
                    double width);
// Glyphs of `font` placed in device pixels, sized by the 2x2 `fontMatrix` (device pixels).
void RecordGlyphs(NVGcontext* ctx, const void* font, const double* fontMatrix,
                  const NVGcolor& colour, float alpha, const cairo_glyph_t* glyphs,
                  std::size_t count);

// Static parts (nanovg_layer.cpp).
// Asked before every fill, stroke and text: true while the open part's picture will be copied in
// and the current scissor (within the frame's clip) lies inside it, and the draw then draws
// nothing; otherwise the pictures still to be copied where the draw may reach are copied first.
bool StaticMuted(NVGcontext* ctx);
// Ends the open part as nvgBeginLive does and copies in every picture still waiting; at the end
// of each frame and before a new target.
void CloseStaticPart(NVGcontext* ctx);
// Called by every draw that StaticMuted let through, before it changes a pixel: the tiles it
// may change (within its reach) no longer hold any picture. The current path filled, or
// stroked with its outline at most `margin` device pixels from the path; or a device box.
void MarkPathDrawn(NVGcontext* ctx, double margin, bool fill);
void MarkBoxDrawn(NVGcontext* ctx, double x0, double y0, double x1, double y1);
// The pixels [x0, x1) x [y0, y1) (within the target and the frame's clip) of the opaque pixel
// word `solid`, covering whatever was drawn there or waits there: it waits like a picture's
// copy, so that where a picture is copied over it, or the pixels already hold that picture, it
// is never written.
void QueueSolid(NVGcontext* ctx, int x0, int y0, int x1, int y1, std::uint32_t solid);
// The target set by nvgCairoSetTarget (null: none): what its tiles hold is known while it is
// the surface the context's last frame drew into, unchanged since.
void AdoptTarget(NVGcontext* ctx, cairo_surface_t* surface);
// At the end of a frame: the surface is stamped as the one this context drew last.
void StampTarget(NVGcontext* ctx);
// Drops pictures not used for a while.
void TrimStaticPictures(NVGcontext* ctx);

}  // namespace nvg_cairo
