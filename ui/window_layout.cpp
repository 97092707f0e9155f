/*
 * Computes every rectangle of the window from the model in a fixed series of steps. The steps
 * cover the frame and module area, the placed modules with their gear, close and drag chrome, the
 * insides of the module kinds, the top bar and its menus, the about card, and last the settings
 * overlay. Each step writes into one Layout, and later steps read what earlier ones wrote: button
 * positions, the preset tab, the spectrum plot. For that reason the call order in ComputeLayout
 * matters. A module's step returns early when its rectangle has no positive width, leaving most of
 * its fields at the Layout defaults.
 */
#include "ui/window_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/model.h"

namespace spectrum_ui {
namespace {

// NaN, infinities and negatives become 0, and anything larger than kMaxWindowSide is cut to it.
float SaneSide(float v) {
  if (!std::isfinite(v) || v < 0) return 0;
  return std::min(v, kMaxWindowSide);
}

bool Present(const Rect& r) { return r.w > 0; }

void LayOutModules(const Model& model, Layout& L) {
  L.modules = model.layout.Place(L.moduleArea);
  L.dividers = model.layout.Dividers(L.moduleArea);
  for (const PlacedModule& placed : L.modules) {
    const ModuleKind k = placed.module;
    const Rect& r = placed.rect;
    // The gear sits 14 points in from the right edge and the close button 6 points to its left.
    // For a module whose right edge is at 500, the gear spans 462..486 and close spans 432..456.
    // The drag handle is 44 wide, centred on the top edge.
    L.moduleRect[k] = r;
    L.gearButton[k] = {r.right() - 38, r.y + 11, 24, 24};
    L.closeButton[k] = {r.right() - 68, r.y + 11, 24, 24};
    L.dragHandle[k] = {r.x + r.w / 2 - 22, r.y + 1, 44, 16};
  }
}

void LayOutLevel(Layout& L) {
  if (!Present(L.moduleRect[ModuleKind::Level])) return;
  const LevelGeometry g = LevelLayout(L.moduleRect[ModuleKind::Level]);
  L.levelReset = g.reset;
  const Rect* bars[2] = {&g.meterA, &g.meterB};
  for (size_t i = 0; i < 2; ++i) {
    const Rect& bar = *bars[i];
    // On horizontal bars the chip straddles the bar's right end, 2 points taller on each side. On
    // vertical bars it sits over the bar's top, 2 points wider on each side.
    L.levelPeakChip[i] = g.wide ? Rect{bar.right() - 16, bar.y - 2, 30, bar.h + 4}
                                : Rect{bar.x - 2, bar.y - 14, bar.w + 4, 30};
  }
}

void LayOutPlots(Layout& L) {
  if (const Rect& m = L.moduleRect[ModuleKind::Spectrogram]; Present(m)) {
    // There are 48 points of margin on the left and 16 on the right (w - 64 in total); the height
    // never drops below 30, even in a short module.
    L.spectrogramPlot = {m.x + 48, m.y + 40, m.w - 64, std::max(m.h - 70, 30.0f)};
  }
  if (const Rect& m = L.moduleRect[ModuleKind::StereoSpectrum]; Present(m)) {
    L.stereoSpectrumPlot = {m.x + 44, m.y + 44, std::max(m.w - 60, 30.0f),
                            std::max(m.h - 76, 30.0f)};
  }
}

float NoSignalWidth(const Model::AudioIn& audio) {
  // The order of checks matters: no signal on a running stream outside the clock gets the widest
  // banner; plain no signal or a stopped stream gets 340; a measured rate gets 460; anything else
  // gets no banner (0).
  if (audio.running && audio.noSignal && audio.OutsideClock()) return 500;
  if (audio.noSignal || !audio.running) return 340;
  if (audio.measuredRate > 0) return 460;
  return 0;
}

void LayOutTopBar(const Model& model, Layout& L, float W) {
  const float a = W - 178;
  L.addTab = {a, 10, 122, 28};
  L.presetTab = {a, 10, 0, 28};  // zero wide: neither drawn nor hit
  L.brandArea = {10, 9, 360, 30};
  L.addMenu = {W - 316, 46, 260, 402};
  for (const ModuleKind k : kAllModuleKinds) {
    L.addMenuRows[k] = {W - 310, 54 + 34 * static_cast<float>(KindNumber(k)), 248, 34};
  }
  // This is the room between the brand area's end plus a 16-point gap (x = 386) and 12 points
  // before the add tab. For W = 1100 the tab is at 922 and the room is 524, so the chip is 260
  // wide at x = 650. A chip narrower than 150 is not placed.
  const float free = (a - 12) - (10 + 360 + 16);
  // Without the stand-alone host there is no stream of our own to report on.
  if (!model.audio.host) return;
  const float c = std::min(260.0f, free);
  if (c >= 150) L.inputChip = {a - 12 - c, 10, c, 28};
  const float width = NoSignalWidth(model.audio);
  if (width > 0) {
    const Rect& p = L.moduleArea;
    const float cx = p.x + p.w / 2;
    const float cy = p.y + p.h / 2;
    // The banner is 30 tall and centred on the module area, not on the window.
    L.noSignalBanner = {cx - width / 2, cy - 15, width, 30};
  }
}

void LayOutPresetMenu(const Model& model, Layout& L) {
  constexpr int kFactoryRows = 3;
  // The menu's right edge lines up with the preset tab's right edge.
  const float x0 = L.presetTab.right() - 280;
  L.presetFactoryLabelY = 69.4f;
  for (int k = 0; k < kFactoryRows; ++k) {
    L.presetRows.push_back({x0 + 6, 82 + 32 * static_cast<float>(k), 268, 32});
  }
  float y = 184;
  L.presetUserLabelY = y + 15.4f;
  y = 212;
  // User presets follow the three factory rows, each 32 tall, with a delete button at the row's
  // right end; presetRows and presetDeleteButtons start empty because each call builds a fresh
  // Layout.
  for (size_t i = 0; i < model.presets.size(); ++i) {
    L.presetRows.push_back({x0 + 6, y, 268, 32});
    L.presetDeleteButtons.push_back({x0 + 240, y + 4, 28, 24});
    y += 32;
  }
  // With no user presets, one empty row's height is still kept, so the save row does not touch the
  // user label.
  if (model.presets.empty()) y += 32;
  L.presetSaveRow = {x0 + 6, y + 10, 268, 34};
  // The height runs from the menu top at 46 to 42 points below the save row's top. With two
  // presets, y ends at 276, the save row is at 286, and the menu is 282 tall.
  L.presetMenu = {x0, 46, 280, y + 10 + 42 - 46};
}

void LayOutSpectrum(const Model& model, Layout& L) {
  static constexpr const char* names[6][2] = {{"LEFT", nullptr}, {"RIGHT", nullptr},
                                              {"MID", nullptr},  {"SIDE", nullptr},
                                              {"LEFT", "RIGHT"}, {"MID", "SIDE"}};
  const Rect& m = L.moduleRect[ModuleKind::Spectrum];
  // legendY is set before the presence check, so it has a value even when no spectrum module is
  // placed.
  const bool kbd = SwitchOn(model, kPianoKeyboard);
  L.legendY = m.y + 23;
  if (!(m.w > 0)) return;

  // The channel mode picks a row of `names`; it is clamped so an out-of-range parameter still
  // selects a row. A null second name means one curve button.
  const int mode = std::clamp(ParamInt(model, kSpectrumChannel), 0, 5);
  auto entryWidth = [](const char* name) {
    // Each button is 10.6 points per character plus 40, so "RIGHT" gives 5 × 10.6 + 40 = 93.
    return static_cast<float>(std::strlen(name)) * 10.6f + 40;
  };
  const float top = L.legendY - 12;
  L.curveButtons[0] = {m.x + 19, top, entryWidth(names[mode][0]), 24};
  Rect last = L.curveButtons[0];
  if (names[mode][1]) {
    L.curveButtons[1] = {last.right() + 14, top, entryWidth(names[mode][1]), 24};
    last = L.curveButtons[1];
  }
  L.curveButtons[2] = {last.right() + 14, top, 135.4f, 24};

  // The plot leaves 16 points on the left and 50 on the right for the key button. It ends 34 above
  // the module bottom, 42 more with the keyboard, and is never shorter than 40.
  const Rect plot = {m.x + 16, m.y + 44, std::max(m.w - 66, 0.0f),
                     std::max(m.bottom() - 34 - (kbd ? 42.0f : 0.0f) - (m.y + 44), 40.0f)};
  L.spectrumPlot = plot;
  // Without the keyboard the strip is zero tall, so it neither draws nor takes clicks.
  L.keyboardStrip = {plot.x, m.bottom() - 48, plot.w, kbd ? 36.0f : 0.0f};
  L.keyButton = {plot.right() + 12, m.bottom() - 41, 32, 22};
  // The average button is placed only in modules at least 420 wide; otherwise it keeps its
  // default.
  if (m.w >= 420)
    L.avgButton = {L.closeButton[ModuleKind::Spectrum].x - 60,
                   L.gearButton[ModuleKind::Spectrum].y + 1, 50, 22};
}

void LayOutPhase(const Model& model, Layout& L) {
  const Rect& m = L.moduleRect[ModuleKind::Phase];
  if (!Present(m)) return;
  float pw = std::max(m.w - 88, 60.0f);
  const float ph = std::max(m.h - 76, 40.0f);
  float px = m.x + 24;
  const float top = m.y + 46;
  const Rect& s = L.spectrumPlot;
  // When both edges lie within 40 points of the spectrum plot's edges, the phase plot takes the
  // spectrum plot's exact horizontal span, so the two line up.
  if (s.w > 0 && std::fabs(s.x - px) <= 40 && std::fabs(s.right() - (px + pw)) <= 40) {
    px = s.x;
    pw = s.w;
  }
  if (ParamChoice<kPhaseCorrelationHistory>(model) > PhaseCorrelationHistory::Off && m.h >= 300) {
    // The live plot takes 60 percent of the height and the history plot the rest after a 22-point
    // gap, at least 20. With ph = 300 the live plot is 180 tall and the history plot 98.
    const float b = Rounded(ph * 0.6f);
    L.phasePlot = {px, top, pw, b};
    L.phaseHistoryPlot = {px, top + b + 22, pw, std::max(ph - b - 22, 20.0f)};
  } else {
    L.phasePlot = {px, top, pw, ph};
  }
}

void LayOutLoudness(const Model& model, Layout& L) {
  const Rect& m = L.moduleRect[ModuleKind::Loudness];
  if (!Present(m)) return;
  const bool curve = SwitchOn(model, kLoudnessCurve);
  // With the curve on, a module wider than tall needs 500 points for the side-by-side form;
  // otherwise 560. Anything narrower uses the stacked form below.
  const float need = curve && m.w > m.h ? 500 : 560;
  L.loudnessNarrow = need > m.w;
  if (curve && !L.loudnessNarrow) {
    L.loudnessPanel = {m.right() - 316, m.y + 44, 300, m.h - 96};
    L.loudnessGraph = {m.x + 16, m.y + 44, std::max(m.w - 386, 60.0f), m.h - 84};
    const float y = m.bottom() - 42;
    L.loudnessReset = {m.right() - 88, y, 72, 28};
    L.loudnessTime = {m.right() - 196, y, 100, 28};
    L.loudnessTarget = {m.right() - 316, y, 112, 28};
  } else {
    // In the stacked form the graph appears only in modules at least 440 tall. Its height is 38
    // percent of the module, clamped to 110..260, and the button row moves to 46 above it.
    const bool graph = curve && m.h >= 440;
    float y = m.bottom() - 42;
    float end = m.right() - 104;
    if (graph) {
      const float s = std::clamp(m.h * 0.38f, 110.0f, 260.0f);
      L.loudnessGraph = {m.x + 20, m.bottom() - 38 - s, m.w - 84, s};
      y = L.loudnessGraph.y - 46;
      L.loudnessTime = {m.right() - 194, y, 92, 28};
      // With the graph, the time button takes the row's middle, so the target field ends further
      // left.
      end = m.right() - 202;
    }
    L.loudnessPanel = {m.x + 16, m.y + 44, m.w - 32, y - 10 - (m.y + 44)};
    L.loudnessReset = {m.right() - 94, y, 78, 28};
    L.loudnessTarget = {m.x + 16, y, std::max(end - (m.x + 16), 40.0f), 28};
  }
  // The curve switch is always placed left of the close button, even in the narrow form.
  L.loudnessCurve = {L.closeButton[ModuleKind::Loudness].x - 94,
                     L.gearButton[ModuleKind::Loudness].y + 1, 84, 22};
}

void LayOutVu(const Model& model, Layout& L) {
  const Rect& m = L.moduleRect[ModuleKind::Vu];
  if (!Present(m)) return;
  const int n = ParamChoice<kVuChannels>(model) == VuChannels::Mono ? 1 : 2;
  const VuArrangement arrangement = ParamChoice<kVuArrangement>(model);
  bool sideBySide = false;
  if (n == 1 || arrangement == VuArrangement::SideBySide) {
    sideBySide = true;
  } else if (arrangement != VuArrangement::Auto) {
    sideBySide = false;
  } else {
    // Auto compares the face width each arrangement would allow, at 1.6 points of width per point
    // of height. It stays side by side unless stacking gives a strictly wider face; a module no
    // taller than wide is always side by side.
    sideBySide = m.h <= m.w || std::min(((m.h - 56) * 0.5f - 30) * 1.6f, m.w - 16) <=
                                   std::min(1.6f * (m.h - 76), 0.5f * (m.w - 26));
  }
  L.vuSideBySide = sideBySide;
  const auto count = static_cast<float>(n);
  for (int k = 0; k < n; ++k) {
    const auto fk = static_cast<float>(k);
    const Rect cell =
        sideBySide
            ? Rect{m.x + 8 + fk * (m.w - 6) / count, m.y + 40, (m.w - 6) / count - 10, m.h - 76}
            : Rect{m.x + 8, m.y + 40 + fk * (m.h - 36) / count, m.w - 16, (m.h - 36) / count - 40};
    float fh = std::max(cell.h, 25.0f);
    // Example: a 300 × 120 cell gives fh = 120 and fw = min(210, 300) = 210. fh stays min(150,
    // 120) = 120, and the 210 × 120 face is centred in the cell.
    const float fw = std::min(fh * 1.75f, std::max(cell.w, 40.0f));
    fh = std::min(fw / 1.4f, fh);
    L.vuFace[static_cast<size_t>(k)] = {Rounded(cell.x + cell.w / 2 - fw / 2),
                                        Rounded(cell.y + (cell.h - fh) / 2), Rounded(fw),
                                        Rounded(fh)};
  }
}

void LayOutAbout(Layout& L, float W, float H) {
  // The scale fits the 540 × 372 card with 20 points of margin on each side, then is clamped to
  // 0.6..1.35. For a 1100 × 640 window, min(600/372, 1060/540) ≈ 1.61 clamps to 1.35, giving a 729
  // × 502 card.
  const float s = std::clamp(std::min((H - 40) / 372, (W - 40) / 540), 0.6f, 1.35f);
  L.aboutScale = s;
  const float cw = Rounded(540 * s);
  const float ch = Rounded(372 * s);
  const Rect card = {Rounded(W / 2 - cw / 2), Rounded(H / 2 - ch / 2), cw, ch};
  L.aboutCard = card;
  L.aboutSiteLink = {card.x + 36 * s, card.y + 122 * s, 200 * s, 24 * s};
  L.aboutMailLink = {card.x + 294 * s, card.y + 122 * s, 210 * s, 24 * s};
}

}  // namespace

Layout ComputeLayout(const Model& model) {
  Layout L;
  const float W = SaneSide(model.width);
  const float H = SaneSide(model.height);

  L.window = {0, 0, W, H};
  // There are 8-point margins at the sides, the top bar above y = 48, and 32 points below the
  // module area for the status line.
  L.moduleArea = {8, 48, W - 16, H - 80};
  L.headerCentreY = 24;
  L.statusTop = H - 26;
  L.statusBaseline = H - 13;
  L.swatchGap = 3;
  L.statusButton = {W - 26, 24, 14};

  // Modules come first because the later steps read moduleRect, gearButton and closeButton. The
  // top bar precedes the preset menu, which reads presetTab, and the spectrum precedes the phase
  // plot, which reads spectrumPlot.
  LayOutModules(model, L);
  LayOutLevel(L);
  LayOutPlots(L);
  LayOutTopBar(model, L, W);
  LayOutPresetMenu(model, L);
  LayOutSpectrum(model, L);
  LayOutPhase(model, L);
  LayOutLoudness(model, L);
  LayOutVu(model, L);
  LayOutAbout(L, W, H);
  // This runs last because it completes a layout whose frame and module steps are done.
  ComputeOverlayLayout(model, L);
  return L;
}

LevelGeometry LevelLayout(const Rect& m) {
  constexpr float kMargin = 14;
  LevelGeometry g;
  const float top = m.y + 44;
  // Bars lie horizontally only in a module wider than tall and at least 320 wide.
  g.wide = m.h < m.w && m.w >= 320;
  if (g.wide) {
    g.info = {m.right() - kMargin - 230, top, 230, std::max(m.bottom() - kMargin - top, 40.0f)};
    g.reset = {m.right() - 198, m.y + 12, 90, 22};
    const float x0 = m.x + kMargin + 14;
    const float length = std::max(g.info.x - 26 - x0, 40.0f);
    const float q = std::max(m.bottom() - kMargin - top, 30.0f);
    const float e = (q - 26) / 2 - 4;
    // Bar thickness is half the height left after the 26-point scale, less 4, kept within 8..56.
    // For a 600 × 200 module, q = 142 and e = 54, so both bars are 54 thick with no vertical
    // offset.
    const float t = e < 8 ? 8 : std::min(e, 56.0f);
    const float y = top + std::max((q - 2 * t - 34) / 2, 0.0f);
    g.meterA = {x0, y, length, t};
    g.scale = {x0, y + t + 4, length, 26};
    g.meterB = {x0, y + t + 30 + 4, length, t};
  } else {
    g.reset = {m.x + kMargin, m.bottom() - kMargin - 26, m.w - 28, 26};
    g.info = {m.x + kMargin, g.reset.y - 10 - 136, m.w - 28, 136};
    const float h = std::max(g.info.y - 12 - top, 30.0f);
    // In the upright form the two bars share the width left after margins and a 38-point scale,
    // each at least 8 wide.
    const float t = std::max((m.w - 28 - 38) / 2 - 4, 8.0f);
    g.meterA = {m.x + kMargin, top, t, h};
    g.meterB = {m.right() - kMargin - t, top, t, h};
    g.scale = {m.x + kMargin + t, top, (m.right() - kMargin - t) - (m.x + kMargin + t), h};
  }
  return g;
}

std::optional<ModuleKind> ModuleAt(const Layout& layout, float x, float y) {
  return ModuleAt(layout.modules, x, y);
}

int ColourGroupOf(std::optional<ModuleKind> kind) {
  // Returns -1 when there is no kind.
  return kind ? ModuleInfoOf(*kind).colourGroup : -1;
}

}  // namespace spectrum_ui
