/*
 * Checks the text path of the Cairo-backed nanovg context against FreeType reading the same font
 * files on its own. Widths returned by measuring and drawing must equal the sum of per-glyph
 * rounded advances, kerning and letter spacing at the device ratio. Aligned baselines must land
 * where the font's horizontal header puts them. Other tests draw into a TestCanvas and read pixels
 * back to check wrapping, to check that bad UTF-8, absurd sizes, unknown faces and an unloadable
 * glyph leave the Cairo surface in its success state, and to check that fonts are found by name
 * while bad files are refused.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/platform/nanovg/test_canvas.h"

namespace {

using nanovg_test::ResourcePath;
using nanovg_test::TestCanvas;

// Reads the font's own tables, independently of the renderer.
class FontFile {
 public:
  explicit FontFile(const std::string& path) {
    // Each FontFile owns its own FreeType library, so the reference shares no loaded state with
    // the renderer under test.
    FT_Init_FreeType(&library);
    // A face that fails to load stays null and ok() reports it; Width and MiddleBaseline need ok()
    // to be true, which is why every test asserts it first.
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) face = nullptr;
  }
  ~FontFile() {
    // The face is released before the library it was created from.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  bool ok() const { return face != nullptr; }

  // Advance of the ASCII text in device pixels: each advance and kerning rounded on its own.
  double Width(const std::string& text, double sizePixels, double spacingPixels) const {
    // Converts font units to pixels; for example, 1000 units per em at 13 px gives 0.013, so an
    // advance of 600 units becomes 7.8 px and rounds to 8.
    const double scale = sizePixels / face->units_per_EM;
    double pen = 0;
    FT_UInt previous = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The byte is cast to unsigned char so that it is looked up as a character code and not as a
      // negative number.
      const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(text[i]));
      // Kerning and spacing sit only between two glyphs, so the first glyph adds neither; the
      // one-letter case "i" therefore has no spacing in its width.
      if (i > 0) {
        FT_Vector kern{0, 0};
        // Unscaled kerning comes in font units, like the advances, and is scaled with the same
        // factor; a face without kerning leaves it at zero.
        if (FT_HAS_KERNING(face)) FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kern);
        // Kerning and spacing are rounded together as one term; for example, kerning of -1.3 px
        // plus spacing of 2 px gives 0.7, which rounds to 1.
        pen += std::round(kern.x * scale + spacingPixels);
      }
      FT_Fixed advance = 0;
      // With no scaling, the advance comes back in font units and is scaled by hand on the next
      // line.
      FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance);
      pen += std::round(advance * scale);
      previous = glyph;
    }
    return pen;
  }

  // Where middle alignment puts the baseline, as a fraction of the size below y.
  double MiddleBaseline() const {
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // The descender is negative, so subtracting it adds its depth; for example, ascender 900, line
    // gap 0 and descender -300 give 1200.
    const double height = hhea->Ascender + hhea->Line_Gap - hhea->Descender;
    // With those numbers, (0.75 + -0.25) / 2 = 0.25, so middle alignment puts the baseline a
    // quarter of the size below y.
    return ((hhea->Ascender + hhea->Line_Gap) / height + hhea->Descender / height) / 2;
  }

 private:
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

const char* const kFonts[] = {"Saira-Medium.ttf", "Rajdhani-SemiBold.ttf", "Michroma-Regular.ttf",
                              "PermanentMarker-Regular.ttf"};

TEST(NanovgText, WidthIsTheSumOfRoundedAdvancesPlusLetterSpacing) {
  struct Case {
    const char* text;
    float size;
    float spacing;
    float ratio;
  } cases[] = {
      {"Loudness -23.0 LUFS", 13, 0, 1},
      {"Loudness -23.0 LUFS", 13, 2, 1},
      {"AVAWAY 1234567890", 15.5f, 1, 1},
      {"AVAWAY 1234567890", 15.5f, 1, 2},
      {"i", 24, 3, 1},
      {"Tracking", 12.5f, 0.5f, 2},
  };
  // Every font meets every case, and each case gets a fresh context so that the right alignment
  // set at 226 does not carry into the next case.
  for (const char* file : kFonts) {
    const FontFile reference(ResourcePath(file));
    ASSERT_TRUE(reference.ok()) << file;
    for (const Case& c : cases) {
      NVGcontext* vg = nvgCreateCairo(0);
      ASSERT_EQ(nvgCreateFont(vg, "face", ResourcePath(file).c_str()), 0) << file;
      nvgBeginFrame(vg, 100, 100, c.ratio);
      nvgFontFace(vg, "face");
      nvgFontSize(vg, c.size);
      nvgTextLetterSpacing(vg, c.spacing);
      // The reference is taken in device pixels, with size and spacing multiplied by the ratio,
      // and is then divided back to points; at ratio 2, every rounding step lands on half a point.
      const double want = reference.Width(c.text, c.size * c.ratio, c.spacing * c.ratio) / c.ratio;
      EXPECT_NEAR(nvgTextBounds(vg, 10, 20, c.text, nullptr, nullptr), want, 1e-3)
          << file << " '" << c.text << "' size " << c.size << " spacing " << c.spacing << " ratio "
          << c.ratio;
      // Drawing returns the x where the next text would start, which is the start x plus the
      // width.
      EXPECT_NEAR(nvgText(vg, 10, 20, c.text, nullptr), 10 + want, 1e-3) << file << " " << c.text;
      nvgTextAlign(vg, NVG_ALIGN_RIGHT | NVG_ALIGN_BASELINE);
      // With right alignment the text ends at the given x, so the returned position is that x
      // itself.
      EXPECT_NEAR(nvgText(vg, 300, 20, c.text, nullptr), 300, 1e-3) << file << " " << c.text;
      nvgEndFrame(vg);
      nvgDeleteCairo(vg);
    }
  }
}

// The lowest row that the glyph "H" inks, which sits on the baseline.
int LowestInkedRow(const TestCanvas& canvas, int width, int height) {
  // Scans from the bottom up and returns the first row holding a pixel brighter than half; -1
  // means nothing was inked.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      if (canvas.Red(x, y) > 128) return y;
    }
  }
  return -1;
}

TEST(NanovgText, VerticalAlignmentPlacesTheBaselineFromTheHorizontalHeader) {
  for (const char* file : kFonts) {
    const FontFile reference(ResourcePath(file));
    ASSERT_TRUE(reference.ok()) << file;
    const double size = 40;
    // The offset is converted from a fraction of the size into pixels below y = 60.
    const double middle = reference.MiddleBaseline() * size;
    struct Case {
      int align;
      double baseline;
    } cases[] = {
        {NVG_ALIGN_BASELINE, 60.0},
        {NVG_ALIGN_MIDDLE, 60.0 + middle},
    };
    for (const Case& c : cases) {
      TestCanvas canvas(80, 140);
      NVGcontext* vg = canvas.vg();
      nvgCreateFont(vg, "face", ResourcePath(file).c_str());
      canvas.Begin();
      nvgFontFace(vg, "face");
      nvgFontSize(vg, static_cast<float>(size));
      nvgTextAlign(vg, NVG_ALIGN_LEFT | c.align);
      nvgFillColor(vg, nvgRGB(255, 255, 255));
      // "H" has no descender, so its lowest ink rests on the baseline.
      nvgText(vg, 10, 60, "H", nullptr);
      canvas.End();
      const int lowest = LowestInkedRow(canvas, 80, 140);
      // The window reaches 1.5 below the baseline value and 0.5 above it, so ink ending on a
      // baseline at 60 may land in row 59.
      EXPECT_GE(lowest, c.baseline - 1.5) << file << " align " << c.align;
      EXPECT_LE(lowest, c.baseline + 0.5) << file << " align " << c.align;
    }
  }
}

TEST(NanovgText, TopAndBottomBoundTheLineAroundTheBaseline) {
  NVGcontext* vg = nvgCreateCairo(0);
  ASSERT_EQ(nvgCreateFont(vg, "Saira", ResourcePath("Saira-Medium.ttf").c_str()), 0);
  nvgFontFace(vg, "Saira");
  nvgFontSize(vg, 20);
  float ascender = 0, descender = 0, lineh = 0;
  nvgTextMetrics(vg, &ascender, &descender, &lineh);
  EXPECT_GT(ascender, 0);
  EXPECT_LT(descender, 0);
  // The ascender minus the descender comes out exactly at the font size, 20.
  EXPECT_NEAR(ascender - descender, 20, 1e-3) << "normalised to the em size";
  float top[4], bottom[4], baseline[4];
  nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
  // Bounds are min x, min y, max x, max y; with top alignment the top of the bounds sits at y =
  // 100.
  nvgTextBounds(vg, 0, 100, "Hg", nullptr, top);
  nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_BOTTOM);
  nvgTextBounds(vg, 0, 100, "Hg", nullptr, bottom);
  nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
  nvgTextBounds(vg, 0, 100, "Hg", nullptr, baseline);
  EXPECT_NEAR(top[1], 100, 1e-3);
  EXPECT_NEAR(bottom[3], 100, 1e-3);
  // With baseline alignment the top of the line lies one ascender above y.
  EXPECT_NEAR(baseline[1], 100 - ascender, 1e-3);
  EXPECT_LT(baseline[0], baseline[2]);
  nvgDeleteCairo(vg);
}

TEST(NanovgText, InvalidUtf8NeverPutsTheRendererInAnErrorState) {
  // The string built with an explicit length keeps its embedded NUL, which a C string would end
  // at.
  const std::string texts[] = {
      "\xff\xfe",          "ab\xc3",
      "\xc0\xaf overlong", "\xed\xa0\x80 surrogate",
      "\xf4\x90\x80\x80",  std::string("nul\0inside", 10),
  };
  TestCanvas canvas(60, 60);
  NVGcontext* vg = canvas.vg();
  ASSERT_EQ(nvgCreateFont(vg, "Saira", ResourcePath("Saira-Medium.ttf").c_str()), 0);
  canvas.Begin();
  nvgFontFace(vg, "Saira");
  for (const std::string& text : texts) {
    // The end pointer is passed so that every byte, including those after a NUL, is measured.
    const float width = nvgTextBounds(vg, 0, 20, text.data(), text.data() + text.size(), nullptr);
    EXPECT_TRUE(std::isfinite(width));
    EXPECT_GT(width, 0);
    nvgText(vg, 0, 20, text.data(), text.data() + text.size());
    nvgTextBox(vg, 0, 20, 30, text.data(), text.data() + text.size());
  }
  nvgText(vg, 0, 20, "abc", nullptr);
  // A null text, a size of 1e30, and face id 7 are tried next; only face 0 was created.
  nvgText(vg, 0, 20, nullptr, nullptr);
  nvgFontSize(vg, 1e30f);
  nvgText(vg, 0, 20, "big", nullptr);
  nvgFontSize(vg, 12);
  nvgFontFaceId(vg, 7);
  nvgText(vg, 0, 20, "no such face", nullptr);
  // After all of that, a plain fill must still draw: pixel (50, 50) lies inside the rectangle from
  // 40 to 60.
  nvgBeginPath(vg);
  nvgRect(vg, 40, 40, 20, 20);
  nvgFillColor(vg, nvgRGB(255, 255, 255));
  nvgFill(vg);
  canvas.End();
  EXPECT_EQ(cairo_surface_status(canvas.surface()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(canvas.Red(50, 50), 255);
}

// FreeType refuses to load some glyphs under a nearly flat shear (this one the fuzzer found),
// and Cairo then marks the surface it drew on as failed for good.
TEST(NanovgText, AGlyphFreeTypeCannotLoadSpoilsNeitherTheFrameNorTheNext) {
  // At ratio 2, the 64 x 48 pixel canvas is 32 x 24 points.
  TestCanvas canvas(64, 48, 2.0f);
  NVGcontext* vg = canvas.vg();
  ASSERT_EQ(nvgCreateFont(vg, "Saira", ResourcePath("Saira-Medium.ttf").c_str()), 0);
  // The second frame shows that no failure carries over from the first.
  for (int frame = 0; frame < 2; ++frame) {
    canvas.Begin();
    nvgFontFace(vg, "Saira");
    nvgSave(vg);
    // Hex float literals give these exact values; Save and Restore confine the transform to the
    // text.
    nvgTransform(vg, 0x1.80788p+2f, 0x1.80788p-7f, 0x1.80818p+1f, 0, 0, 0);
    nvgText(vg, 0, 0, "@", nullptr);
    nvgRestore(vg);
    nvgBeginPath(vg);
    // 8 points at ratio 2 cover pixels 0 to 15, so pixel (8, 8) lies inside the rectangle.
    nvgRect(vg, 0, 0, 8, 8);
    nvgFillColor(vg, nvgRGB(255, 255, 255));
    nvgFill(vg);
    canvas.End();
    EXPECT_EQ(cairo_surface_status(canvas.surface()), CAIRO_STATUS_SUCCESS) << "frame " << frame;
    EXPECT_EQ(canvas.Red(8, 8), 255) << "frame " << frame;
  }
}

TEST(NanovgText, TextBoxWrapsAtBlanksIntoRowsOneLineApart) {
  TestCanvas canvas(200, 120);
  NVGcontext* vg = canvas.vg();
  ASSERT_EQ(nvgCreateFont(vg, "Saira", ResourcePath("Saira-Medium.ttf").c_str()), 0);
  canvas.Begin();
  nvgFontFace(vg, "Saira");
  nvgFontSize(vg, 20);
  nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
  nvgFillColor(vg, nvgRGB(255, 255, 255));
  // The box is 1.5 words wide, which holds one word but not two words and a blank, so each word
  // has to go on its own row.
  const float word = nvgTextBounds(vg, 0, 0, "HHHH", nullptr, nullptr);
  nvgTextBox(vg, 0, 0, word * 1.5f, "HHHH HHHH HHHH", nullptr);
  canvas.End();
  const auto inked = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (canvas.Red(x, y) > 128) return true;
      }
    }
    return false;
  };
  // Two pixels of slack allow for ink past the measured advance.
  const int wordEnd = static_cast<int>(word) + 2;
  for (int row = 0; row < 3; ++row) {
    // Rows are checked in 20 px bands, one font size apart.
    EXPECT_TRUE(inked(0, wordEnd, row * 20, row * 20 + 20)) << "row " << row;
    EXPECT_FALSE(inked(wordEnd, 200, row * 20, row * 20 + 20)) << "row " << row;
  }
  EXPECT_FALSE(inked(0, 200, 60, 120)) << "three rows only";
}

TEST(NanovgText, FontsAreFoundByNameAndBadFilesAreRefused) {
  NVGcontext* vg = nvgCreateCairo(0);
  EXPECT_EQ(nvgCreateFont(vg, "Saira", ResourcePath("Saira-Medium.ttf").c_str()), 0);
  EXPECT_EQ(nvgCreateFont(vg, "Rajdhani", ResourcePath("Rajdhani-SemiBold.ttf").c_str()), 1);
  EXPECT_EQ(nvgFindFont(vg, "Rajdhani"), 1);
  EXPECT_EQ(nvgFindFont(vg, "Missing"), -1);
  EXPECT_EQ(nvgCreateFont(vg, "None", "/nonexistent/font.ttf"), -1);
  unsigned char junk[64] = {1, 2, 3};
  // 64 bytes, nearly all zero, are no font, so loading them is refused with -1.
  EXPECT_EQ(nvgCreateFontMem(vg, "Junk", junk, sizeof junk, 0), -1);
  nvgDeleteCairo(vg);
}

}  // namespace
