/*
 * Computes the rectangles of the settings overlay inside `moduleArea` and writes them into a
 * `Layout`. `ComputeOverlayLayout` runs the steps in a fixed order because later steps read what
 * earlier ones wrote. The button step fixes `defaultsButton`, and the grid step sets the content
 * edges, columns and `rowY`. The colour editor, audio, remote, widget and module-page steps then
 * place their parts against those values. The steps that build lists append with `push_back`, so
 * they add to whatever those vectors already hold.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "ui/colour_scheme.h"
#include "ui/model.h"
#include "ui/setting_widgets.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

// How many rows of `step` points fit into `room`, at least one and at most `wanted`. The room
// is limited before the conversion, so no window size can make the count run away.
size_t RowsThatFit(float room, float step, size_t wanted) {
  // The ratio is clamped to 0..4096 before the cast, so a negative or huge room never converts out
  // of range. For example, room 100 with step 34 gives 2.94, floored to 2; room -10 gives 0, and
  // the `max` then still returns one row.
  const float fit = std::floor(std::clamp(room / step, 0.0f, 4096.0f));
  return std::min(std::max(static_cast<size_t>(fit), size_t{1}), wanted);
}

void LayOutButtons(const Model& model, Layout& L) {
  const Rect& p = L.moduleArea;
  L.doneButton = {p.right() - 118, p.y + 12, 102, 28};
  L.defaultsButton = {p.right() - 190, p.bottom() - 46, 160, 30};
  // Only the global page (settings open, no module) gets a bottom row built right to left: the
  // manual button, then crash reports only when hosted, then about, with defaults moved left of
  // about. With a right edge of 1000 and a host, they sit at x 840, 638, 506 and 334.
  if (!model.settingsOpen || model.settingsModule) return;
  const float y = p.bottom() - 46;
  L.manualButton = {p.right() - 160, y, 130, 30};
  float previous = L.manualButton.x;
  if (model.audio.host) {
    L.crashReportsButton = {previous - 202, y, 190, 30};
    previous = L.crashReportsButton.x;
  }
  L.aboutButton = {previous - 132, y, 120, 30};
  L.defaultsButton.x = L.aboutButton.x - 172;
}

void LayOutTabs(const Model& model, Layout& L) {
  if (model.settingsModule) return;
  const Rect& p = L.moduleArea;
  // The remote tab is always placed; the audio-input tab exists only when hosted, and it pushes
  // remote to the right.
  Rect& remote = L.tabs[Index(SettingsTab::Remote)];
  if (model.audio.host) {
    L.tabs[Index(SettingsTab::AudioInput)] = {p.x + 19, p.y + 12, 162, 30};
    remote = {p.x + 193, p.y + 12, 100, 30};
  } else {
    remote = {p.x + 19, p.y + 12, 100, 30};
  }
}

void LayOutGrid(Layout& L) {
  const Rect& p = L.moduleArea;
  L.contentTop = p.y + 82;
  L.contentLeft = p.x + 27;
  L.contentRight = p.right() - 30;
  // The centre is rounded to a whole point, and the two columns stop 35 points either side of it.
  const float c = Rounded(p.x + p.w / 2);
  L.contentCentre = c + 0.5f;
  L.column0Right = c + 0.5f - 35;
  L.column1Left = c + 0.5f + 35;
  const float first = L.contentTop + 46;
  // Six row steps fill the space from the first row to 70 above the bottom, each 34..50 points. A
  // first row at y+128 with the bottom at y+500 gives 302/6 = 50.3, clamped to 50.
  const float rowHeight = std::clamp((p.bottom() - 70 - first) / 6, 34.0f, 50.0f);
  for (size_t k = 0; k < L.rowY.size(); ++k) {
    L.rowY[k] = first + static_cast<float>(k) * rowHeight;
  }
}

void LayOutColourEditor(Layout& L) {
  L.swatchX = L.contentLeft + 156;
  // Twelve swatches with their gaps span from `swatchX` to `column0Right`, each kept between 12
  // and 24 points.
  L.swatchSize = std::clamp((L.column0Right - L.swatchX) / 12 - L.swatchGap, 12.0f, 24.0f);
  const float ph = L.rowY[4] - L.rowY[1] + 32;
  // The picker is 1.6 times as wide as it is tall, no wider than column 1 less 120, and at least
  // 60.
  const float pw = std::max(std::min(1.6f * ph, L.contentRight - L.column1Left - 120), 60.0f);
  const float top = L.rowY[1] - 16;
  L.pickerSquare = {L.column1Left, top, pw, ph};
  L.pickerHue = {L.pickerSquare.right() + 14, top, 22, ph};
  L.colourPreview = {L.pickerHue.right() + 18, top,
                     std::max(L.contentRight - L.pickerHue.right() - 18, 40.0f), 52};
  // The five colour rows sit on `rowY[1]` through `rowY[5]`.
  for (size_t k = 0; k < 5; ++k) {
    const float y = L.rowY[1 + k];
    L.colourSwatch[k] = {L.contentLeft + 110, y - 12, 34, 24};
    L.colourRow[k] = {L.contentLeft - 12, y - 18, L.column0Right - L.contentLeft + 24, 36};
  }
}

void LayOutAudioPage(const Model& model, Layout& L) {
  if (model.settingsModule || model.settingsTab != SettingsTab::AudioInput) return;
  const Model::AudioIn& audio = model.audio;
  const float y0 = L.contentTop + 22;
  if (!audio.inputs.empty()) {
    const size_t rows = RowsThatFit(L.defaultsButton.y - 72 - y0, 34, audio.inputs.size());
    for (size_t k = 0; k < rows; ++k) {
      L.deviceRows.push_back({L.contentLeft - 12, y0 + 34 * static_cast<float>(k),
                              L.column0Right - L.contentLeft + 12, 30});
    }
  }
  // Channels are grouped in pairs, rounding up and capped at 8, with at least one pair; 5 channels
  // give 3 buttons, each at most 70 wide.
  const int pairs = audio.channels < 1 ? 1 : std::min((audio.channels + 1) / 2, 8);
  const float pw = std::min((L.contentRight - L.column1Left) / static_cast<float>(pairs), 70.0f);
  for (int k = 0; k < pairs; ++k) {
    L.pairRows.push_back({L.column1Left + static_cast<float>(k) * pw, y0, pw - 6, 30});
  }
  // The clock list starts 182 below `y0` and moves down 40 more when the rate row is shown (two or
  // more rates, at most six buttons).
  float yc = y0 + 182;
  if (audio.rates.size() >= 2) {
    const size_t n = std::min(audio.rates.size(), size_t{6});
    const float rw = std::min((L.contentRight - L.column1Left) / static_cast<float>(n), 70.0f);
    for (size_t k = 0; k < n; ++k) {
      L.rateRows.push_back({L.column1Left + static_cast<float>(k) * rw, y0 + 114, rw - 6, 28});
    }
    yc += 40;
  }
  if (!audio.clockNames.empty()) {
    const size_t rows = RowsThatFit(L.defaultsButton.y - 70 - yc, 34, audio.clockNames.size());
    for (size_t k = 0; k < rows; ++k) {
      L.clockRows.push_back({L.column1Left - 12, yc + 34 * static_cast<float>(k),
                             L.contentRight - L.column1Left + 12, 30});
    }
  }
}

void LayOutRemotePage(Layout& L) {
  L.remoteSwitch = {L.column0Right - 52, L.rowY[0] - 13, 52, 26};
  const float top = L.rowY[0] - 14;
  // The QR square's side is the smaller of the height above the defaults button less 24 and the
  // width of column 1, never under 80.
  const float q =
      std::max(std::min(L.defaultsButton.y - 24 - top, L.contentRight - L.column1Left), 80.0f);
  L.remoteQr = {L.column1Left, top, q, q};
}

void LayOutWidgets(const Model& model, Layout& L) {
  const std::vector<WidgetDef>& rows = SettingWidgets();
  const std::optional<ModuleKind> module = model.settingsModule;
  bool usesColumn[2] = {false, false};
  if (module) {
    for (const WidgetDef& def : rows) {
      if (WidgetBelongs(def, *module)) usesColumn[def.column == 1 ? 1 : 0] = true;
    }
  }
  const bool bothColumns = usesColumn[0] && usesColumn[1];

  int tabCounter[5][2] = {};
  int moduleCounter[2] = {0, 0};
  int singleCounter = 0;
  L.widgetRows.reserve(rows.size());
  L.widgetLabelX.reserve(rows.size());
  for (const WidgetDef& def : rows) {
    int column = def.column == 1 ? 1 : 0;
    // Every row advances its tab's counter, even rows that a module page moves. On a module page
    // whose widgets use one column, they fill column 0 for seven slots and then continue in column
    // 1; counter 9 becomes column 1, slot 2.
    int slot = tabCounter[std::clamp(TabNumber(def.tab), 0, 4)][column]++;
    if (module && WidgetBelongs(def, *module)) {
      if (bothColumns) {
        slot = moduleCounter[column]++;
      } else {
        const int counter = singleCounter++;
        column = counter >= 7 ? 1 : 0;
        slot = counter >= 7 ? counter - 7 : counter;
      }
    }
    const float left = column == 0 ? L.contentLeft : L.column1Left;
    const float right = column == 0 ? L.column0Right : L.contentRight;
    const float width = std::min(right - left - 170, def.width);
    const float height = def.kind == Toggle ? 26.0f : 30.0f;
    // Slots past 6 share the last row. One rectangle is pushed per definition, so `widgetRows`
    // stays parallel to `SettingWidgets()`.
    const float line = L.rowY[static_cast<size_t>(std::min(slot, 6))];
    L.widgetRows.push_back({right - width, line - height / 2, width, height});
    L.widgetLabelX.push_back(left);
  }
}

void LayOutModulePage(const Model& model, Layout& L) {
  const std::optional<ModuleKind> module = model.settingsModule;
  const int group = ColourGroupOf(module);
  const bool colours = module && model.colourPage;
  if (module) {
    L.pageSwitch = {L.doneButton.x - 274, L.doneButton.y, 250, 28};
    if (colours) {
      for (int look : ModuleLooks(*module)) L.looks.push_back(look);
      const auto count = static_cast<float>(L.looks.size());
      L.lookChoice = {L.contentLeft + 80, L.contentTop - 15,
                      std::min(L.contentRight - L.contentLeft - 80, 118 * count), 30};
      const Rect& d = L.defaultsButton;
      L.surfaceLightChoice = {d.x - 148, d.y, 120, d.h};
    }
  }
  if (!colours || group < 0) {
    // Without a colour page for a module that has a colour group, the rows set by
    // `LayOutColourEditor` are cleared.
    L.colourRow = {};
    return;
  }

  L.savedColoursTop = L.rowY[5];
  const float gridTop = L.rowY[5] + 22;
  const float across = L.contentRight - L.column1Left;
  // The saved-colour grid uses three columns when at least 420 points are across, otherwise two.
  // Its rows are 42 apart, down to 4 above the defaults button, with at least one row.
  const int c = across >= 420 ? 3 : 2;
  const float cw = (across - 10 * static_cast<float>(c - 1)) / static_cast<float>(c);
  const float fit = std::floor(std::clamp((L.defaultsButton.y - 4 - gridTop) / 42, 0.0f, 64.0f));
  const int r = std::max(static_cast<int>(fit), 1);

  int inGroup = 0;
  for (const SavedColours& set : model.savedColours) inGroup += set.group == group ? 1 : 0;
  const bool room = inGroup < kMaxSavedColoursPerGroup;
  // While the group is below its limit, one cell is kept for the save button. Sets beyond the
  // cells, and sets of other groups, keep empty rectangles. For example, 2 rows by 3 columns with
  // room leaves 5 cells, and the save button takes the cell after the last placed set.
  const int cells = r * c - (room ? 1 : 0);
  auto cell = [&](int j) {
    return Rect{L.column1Left + static_cast<float>(j % c) * (cw + 10),
                gridTop + static_cast<float>(j / c) * 42, cw, 32};
  };

  int j = 0;
  L.savedColourRows.assign(model.savedColours.size(), Rect{});
  L.savedColourDelete.assign(model.savedColours.size(), Rect{});
  for (size_t i = 0; i < model.savedColours.size(); ++i) {
    if (model.savedColours[i].group != group || j >= cells) continue;
    const Rect at = cell(j++);
    L.savedColourRows[i] = at;
    L.savedColourDelete[i] = {at.right() - 26, at.y, 26, 32};
  }
  if (room) L.savedColourSave = cell(j);
}

}  // namespace

void ComputeOverlayLayout(const Model& model, Layout& L) {
  LayOutButtons(model, L);
  LayOutTabs(model, L);
  LayOutGrid(L);
  LayOutColourEditor(L);
  LayOutAudioPage(model, L);
  LayOutRemotePage(L);
  LayOutWidgets(model, L);
  LayOutModulePage(model, L);
}

}  // namespace spectrum_ui
