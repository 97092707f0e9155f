// Fonts and text through FreeType: the font size is the em size, each advance is rounded to
// whole device pixels, and glyphs are drawn by index with cairo_show_glyphs, so no byte of the
// caller's text ever reaches Cairo's UTF-8 calls. Main thread only.

#include <cairo-ft.h>
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/nanovg/nanovg_context.h"

namespace nvg_cairo {
namespace {

// Decodes the character at text[pos] and moves past it. Bytes that are not well-formed UTF-8
// draw as U+FFFD one byte at a time, so no text can stall the renderer or reach Cairo raw.
bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& codePoint) {
  // Returns false only at the end of the text. A well-formed sequence advances pos past all its
  // bytes. An invalid (-1) or truncated (-2) sequence advances one byte and yields U+FFFD, so a
  // bad lead byte costs only itself. A NUL byte yields code point 0 and also advances one byte,
  // because the view's length, not a terminator, bounds the text.
  if (pos >= text.size()) return false;
  const gunichar c =
      g_utf8_get_char_validated(text.data() + pos, static_cast<gssize>(text.size() - pos));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || c == 0) {
    codePoint = c == 0 ? 0 : 0xFFFD;
    ++pos;
    return true;
  }
  codePoint = c;
  pos = static_cast<std::size_t>(g_utf8_next_char(text.data() + pos) - text.data());
  return true;
}

// nvgCreateFont refuses files above 64 << 20 bytes before reading any of them into memory.
constexpr std::size_t kMaxFontFileBytes = 64u << 20;

// One FreeType library for the process: Cairo may keep a face alive in its caches after the
// context that loaded it is gone, and the face must not outlive its library.
FT_Library Library() {
  // The function-local static runs the initialiser once. If FreeType fails to start, every AddFont
  // sees null and returns -1.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// Owns a font file's bytes together with the face made from them. FreeType reads a memory face in
// place, so the bytes must live as long as the face. After a successful AddFont, the Cairo face
// owns this through user data.
struct FaceData {
  std::vector<unsigned char> bytes;
  FT_Face face = nullptr;
};

// Only its address is used, as the key under which FaceData hangs on the Cairo face.
const cairo_user_data_key_t kFaceDataKey{};

// Closes the FreeType face before freeing the bytes it reads from.
void ReleaseFaceData(void* data) {
  auto* faceData = static_cast<FaceData*>(data);
  FT_Done_Face(faceData->face);
  delete faceData;
}

// Returns the new font's index in ctx->text.fonts, or -1 in any of these cases: no FreeType
// library, empty bytes, a face that will not open, a face that is not scalable, a zero em size, or
// a face Cairo cannot wrap. Each failure path frees whatever it has made so far.
int AddFont(NVGcontext* ctx, const char* name, std::vector<unsigned char> bytes) {
  FT_Library library = Library();
  if (library == nullptr || bytes.empty()) return -1;
  auto* faceData = new FaceData{std::move(bytes), nullptr};
  if (FT_New_Memory_Face(library, faceData->bytes.data(),
                         static_cast<FT_Long>(faceData->bytes.size()), 0, &faceData->face) != 0) {
    delete faceData;
    return -1;
  }
  FT_Face face = faceData->face;
  // Only outline fonts with a real em size are kept, since LayOut divides by units_per_EM.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    delete faceData;
    return -1;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // Hinting is off, so Cairo draws the same unhinted outlines whose unscaled metrics GlyphFor
  // reads.
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  // Once the user data is attached, it owns faceData. If attaching fails, nothing owns it yet, so
  // it is freed here together with the faces.
  if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cairoFace, &kFaceDataKey, faceData, ReleaseFaceData) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    delete faceData;
    return -1;
  }
  auto font = std::make_unique<Font>();
  font->name = name ? name : "";
  font->face = face;
  font->cairoFace = cairoFace;
  font->unitsPerEm = face->units_per_EM;
  font->hasKerning = FT_HAS_KERNING(face);
  // The face's own vertical metrics are the defaults; the hhea table replaces them when the font
  // has one.
  double ascent = face->ascender, descent = face->descender, lineGap = 0;
  if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
    ascent = hhea->Ascender;
    descent = hhea->Descender;
    lineGap = hhea->Line_Gap;
  }
  // Ascender and descender are stored as fractions of ascent plus gap minus descent, so
  // multiplying by the font size gives pixels. Example: ascent 800, descent -200 and gap 0 give
  // height 1000, ascender 0.8 and descender -0.2. A non-positive height leaves the Font defaults.
  const double height = ascent + lineGap - descent;
  if (height > 0) {
    font->ascender = (ascent + lineGap) / height;
    font->descender = descent / height;
  }
  ctx->text.fonts.push_back(std::move(font));
  // Fonts are only appended until DeleteAllFonts, so an index keeps naming its font until then.
  return static_cast<int>(ctx->text.fonts.size()) - 1;
}

