/*
 * Paints one window frame from the model and its layout. Draw records the window frame as a static
 * part, then paints each placed module that meets the target area inside its own scissor. It then
 * paints the overlays in a fixed order, each over the ones before: hovered divider, curve switch,
 * module chrome, drag feedback, tabs, no-signal notice, open menus and the about panel. An open
 * settings page replaces all of that. StatusLineOf picks the status text by priority: error, gap,
 * spectrum, loudness, then VU.
 */
#include "render/frame.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "render/about_page.h"
#include "render/level_module.h"
#include "render/loudness_module.h"
#include "render/phase_module.h"
#include "render/primitives.h"
#include "render/scope_module.h"
#include "render/settings_page.h"
#include "render/spectrogram_module.h"
#include "render/spectrum_module.h"
#include "render/static_layer.h"
#include "render/stereo_module.h"
#include "render/stereo_spectrum_module.h"
#include "render/surround_module.h"
#include "render/top_bar.h"
#include "render/vu_module.h"
#include "ui/hit_test.h"
#include "ui/loudness_tables.h"
#include "ui/module_drop.h"
#include "ui/module_layout.h"

namespace spectrum_ui {
namespace {

// Whether `r` grown by `reach` on every side meets `area`: a drawing within it that does not is
// cut away whole by the frame's clip, and costs nothing when left out.
bool Meets(const Rect& r, float reach, const Rect& area) {
  // The comparisons are strict, so a rectangle that only touches the area's edge counts as
  // outside: for r.x 100, r.w 50, reach 0 and area.x 150, the test 150 < 150 fails and the module
  // is skipped.
  return r.x - reach < area.right() && area.x < r.right() + reach &&
         r.y - reach < area.bottom() && area.y < r.bottom() + reach;
}

// Indexed by the spectrum-channel parameter clamped to 0..5; kFftSizeNames below by the FFT-size
// parameter clamped to 0..3, so a stray value never reads past either table.
constexpr const char* kChannelNames[6] = {"LEFT", "RIGHT", "MID", "SIDE", "STEREO L/R", "MID/SIDE"};
constexpr const char* kFftSizeNames[4] = {"4K", "8K", "16K", "32K"};

// A parameter used as a table index: rounded, then limited to the table.
int ParamIndex(const Model& model, int param, int last) {
  // A value of 7 with last 5 gives 5, and any negative value gives 0, so the result is always a
  // valid index for a table of last + 1 entries.
  return std::clamp(ParamInt(model, param), 0, last);
}

// Unlike ParamIndex this neither rounds nor clamps; `param` must already be an index within
// model.params.
double Param(const Model& model, int param) {
  return model.params[static_cast<std::size_t>(param)];
}

// The halo is filled before the body, so the body covers its inner part; the halo is brighter
// while open (alpha 70) than when only hovered (35).
void DrawSettingsButton(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Circle& c = layout.statusButton;
  const float r = c.radius;
  const auto [open, hovered] = SettingsButtonOf(model);
  if (open || hovered) {
    nvgBeginPath(vg);
    nvgCircle(vg, c.x, c.y, 2.2f * r);
    nvgFillPaint(
        vg, nvgRadialGradient(vg, c.x, c.y, 0.8f * r, 2.2f * r,
                              WithAlphaByte(kAccent, open ? 70 : 35), WithAlphaByte(kAccent, 0)));
    nvgFill(vg);
  }
  nvgBeginPath(vg);
  nvgCircle(vg, c.x, c.y, r);
  // The open and closed bodies differ only in their gradient's end colours; both run from the top
  // to the bottom of the circle.
  nvgFillPaint(vg, open ? nvgLinearGradient(vg, c.x, c.y - r, c.x, c.y + r, nvgRGB(16, 52, 57),
                                            nvgRGB(12, 36, 40))
                        : nvgLinearGradient(vg, c.x, c.y - r, c.x, c.y + r, nvgRGB(52, 54, 59),
                                            nvgRGB(36, 38, 42)));
  nvgFill(vg);
  if (open) {
    nvgStrokeColor(vg, kAccent);
    nvgStrokeWidth(vg, 1.6f);
  } else {
    nvgStrokeColor(vg, hovered ? WithAlphaByte(kAccent, 160) : nvgRGB(20, 21, 24));
    nvgStrokeWidth(vg, 1.2f);
  }
  nvgStroke(vg);
  // The gear keeps a fixed size of 8.5 whatever the button's radius.
  Gear(vg, c.x, c.y, 8.5f, open || hovered ? kAccent : nvgRGB(170, 173, 178));
}

// A separator line at statusTop, the status text from the left, then the version, maker name and
// brand mark placed leftwards from the right edge.
void DrawStatusLine(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& w = layout.window;
  nvgBeginPath(vg);
  nvgMoveTo(vg, w.x + 1, layout.statusTop);
  nvgLineTo(vg, w.x + w.w - 1, layout.statusTop);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, nvgRGB(28, 30, 34));
  nvgStroke(vg);

