#include "render/top_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "render/primitives.h"
#include "support/utf8_text.h"
#include "tests/render/headless_frame.h"

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The device name shortened to a width, measured with the real fonts.
std::string Shortened(const std::string& name, float width) {
  render_test::HeadlessFrame frame(200, 100);
  EXPECT_TRUE(frame.FontsLoaded());
  std::string out;
  frame.Paint([&](NVGcontext* vg) { out = spectrum_ui::ShortenedDeviceName(vg, name, width); });
  return out;
}

TEST(InputChip, DeviceNamesGiveWayToAnEllipsisOnWholeCharacters) {
  EXPECT_EQ(Shortened("USB", 1), "USB") << "three bytes or fewer stay";
  EXPECT_EQ(Shortened("Line In", 500), "Line In") << "a name that fits stays";
  const std::string ascii = Shortened("ABCDEFGHIJKLMNOP", 1000);
  EXPECT_EQ(ascii, "ABCDEFGHIJKLMNOP");
  // Just too narrow for the whole name: the first step takes four characters.
  std::string once;
  {
    render_test::HeadlessFrame frame(200, 100);
    frame.Paint([&](NVGcontext* vg) {
      nvgFontFace(vg, "Saira");
      nvgFontSize(vg, 12);
      const float whole = spectrum_ui::TrackedWidth(vg, "ABCDEFGHIJKLMNOP", 0.6f);
      once = spectrum_ui::ShortenedDeviceName(vg, "ABCDEFGHIJKLMNOP", whole - 0.5f);
    });
  }
  EXPECT_EQ(once, std::string("ABCDEFGHIJKL") + kEllipsis);

  // Two-byte and three-byte characters are never split, however narrow the chip.
  const std::string wide =
      "\xC3\xA9\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC\xC3\xA9\xC3\xA9\xE2\x82\xAC"
      "\xC3\xA9\xC3\xA9\xC3\xA9";
  for (const float width : {1.f, 15.f, 30.f, 45.f}) {
    const std::string cut = Shortened(wide, width);
    EXPECT_TRUE(kelsarn_text::IsValidUtf8(cut)) << width;
    EXPECT_NE(cut, wide) << width;
  }
}

}  // namespace