Font* FontFor(NVGcontext* ctx, int id) {
  // Any id out of range, including the -1 that a failed create or find returns, gives null, and
  // the text calls then do nothing.
  if (id < 0 || id >= static_cast<int>(ctx->text.fonts.size())) return nullptr;
  return ctx->text.fonts[id].get();
}

// Metrics are fetched once per code point and cached in the font. A code point the font lacks maps
// to glyph index 0, which is cached and drawn like any other. The advance and horizontal ink
// extent are in unscaled font units; if a FreeType call fails, that value keeps its Glyph default.
const Glyph& GlyphFor(Font& font, char32_t codePoint) {
  auto it = font.glyphs.find(codePoint);
  if (it != font.glyphs.end()) return it->second;
  Glyph glyph;
  glyph.index = FT_Get_Char_Index(font.face, codePoint);
  FT_Fixed advance = 0;
  if (FT_Get_Advance(font.face, glyph.index, FT_LOAD_NO_SCALE, &advance) == 0) {
    glyph.advance = advance;
  }
  if (FT_Load_Glyph(font.face, glyph.index,
                    FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
    glyph.xMin = font.face->glyph->metrics.horiBearingX;
    glyph.xMax = glyph.xMin + font.face->glyph->metrics.width;
  }
  return font.glyphs.emplace(codePoint, glyph).first->second;
}

struct PlacedGlyph {
  unsigned index;
  double pen;  // device pixels from the start of the text
};

struct TextRun {
  double advance = 0;  // device pixels
  // Device pixels from the start of the text, meaningful only when hasInk is set; they are not
  // rounded.
  double inkMin = 0, inkMax = 0;
  bool hasInk = false;
};

// Lays the text out in device pixels: advances, kerning and letter spacing each rounded to
// whole pixels, so measured and drawn text agree to the pixel.
TextRun LayOut(Font& font, std::string_view text, double sizeDevice, double spacingDevice,
               std::vector<PlacedGlyph>* placed) {
  TextRun run;
  // Example: a size of 16 device pixels in a 2048-unit em gives unitScale 0.0078125. An advance of
  // 1229 units is then 9.6 pixels and moves the pen by 10.
  const double unitScale = sizeDevice / font.unitsPerEm;
  double pen = 0;
  bool first = true;
  unsigned previous = 0;
  std::size_t pos = 0;
  char32_t codePoint = 0;
  while (NextCodePoint(text, pos, codePoint)) {
    const Glyph& glyph = GlyphFor(font, codePoint);
    if (!first) {
      double kern = 0;
      // Kerning is looked up only between two glyphs the font has (index not 0).
      if (font.hasKerning && previous != 0 && glyph.index != 0) {
        FT_Vector k{0, 0};
        if (FT_Get_Kerning(font.face, previous, glyph.index, FT_KERNING_UNSCALED, &k) == 0) {
          kern = k.x * unitScale;
        }
      }
      // Kerning and spacing are added before rounding. A kern of 0.4 with spacing 0.4 moves the
      // pen by 1, where rounding each alone would give 0. Nothing is added before the first glyph.
      pen += std::round(kern + spacingDevice);
    }
    if (placed) placed->push_back({glyph.index, pen});
    // Glyphs without width, such as a space, leave the ink extent alone.
    if (glyph.xMax > glyph.xMin) {
      const double lo = pen + glyph.xMin * unitScale, hi = pen + glyph.xMax * unitScale;
      run.inkMin = run.hasInk ? std::min(run.inkMin, lo) : lo;
      run.inkMax = run.hasInk ? std::max(run.inkMax, hi) : hi;
      run.hasInk = true;
    }
    pen += std::round(glyph.advance * unitScale);
    previous = glyph.index;
    first = false;
  }
  // The advance is the pen after the last glyph's advance, so letter spacing counts only between
  // glyphs.
  run.advance = pen;
  return run;
}

double TextScale(NVGcontext* ctx) {
  // This is the factor from user units to device pixels for text. Sizes and spacings are
  // multiplied by it before layout, and pen positions are divided by it on the way back.
  return AverageScale(CurrentState(ctx).xform) * ctx->devicePixelRatio;
}

// Returns the offset from the caller's y to the baseline, with y growing downward. TOP moves the
// baseline down by the ascender, BOTTOM moves it up by the descender's size, and MIDDLE uses half
// their sum. If several are set, TOP wins, then MIDDLE; baseline alignment gives 0.
double BaselineOffset(const Font& font, const State& s) {
  if (s.textAlign & NVG_ALIGN_TOP) return font.ascender * s.fontSize;
  if (s.textAlign & NVG_ALIGN_MIDDLE) return (font.ascender + font.descender) * 0.5 * s.fontSize;
  if (s.textAlign & NVG_ALIGN_BOTTOM) return font.descender * s.fontSize;
  return 0.0;
}

double AlignedStart(const State& s, double x, double width) {
  // CENTER wins over RIGHT if both are set; otherwise the text starts at x.
  if (s.textAlign & NVG_ALIGN_CENTER) return x - width * 0.5;
  if (s.textAlign & NVG_ALIGN_RIGHT) return x - width;
  return x;
}

// A null end means the string runs to its NUL. An end before the start gives empty text instead of
// a negative length.
std::string_view TextOf(const char* string, const char* end) {
  if (string == nullptr) return {};
  if (end == nullptr) return std::string_view(string);
  if (end < string) return {};
  return std::string_view(string, static_cast<std::size_t>(end - string));
}

// Tells the static layer where glyphs are about to be drawn: the font's box around each, under
// the font matrix, and a pixel more for the edges.
void MarkGlyphsDrawn(NVGcontext* ctx, const Font& font, const cairo_matrix_t& m,
                     const std::vector<cairo_glyph_t>& glyphs) {
  if (glyphs.empty()) return;
  const FT_BBox box = font.face != nullptr ? font.face->bbox : FT_BBox{};
  if (font.face == nullptr || !(font.unitsPerEm > 0) || box.xMax <= box.xMin ||
      box.yMax <= box.yMin) {
    // Without usable font bounds the whole surface is marked, so nothing the glyphs touch goes
    // unmarked.
    MarkBoxDrawn(ctx, -HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL);
    return;
  }
  // The box in em units, y down as Cairo lays glyphs, through the matrix.
  double lox = HUGE_VAL, loy = HUGE_VAL, hix = -HUGE_VAL, hiy = -HUGE_VAL;
  // FreeType's y grows upward, so the box is flipped to Cairo's downward y. All four corners go
  // through the matrix because rotation or shear can push any of them outward.
  for (const double u : {box.xMin / font.unitsPerEm, box.xMax / font.unitsPerEm}) {
    for (const double v : {-box.yMax / font.unitsPerEm, -box.yMin / font.unitsPerEm}) {
      const double dx = m.xx * u + m.xy * v, dy = m.yx * u + m.yy * v;
      lox = std::min(lox, dx);
      hix = std::max(hix, dx);
      loy = std::min(loy, dy);
      hiy = std::max(hiy, dy);
    }
  }
  // The box around the glyph origins is then widened by the transformed font box and by one pixel
  // on each side.
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (const cairo_glyph_t& g : glyphs) {
    x0 = std::min(x0, g.x);
    x1 = std::max(x1, g.x);
    y0 = std::min(y0, g.y);
    y1 = std::max(y1, g.y);
  }
  MarkBoxDrawn(ctx, x0 + lox - 1, y0 + loy - 1, x1 + hix + 1, y1 + hiy + 1);
}

void DrawGlyphs(NVGcontext* ctx, Font& font, const std::vector<PlacedGlyph>& placed, double x,
                double y, double scale) {
  const State& s = CurrentState(ctx);
  if (placed.empty()) return;
  double t[6];
  DeviceTransform(ctx, s.xform, t);
  cairo_matrix_t fontMatrix;
  // The font matrix is the device transform's linear part scaled by the font size, so glyphs
  // scale, rotate and shear with the user transform. Translation comes from each glyph's position
  // instead.
  cairo_matrix_init(&fontMatrix, t[0] * s.fontSize, t[1] * s.fontSize, t[2] * s.fontSize,
                    t[3] * s.fontSize, 0, 0);
  // Glyphs beyond a few thousand pixels, or squashed below a hundredth of one, are never
  // meant; Cairo would rasterise the first whole and mishandles the second.
  const double sx = std::hypot(fontMatrix.xx, fontMatrix.yx);
  const double sy = std::hypot(fontMatrix.xy, fontMatrix.yy);
  const double det = fontMatrix.xx * fontMatrix.yy - fontMatrix.xy * fontMatrix.yx;
  if (!(sx >= 1e-2 && sx <= 1e4 && sy >= 1e-2 && sy <= 1e4 && std::fabs(det) >= 1e-4)) return;
  NVGcolor color = s.fill.innerColor;
  // Non-finite channels become 0 and the rest are clamped to 0..1. A fill that ends up fully
  // transparent is neither drawn nor recorded.
  for (float& v : color.rgba) v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
  const float alpha = std::isfinite(s.alpha) ? std::clamp(s.alpha, 0.0f, 1.0f) : 0.0f;
  if (color.a * alpha <= 0.0f) return;
  auto& glyphs = ctx->text.glyphs;
  const auto place = [&] {
    glyphs.clear();
    for (const PlacedGlyph& g : placed) {
      // The pen is in device pixels, so dividing by scale returns it to user units before the full
      // transform is applied. A glyph landing at a non-finite position or beyond 4e6 device pixels
      // is dropped alone; the others still draw.
      const double lx = x + g.pen / scale;
      const double gx = lx * t[0] + y * t[2] + t[4], gy = lx * t[1] + y * t[3] + t[5];
      if (!std::isfinite(gx) || !std::isfinite(gy) || std::fabs(gx) > 4e6 || std::fabs(gy) > 4e6)
        continue;
      glyphs.push_back({g.index, gx, gy});
    }
  };
  // While recording, the glyphs are written down instead of drawn: the four linear terms of the
  // font matrix, the clamped colour and the alpha. No area is marked.
  if (ctx->recording.into != nullptr) {
    place();
    const double size[4] = {fontMatrix.xx, fontMatrix.yx, fontMatrix.xy, fontMatrix.yy};
    RecordGlyphs(ctx, &font, size, color, alpha, glyphs.data(), glyphs.size());
    return;
  }
  // If BeginDraw returns null, nothing is placed, marked or drawn.
  cairo_t* cr = BeginDraw(ctx);
  if (cr == nullptr) return;
  place();
  MarkGlyphsDrawn(ctx, font, fontMatrix, glyphs);
  // Grey antialiasing with no outline or metric hinting keeps Cairo on unhinted outlines, with
  // positions taken only from place().
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_font_face(cr, font.cairoFace);
  cairo_set_font_matrix(cr, &fontMatrix);
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a * alpha);
  cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  EndDraw(ctx);
}