  const StatusLine status = StatusLineOf(model);
  Label(vg, w.x + 18, layout.statusBaseline, status.text.data(),
        {.size = 11.5f, .colour = status.colour, .tracking = 2.6f});

  constexpr const char* kMaker = "KELSARN AUDIO";
  // A null label becomes an empty string, so both the width measurement and the label get a valid
  // string.
  const char* version = model.versionLabel ? model.versionLabel : "";
  const float y = layout.statusBaseline + 0.5f;
  // Face and size are set before TrackedWidth because it measures with the context's current font;
  // they match the labels drawn below.
  nvgFontFace(vg, kMichroma);
  nvgFontSize(vg, 10.5f);
  // The version ends 30 points from the window's right edge, the maker name ends 16 before the
  // version, and the brand mark ends 8 before the maker name.
  const float versionX = w.x + w.w - 30 - TrackedWidth(vg, version, 2.2f);
  const float makerX = versionX - 16 - TrackedWidth(vg, kMaker, 2.2f);
  Label(vg, versionX, y, version,
        {.face = kMichroma, .size = 10.5f, .colour = kTextMuted, .tracking = 2.2f});
  Label(vg, makerX, y, kMaker,
        {.face = kMichroma, .size = 10.5f, .colour = kTextSecondary, .tracking = 2.2f});
  DrawBrandMark(vg, makerX - 8 - BrandMarkWidth(12), layout.statusBaseline, 12, kTextSecondary,
                WithAlphaByte(kWarning, 220));
}

void DrawNoModules(NVGcontext* vg, const Layout& layout) {
  const Rect& a = layout.moduleArea;
  const float cx = a.x + a.w / 2;
  const float cy = a.y + a.h / 2;
  Label(vg, cx, cy - 12, "NO MODULES",
        {.size = 15, .colour = kTextMuted, .tracking = 4, .align = kAlignCentre});
  Label(vg, cx, cy + 16, "Add one with + MODULE in the top right corner",
        {.size = 13.5f, .colour = kTextHint, .tracking = 0.4f, .align = kAlignCentre});
}

void DrawHoveredDivider(NVGcontext* vg, const Model& model, const Layout& layout) {
  // Drawn only while the pointer is over a divider.
  if (model.hover.kind != HitKind::Divider) return;
  const int index = model.hover.index;
  // The hovered index is checked against this layout's dividers and drawn only when it is in
  // range.
  if (index < 0 || static_cast<std::size_t>(index) >= layout.dividers.size()) return;
  const ModuleDivider& divider = layout.dividers[static_cast<std::size_t>(index)];
  const Rect& s = divider.strip;
  Rect bar;
  Rect grip;
  // With `axis` set, the bar runs across the strip and is 8 tall, centred: for a strip at y 100
  // with h 10 the bar spans 101..109. Otherwise it is 8 wide and centred on the strip's width.
  if (divider.axis) {
    bar = {s.x, s.y + s.h / 2 - 4, s.w, 8};
    grip = {s.x + 2, s.y + s.h / 2 - 1, s.w - 4, 2};
  } else {
    bar = {s.x + s.w / 2 - 4, s.y, 8, s.h};
    grip = {s.x + s.w / 2 - 1, s.y + 2, 2, s.h - 4};
  }
  RoundRect(vg, bar, 4);
  nvgFillColor(vg, WithAlphaByte(kAccent, 40));
  nvgFill(vg);
  RoundRect(vg, grip, 1);
  nvgFillColor(vg, WithAlphaByte(kAccent, 230));
  nvgFill(vg);
}

}  // namespace

