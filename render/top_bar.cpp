/*
 * Draws the top bar's add-module, preset and input pills, the no-signal banner, and the add-module
 * and preset menus. Every public drawer takes its rectangle from the Layout and its hover and open
 * state from the Model, and draws nothing for a rectangle without width. The tabs share LookOf's
 * three states and Pill's capsule shape, and both menus share MenuBox's shadowed box and
 * RowHighlight. The preset menu maps its leading rows to factory presets and later ones to the
 * user's, reusing one kinds vector across rows for the module icons.
 */
#include "render/top_bar.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "render/primitives.h"
#include "ui/presets.h"
#include "ui/settings_text.h"

namespace spectrum_ui {
namespace {

struct PillLook {
  NVGcolor fill;
  NVGcolor outline;
  NVGcolor text;
};

// Open wins over hover, so a tab whose menu is open stays filled and accent-coloured whether or
// not the pointer is on it.
PillLook LookOf(bool open, bool hovered) {
  if (open) return {nvgRGB(16, 52, 57), kAccent, kAccent};
  if (hovered) return {nvgRGB(52, 54, 59), WithAlphaByte(kAccent, 170), kAccent};
  return {nvgRGB(38, 40, 44), nvgRGB(20, 21, 24), kTextActive};
}

// A corner radius of half the height makes a capsule.
void Pill(NVGcontext* vg, const Rect& t, NVGcolor fill, NVGcolor outline, float width) {
  RoundRect(vg, t, t.h / 2);
  nvgFillColor(vg, fill);
  nvgFill(vg);
  nvgStrokeWidth(vg, width);
  nvgStrokeColor(vg, outline);
  nvgStroke(vg);
}

void Plus(NVGcontext* vg, float x, float cy, NVGcolor colour) {
  FillRect(vg, x, cy - 0.75f, 10, 1.5f, colour);
  FillRect(vg, x + 4.25f, cy - 5, 1.5f, 10, colour);
}

void Cross(NVGcontext* vg, float cx, float cy, NVGcolor colour) {
  nvgBeginPath(vg);
  nvgMoveTo(vg, cx - 4, cy - 4);
  nvgLineTo(vg, cx + 4, cy + 4);
  nvgMoveTo(vg, cx + 4, cy - 4);
  nvgLineTo(vg, cx - 4, cy + 4);
  nvgStrokeWidth(vg, 1.6f);
  nvgStrokeColor(vg, colour);
  nvgStroke(vg);
}

// The shadow fills MenuReach's larger rectangle with a box gradient set 8 px below the menu, and
// then the nearly opaque rounded box is drawn over it.
void MenuBox(NVGcontext* vg, const Rect& m) {
  const Rect shadow = MenuReach(m);
  nvgBeginPath(vg);
  nvgRect(vg, shadow.x, shadow.y, shadow.w, shadow.h);
  nvgFillPaint(vg, nvgBoxGradient(vg, m.x, m.y + 8, m.w, m.h, 10, 24, nvgRGBA(0, 0, 0, 160),
                                  nvgRGBA(0, 0, 0, 0)));
  nvgFill(vg);
  RoundRect(vg, m, 10);
  nvgFillColor(vg, nvgRGBA(30, 32, 36, 250));
  nvgFill(vg);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, kOutline);
  nvgStroke(vg);
}

void RowHighlight(NVGcontext* vg, const Rect& row) {
  RoundRect(vg, {row.x, row.y + 2, row.w, row.h - 4}, 6);
  nvgFillColor(vg, nvgRGBA(255, 255, 255, 12));
  nvgFill(vg);
}

// Upper case byte by byte: ASCII letters only, so multi-byte characters stay whole.
std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The icons of a preset's modules at the right end of its row, as many as fit; `kinds` is room
// for the modules, kept from row to row.
void PresetIcons(NVGcontext* vg, const Preset& preset, const Rect& r, float cy, NVGcolor colour,
                 std::vector<ModuleKind>& kinds) {
  kinds.clear();
  ModuleLayout::Collect(preset.layout.root, kinds);
  int n = 0;
  // Icons go right to left, with the last collected module rightmost, 15 px apart starting 14 px
  // in from the right. The loop stops once an icon would sit 100 px or more from the right end, so
  // at most six are drawn: n = 5 is 89 px in, and n = 6 would be 104.
  for (std::size_t k = kinds.size(); k-- > 0; ++n) {
    const float x = r.x + r.w - 14 - 15 * static_cast<float>(n);
    if (x <= r.x + r.w - 100) break;
    // Save and restore keep the 55% scale and the translation from reaching the next icon or row.
    nvgSave(vg);
    nvgTranslate(vg, x, cy);
    nvgScale(vg, 0.55f, 0.55f);
    ModuleIcon(vg, kinds[k], 0, 0, colour);
    nvgRestore(vg);
  }
}

// Row `i` of the preset menu: factory presets first, then the `f`th and later the user's, whose
// rows offer a delete cross while hovered. `current` is the loaded preset's name in capitals.
void DrawPresetRow(NVGcontext* vg, const Model& model, const Layout& layout, const Preset& preset,
                   std::size_t i, std::size_t f, const std::string& current,
                   std::vector<ModuleKind>& kinds) {
  const bool user = i >= f;
  const Rect& r = layout.presetRows[i];
  const int index = static_cast<int>(i);
  // Delete hovers are indexed among the user presets (i - f), while item hovers are indexed among
  // all rows (i). A hovered delete button also counts as hovering its row.
  const bool deleteHovered = user && model.hover.kind == HitKind::PresetDelete &&
                             model.hover.index == static_cast<int>(i - f);
  const bool hovered =
      (model.hover.kind == HitKind::PresetItem && model.hover.index == index) || deleteHovered;
  const std::string name = AsciiUpper(preset.name);
  // An empty current name never matches, so no row is marked while the model's preset name is
  // empty.
  const bool isCurrent = !current.empty() && name == current;
  const float cy = r.y + r.h / 2;
  if (hovered) RowHighlight(vg, r);
  if (isCurrent) {
    nvgBeginPath(vg);
    nvgCircle(vg, r.x + 14, cy, 2.5f);
    nvgFillColor(vg, kAccent);
    nvgFill(vg);
  }
  const std::string shown = FitLabel(vg, name, 13, 2, r.w - 118);
  Label(vg, r.x + 28, cy + 0.5f, shown.c_str(),
        {.size = 13,
         .colour = isCurrent ? kAccent
                   : hovered ? kTextBright
                             : kTextActive,
         .tracking = 2});
  // A hovered user row shows the delete cross instead of its icons, provided the layout has a
  // button for it.
  if (user && hovered && i - f < layout.presetDeleteButtons.size()) {
    const Rect& d = layout.presetDeleteButtons[i - f];
    Cross(vg, d.x + d.w / 2, d.y + d.h / 2, deleteHovered ? kError : kTextMuted);
    return;
  }
  PresetIcons(vg, preset, r, cy, isCurrent ? WithAlphaByte(kAccent, 200) : kTextHint, kinds);
}

// The rule above the save row, and the row.
void DrawPresetSaveRow(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& m = layout.presetMenu;
  const Rect& s = layout.presetSaveRow;
  nvgBeginPath(vg);
  // Separator 5 px above the save row, inset 12 from the menu's sides.
  nvgMoveTo(vg, m.x + 12, s.y - 5);
  nvgLineTo(vg, m.x + m.w - 12, s.y - 5);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, nvgRGB(52, 55, 60));
  nvgStroke(vg);
  const bool saveHovered = model.hover.kind == HitKind::PresetSave;
  if (saveHovered) RowHighlight(vg, s);
  Plus(vg, s.x + 9, s.y + s.h / 2, kAccent);
  Label(vg, s.x + 28, s.y + s.h / 2 + 0.5f, "SAVE CURRENT AS ...",
        {.size = 12, .colour = saveHovered ? kAccent : kTextActive, .tracking = 2});
}

}  // namespace