// Rows of a text box: paragraphs split at line feeds, words wrapped at blanks, and a word
// wider than the box split between characters.
std::vector<std::string> BreakRows(Font& font, std::string_view text, double widthDevice,
                                   double sizeDevice, double spacingDevice) {
  std::vector<std::string> rows;
  // Each check lays out the whole candidate row, so kerning and spacing across the join are
  // counted.
  const auto fits = [&](std::string_view candidate) {
    return LayOut(font, candidate, sizeDevice, spacingDevice, nullptr).advance <= widthDevice;
  };
  std::size_t paragraphStart = 0;
  // The <= lets text ending in a line feed produce one last empty row. Each paragraph drops a
  // trailing carriage return.
  while (paragraphStart <= text.size()) {
    std::size_t paragraphEnd = text.find('\n', paragraphStart);
    if (paragraphEnd == std::string_view::npos) paragraphEnd = text.size();
    std::string_view paragraph = text.substr(paragraphStart, paragraphEnd - paragraphStart);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    std::string line;
    bool anyWord = false;
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
      while (pos < paragraph.size() && paragraph[pos] == ' ') ++pos;
      if (pos >= paragraph.size()) break;
      std::size_t wordEnd = paragraph.find(' ', pos);
      if (wordEnd == std::string_view::npos) wordEnd = paragraph.size();
      std::string_view word = paragraph.substr(pos, wordEnd - pos);
      pos = wordEnd;
      anyWord = true;
      // If the word does not fit after the current line, that line becomes a row and the word
      // starts fresh.
      if (!line.empty()) {
        std::string candidate = line + " ";
        candidate.append(word);
        if (fits(candidate)) {
          line = std::move(candidate);
          continue;
        }
        rows.push_back(std::move(line));
        line.clear();
      }
      // Example: in a 20-pixel box with 8-pixel characters, "abcde" splits as follows. "ab" (16)
      // fits but "abc" (24) does not, so "ab" becomes a row, then "cd", and "e" starts the next
      // line. Each pass takes at least one code point, even one that is too wide alone.
      while (!word.empty() && !fits(word)) {
        // Keep at least one character per row so the loop always advances.
        std::size_t cut = 0, next = 0;
        char32_t cp;
        while (NextCodePoint(word, next, cp)) {
          if (cut > 0 && !fits(word.substr(0, next))) break;
          cut = next;
        }
        rows.emplace_back(word.substr(0, cut));
        word.remove_prefix(cut);
      }
      line.assign(word);
    }
    // A paragraph that is empty or only spaces still gives one empty row, so blank lines keep
    // their height in nvgTextBox.
    if (!line.empty() || !anyWord) rows.push_back(std::move(line));
    if (paragraphEnd >= text.size()) break;
    paragraphStart = paragraphEnd + 1;
  }
  return rows;
}

}  // namespace