// The pair the settings button is lit by: the page's open flag and whether the hover is on the
// button.
SettingsButton SettingsButtonOf(const Model& model) {
  return {model.settingsOpen, model.hover.kind == HitKind::StatusButton};
}

// The branches are tried in order and the first that applies wins. An invalid analysis hides a
// gap, and a gap hides every parameter summary.
StatusLine StatusLineOf(const Model& model) {
  StatusLine status;
  char* out = status.text.data();
  const std::size_t size = status.text.size();
  status.colour = kTextMuted;
  if (!model.valid) {
    FormatC(out, size, "ANALYSIS ERROR  |  RELOAD THE PLUGIN");
    status.colour = kError;
  } else if (model.dropped > 0) {
    // The cast matches %llu whatever integer type `dropped` has.
    FormatC(out, size, "ANALYSIS GAP  |  %llu SAMPLES DROPPED",
            static_cast<unsigned long long>(model.dropped));
    status.colour = kWarning;
  } else if (model.layout.Has(ModuleKind::Spectrum)) {
    // sampleRate / 1000 gives kHz with one decimal, so 48000 shows as 48.0.
    FormatC(out, size, "%s  |  TILT %+.1f DB/OCT  |  %s FFT  |  %.1f KHZ",
            kChannelNames[ParamIndex(model, kSpectrumChannel, 5)], Param(model, kSpectrumTilt),
            kFftSizeNames[ParamIndex(model, kFftSize, 3)], model.sampleRate / 1000);
  } else if (model.layout.Has(ModuleKind::Loudness)) {
    // The target is clamped to 0..kCustomLoudTarget. At that last value the level comes from the
    // custom parameter, yet shortName is still read from kLoudTargets, so the table needs an entry
    // at kCustomLoudTarget.
    const int target = ParamIndex(model, kLoudnessTarget, kCustomLoudTarget);
    const double level = target >= kCustomLoudTarget
                             ? Param(model, kCustomTarget)
                             : kLoudTargets[static_cast<std::size_t>(target)].lufs;
    FormatC(out, size, "TARGET %s %.1f LUFS  |  TP LIMIT %.1f DBTP",
            kLoudTargets[static_cast<std::size_t>(target)].shortName, level,
            Param(model, kTruePeakLimit));
  } else {
    FormatC(out, size, "0 VU = %.1f DBFS  |  TP LIMIT %.1f DBTP  |  %.1f KHZ",
            Param(model, kVuReference), Param(model, kTruePeakLimit), model.sampleRate / 1000);
  }
  return status;
}

// Background gradient, border, header wordmark, then the settings button and status line over
// them.
void DrawFrame(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& w = layout.window;
  nvgBeginPath(vg);
  nvgRect(vg, w.x, w.y, w.w, w.h);
  nvgFillPaint(
      vg, nvgLinearGradient(vg, w.x, w.y, w.x, w.y + w.h, nvgRGB(15, 16, 19), nvgRGB(11, 12, 14)));
  nvgFill(vg);

  nvgBeginPath(vg);
  // The half-point inset puts the 1-point stroke on pixel centres, so the border covers exactly
  // the outermost pixel row and column.
  nvgRect(vg, w.x + 0.5f, w.y + 0.5f, w.w - 1, w.h - 1);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, nvgRGB(0, 0, 0));
  nvgStroke(vg);

  const float cy = layout.headerCentreY;
  const float markX = w.x + 18;
  DrawBrandMark(vg, markX, cy, 20, kTextBright, kWarning);
  const float makerX = markX + BrandMarkWidth(20) + 12;
  // Label returns the width it drew, which places the second word 12 points after the first.
  const float makerWidth =
      Label(vg, makerX, cy, "KELSARN",
            {.face = kMichroma, .size = 18, .colour = kTextBright, .tracking = 2.6f});
  Label(vg, makerX + makerWidth + 12, cy, "Quelmora",
        {.face = kMichroma, .size = 18, .colour = kTextSecondary, .tracking = 2.6f});

  DrawSettingsButton(vg, model, layout);
  DrawStatusLine(vg, model, layout);
}

