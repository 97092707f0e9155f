/*
 * Maps a window point to the control under it: the layout is recomputed from the model on every
 * call, then layers are tried in a fixed order (about card, brand area, status button, then either
 * the module area or the settings overlay). Within each layer the first rectangle that contains
 * the point wins, so the order of the checks is the precedence wherever rectangles overlap. A Hit
 * carries the kind, an index naming which row, module or button of several, and a value for the
 * sub-position inside it, such as a choice segment, a stepper arrow or a swatch number.
 */
#include "ui/hit_test.h"

#include <algorithm>
#include <cmath>

#include "ui/model.h"
#include "ui/setting_widgets.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

// The defaults match Hit's own, so kinds without an index or value compare equal to a
// default-built Hit of that kind.
Hit Make(HitKind kind, int index = -1, int value = 0) { return {kind, index, value}; }

// Which of `count` equal parts of `r` holds x, limited to the parts that exist.
int PartAt(const Rect& r, float x, size_t count) {
  // A zero count or a width that is zero, negative or NaN answers part 0. Example: r.x 100, w 300,
  // count 3 gives parts 100 wide; x 250 gives floor(150 / 100) = 1; x left of r.x goes negative
  // and is clamped to 0, and x at the right edge gives 3, clamped to 2.
  if (count == 0 || !(r.w > 0)) return 0;
  const float part = std::floor((x - r.x) / (r.w / static_cast<float>(count)));
  return static_cast<int>(std::clamp(part, 0.0f, static_cast<float>(count - 1)));
}

// Rows are tried in list order, so an earlier row wins where two overlap; -1 when none holds the
// point.
int FirstContaining(const std::vector<Rect>& rows, float x, float y) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

// The strip is widened by 5 points on both sides across its axis, so a thin divider is easy to
// grab: a strip at x 400, w 2 answers from 395 to 407.
bool InDivider(const ModuleDivider& d, float x, float y) {
  Rect area = d.strip;
  if (d.axis) {
    area.y -= 5;
    area.h += 10;
  } else {
    area.x -= 5;
    area.w += 10;
  }
  return area.Contains(x, y);
}

// The open menus are drawn over everything else of the top bar and the module area, so inside
// their box they take the click before the chip and the banner below them.
bool MenuHit(const Model& model, const Layout& L, float x, float y, Hit& hit) {
  // The preset menu is tried before the add menu, so it wins where both are open and overlap.
  // Later assignments overwrite earlier ones, so a delete button lying inside a preset row answers
  // as PresetDelete rather than PresetItem.
  if (model.presetMenuOpen && L.presetMenu.Contains(x, y)) {
    hit = Make(L.presetSaveRow.Contains(x, y) ? HitKind::PresetSave : HitKind::MenuBody);
    for (size_t i = 0; i < L.presetRows.size(); ++i) {
      if (L.presetRows[i].Contains(x, y)) hit = Make(HitKind::PresetItem, static_cast<int>(i));
    }
    for (size_t i = 0; i < L.presetDeleteButtons.size(); ++i) {
      if (L.presetDeleteButtons[i].Contains(x, y)) {
        hit = Make(HitKind::PresetDelete, static_cast<int>(i));
      }
    }
    // Any point inside the open menu's box is taken, as MenuBody if it is on no row, so a click on
    // the menu never falls through to what lies beneath it.
    return true;
  }
  if (model.addMenuOpen && L.addMenu.Contains(x, y)) {
    hit = Make(HitKind::MenuBody);
    for (const ModuleKind k : kAllModuleKinds) {
      if (L.addMenuRows[k].Contains(x, y)) {
        hit = Make(HitKind::AddMenuItem, KindNumber(k));
        break;
      }
    }
    return true;
  }
  return false;
}