void DeleteAllFonts(NVGcontext* ctx) {
  // The FreeType face goes with the last reference to its Cairo face (ReleaseFaceData).
  for (auto& font : ctx->text.fonts) cairo_font_face_destroy(font->cairoFace);
  ctx->text.fonts.clear();
}

}  // namespace nvg_cairo

using namespace nvg_cairo;

extern "C" {

// Reads the whole file into memory because the face is built from bytes. An unreadable, empty or
// oversized file gives -1.
int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename) {
  if (ctx == nullptr || filename == nullptr) return -1;
  std::ifstream in(filename, std::ios::binary);
  if (!in) return -1;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<std::size_t>(size) > kMaxFontFileBytes) return -1;
  in.seekg(0);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return -1;
  return AddFont(ctx, name, std::move(bytes));
}

// The bytes are copied. With freeData at 0 the caller keeps its buffer; otherwise data is released
// with std::free on every path, failures included.
int nvgCreateFontMem(NVGcontext* ctx, const char* name, unsigned char* data, int ndata,
                     int freeData) {
  if (ctx == nullptr || data == nullptr || ndata <= 0) {
    if (freeData && data) std::free(data);
    return -1;
  }
  std::vector<unsigned char> bytes(data, data + ndata);
  if (freeData) std::free(data);
  return AddFont(ctx, name, std::move(bytes));
}