// Only the image-backed modules (goniometer, spectrogram, stereo spectrum and phase) take
// `resources`. A kind outside the switch draws nothing.
void DrawModule(NVGcontext* vg, const Model& model, const Layout& layout, ModuleKind kind,
                FrameResources& resources) {
  // Each module's drawer paints its own panel.
  switch (kind) {
    case ModuleKind::Spectrum:
      DrawSpectrumModule(vg, model, layout);
      break;
    case ModuleKind::Loudness:
      DrawLoudnessModule(vg, model, layout);
      break;
    case ModuleKind::Vu:
      DrawVuModule(vg, model, layout);
      break;
    case ModuleKind::Level:
      DrawLevelModule(vg, model, layout);
      break;
    case ModuleKind::Goniometer:
      DrawStereoModule(vg, model, layout, resources);
      break;
    case ModuleKind::Scope:
      DrawScopeModule(vg, model, layout);
      break;
    case ModuleKind::Spectrogram:
      DrawSpectrogramModule(vg, model, layout, resources);
      break;
    case ModuleKind::StereoSpectrum:
      DrawStereoSpectrumModule(vg, model, layout, resources);
      break;
    case ModuleKind::Surround:
      DrawSurroundModule(vg, model, layout);
      break;
    case ModuleKind::Phase:
      DrawPhaseModule(vg, model, layout, resources);
      break;
  }
}

void DrawLoudCurveButton(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Rect& r = layout.loudnessCurve;
  // Nothing is drawn when the switch or the loudness module has no width. The negated comparison
  // also treats a NaN width as none.
  if (!(r.w > 0) || !(layout.moduleRect[ModuleKind::Loudness].w > 0)) return;
  const bool on = SwitchOn(model, kLoudnessCurve);
  const bool hovered = model.hover.kind == HitKind::LoudnessCurve;
  const Rect& m = layout.moduleRect[ModuleKind::Loudness];
  // The scissor to the loudness module keeps the switch from painting outside that module. The
  // save/restore pair keeps the scissor from reaching later drawing.
  nvgSave(vg);
  nvgScissor(vg, m.x, m.y, m.w, m.h);
  RoundRect(vg, r, r.h / 2);
  if (on) {
    nvgFillColor(vg, WithAlphaByte(kAccent, hovered ? 50 : 30));
  } else {
    nvgFillColor(vg, nvgRGBA(255, 255, 255, hovered ? 16 : 7));
  }
  nvgFill(vg);
  nvgStrokeWidth(vg, 1);
  if (on) {
    nvgStrokeColor(vg, WithAlphaByte(kAccent, hovered ? 230 : 160));
  } else {
    nvgStrokeColor(vg, hovered ? WithAlphaByte(kAccent, 200) : nvgRGBA(150, 153, 158, 70));
  }
  nvgStroke(vg);
  const NVGcolor text = on ? kAccent : nvgRGBA(190, 193, 198, hovered ? 230 : 150);
  Label(vg, r.x + r.w / 2, r.y + r.h / 2 + 0.5f, "CURVE",
        {.size = 11, .colour = text, .tracking = 2, .align = kAlignCentre});
  nvgRestore(vg);
}