// The top-bar tabs come before the menus, so they stay clickable even where a menu box overlaps
// them.
Hit ModulesHit(const Model& model, const Layout& L, float x, float y) {
  if (L.addTab.Contains(x, y)) return Make(HitKind::AddTab);
  if (L.presetTab.Contains(x, y)) return Make(HitKind::PresetTab);
  if (Hit menu; MenuHit(model, L, x, y, menu)) return menu;
  if (L.inputChip.Contains(x, y)) return Make(HitKind::InputChip);
  if (L.noSignalBanner.Contains(x, y)) return Make(HitKind::NoSignalBanner);

  // The module under the point is found once and reused for its close button, its gear and, last
  // of all, its drag handle.
  const std::optional<ModuleKind> k = ModuleAt(L, x, y);
  if (k) {
    // The close button answers only on the hovered or maximised module; elsewhere that spot falls
    // through to the gear, the plots and the other checks.
    if ((k == model.hoverModule || k == model.layout.maximised) &&
        L.closeButton[*k].Contains(x, y)) {
      return Make(HitKind::ModuleClose, KindNumber(*k));
    }
    if (L.gearButton[*k].Contains(x, y)) return Make(HitKind::ModuleGear, KindNumber(*k));
  }
  // Dividers come after the module buttons, so a button near a module edge beats the widened
  // divider zone, but before the plots, so the 5-point margin that reaches into a plot still grabs
  // the divider.
  for (size_t i = 0; i < L.dividers.size(); ++i) {
    if (InDivider(L.dividers[i], x, y)) return Make(HitKind::Divider, static_cast<int>(i));
  }
  for (size_t i = 0; i < L.curveButtons.size(); ++i) {
    if (L.curveButtons[i].Contains(x, y)) return Make(HitKind::CurveButton, static_cast<int>(i));
  }
  if (L.keyButton.Contains(x, y)) return Make(HitKind::KeyboardButton);
  if (L.avgButton.Contains(x, y)) return Make(HitKind::AverageButton);
  if (L.spectrumPlot.Contains(x, y)) return Make(HitKind::SpectrumPlot);
  if (L.keyboardStrip.h > 0 && L.keyboardStrip.Contains(x, y)) return Make(HitKind::SpectrumPlot);
  if (L.stereoSpectrumPlot.Contains(x, y)) return Make(HitKind::StereoSpectrumPlot);
  if (L.spectrogramPlot.Contains(x, y)) return Make(HitKind::SpectrogramPlot);
  // Both phase plots report the same kind, so their callers tell them apart by position alone.
  if (L.phasePlot.Contains(x, y) || L.phaseHistoryPlot.Contains(x, y)) {
    return Make(HitKind::PhasePlot);
  }
  if (L.loudnessReset.Contains(x, y)) return Make(HitKind::LoudnessReset);
  if (L.loudnessTarget.Contains(x, y)) return Make(HitKind::LoudnessTarget);
  if (L.loudnessTime.Contains(x, y)) return Make(HitKind::LoudnessTime);
  if (L.loudnessCurve.Contains(x, y)) return Make(HitKind::LoudnessCurve);
  // The reset button and both peak chips all answer as one meter reset.
  if (L.levelReset.Contains(x, y) || L.levelPeakChip[0].Contains(x, y) ||
      L.levelPeakChip[1].Contains(x, y)) {
    return Make(HitKind::MeterReset);
  }
  // Tried last, so any button or plot that overlaps the handle takes the click first.
  if (k && L.dragHandle[*k].Contains(x, y)) return Make(HitKind::DragHandle, KindNumber(*k));
  // Nothing under the point: kind None, index -1, value 0.
  return {};
}

Hit TabHit(const Layout& L, float x, float y) {
  for (size_t i = 0; i < L.tabs.size(); ++i) {
    if (L.tabs[i].Contains(x, y)) return Make(HitKind::Tab, static_cast<int>(i));
  }
  return {};
}

// Only the rows present both in the widget definitions and in the layout are tried, and hidden
// widgets are skipped even when their box is laid out.
Hit WidgetHit(const Model& model, const Layout& L, float x, float y) {
  const std::vector<WidgetDef>& rows = SettingWidgets();
  for (size_t r = 0; r < rows.size() && r < L.widgetRows.size(); ++r) {
    const Rect& box = L.widgetRows[r];
    if (!model.WidgetShown(r) || !box.Contains(x, y)) continue;
    const WidgetDef& def = rows[r];
    int value = 0;
    // For a choice the value is the option index: 3 options across a box 240 wide, with x 170
    // points into it, gives part 2.
    if (def.kind == Choice) {
      value = PartAt(box, x, def.options.size());
    } else if (def.kind == Stepper) {
      if (x < box.x + box.h) {
        value = -1;
      } else if (x > box.right() - box.h) {
        value = 1;
      }
    }
    return Make(HitKind::Widget, static_cast<int>(r), value);
  }
  return {};
}

Hit ColourPageHit(const Model& model, const Layout& L, float x, float y) {
  // The look choice is tried before the colour-group check, so looks answer even for a module with
  // no colour group; the value is the look number at that segment, not the segment's position.
  if (!L.looks.empty() && L.lookChoice.Contains(x, y)) {
    const auto i = static_cast<size_t>(PartAt(L.lookChoice, x, L.looks.size()));
    return Make(HitKind::Look, -1, L.looks[i]);
  }
  // A module without a colour group has no picker, rows or swatches to hit.
  if (ColourGroupOf(model.settingsModule) < 0) return {};
  if (L.pickerSquare.Contains(x, y)) return Make(HitKind::PickerSquare);
  if (L.pickerHue.Contains(x, y)) return Make(HitKind::PickerHue);
  for (size_t r = 0; r < L.colourRow.size(); ++r) {
    if (!L.colourRow[r].Contains(x, y)) continue;
    // Slot number is row plus five per group, with the group clamped to 0..4: group 2, row 3 gives
    // slot 13, always within 0..24.
    const int slot = static_cast<int>(r) + 5 * std::clamp(model.colourGroup, 0, 4);
    const float pitch = L.swatchSize + L.swatchGap;
    if (x >= L.swatchX && pitch > 0) {
      // Which swatch column x falls in. Example: swatchX 300, size 14, gap 4 gives pitch 18; x 340
      // gives n 2 and offset 4, inside swatch 2; x 352 gives offset 16, which lies in the gap.
      const float n = std::floor((x - L.swatchX) / pitch);
      // Only the first twelve columns are swatches, and a point in a gap or past the twelfth falls
      // back to the whole row as a ColourSlot hit.
      if (n <= 11 && x - L.swatchX - n * pitch <= L.swatchSize) {
        return Make(HitKind::Swatch, slot, static_cast<int>(n));
      }
    }
    return Make(HitKind::ColourSlot, slot);
  }
  return {};
}