// The first exact name match wins, so with duplicate names the earliest font is returned.
int nvgFindFont(NVGcontext* ctx, const char* name) {
  if (name == nullptr) return -1;
  for (std::size_t i = 0; i < ctx->text.fonts.size(); ++i) {
    if (ctx->text.fonts[i]->name == name) return static_cast<int>(i);
  }
  return -1;
}

void nvgFontSize(NVGcontext* ctx, float size) {
  // Negative sizes become 0, and non-finite sizes are ignored. At size 0, nvgText measures but
  // draws nothing.
  if (std::isfinite(size)) CurrentState(ctx).fontSize = std::max(0.0f, size);
}

// Blurred text is not used by the interface; the value is kept for the state stack only.
void nvgFontBlur(NVGcontext* ctx, float blur) {
  if (std::isfinite(blur)) CurrentState(ctx).fontBlur = blur;
}

void nvgTextLetterSpacing(NVGcontext* ctx, float spacing) {
  if (std::isfinite(spacing)) CurrentState(ctx).letterSpacing = spacing;
}

void nvgTextAlign(NVGcontext* ctx, int align) { CurrentState(ctx).textAlign = align; }

// The id is not checked here; an invalid one makes later text calls do nothing through FontFor.
void nvgFontFaceId(NVGcontext* ctx, int font) { CurrentState(ctx).fontId = font; }

void nvgFontFace(NVGcontext* ctx, const char* font) {
  // An unknown or null name sets -1, which turns text off rather than keeping the previous font.
  CurrentState(ctx).fontId = nvgFindFont(ctx, font);
}

// Returns where the text ends, in user units, or x unchanged when nothing can be laid out.
// Example: x = 100 with centre alignment and a width of 40 starts at 80 and returns 120.
float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end) {
  const State& s = CurrentState(ctx);
  Font* font = FontFor(ctx, s.fontId);
  const std::string_view text = TextOf(string, end);
  const double scale = TextScale(ctx);
  if (font == nullptr || text.empty() || !(scale > 0) || !std::isfinite(x) || !std::isfinite(y))
    return x;
  const double sizeDevice = s.fontSize * scale;
  std::vector<PlacedGlyph> placed;
  // A text yields at most one glyph per byte.
  placed.reserve(text.size());
  const TextRun run = LayOut(*font, text, sizeDevice, s.letterSpacing * scale, &placed);
  const double width = run.advance / scale;
  const double startX = AlignedStart(s, x, width);
  if (sizeDevice > 0) DrawGlyphs(ctx, *font, placed, startX, y + BaselineOffset(*font, s), scale);
  return static_cast<float>(startX + width);
}

