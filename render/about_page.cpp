#include "render/about_page.h"

#include <algorithm>

#include "render/primitives.h"

namespace spectrum_ui {
namespace {

// The card's design space; the layout scales it to the window.
constexpr float kCardW = 540;
constexpr float kCardH = 372;
constexpr float kLeft = 36;
constexpr float kRight = 504;
// The closing hint's line below the card, half the height of its line box (Saira 10.5) and the
// room it keeps from the window's lower edge (window points).
constexpr float kHintY = 388;
constexpr float kHintHalfHeight = 7.5f;
constexpr float kHintWindowMargin = 3;

void Rule(NVGcontext* vg, float y) {
  nvgBeginPath(vg);
  nvgMoveTo(vg, kLeft, y);
  nvgLineTo(vg, kRight, y);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, nvgRGB(58, 61, 66));
  nvgStroke(vg);
}

void Link(NVGcontext* vg, const char* text, bool hovered, int align) {
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 14);
  nvgFontBlur(vg, 0);
  nvgFillColor(vg, WithAlphaByte(kAccent, hovered ? 255 : 205));
  const float x = align == kAlignRight ? kRight : kLeft;
  const float w = DrawTracked(vg, x, 134, text, 0.6f, align);
  if (!hovered) return;
  const float x0 = align == kAlignRight ? x - w : x;
  nvgBeginPath(vg);
  nvgMoveTo(vg, x0, 143.5f);
  nvgLineTo(vg, x0 + w, 143.5f);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, WithAlphaByte(kAccent, 160));
  nvgStroke(vg);
}

// The card with its shadow, in the card's design space.
void CardBox(NVGcontext* vg) {
  nvgBeginPath(vg);
  nvgRect(vg, -30, -30, kCardW + 60, kCardH + 60);
  nvgFillPaint(vg, nvgBoxGradient(vg, 0, 6, kCardW, kCardH, 10, 26, nvgRGBA(0, 0, 0, 170),
                                  nvgRGBA(0, 0, 0, 0)));
  nvgFill(vg);

  RoundRect(vg, {0, 0, kCardW, kCardH}, 10);
  nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 0, kCardH, nvgRGB(34, 36, 40), nvgRGB(22, 23, 26)));
  nvgFill(vg);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, nvgRGB(66, 69, 74));
  nvgStroke(vg);
}

// The accent line along the card's top edge, the brand, the version and the build date.
void Heading(NVGcontext* vg, const Model& model) {
  nvgBeginPath(vg);
  nvgRect(vg, 24, 0, 492, 2);
  nvgFillPaint(vg, nvgLinearGradient(vg, 24, 0, 516, 0, WithAlphaByte(kAccent, 0),
                                     WithAlphaByte(kAccent, 230)));
  nvgFill(vg);

  DrawBrandMark(vg, kLeft, 48, 30, kTextBright, kWarning);
  const float wordX = kLeft + BrandMarkWidth(30) + 16;
  const float makerWidth =
      Label(vg, wordX, 48, "KELSARN",
            {.face = kMichroma, .size = 25, .colour = kTextBright, .tracking = 3});
  Label(vg, wordX + makerWidth + 14, 48, "Quelmora",
        {.face = kMichroma, .size = 25, .colour = kTextSecondary, .tracking = 3});
  Label(vg, wordX, 76, "AUDIO ANALYZER", {.size = 11, .colour = kTextMuted, .tracking = 3.2f});

  const std::string version = "Version " + model.version;
  Label(vg, kLeft, 106, version.c_str(), {.size = 15, .colour = kTextActive, .tracking = 0.6f});
  if (!model.buildDate.empty()) {
    const std::string build = "Build " + model.buildDate;
    Label(vg, kRight, 106, build.c_str(),
          {.size = 11.5f, .colour = kTextMuted, .tracking = 0.5f, .align = kAlignRight});
  }
}

// The two links and, between rules, the notices.
void LinksAndNotices(NVGcontext* vg, const Model& model) {
  Link(vg, kAboutManualLink, model.hover.kind == HitKind::AboutSiteLink, kAlignLeft);
  Link(vg, kAboutReportsLink, model.hover.kind == HitKind::AboutMailLink, kAlignRight);

  Rule(vg, 162.5f);
  Rule(vg, 228.5f);

  Label(vg, kLeft, 252, kAboutNotice, {.size = 13.5f, .colour = kTextActive, .tracking = 0.4f});
  float y = 278;
  for (const AboutNotice& notice : AboutNotices(model.platform)) {
    if (notice.emphasised) {
      Label(vg, kLeft, y, notice.text.c_str(),
            {.size = 13, .colour = kTextSecondary, .tracking = 0.2f});
    } else {
      Label(vg, kLeft, y, notice.text.c_str(),
            {.size = 12, .colour = kTextMuted, .tracking = 0.2f});
    }
    y += 19;
  }
}

}  // namespace

std::vector<AboutNotice> AboutNotices(const std::string& platform) {
  std::vector<AboutNotice> notices;
  notices.push_back({"Standalone Application for " + platform, true});
  if (platform == "macOS")
    notices.push_back({"Core Audio and macOS are trademarks of Apple Inc.", false});
  return notices;
}

void DrawAbout(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& w = layout.window;
  nvgBeginPath(vg);
  nvgRect(vg, w.x, w.y, w.w, w.h);
  nvgFillColor(vg, nvgRGBA(6, 7, 9, 190));
  nvgFill(vg);

  const float s = layout.aboutScale;
  nvgSave(vg);
  nvgTranslate(vg, layout.aboutCard.x, layout.aboutCard.y);
  nvgScale(vg, s, s);
  CardBox(vg);

  nvgSave(vg);
  nvgIntersectScissor(vg, 0, 0, kCardW, kCardH);
  Heading(vg, model);
  LinksAndNotices(vg, model);
  nvgRestore(vg);

  // Where the window's height sets the scale the card leaves only 20 points below it, less than
  // the hint's place needs at that scale: the hint then moves up just enough to stay whole.
  const float hintY =
      std::min(kHintY, (w.y + w.h - kHintWindowMargin - layout.aboutCard.y) / std::max(s, 0.01f) -
                           kHintHalfHeight);
  Label(vg, 526, hintY, "CLICK ANYWHERE TO CLOSE",
        {.size = 10.5f, .colour = kTextMuted, .tracking = 2.4f, .align = kAlignRight});
  nvgRestore(vg);
}

}  // namespace spectrum_ui
