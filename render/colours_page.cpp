/*
 * Draws a module's colour settings: the module light switch, the look chooser, and for modules in
 * a colour group the group's colour rows with quick swatches, an HSV picker for the selected slot
 * and the saved colour sets. DrawModuleColours returns at once without a settings module, and for
 * a module outside any group it stops after the look control with a single sentence. Every
 * position comes from the frame's layout, and hover is read from model.hover's kind, index and
 * value. HueColour, CurrentLook and HasOwnColours only compute values and are shared outside this
 * file.
 */
#include "render/colours_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "render/primitives.h"
#include "render/widgets.h"

namespace spectrum_ui {
namespace {

constexpr NVGcolor kDivider = FixedColour(42, 44, 48);
constexpr NVGcolor kSoftOutline = FixedColour(200, 203, 208);

// Opaque by default; the palette's Rgb channels become an NVG colour.
NVGcolor Colour(const Rgb& c, int alpha = 255) { return nvgRGBA(c.r, c.g, c.b, alpha); }

bool HoverIs(const Model& model, HitKind kind) { return model.hover.kind == kind; }

void Title(NVGcontext* vg, float x, float y, const char* text, float tracking) {
  Label(vg, x, y, text, {.size = 15, .colour = kAccent, .tracking = tracking});
}

// Strokes whatever path the caller has just built; colour and width stay set in nanovg state
// afterwards.
void Outline(NVGcontext* vg, NVGcolor colour, float width) {
  nvgStrokeColor(vg, colour);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
}

void Divider(NVGcontext* vg, const Layout& layout) {
  nvgBeginPath(vg);
  // The rule runs from 22 points above the first row to 18 points above the defaults button, and
  // is drawn only for grouped modules.
  nvgMoveTo(vg, layout.contentCentre, layout.rowY[0] - 22);
  nvgLineTo(vg, layout.contentCentre, layout.defaultsButton.y - 18);
  Outline(vg, kDivider, 1.4f);
}

void LookControl(NVGcontext* vg, const Model& model, const Layout& layout, ModuleKind kind) {
  const float cy = layout.lookChoice.y + layout.lookChoice.h / 2;
  Title(vg, layout.contentLeft, cy, "LOOK", 4);
  // The strings are kept in their own vector and labels is filled only after it is complete, so a
  // reallocation cannot invalidate the c_str pointers.
  std::vector<std::string> names;
  std::vector<const char*> labels;
  names.reserve(layout.looks.size());
  for (const int look : layout.looks) names.emplace_back(LookName(look));
  for (const std::string& name : names) labels.push_back(name.c_str());
  const int current = CurrentLook(model, kind);
  int selected = -1;
  int hovered = -1;
  // selected and hovered are indices into layout.looks, or -1 when no look matches; a hovered look
  // is identified by its number in hover.value.
  for (std::size_t i = 0; i < layout.looks.size(); ++i) {
    if (layout.looks[i] == current) selected = static_cast<int>(i);
    if (HoverIs(model, HitKind::Look) && layout.looks[i] == model.hover.value)
      hovered = static_cast<int>(i);
  }
  // The segmented control is skipped when it has no width or no looks.
  if (layout.lookChoice.w > 0 && !labels.empty()) {
    DrawSegmented(vg, layout.lookChoice, labels.data(), static_cast<int>(labels.size()), selected,
                  hovered, 13);
  }
}

void ColourRows(NVGcontext* vg, const Model& model, const Layout& layout, ModuleKind kind) {
  const PaletteView palette = PaletteOf(model.colours, kind);
  // The group is clamped to a valid range; row k of group g then edits slot kSlotsPerGroup * g +
  // k, so group 1's first row is slot kSlotsPerGroup.
  const int group = std::clamp(model.colourGroup, 0, kColourGroups - 1);
  for (int k = 0; k < kSlotsPerGroup; ++k) {
    const int slot = kSlotsPerGroup * group + k;
    // rowY[0] belongs to the title, so colour rows start at index 1.
    const float y = layout.rowY[static_cast<std::size_t>(1 + k)];
    const bool selected = slot == model.colourSlot;
    if (selected) {
      RoundRect(vg, layout.colourRow[static_cast<std::size_t>(k)], 6);
      nvgFillColor(vg, nvgRGBA(255, 255, 255, 8));
      nvgFill(vg);
      Outline(vg, kOutline, 1);
    }
    const std::string label(ColourRowLabel(slot));
    Label(vg, layout.contentLeft, y, label.c_str(),
          {.size = 17, .colour = selected ? kTextBright : kTextActive, .tracking = 0.5f});

    const Rgb colour = palette[slot];
    RoundRect(vg, layout.colourSwatch[static_cast<std::size_t>(k)], 4);
    nvgFillColor(vg, Colour(colour));
    nvgFill(vg);
    // The swatch outline's priority: selected, then hovered, then a faint dark edge.
    if (selected) {
      Outline(vg, kTextBright, 2);
    } else if (HoverIs(model, HitKind::ColourSlot) && model.hover.index == slot) {
      Outline(vg, kSoftOutline, 1);
    } else {
      Outline(vg, nvgRGBA(0, 0, 0, 120), 1);
    }

    // Quick swatch q sits at swatchX + q * (size + gap), centred on the row's y. Any quick colour
    // equal to the slot's colour gets the bright ring, and a hover counts only when both the slot
    // index and the swatch number match.
    for (std::size_t q = 0; q < QuickColours.size(); ++q) {
      const float x =
          layout.swatchX + static_cast<float>(q) * (layout.swatchSize + layout.swatchGap);
      RoundRect(vg, {x, y - layout.swatchSize / 2, layout.swatchSize, layout.swatchSize}, 4);
      nvgFillColor(vg, Colour(QuickColours[q]));
      nvgFill(vg);
      if (QuickColours[q] == colour) {
        Outline(vg, kTextBright, 2);
      } else if (HoverIs(model, HitKind::Swatch) && model.hover.index == slot &&
                 model.hover.value == static_cast<int32_t>(q)) {
        Outline(vg, kSoftOutline, 1);
      } else {
        Outline(vg, nvgRGBA(0, 0, 0, 120), 1);
      }
    }
  }
}

NVGcolor HueNvg(float h) {
  const Rgb c = HueColour(h);
  return nvgRGB(c.r, c.g, c.b);
}

void Picker(NVGcontext* vg, const Model& model, const Layout& layout, ModuleKind kind) {
  // The slot is clamped so the palette lookup below stays in range; toupper takes unsigned char
  // values.
  const int slot = std::clamp(model.colourSlot, 0, kColourSlots - 1);
  std::string title = "CUSTOM  " + std::string(ColourRowLabel(slot));
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Title(vg, layout.column1Left, layout.rowY[0], title.c_str(), 3);

  // Three fills make the square: the pure hue, then white fading to the right, then black rising
  // toward the bottom.
  const Rect& sq = layout.pickerSquare;
  RoundRect(vg, sq, 4);
  nvgFillColor(vg, HueNvg(model.pickerHue));
  nvgFill(vg);
  RoundRect(vg, sq, 4);
  nvgFillPaint(vg, nvgLinearGradient(vg, sq.x, sq.y, sq.x + sq.w, sq.y, nvgRGBA(255, 255, 255, 255),
                                     nvgRGBA(255, 255, 255, 0)));
  nvgFill(vg);
  RoundRect(vg, sq, 4);
  nvgFillPaint(vg, nvgLinearGradient(vg, sq.x, sq.y, sq.x, sq.y + sq.h, nvgRGBA(0, 0, 0, 0),
                                     nvgRGBA(0, 0, 0, 255)));
  nvgFill(vg);
  RoundRect(vg, sq, 4);
  Outline(vg, kOutline, 1);
  // The marker sits at saturation across and 1 − value down, so a value of 1 puts it on the top
  // edge.
  const float mx = sq.x + model.pickerSat * sq.w;
  const float my = sq.y + (1 - model.pickerValue) * sq.h;
  nvgBeginPath(vg);
  nvgCircle(vg, mx, my, 6);
  // The same circle is stroked twice, dark and wide first, then bright and narrow over it.
  Outline(vg, nvgRGBA(0, 0, 0, 160), 3);
  Outline(vg, kTextBright, 1.5f);

  const Rect& bar = layout.pickerHue;
  // Six bands, each a gradient between neighbouring hue points b−1 over 6 and b over 6; each band
  // is drawn half a point taller than its share.
  for (int b = 1; b <= 6; ++b) {
    const float y0 = bar.y + bar.h * static_cast<float>(b - 1) / 6;
    const float y1 = bar.y + bar.h * static_cast<float>(b) / 6;
    nvgBeginPath(vg);
    nvgRect(vg, bar.x, y0, bar.w, y1 - y0 + 0.5f);
    nvgFillPaint(vg,
                 nvgLinearGradient(vg, bar.x, y0, bar.x, y1, HueNvg(static_cast<float>(b - 1) / 6),
                                   HueNvg(static_cast<float>(b) / 6)));
    nvgFill(vg);
  }
  RoundRect(vg, bar, 3);
  Outline(vg, kOutline, 1.5f);
  // A 6-point-tall marker centred at pickerHue times the bar's height.
  RoundRect(vg, {bar.x - 3, bar.y + model.pickerHue * bar.h - 3, bar.w + 6, 6}, 2);
  Outline(vg, kTextBright, 1.5f);

  // The preview and hex show the palette's stored colour, not one rebuilt from the picker's
  // values.
  const Rgb colour = PaletteOf(model.colours, kind)[slot];
  const Rect& pv = layout.colourPreview;
  RoundRect(vg, pv, 6);
  nvgFillColor(vg, Colour(colour));
  nvgFill(vg);
  Outline(vg, kOutline, 1.5f);
  char hex[16];
  FormatC(hex, sizeof hex, "#%02X%02X%02X", colour.r, colour.g, colour.b);
  Label(vg, pv.x, pv.y + pv.h + 20, hex,
        {.face = kRajdhani, .size = 22, .colour = kWarning, .tracking = 1});
}

void SavedSets(NVGcontext* vg, const Model& model, const Layout& layout) {
  Title(vg, layout.column1Left, layout.savedColoursTop, "MY COLOURS", 4);
  // Only indices present in all three lists are drawn.
  const std::size_t count = std::min(
      {model.savedColours.size(), layout.savedColourRows.size(), layout.savedColourDelete.size()});
  for (std::size_t i = 0; i < count; ++i) {
    const Rect& row = layout.savedColourRows[i];
    if (row.w <= 0) continue;
    const SavedColours& set = model.savedColours[i];
    // Hovering the cross also counts as hovering its row.
    const bool onCross =
        HoverIs(model, HitKind::SavedColoursDelete) && model.hover.index == static_cast<int>(i);
    const bool hovered = onCross || (HoverIs(model, HitKind::SavedColoursApply) &&
                                     model.hover.index == static_cast<int>(i));
    RoundRect(vg, row, 6);
    nvgFillColor(vg, nvgRGBA(255, 255, 255, hovered ? 14 : 6));
    nvgFill(vg);
    Outline(vg, hovered ? nvgRGBA(62, 232, 242, 180) : nvgRGB(60, 63, 68), 1);
    const float cy = row.y + row.h / 2;
    for (int c = 0; c < kSlotsPerGroup; ++c) {
      RoundRect(vg, {row.x + 8 + 9.0f * static_cast<float>(c), cy - 8, 7, 16}, 2);
      nvgFillColor(vg, Colour(set.colours[static_cast<std::size_t>(c)]));
      nvgFill(vg);
    }
    std::string name = set.name;
    // Only ASCII bytes are upper-cased, so the bytes of multi-byte UTF-8 characters are left as
    // they are.
    for (char& ch : name) {
      if (static_cast<unsigned char>(ch) < 0x80)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    // Text starts 61 points into the row and keeps 28 points free when hovered, 8 otherwise: a
    // 200-point row leaves 111 or 131.
    const float room = row.x + row.w - (hovered ? 28.0f : 8.0f) - (row.x + 61);
    const std::string shown = FitLabel(vg, name, 12, 1.2f, std::max(room, 0.0f));
    Label(vg, row.x + 61, cy, shown.c_str(),
          {.size = 12, .colour = hovered ? kTextBright : kTextActive, .tracking = 1.2f});
    if (hovered) {
      const Rect& d = layout.savedColourDelete[i];
      // The cross is 9 points square, centred 2 points left of the delete rectangle's centre.
      const float x = d.x + d.w / 2 - 2;
      const float y = d.y + d.h / 2;
      nvgBeginPath(vg);
      nvgMoveTo(vg, x - 4.5f, y - 4.5f);
      nvgLineTo(vg, x + 4.5f, y + 4.5f);
      nvgMoveTo(vg, x + 4.5f, y - 4.5f);
      nvgLineTo(vg, x - 4.5f, y + 4.5f);
      Outline(vg, onCross ? nvgRGB(255, 92, 80) : kTextMuted, 1.6f);
    }
  }
  const Rect& save = layout.savedColourSave;
  if (save.w > 0) {
    const bool hovered = HoverIs(model, HitKind::SavedColoursSave);
    RoundRect(vg, save, 6);
    Outline(vg, hovered ? kAccent : kOutline, 1);
    Label(vg, save.x + save.w / 2, save.y + save.h / 2, "+ SAVE AS ...",
          {.size = 12,
           .colour = hovered ? kAccent : kTextMuted,
           .tracking = 1.6f,
           .align = kAlignCentre});
  }
}

}  // namespace

Rgb HueColour(float h) {
  // Non-finite hues become 0; h − floor(h) wraps into [0, 1): 1.25 gives 0.25 and −0.25 gives
  // 0.75.
  if (!std::isfinite(h)) h = 0;
  return HsvToRgb(h - std::floor(h), 1, 1);
}

int CurrentLook(const Model& model, ModuleKind kind) {
  // Modules with a colour mode parameter (index ≥ 0) set to VisibleLight report that look instead
  // of their theme's.
  const int colourModeParam = ModuleInfoOf(kind).colourModeParam;
  if (colourModeParam >= 0 &&
      static_cast<ColourMode>(ParamInt(model, colourModeParam)) == ColourMode::VisibleLight) {
    return LookNumber(Look::VisibleLight);
  }
  return ThemeLook(model.colours.moduleTheme[Index(kind)]);
}

bool HasOwnColours(const ColourScheme& scheme, ModuleKind kind) {
  // The theme index is clamped; the module has its own colours when its palette differs from its
  // theme's.
  const int theme = std::clamp<int>(scheme.moduleTheme[Index(kind)], 0, kThemeCount - 1);
  return scheme.module[Index(kind)] != Themes[static_cast<std::size_t>(theme)].colours;
}

void DrawModuleColours(NVGcontext* vg, const Model& model, const Layout& layout) {
  if (!model.settingsModule) return;
  const ModuleKind kind = *model.settingsModule;
  const bool grouped = ColourGroupOf(kind) >= 0;
  if (grouped) Divider(vg, layout);

  const Rect& light = layout.surfaceLightChoice;
  if (light.w > 0) {
    Label(vg, light.x - 12, light.y + light.h / 2, "MODULE LIGHT",
          {.size = 12, .colour = kTextMuted, .tracking = 2, .align = kAlignRight});
    static const char* const kItems[] = {"OFF", "ON"};
    // OFF is segment 0 and ON segment 1; the hovered segment comes from hover.value.
    DrawSegmented(vg, light, kItems, 2, model.colours.surfaceLight ? 1 : 0,
                  HoverIs(model, HitKind::SurfaceLight) ? model.hover.value : -1, 13);
  }

  LookControl(vg, model, layout, kind);
  // The own colours mark is shown only for grouped modules.
  if (grouped && HasOwnColours(model.colours, kind)) {
    Label(vg, layout.lookChoice.x + layout.lookChoice.w + 14,
          layout.lookChoice.y + layout.lookChoice.h / 2, "+ OWN COLOURS",
          {.size = 11, .colour = kWarning, .tracking = 1.6f});
  }
  if (!grouped) {
    Label(vg, layout.contentLeft, layout.rowY[0],
          "This module takes its colours from the look above.",
          {.size = 17, .colour = kTextMuted, .tracking = 0.5f});
    return;
  }

  Title(vg, layout.contentLeft, layout.rowY[0], "COLOURS", 4);
  ColourRows(vg, model, layout, kind);
  Picker(vg, model, layout, kind);
  SavedSets(vg, model, layout);
  Label(vg, layout.moduleArea.x + 27, layout.defaultsButton.y + layout.defaultsButton.h / 2,
        "Click a row, then pick a colour. SAVE AS keeps them for later and other projects.",
        {.size = 13.5f, .colour = kTextHint, .tracking = 0.4f});
  DrawTextButton(vg, layout.defaultsButton, "RESET TO THEME", HoverIs(model, HitKind::Defaults),
                 false);
}

}  // namespace spectrum_ui