// Example: a too-wide "Studio Input 4" loses four characters on the first step and becomes "Studio
// Inp…". It then becomes "Studio In…" and so on until it fits. Because the ellipsis is three
// bytes, the loop stops at the latest when only "…" is left.
std::string ShortenedDeviceName(NVGcontext* vg, std::string name, float available) {
  nvgFontFace(vg, kSaira);
  // Measured at size 12 and tracking 0.6, the same as the chip's name label.
  nvgFontSize(vg, 12);
  bool cut = false;
  while (name.size() > 3 && TrackedWidth(vg, name.c_str(), 0.6f) > available) {
    // Back over the previous step's ellipsis first, then whole code points.
    if (cut) name.resize(name.size() - 3);
    std::size_t keep = name.size();
    // The first cut removes four code points and later cuts one, each step taken back through
    // WholeCodePoints; keep > 0 stops the cut at an empty string.
    for (int i = 0; i < (cut ? 1 : 4) && keep > 0; ++i) {
      keep = WholeCodePoints(name.c_str(), keep - 1);
    }
    name.resize(keep);
    name += "\xE2\x80\xA6";
    cut = true;
  }
  return name;
}

void DrawAddTab(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& t = layout.addTab;
  // In a window narrower than the top bar the tab would lie over the window's left border.
  if (!(t.w > 0) || t.x < layout.window.x + 1) return;
  const PillLook look = LookOf(model.addMenuOpen, model.hover.kind == HitKind::AddTab);
  Pill(vg, t, look.fill, look.outline, 1.2f);
  const float cy = t.y + t.h / 2;
  FillRect(vg, t.x + 16, cy - 0.75f, 10, 1.5f, look.text);
  FillRect(vg, t.x + 20.25f, cy - 5, 1.5f, 10, look.text);
  Label(vg, t.x + 36, cy + 0.5f, "MODULE", {.size = 12, .colour = look.text, .tracking = 2.4f});
}