Hit OverlayHit(const Model& model, const Layout& L, float x, float y) {
  if (L.doneButton.Contains(x, y)) return Make(HitKind::Done);
  // Value 0 for the left half of the switch, 1 for the right half.
  if (L.pageSwitch.Contains(x, y)) {
    return Make(HitKind::ColourPage, -1, x >= L.pageSwitch.x + L.pageSwitch.w / 2 ? 1 : 0);
  }
  const bool modulePage = model.settingsModule.has_value();
  const bool colourPage = modulePage && model.colourPage;
  // Saved colours answer only on a module's colour page; the delete corner inside a row wins over
  // applying that row, and the size check covers a list with fewer delete corners than rows.
  if (colourPage) {
    const int i = FirstContaining(L.savedColourRows, x, y);
    if (i >= 0) {
      const bool corner = static_cast<size_t>(i) < L.savedColourDelete.size() &&
                          L.savedColourDelete[static_cast<size_t>(i)].Contains(x, y);
      return Make(corner ? HitKind::SavedColoursDelete : HitKind::SavedColoursApply, i);
    }
    if (L.savedColourSave.Contains(x, y)) return Make(HitKind::SavedColoursSave);
  }
  if (L.manualButton.Contains(x, y)) return Make(HitKind::ManualLink);
  if (L.crashReportsButton.Contains(x, y)) return Make(HitKind::CrashReportsLink);
  if (L.aboutButton.Contains(x, y)) return Make(HitKind::AboutLink);

  // The audio-input and remote tabs of the global page end here with their own controls, so
  // Defaults, the surface light and the widgets are never tried on them.
  if (!modulePage && model.settingsTab == SettingsTab::AudioInput) {
    if (Hit tab = TabHit(L, x, y); tab.kind != HitKind::None) return tab;
    // The lists are searched in this order; the first one with a row under the point wins, and the
    // index is that row's position in its own list.
    const std::pair<const std::vector<Rect>*, HitKind> lists[] = {
        {&L.deviceRows, HitKind::AudioDevice},
        {&L.pairRows, HitKind::ChannelPair},
        {&L.clockRows, HitKind::ClockSource},
        {&L.rateRows, HitKind::SampleRate}};
    for (const auto& [rows, kind] : lists) {
      if (const int i = FirstContaining(*rows, x, y); i >= 0) return Make(kind, i);
    }
    return {};
  }
  if (!modulePage && model.settingsTab == SettingsTab::Remote) {
    if (Hit tab = TabHit(L, x, y); tab.kind != HitKind::None) return tab;
    if (L.remoteSwitch.Contains(x, y)) return Make(HitKind::RemoteToggle);
    return {};
  }
  if (L.defaultsButton.Contains(x, y)) return Make(HitKind::Defaults);
  if (L.surfaceLightChoice.Contains(x, y)) {
    const Rect& s = L.surfaceLightChoice;
    // Value 0 for the left half of the choice, 1 for the right half.
    return Make(HitKind::SurfaceLight, -1, x >= s.x + s.w / 2 ? 1 : 0);
  }
  if (Hit tab = TabHit(L, x, y); tab.kind != HitKind::None) return tab;
  // Widgets answer on every page except a module's colour page.
  if (!colourPage) return WidgetHit(model, L, x, y);
  return ColourPageHit(model, L, x, y);
}

}  // namespace

Hit HitTest(const Model& model, float x, float y) {
  // A NaN or infinite coordinate answers None before any layout is computed.
  if (!std::isfinite(x) || !std::isfinite(y)) return {};
  const Layout L = ComputeLayout(model);
  // While the about card is open it takes every click: outside its two links the click answers
  // AboutLink.
  if (model.aboutOpen) {
    if (L.aboutSiteLink.Contains(x, y)) return Make(HitKind::AboutSiteLink);
    if (L.aboutMailLink.Contains(x, y)) return Make(HitKind::AboutMailLink);
    return Make(HitKind::AboutLink);
  }
  if (L.brandArea.Contains(x, y)) return Make(HitKind::AboutLink);
  const Circle& b = L.statusButton;
  const float dx = x - b.x;
  const float dy = y - b.y;
  // The circle gets 3 points of slack: with radius 10 any point within 13 points of the centre
  // counts.
  if (dx * dx + dy * dy <= (b.radius + 3) * (b.radius + 3)) return Make(HitKind::StatusButton);
  if (!model.settingsOpen) return ModulesHit(model, L, x, y);
  return OverlayHit(model, L, x, y);
}

}  // namespace spectrum_ui
