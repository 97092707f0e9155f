/*
 * Tests the top bar's drawers with real fonts in a headless frame. The first part checks how
 * device names are shortened. The second runs a table of looks through one routine. Each look sets
 * up a Model, which is laid out with ComputeLayout and painted by one drawer. The routine then
 * checks which texts were drawn, reads pill colours at fixed points, and for add-menu rows looks
 * for the check or cross by the colour of the ink near the row's end. Recorded texts are cleared
 * before each paint, so each look is judged only by its own drawing.
 */
#include "render/top_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "render/primitives.h"
#include "support/utf8_text.h"
#include "tests/render/finite_paths.h"
#include "tests/render/headless_frame.h"
#include "tests/ui/module_kinds.h"
#include "ui/window_layout.h"

namespace {

// The ellipsis character in UTF-8, which the shortened name ends with.
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The device name shortened to a width, measured with the real fonts.
std::string Shortened(const std::string& name, float width) {
  // A fresh frame for each call, so no font state carries over between names.
  render_test::HeadlessFrame frame(200, 100);
  EXPECT_TRUE(frame.FontsLoaded());
  std::string out;
  frame.Paint([&](NVGcontext* vg) { out = spectrum_ui::ShortenedDeviceName(vg, name, width); });
  return out;
}

TEST(InputChip, DeviceNamesGiveWayToAnEllipsisOnWholeCharacters) {
  // A width of 1 fits nothing, yet a three-byte name is returned whole.
  EXPECT_EQ(Shortened("USB", 1), "USB") << "three bytes or fewer stay";
  EXPECT_EQ(Shortened("Line In", 500), "Line In") << "a name that fits stays";
  const std::string ascii = Shortened("ABCDEFGHIJKLMNOP", 1000);
  EXPECT_EQ(ascii, "ABCDEFGHIJKLMNOP");
  // Just too narrow for the whole name: the first step takes four characters.
  std::string once;
  {
    render_test::HeadlessFrame frame(200, 100);
    frame.Paint([&](NVGcontext* vg) {
      // The whole name is measured with this face, size and 0.6 tracking, and the limit is set
      // half a point below that width, so the name only just fails to fit.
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
    // Every width tried is too narrow for the whole string, so each result must be cut yet remain
    // valid UTF-8.
    EXPECT_NE(cut, wide) << width;
  }
}

using spectrum_ui::HitKind;
using spectrum_ui::Layout;
using spectrum_ui::Model;
using spectrum_ui::Rect;

struct Rgb {
  int r, g, b;
};
// -1 marks a colour the look does not check; ExpectPill tests for it through the r field.
constexpr Rgb kNone{-1, -1, -1};

enum class Drawer { AddTab, InputChip, Banner, AddMenu };

// One look of a top-bar drawer: the model it is drawn for, the texts it writes (and must not),
// the pill's fill inside its right end, the colour of the add tab's plus or the chip's dot, and
// for the add menu the mark at the end of row `row`: 1 the check, 2 the cross, 0 none.
struct Look {
  // Members after texts have defaults, so banner looks list only their texts and skip the pill and
  // mark checks.
  const char* name;
  Drawer drawer;
  std::function<void(Model&)> set;
  std::vector<std::string> texts;
  std::vector<std::string> absent = {};
  Rgb fill = kNone;
  Rgb sign = kNone;
  int row = -1;
  int mark = 0;
};

// A running host input whose stream and measured rates agree at 48000; the mismatch look changes
// only the measured rate.
void Host(Model& m) {
  m.audio.host = true;
  m.audio.running = true;
  m.audio.input = "Line In";
  m.audio.streamRate = 48000;
  m.audio.measuredRate = 48000;
}

// Accent means cyan-like, with G and B both more than 60 above R; the accent (62,232,242) passes
// with 170 to spare. Red needs R more than 60 above both G and B.
bool Accent(const iplug::igraphics::IColor& c) { return std::min(c.G, c.B) - c.R > 60; }
bool Red(const iplug::igraphics::IColor& c) { return c.R - std::max(c.G, c.B) > 60; }

// Every look the table checks.
std::vector<Look> TopBarLooks() {
  const Rgb rest{38, 40, 44}, hovered{52, 54, 59}, open{16, 52, 57};
  const Rgb accent{62, 232, 242}, warning{255, 183, 74}, active{214, 216, 220};
  // A middle dot in UTF-8, written between the banner's two phrases.
  const std::string dot = "\xC2\xB7";
  return {
      {"add tab at rest", Drawer::AddTab, [](Model&) {}, {"MODULE"}, {}, rest, active},
      {"add tab hovered",
       Drawer::AddTab,
       [](Model& m) { m.hover.kind = HitKind::AddTab; },
       {"MODULE"},
       {},
       hovered,
       accent},
      {"add tab open",
       Drawer::AddTab,
       [](Model& m) { m.addMenuOpen = true; },
       {"MODULE"},
       {},
       open,
       accent},
      {"chip running", Drawer::InputChip, Host, {"Line In", "48.0 kHz"}, {}, rest, accent},
      {"chip hovered",
       Drawer::InputChip,
       [](Model& m) {
         Host(m);
         m.hover.kind = HitKind::InputChip;
       },
       {"Line In", "48.0 kHz"},
       {},
       hovered,
       accent},
      {"chip without signal",
       Drawer::InputChip,
       [](Model& m) {
         Host(m);
         m.audio.noSignal = true;
       },
       {"Line In"},
       {},
       rest,
       warning},
      {"chip stopped without a device",
       Drawer::InputChip,
       [](Model& m) {
         Host(m);
         m.audio.running = false;
         m.audio.input.clear();
       },
       {"NO INPUT"},
       {"48.0 kHz"},
       rest,
       warning},
      {"banner, stopped",
       Drawer::Banner,
       [](Model& m) {
         Host(m);
         m.audio.running = false;
       },
       {"AUDIO NOT RUNNING " + dot + " CHOOSE THE INPUT"}},
      {"banner, no signal",
       Drawer::Banner,
       [](Model& m) {
         Host(m);
         m.audio.noSignal = true;
       },
       {"NO INPUT SIGNAL " + dot + " CHOOSE THE INPUT"}},
      {"banner, no signal from an outside clock",
       Drawer::Banner,
       [](Model& m) {
         Host(m);
         m.audio.noSignal = true;
         m.audio.clockNames = {"Internal", "Word clock"};
         m.audio.currentClock = 1;
       },
       {"NO SIGNAL FROM WORD CLOCK " + dot + " CHECK THE SAMPLE RATE"}},
      {"banner, rate mismatch",
       Drawer::Banner,
       [](Model& m) {
         Host(m);
         m.audio.measuredRate = 44100;
       },
       {"SAMPLES ARRIVE AT 44.1 KHZ " + dot + " DEVICE SET TO 48.0 KHZ"}},
      {"add menu, present module",
       Drawer::AddMenu,
       [](Model&) {},
       {"SPECTRUM"},
       {},
       kNone,
       kNone,
       0,
       1},
      {"add menu, present module hovered",
       Drawer::AddMenu,
       [](Model& m) {
         // Hovering row 0 of the menu, the present module, turns its check into a cross.
         m.hover = {HitKind::AddMenuItem, 0, 0};
       },
       {"SPECTRUM"},
       {},
       kNone,
       kNone,
       0,
       2},
      {"add menu, absent module",
       Drawer::AddMenu,
       [](Model&) {},
       {"LOUDNESS"},
       {},
       kNone,
       kNone,
       1,
       0},
  };
}

void DrawLook(NVGcontext* vg, Drawer drawer, const Model& model, const Layout& layout) {
  switch (drawer) {
    case Drawer::AddTab:
      spectrum_ui::DrawAddTab(vg, model, layout);
      break;
    case Drawer::InputChip:
      spectrum_ui::DrawInputTab(vg, model, layout);
      break;
    case Drawer::Banner:
      spectrum_ui::DrawNoSignal(vg, model, layout);
      break;
    case Drawer::AddMenu:
      spectrum_ui::DrawAddMenu(vg, model, layout);
      break;
  }
}

// Relies on the record of drawn texts that TopBar resets before each paint.
void ExpectTexts(const Look& look) {
  for (const std::string& text : look.texts) {
    EXPECT_NE(render_test::FindDrawnText(text), nullptr)
        << look.name << ": \"" << text << "\" is not drawn";
  }
  for (const std::string& text : look.absent) {
    EXPECT_EQ(render_test::FindDrawnText(text), nullptr)
        << look.name << ": \"" << text << "\" is drawn";
  }
}

// The pill's fill, and the chip's dot or the add tab's plus where its bars cross.
void ExpectPill(const render_test::HeadlessFrame& frame, const Look& look, const Layout& layout) {
  // Banner and add-menu looks leave fill and sign at kNone, so for them this rectangle is never
  // read.
  const Rect& t = look.drawer == Drawer::AddTab ? layout.addTab : layout.inputChip;
  const auto expect = [&](float x, float y, Rgb want, const char* what) {
    const auto c = frame.At(static_cast<int>(x), static_cast<int>(y));
    EXPECT_TRUE(c.R == want.r && c.G == want.g && c.B == want.b)
        << look.name << ": " << what << " reads " << c.R << "," << c.G << "," << c.B;
  };
  // Samples 8 points in from the right end and 5 below the top, inside the pill but clear of its
  // text and sign.
  if (look.fill.r >= 0) expect(t.x + t.w - 8, t.y + 5, look.fill, "fill");
  if (look.sign.r < 0) return;
  if (look.drawer == Drawer::InputChip) {
    // The dot is read 15 points from the chip's left edge, halfway down.
    expect(t.x + 15, t.y + t.h / 2, look.sign, "dot");
    return;
  }
  // The plus's 1.5-point bars cover no pixel whole: its colour is told by its kind.
  const auto c = frame.At(static_cast<int>(t.x + 20), static_cast<int>(t.y + t.h / 2 - 3));
  // Only the accent has 62 in red; the other sign colour is the pale active one, which must fail
  // Accent and read R above 150.
  const bool accentPlus = look.sign.r == 62;
  EXPECT_EQ(Accent(c), accentPlus)
      << look.name << ": plus reads " << c.R << "," << c.G << "," << c.B;
  if (!accentPlus) {
    EXPECT_GT(c.R, 150) << look.name << ": plus";
  }
}

// The add menu's check or cross at the end of the look's row, told by the ink near it.
void ExpectMenuMark(const render_test::HeadlessFrame& frame, const Look& look,
                    const Layout& layout) {
  const Rect& r = layout.addMenuRows[MK(look.row)];
  // Scans a 13x13 pixel square centred 20 points left of the row's right edge, where the mark is
  // drawn.
  const float cx = r.x + r.w - 20, cy = r.y + r.h / 2;
  int accentInk = 0, redInk = 0;
  for (int y = static_cast<int>(cy - 6); y <= static_cast<int>(cy + 6); ++y) {
    for (int x = static_cast<int>(cx - 6); x <= static_cast<int>(cx + 6); ++x) {
      accentInk += Accent(frame.At(x, y));
      redInk += Red(frame.At(x, y));
    }
  }
  // A check shows as accent ink and a cross as red ink; an absent module's row must show neither.
  EXPECT_EQ(accentInk > 0, look.mark == 1) << look.name << ": check";
  EXPECT_EQ(redInk > 0, look.mark == 2) << look.name << ": cross";
}

TEST(TopBar, LooksOfTheTabChipBannerAndAddMenu) {
  for (const Look& look : TopBarLooks()) {
    render_test::HeadlessFrame frame(1100, 640);
    ASSERT_TRUE(frame.FontsLoaded());
    Model& model = frame.model();
    // Set before the look's own setup and before the layout, so add-menu looks are laid out with
    // their menu rows.
    model.addMenuOpen = look.drawer == Drawer::AddMenu;
    look.set(model);
    const Layout layout = spectrum_ui::ComputeLayout(model);
    // Cleared after the layout and before painting, so ExpectTexts sees only this drawer's texts.
    render_test::ResetDrawnTexts();
    frame.Paint([&](NVGcontext* vg) { DrawLook(vg, look.drawer, model, layout); });
    ExpectTexts(look);
    ExpectPill(frame, look, layout);
    // Only add-menu looks give a row, so only they are checked for a mark.
    if (look.row >= 0) ExpectMenuMark(frame, look, layout);
  }
}

}  // namespace