void DrawPresetTab(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& t = layout.presetTab;
  if (!(t.w > 0)) return;
  const bool open = model.presetMenuOpen;
  const PillLook look = LookOf(open, model.hover.kind == HitKind::PresetTab);
  Pill(vg, t, look.fill, look.outline, 1.2f);
  const float cy = t.y + t.h / 2;
  // Three bars 4 px apart mark the preset list.
  for (const float dy : {-4.75f, -0.75f, 3.25f})
    FillRect(vg, t.x + 15, cy + dy, 10, 1.5f, look.text);
  const std::string name = model.presetName.empty() ? "PRESETS" : AsciiUpper(model.presetName);
  const std::string shown = FitLabel(vg, name, 12, 2, t.w - 60);
  Label(vg, t.x + 34, cy + 0.5f, shown.c_str(), {.size = 12, .colour = look.text, .tracking = 2});
  const float cx = t.x + t.w - 15;
  // Chevron: when open, the apex sits above the ends and points up; when closed it sits below and
  // points down. d flips which y gets the apex.
  const float y0 = open ? cy - 1.5f : cy + 1;
  const float d = open ? 2 : -2;
  nvgBeginPath(vg);
  nvgMoveTo(vg, cx - 3.5f, y0 + d);
  nvgLineTo(vg, cx, y0 - d);
  nvgLineTo(vg, cx + 3.5f, y0 + d);
  nvgStrokeWidth(vg, 1.4f);
  nvgStrokeColor(vg, look.text);
  nvgStroke(vg);
}

void DrawInputTab(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& t = layout.inputChip;
  if (!(t.w > 0)) return;
  const Model::AudioIn& audio = model.audio;
  const bool hovered = model.hover.kind == HitKind::InputChip;
  Pill(vg, t, hovered ? nvgRGB(52, 54, 59) : nvgRGB(38, 40, 44),
       hovered ? WithAlphaByte(kAccent, 170) : nvgRGB(20, 21, 24), 1.2f);
  const float cy = t.y + t.h / 2;
  const float dx = t.x + 15;
  // A running input with signal gets an accent dot with a soft glow; any other state gets a
  // warning dot without glow.
  const bool good = audio.running && !audio.noSignal;
  const NVGcolor dot = good ? kAccent : kWarning;
  if (good) {
    nvgBeginPath(vg);
    nvgCircle(vg, dx, cy, 10.5f);
    nvgFillPaint(vg, nvgRadialGradient(vg, dx, cy, 1.75f, 10.5f, WithAlpha(kAccent, 0.45f),
                                       WithAlpha(kAccent, 0.f)));
    nvgFill(vg);
  }
  nvgBeginPath(vg);
  nvgCircle(vg, dx, cy, 3.5f);
  nvgFillColor(vg, dot);
  nvgFill(vg);

  std::array<char, 24> rate{};
  float reserved = 0;
  const bool hasRate = audio.running && audio.streamRate > 0;
  if (hasRate) {
    // A stream rate of 48000 shows as "48.0 kHz", and its measured width plus 12 is kept free for
    // it at the right end.
    FormatC(rate.data(), rate.size(), "%.1f kHz", audio.streamRate / 1000);
    nvgFontFace(vg, kSaira);
    nvgFontSize(vg, 11);
    reserved = TrackedWidth(vg, rate.data(), 1) + 12;
  }
  // The name gets what remains after 30 px, the rate's reserve and a 12 px gap. An empty device
  // name shows NO INPUT.
  const std::string name = ShortenedDeviceName(vg, audio.input.empty() ? "NO INPUT" : audio.input,
                                               t.w - 30 - reserved - 12);
  Label(vg, t.x + 28, cy + 0.5f, name.c_str(),
        {.size = 12, .colour = hovered ? kAccent : kTextActive, .tracking = 0.6f});
  if (hasRate) {
    Label(vg, t.x + t.w - 14, cy + 0.5f, rate.data(),
          {.size = 11, .colour = kWarning, .tracking = 1, .align = kAlignRight});
  }
}