void DrawModuleChrome(NVGcontext* vg, const Model& model, const Layout& layout,
                      const Rect& area) {
  // No chrome is drawn while a module is being moved or when nothing is placed.
  if (model.movingModule || layout.modules.empty()) return;
  for (const PlacedModule& placed : layout.modules) {
    if (!Meets(placed.rect, 0, area)) continue;
    const ModuleKind k = placed.module;
    nvgSave(vg);
    nvgScissor(vg, placed.rect.x, placed.rect.y, placed.rect.w, placed.rect.h);

    const Rect& h = layout.dragHandle[k];
    nvgBeginPath(vg);
    // Two rows of six dots, 5 apart, centred on the handle: from centre − 12.5 to centre + 12.5,
    // with the rows at 5 and 9 below its top.
    for (int row = 0; row < 2; ++row) {
      for (int i = 0; i < 6; ++i) {
        nvgCircle(vg, h.x + h.w / 2 - 12.5f + 5.0f * static_cast<float>(i),
                  h.y + (row == 0 ? 5.0f : 9.0f), 1.2f);
      }
    }
    NVGcolor dots;
    // Brightest when the pointer is on the handle itself (235), then when it is in the module with
    // the handle hovered (170), else grey: 150 in the hovered module, 70 elsewhere.
    if (model.hover.On(HitKind::DragHandle, k)) {
      dots = WithAlphaByte(kAccent, 235);
    } else if (model.hoverModule == k && model.hoverHandle) {
      dots = WithAlphaByte(kAccent, 170);
    } else {
      dots = nvgRGBA(150, 155, 162, model.hoverModule == k ? 150 : 70);
    }
    nvgFillColor(vg, dots);
    nvgFill(vg);

    DrawChromeButton(vg, layout.gearButton[k], kIconGear, model.hover.On(HitKind::ModuleGear, k),
                     false);
    // The close button appears only in the module under the pointer; the gear is always drawn.
    if (model.hoverModule == k) {
      DrawChromeButton(vg, layout.closeButton[k], kIconClose,
                       model.hover.On(HitKind::ModuleClose, k), model.hoverHandle);
    }
    nvgRestore(vg);
  }
}

void DrawDragFeedback(NVGcontext* vg, const Model& model, const Layout& layout) {
  if (!model.movingModule) return;
  const Rect& a = layout.moduleArea;
  // The 30-point edge bands are shown only when there are at least two modules. The side bands run
  // between the top and bottom bands (height a.h − 60), so the corners are not filled twice.
  if (ModuleLayout::Count(model.layout.root) >= 2) {
    nvgBeginPath(vg);
    nvgRect(vg, a.x, a.y, a.w, 30);
    nvgRect(vg, a.x, a.y + a.h - 30, a.w, 30);
    nvgRect(vg, a.x, a.y + 30, 30, a.h - 60);
    nvgRect(vg, a.x + a.w - 30, a.y + 30, 30, a.h - 60);
    nvgFillColor(vg, WithAlphaByte(kAccent, 12));
    nvgFill(vg);
  }

  // The drop target is recomputed from the pointer every frame; nothing of it is kept.
  const Drop drop = DropAt(model, layout, model.dragX, model.dragY);
  if (drop.valid) {
    const Rect& p = drop.preview;
    RoundRect(vg, p, 10);
    nvgFillColor(vg, WithAlphaByte(kAccent, 40));
    nvgFill(vg);
    nvgStrokeWidth(vg, 2);
    nvgStrokeColor(vg, WithAlphaByte(kAccent, 200));
    nvgStroke(vg);
    // The hint is left out of previews too small for it: no wider than 90 or no taller than 26.
    if (!drop.hint.empty() && p.w > 90 && p.h > 26) {
      Label(vg, p.x + p.w / 2, p.y + p.h / 2, drop.hint.c_str(),
            {.size = 12, .colour = kAccent, .tracking = 2, .align = kAlignCentre});
    }
  }

  // The title is measured in kSaira at 12. The chip is 28 wider than the text, 14 on each side
  // since the text starts at dragX + 26 and the chip at dragX + 12. Its radius 13 is half its
  // height, so the ends are fully round.
  const char* title = ModuleInfoOf(*model.movingModule).name;
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 12);
  const float w = TrackedWidth(vg, title, 2);
  RoundRect(vg, {model.dragX + 12, model.dragY + 10, w + 28, 26}, 13);
  nvgFillColor(vg, nvgRGBA(16, 52, 57, 240));
  nvgFill(vg);
  nvgStrokeWidth(vg, 1);
  nvgStrokeColor(vg, kAccent);
  nvgStroke(vg);
  Label(vg, model.dragX + 26, model.dragY + 23.5f, title,
        {.size = 12, .colour = kAccent, .tracking = 2});
}