void nvgTextBox(NVGcontext* ctx, float x, float y, float breakRowWidth, const char* string,
                const char* end) {
  State& s = CurrentState(ctx);
  Font* font = FontFor(ctx, s.fontId);
  const std::string_view text = TextOf(string, end);
  const double scale = TextScale(ctx);
  if (font == nullptr || text.empty() || !(scale > 0) || !std::isfinite(x) || !std::isfinite(y) ||
      !std::isfinite(breakRowWidth))
    return;
  const double sizeDevice = s.fontSize * scale;
  const std::vector<std::string> rows =
      BreakRows(*font, text, breakRowWidth * scale, sizeDevice, s.letterSpacing * scale);
  // Horizontal alignment is applied here against the box width, so each row goes to nvgText
  // left-aligned with its vertical bits kept. The caller's alignment is restored at the end.
  const int oldAlign = s.textAlign;
  const int horizontal = oldAlign & (NVG_ALIGN_LEFT | NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT);
  s.textAlign =
      NVG_ALIGN_LEFT | (oldAlign & ~(NVG_ALIGN_LEFT | NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT));
  // Rows are exactly one font size apart; the font's line metrics are not used.
  const double rowHeight = s.fontSize;
  double rowY = y;
  for (const std::string& row : rows) {
    const double width =
        LayOut(*font, row, sizeDevice, s.letterSpacing * scale, nullptr).advance / scale;
    double rowX = x;
    // Example: a 200-wide box at x = 10 with a 50-wide centred row starts that row at 10 + 100 -
    // 25 = 85.
    if (horizontal & NVG_ALIGN_CENTER) rowX = x + breakRowWidth * 0.5 - width * 0.5;
    if (horizontal & NVG_ALIGN_RIGHT) rowX = x + breakRowWidth - width;
    nvgText(ctx, static_cast<float>(rowX), static_cast<float>(rowY), row.data(),
            row.data() + row.size());
    rowY += rowHeight;
  }
  CurrentState(ctx).textAlign = oldAlign;
}

float nvgTextBounds(NVGcontext* ctx, float x, float y, const char* string, const char* end,
                    float* bounds) {
  const State& s = CurrentState(ctx);
  Font* font = FontFor(ctx, s.fontId);
  const std::string_view text = TextOf(string, end);
  const double scale = TextScale(ctx);
  // Empty text is not a failure: it gives width 0 and a box one font size tall. On failure the box
  // collapses to (x, y) and the width is 0.
  if (font == nullptr || !(scale > 0) || !std::isfinite(x) || !std::isfinite(y)) {
    if (bounds) bounds[0] = bounds[2] = x, bounds[1] = bounds[3] = y;
    return 0.0f;
  }
  const TextRun run = LayOut(*font, text, s.fontSize * scale, s.letterSpacing * scale, nullptr);
  const double width = run.advance / scale;
  if (bounds) {
    const double startX = AlignedStart(s, x, width);
    // The top is the top of the em box at the chosen alignment. The box always spans one font size
    // downward from there.
    const double top = y + BaselineOffset(*font, s) - font->ascender * s.fontSize;
    // Horizontally the box covers the advance, widened by any ink that sticks out before the start
    // or past the end.
    bounds[0] = static_cast<float>(startX + std::min(0.0, run.hasInk ? run.inkMin / scale : 0.0));
    bounds[2] = static_cast<float>(startX + std::max(0.0, run.hasInk ? run.inkMax / scale : 0.0));
    bounds[1] = static_cast<float>(top);
    bounds[3] = static_cast<float>(top + s.fontSize);
  }
  return static_cast<float>(width);
}

void nvgTextMetrics(NVGcontext* ctx, float* ascender, float* descender, float* lineh) {
  const State& s = CurrentState(ctx);
  Font* font = FontFor(ctx, s.fontId);
  // With no valid font the outputs are left unchanged. The line height equals the font size,
  // matching nvgTextBox's row step.
  if (font == nullptr) return;
  if (ascender) *ascender = static_cast<float>(font->ascender * s.fontSize);
  if (descender) *descender = static_cast<float>(font->descender * s.fontSize);
  if (lineh) *lineh = s.fontSize;
}

}  // extern "C"