void DrawNoSignal(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& b = layout.noSignalBanner;
  if (!(b.w > 0)) return;
  const Model::AudioIn& audio = model.audio;
  // The outline goes fully opaque while the banner is hovered.
  Pill(vg, b, nvgRGBA(46, 34, 18, 235),
       WithAlphaByte(kWarning, model.hover.kind == HitKind::NoSignalBanner ? 255 : 150), 1);
  std::array<char, 96> text{};
  // The text distinguishes three cases: a stopped stream, a running one with no signal (naming the
  // outside clock when OutsideClock returns one), and otherwise a mismatch between the measured
  // rate and the device rate.
  if (!audio.running) {
    FormatC(text.data(), text.size(), "AUDIO NOT RUNNING \xC2\xB7 CHOOSE THE INPUT");
  } else if (audio.noSignal) {
    if (const char* clock = audio.OutsideClock()) {
      FormatC(text.data(), text.size(), "NO SIGNAL FROM %s \xC2\xB7 CHECK THE SAMPLE RATE",
              Upper(clock).c_str());
    } else {
      FormatC(text.data(), text.size(), "NO INPUT SIGNAL \xC2\xB7 CHOOSE THE INPUT");
    }
  } else {
    FormatC(text.data(), text.size(), "SAMPLES ARRIVE AT %.1f KHZ \xC2\xB7 DEVICE SET TO %.1f KHZ",
            audio.measuredRate / 1000, audio.streamRate / 1000);
  }
  Label(vg, b.x + b.w / 2, b.y + b.h / 2 + 0.5f, text.data(),
        {.size = 12, .colour = kWarning, .tracking = 1.6f, .align = kAlignCentre});
}

void DrawAddMenu(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& m = layout.addMenu;
  if (!(m.w > 0)) return;
  MenuBox(vg, m);
  for (const ModuleKind k : kAllModuleKinds) {
    const Rect& r = layout.addMenuRows[k];
    if (!(r.w > 0)) continue;
    // Modules already in the layout get an accent icon, a brighter name and a check mark, which
    // turns into a red cross under the pointer.
    const bool present = model.layout.Has(k);
    const bool hovered = model.hover.On(HitKind::AddMenuItem, k);
    const float cy = r.y + r.h / 2;
    if (hovered) RowHighlight(vg, r);
    ModuleIcon(vg, k, r.x + 22, cy, present ? kAccent : kTextMuted);
    Label(vg, r.x + 46, cy + 0.5f, ModuleInfoOf(k).name,
          {.size = 13, .colour = present ? kTextBright : kTextActive, .tracking = 2});
    if (!present) continue;
    const float cx = r.x + r.w - 20;
    if (hovered) {
      Cross(vg, cx, cy, kError);
    } else {
      nvgBeginPath(vg);
      nvgMoveTo(vg, cx - 5, cy);
      nvgLineTo(vg, cx - 1.5f, cy + 4);
      nvgLineTo(vg, cx + 5, cy - 4);
      nvgStrokeWidth(vg, 1.6f);
      nvgStrokeColor(vg, kAccent);
      nvgStroke(vg);
    }
  }
  Label(vg, m.x + 18, m.y + m.h - 37, "Drag a module by its top edge to move it",
        {.size = 11, .colour = kTextHint, .tracking = 0.3f});
}

void DrawPresetMenu(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& m = layout.presetMenu;
  if (!(m.w > 0)) return;
  MenuBox(vg, m);
  Label(vg, m.x + 18, layout.presetFactoryLabelY, "FACTORY",
        {.size = 10, .colour = kTextHint, .tracking = 2.4f});
  Label(vg, m.x + 18, layout.presetUserLabelY, "MY PRESETS",
        {.size = 10, .colour = kTextHint, .tracking = 2.4f});
  const std::vector<Preset>& factory = FactoryPresets();
  const std::size_t f = factory.size();
  const std::string current = AsciiUpper(model.presetName);
  std::vector<ModuleKind> kinds;
  for (std::size_t i = 0; i < layout.presetRows.size(); ++i) {
    const bool user = i >= f;
    // Rows past the factory presets stop at the first one with no user preset behind it.
    if (user && i - f >= model.presets.size()) break;
    DrawPresetRow(vg, model, layout, user ? model.presets[i - f] : factory[i], i, f, current,
                  kinds);
  }
  // With no user presets, the empty section says so, 30 below its heading.
  if (model.presets.empty()) {
    Label(vg, m.x + 34, layout.presetUserLabelY + 30, "None saved yet",
          {.size = 12, .colour = kTextHint, .tracking = 0.3f});
  }
  DrawPresetSaveRow(vg, model, layout);
}

}  // namespace spectrum_ui
