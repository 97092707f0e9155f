/*
 * Renders a small layout with the headless backend and reads its pixels back. The layout is a
 * panel with one filled box, checked at draw scale 1 and 2 and again after writing a PNG and
 * decoding it with cairo. The tests also cover a PNG path that cannot be written and font lookup
 * among the program resources. HeadlessEditor builds each window from its layout function when
 * OpenWindow runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/platform/igraphics/test_controls.h"

namespace igraphics_test {
namespace {

// Fills its whole rect with one colour through the NanoVG context, so any pixel inside reads as
// that colour.
class FilledBox : public IControl {
 public:
  FilledBox(const IRECT& bounds, const IColor& fill) : IControl(bounds), color(fill) {}
  void Draw(IGraphics& g) override {
    NVGcontext* vg = g.GetDrawContext();
    nvgBeginPath(vg);
    nvgRect(vg, rect.L, rect.T, rect.W(), rect.H());
    nvgFillColor(vg, nvgRGBA(color.R, color.G, color.B, color.A));
    nvgFill(vg);
  }

 private:
  IColor color;
};

// IColor takes alpha first, then red, green and blue, so both colours are opaque.
constexpr IColor kPanel(255, 16, 17, 19);
constexpr IColor kBox(255, 200, 40, 20);

void BoxLayout(IGraphics* g) {
  g->AttachPanelBackground(kPanel);
  g->AttachControl(new FilledBox(IRECT(10, 10, 60, 40), kBox));
}

// Allows a difference of one in each channel.
void ExpectColour(const IColor& got, const IColor& want, const char* where) {
  EXPECT_NEAR(got.R, want.R, 1) << where;
  EXPECT_NEAR(got.G, want.G, 1) << where;
  EXPECT_NEAR(got.B, want.B, 1) << where;
  EXPECT_NEAR(got.A, want.A, 1) << where;
}

TEST(HeadlessRender, ControlsAreDrawnInZOrderOverThePanel) {
  HeadlessEditor editor(100, 50, BoxLayout);
  editor.OpenWindow(nullptr);
  editor.UI().Draw();
  // The box spans x 10 to 60 and y 10 to 40, so (30,20) is inside it, (80,20) lies to its right
  // and (5,45) lies below and left of it.
  ExpectColour(editor.UI().PixelAt(30, 20), kBox, "inside the box");
  ExpectColour(editor.UI().PixelAt(80, 20), kPanel, "beside the box");
  ExpectColour(editor.UI().PixelAt(5, 45), kPanel, "corner");
}

TEST(HeadlessRender, DrawScaleTwoDoublesThePixels) {
  HeadlessEditor editor(100, 50, BoxLayout);
  editor.OpenWindow(nullptr);
  editor.UI().Resize(100, 50, 2.f, true);
  editor.UI().Draw();
  EXPECT_EQ(editor.UI().WindowPixelWidth(), 200);
  EXPECT_EQ(editor.UI().WindowPixelHeight(), 100);
  // At scale 2 the box covers pixels 20 to 120 across and 20 to 80 down, so (125,85) lies past
  // both edges.
  ExpectColour(editor.UI().PixelAt(115, 75), kBox, "inside the box at scale 2");
  ExpectColour(editor.UI().PixelAt(125, 85), kPanel, "below the box at scale 2");
}

TEST(HeadlessRender, FrameWrittenAsPngReadsBackWithTheSamePixels) {
  HeadlessEditor editor(100, 50, BoxLayout);
  editor.OpenWindow(nullptr);
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("igraphics_frame_" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(editor.UI().WritePng(path.string()));
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 100);
  EXPECT_EQ(cairo_image_surface_get_height(png), 50);
  const auto* data = cairo_image_surface_get_data(png);
  // Row 20 starts 20 strides in, and column 30 is 30 four-byte pixels into that row.
  const auto pixel = *reinterpret_cast<const std::uint32_t*>(
      data + 20 * cairo_image_surface_get_stride(png) + 30 * 4);
  // Cairo's ARGB32 word holds alpha, red, green and blue from the top byte: 0xFF, 0xC8 = 200, 0x28
  // = 40 and 0x14 = 20, which is kBox.
  EXPECT_EQ(pixel, 0xFFC82814u);
  cairo_surface_destroy(png);
  std::filesystem::remove(path);
}

TEST(HeadlessRender, WritingToAnImpossiblePathFailsCleanly) {
  HeadlessEditor editor(20, 20, BoxLayout);
  editor.OpenWindow(nullptr);
  EXPECT_FALSE(editor.UI().WritePng("/nonexistent-folder/frame.png"));
}

TEST(HeadlessRender, FontsAreFoundAmongTheProgramResources) {
  HeadlessEditor editor(20, 20, [](IGraphics* g) {
    EXPECT_TRUE(g->LoadFont("Saira", "Saira-Medium.ttf"));
    EXPECT_FALSE(g->LoadFont("Nothing", "NoSuchFont.ttf"));
    EXPECT_FALSE(g->LoadFont("Climb", "../resources/Saira-Medium.ttf"));
  });
  editor.OpenWindow(nullptr);
}

}  // namespace
}  // namespace igraphics_test