void Draw(NVGcontext* vg, const Model& model, FrameResources& resources) {
  // The huge rectangle meets every module, so nothing is culled, and the layout is computed here
  // rather than by the caller.
  Draw(vg, model, ComputeLayout(model), Rect{-1e9f, -1e9f, 3e9f, 3e9f}, resources);
}

void Draw(NVGcontext* vg, const Model& model, const Layout& layout, const Rect& area,
          FrameResources& resources) {
  // The window frame is recorded as the static part bounded by the window; BeginLiveDrawing ends
  // that part before any live drawing.
  BeginStaticDrawing(vg, kFramePart, layout.window);
  DrawFrame(vg, model, layout);
  BeginLiveDrawing(vg);

  // The settings page returns early. The about panel is still drawn over it when open.
  if (model.settingsOpen) {
    // Nothing of the modules, tabs or menus is drawn under the settings page.
    DrawSettingsPage(vg, model, layout);
    if (model.aboutOpen) DrawAbout(vg, model, layout);
    return;
  }

  for (const PlacedModule& placed : layout.modules) {
    if (!Meets(placed.rect, 0, area)) continue;
    nvgSave(vg);
    // A module squeezed below its minimum size lays out its parts for a larger one; whatever
    // does not fit is cut at its edge and never drawn over a neighbour.
    nvgScissor(vg, placed.rect.x, placed.rect.y, placed.rect.w, placed.rect.h);
    // The drawer marks where its live drawing begins; one that draws nothing live ends its
    // static part here.
    BeginStaticDrawing(vg, ModulePart(placed.module), placed.rect);
    // Each module is drawn between its static-part start and the BeginLiveDrawing after it, under
    // its own scissor, restored before the next module.
    DrawModule(vg, model, layout, placed.module, resources);
    BeginLiveDrawing(vg);
    nvgRestore(vg);
  }
  // The empty-layout message takes the place of the modules.
  if (layout.modules.empty()) DrawNoModules(vg, layout);
  // The overlays come after every module so that they paint over the modules' pixels; the menus
  // and about panel come last to cover everything else.
  DrawHoveredDivider(vg, model, layout);
  DrawLoudCurveButton(vg, model, layout);
  DrawModuleChrome(vg, model, layout, area);
  DrawDragFeedback(vg, model, layout);
  // A tab draws within its rectangle but for its outline's half width.
  constexpr float kTabReach = 4;
  // Tabs are culled with a 4-point reach, so that a tab just outside the area is still drawn when
  // its outline reaches in.
  if (Meets(layout.addTab, kTabReach, area)) DrawAddTab(vg, model, layout);
  if (Meets(layout.presetTab, kTabReach, area)) DrawPresetTab(vg, model, layout);
  if (Meets(layout.inputChip, kTabReach, area)) DrawInputTab(vg, model, layout);
  // The no-signal notice and the menus are drawn without an area test.
  DrawNoSignal(vg, model, layout);
  if (model.addMenuOpen) DrawAddMenu(vg, model, layout);
  if (model.presetMenuOpen) DrawPresetMenu(vg, model, layout);
  // Last, over everything.
  if (model.aboutOpen) DrawAbout(vg, model, layout);
}

}  // namespace spectrum_ui
