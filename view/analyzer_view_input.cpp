// The analyser view's mouse and text input: every click is mapped to a hit on a freshly filled
// model and turned into a parameter, layout, preset, colour or audio-input change, or into the
// model's interaction state (overlay, tabs, menus, hover, drags). UI thread only.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/igraphics/igraphics.h"
#include "plugin/spectrum_analyzer.h"
#include "render/primitives.h"
#include "support/manual_file.h"
#include "ui/app_paths.h"
#include "ui/colour_scheme.h"
#include "ui/hit_test.h"
#include "ui/module_drop.h"
#include "ui/presets.h"
#include "ui/saved_colours.h"
#include "ui/setting_widgets.h"
#include "ui/settings_text.h"
#include "ui/window_layout.h"
#include "view/analyzer_view.h"
#include "view/audio_page.h"

using iplug::igraphics::ECursor;
using iplug::igraphics::IMouseMod;
using spectrum_ui::Hit;
using spectrum_ui::HitKind;
using spectrum_ui::KindNumber;
using spectrum_ui::ModuleInfoOf;
using spectrum_ui::ModuleKind;
using spectrum_ui::ParamInt;
using spectrum_ui::SettingsTab;
using spectrum_ui::SwitchOn;

namespace spectrum_ui {

// The whole text as one decimal number, read the same in every locale: "," counts as the decimal
// point, blanks around it are allowed. False for anything else: an empty text, hexadecimal,
// infinities, NaN, a number too large for a double, or trailing characters.
bool ReadTypedNumber(std::string text, double& value) {
  // Only spaces and tabs count as blanks to trim; other whitespace stays in the text and makes the
  // read fail. For example, " 1,5\t" becomes "1.5" and reads as 1.5.
  std::replace(text.begin(), text.end(), ',', '.');
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  // A text of nothing but blanks ends here, as an empty one does.
  if (begin == end) return false;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  if (*first == '+') ++first;  // from_chars takes a minus sign only
  double number = 0;
  // The general format takes both fixed and exponent forms, such as "2.5" and "2.5e3".
  const std::from_chars_result r = std::from_chars(first, last, number, std::chars_format::general);
  // On any of these failures the caller's value is left untouched; it is written only once the
  // whole text has been read.
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(number)) return false;
  value = number;
  return true;
}

}  // namespace spectrum_ui

namespace {

// How far a drag handle must travel from its press point, in the same units as the pointer
// coordinates, before OnMouseDrag turns the candidate module into the moving module.
constexpr float kMoveThreshold = 8.0f;

// The sign test comes before the cast, so an index of -1 is rejected rather than wrapping to a
// huge unsigned value.
bool ValidIndex(int index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

// Halves away from zero, for values that may be anything.
double RoundHalfAway(double v) { return std::isfinite(v) ? std::round(v) : v; }

}  // namespace

// Every parameter change from the view goes through here, so stepping, clamping and the model
// mirror hold for all callers. An index outside the parameter range is dropped, but touched is
// still set.
void AnalyzerView::SetParam(int param, double value) {
  touched = true;
  if (param < 0 || param >= kNumParams) return;
  const iplug::IParam& p = *plugin.GetParam(param);
  if ((p.GetFlags() & iplug::IParam::kFlagStepped) && p.GetStep() > 0) {
    // Stepped parameters snap to the nearest multiple of their step. With a step of 0.5, a value
    // of 1.3 gives 2.6 steps, which rounds to 3 and becomes 1.5.
    value = p.GetStep() * RoundHalfAway(value / p.GetStep());
  }
  // The NaN test comes after the rounding because RoundHalfAway passes non-finite values through
  // unchanged.
  if (std::isnan(value)) return;
  value = std::clamp(value, p.GetMin(), p.GetMax());
  // The framework tells the host around the change itself: the value is set and the plug-in's
  // change handler has run when this returns.
  plugin.SendParameterValueFromUI(param, std::clamp(p.ToNormalized(value), 0.0, 1.0));
  // The model is updated at once with the clamped value, so a hit test or redraw in the same event
  // already sees the new setting.
  model.params[static_cast<std::size_t>(param)] = value;
}

// Only the root and the maximised module are copied into the model; any other field of
// model.layout keeps its current value.
void AnalyzerView::ChangeLayout(const spectrum_ui::ModuleLayout& layout) {
  touched = true;
  plugin.WriteLayout(layout);
  model.layout.root = layout.root;
  model.layout.maximised = layout.maximised;
}

namespace {

// Used after a preset, a tilt or channel change, a double-click on the spectrum and a measurement
// reset. Each peak bin drops to -200 and each hold timer to zero.
void ResetPeakHold(spectrum::SpectrumDisplay& display) {
  std::fill(display.peak.begin(), display.peak.end(), -200.f);
  std::fill(display.holdTime.begin(), display.holdTime.end(), 0.0);
}

// The lowest hold restarts from the present correlation, not from a floor value.
void ResetLowestHold(spectrum::PhaseMeter& meter) {
  meter.lowest = meter.correlation;
  meter.holdTime.fill(0.0);
}

}  // namespace

// Indices run over the factory presets first and then the user presets. With 5 factory and 3 user
// presets, index 6 picks user preset 1 and index 8 is rejected.
void AnalyzerView::ApplyPreset(int index) {
  touched = true;
  const std::vector<spectrum_ui::Preset>& factory = spectrum_ui::FactoryPresets();
  const std::vector<spectrum_ui::Preset>& user = spectrum_ui::SharedPresets();
  if (index < 0) return;
  const auto i = static_cast<std::size_t>(index);
  if (i >= factory.size() + user.size()) return;
  // A copy: SetParam may reach code that reloads the shared list.
  const spectrum_ui::Preset preset = i < factory.size() ? factory[i] : user[i - factory.size()];
  for (const auto& [param, value] : preset.params) SetParam(param, value);
  spectrum_ui::ModuleLayout layout = preset.layout;
  // A preset never opens with a module maximised, whatever its stored layout says.
  layout.maximised = std::nullopt;
  ChangeLayout(layout);
  // The preset's values may have changed the tilt or channel, so old peaks would no longer match.
  ResetPeakHold(spectrumDisplay);
  model.presetName = preset.name;
}

void AnalyzerView::ResetMeasurements() {
  touched = true;
  // The worker restarts its own measurement; the view then clears each hold it keeps locally for
  // both channels.
  plugin.worker->restartMeasurement();
  ResetPeakHold(spectrumDisplay);
  ResetLowestHold(phaseMeter);
  for (std::size_t c = 0; c < 2; ++c) {
    // Minus infinity lets the first new reading become the hold at once.
    model.meters.hold[c] = -std::numeric_limits<double>::infinity();
    model.meters.crest[c] = std::numeric_limits<double>::quiet_NaN();
    crestHold[c] = -std::numeric_limits<double>::infinity();
    crestHoldTimer[c] = 0;
    crestPower[c] = 0;
  }
}

// A look that the module does not offer changes nothing, although touched is still set.
void AnalyzerView::ApplyLook(ModuleKind module, int look) {
  touched = true;
  const auto looks = spectrum_ui::ModuleLooks(module);
  if (std::find(looks.begin(), looks.end(), look) == looks.end()) return;
  spectrum_ui::ColourScheme& scheme = spectrum_ui::SharedColours();
  const std::size_t row = Index(module);
  // Picking a look sets the skin to 0 and replaces the module's whole palette with the colours of
  // the look's theme, discarding any slot edits.
  scheme.moduleSkin[row] = 0;
  const int theme = spectrum_ui::LookTheme(look);
  scheme.moduleTheme[row] = static_cast<std::int8_t>(theme);
  scheme.module[row] = spectrum_ui::Themes[static_cast<std::size_t>(theme)].colours;
  const int modeParam = ModuleInfoOf(module).colourModeParam;
  // Only modules with a colour mode parameter get one. The VisibleLight look selects that mode and
  // any other look selects Kelsarn.
  if (modeParam >= 0) {
    const auto mode = look == LookNumber(spectrum_ui::Look::VisibleLight)
                          ? spectrum_ui::ColourMode::VisibleLight
                          : spectrum_ui::ColourMode::Kelsarn;
    SetParam(modeParam, static_cast<int>(mode));
  }
  ColoursChanged(true);
}

// Opens a text field over the value of a Stepper row that has a format. It returns false in every
// other case, including a press on a step button (hit.value not 0), and the caller then treats the
// press as a plain click.
bool AnalyzerView::EditValue(const Hit& hit) {
  touched = true;
  const std::vector<spectrum_ui::WidgetDef>& rows = spectrum_ui::SettingWidgets();
  if (hit.value != 0 || !ValidIndex(hit.index, rows.size())) return false;
  const spectrum_ui::WidgetDef& row = rows[static_cast<std::size_t>(hit.index)];
  if (row.kind != spectrum_ui::Stepper || row.format == nullptr) return false;
  iplug::igraphics::IGraphics* g = GetUI();
  if (!g) return false;
  // The layout is recomputed from the current model to find where the row is drawn now.
  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(model);
  if (!ValidIndex(hit.index, layout.widgetRows.size())) return false;
  const spectrum_ui::Rect& r = layout.widgetRows[static_cast<std::size_t>(hit.index)];
  char text[32];
  spectrum_ui::FormatC(text, sizeof text, "%g", model.params[static_cast<std::size_t>(row.param)]);
  const iplug::igraphics::IText style(
      14, iplug::igraphics::COLOR_WHITE, spectrum_ui::kRajdhani, iplug::igraphics::EAlign::Center,
      iplug::igraphics::EVAlign::Middle, 0, iplug::igraphics::IColor(255, 22, 24, 28),
      iplug::igraphics::COLOR_WHITE);
  // Both fields are set before the entry opens, because OnTextEntryCompletion reads them to know
  // which parameter the typed text belongs to.
  textPurpose = ParameterValue;
  editParam = row.param;
  // The field is inset by the row's height plus 2 at each end, leaving square areas at both ends
  // of the row uncovered.
  g->CreateTextEntry(
      *this, style,
      iplug::igraphics::IRECT(r.x + r.h + 2, r.y + 3, r.x + r.w - r.h - 2, r.y + r.h - 3), text);
  return true;
}

// A step of 0 means a click, using hit.value; a non-zero step comes from the wheel and moves the
// setting one notch in that direction.
void AnalyzerView::ApplyWidget(const Hit& hit, int step) {
  touched = true;
  const std::vector<spectrum_ui::WidgetDef>& rows = spectrum_ui::SettingWidgets();
  if (!ValidIndex(hit.index, rows.size())) return;
  const spectrum_ui::WidgetDef& row = rows[static_cast<std::size_t>(hit.index)];
  const double v = model.params[static_cast<std::size_t>(row.param)];
  switch (row.kind) {
    case spectrum_ui::Choice: {
      // Only options that have both a label and a value can be chosen.
      const int count = static_cast<int>(std::min(row.options.size(), row.values.size()));
      if (count <= 0) break;
      if (step == 0) {
        if (hit.value >= 0 && hit.value < count) {
          SetParam(row.param, row.values[static_cast<std::size_t>(hit.value)]);
        }
        break;
      }
      int current = 0;
      // Values beyond this bound or non-finite ones are not rounded to int32, and the current
      // option then counts as the first.
      if (std::isfinite(v) && std::fabs(v) < 1e9) {
        const auto wanted = static_cast<std::int32_t>(std::lround(v));
        for (int i = 0; i < count; ++i) {
          // The last option whose value matches wins. For example, with values {0, 2, 5} and a
          // current 2, a step of +1 gives 5, and a further +1 stays at 5.
          if (row.values[static_cast<std::size_t>(i)] == wanted) current = i;
        }
      }
      const int next = std::clamp(current + step, 0, count - 1);
      SetParam(row.param, row.values[static_cast<std::size_t>(next)]);
      break;
    }
    case spectrum_ui::Stepper: {
      // The wheel's step takes precedence; on a click the step button's own hit.value gives the
      // direction.
      const int s = step != 0 ? step : hit.value;
      if (s != 0) SetParam(row.param, v + s * row.step);
      break;
    }
    case spectrum_ui::Slider:
      // A slider changes on a click only through the drag that PressSettingsPage starts; here it
      // reacts only to the wheel.
      if (step != 0) SetParam(row.param, v + step * row.step);
      break;
    case spectrum_ui::Toggle:
      // Toggles flip on a click and ignore the wheel.
      if (step == 0) SetParam(row.param, v > 0.5 ? 0 : 1);
      break;
    default:
      break;
  }
  // Peaks gathered under the old tilt or channel would no longer match the new curve, so they are
  // cleared.
  if (row.param == kSpectrumTilt || row.param == kSpectrumChannel) ResetPeakHold(spectrumDisplay);
}

// Called on a press and on each drag step over the picker. dragKind, set beforehand, decides
// whether the pointer drives the hue strip or the saturation and value square.
void AnalyzerView::PickColour(float x, float y) {
  touched = true;
  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(model);
  const spectrum_ui::Rect& hue = layout.pickerHue;
  const spectrum_ui::Rect& square = layout.pickerSquare;
  const auto fraction = [](float at, float start, float length) {
    return length > 0 ? std::clamp((at - start) / length, 0.f, 1.f) : 0.f;
  };
  if (dragKind == HitKind::PickerHue) {
    // The hue stays below 1, here and again when the colour is built.
    model.pickerHue = std::min(fraction(y, hue.y, hue.h), 0.999f);
  } else {
    model.pickerSat = fraction(x, square.x, square.w);
    // The value runs upward: with a square at y 100 and height 200, a pointer at y 150 gives a
    // fraction of 0.25 and a value of 0.75.
    model.pickerValue = 1.f - fraction(y, square.y, square.h);
  }
  spectrum_ui::ColourScheme& scheme = spectrum_ui::SharedColours();
  const std::size_t row = spectrum_ui::OpenColourRow(model);
  const auto slot =
      static_cast<std::size_t>(std::clamp(model.colourSlot, 0, spectrum_ui::kColourSlots - 1));
  scheme.module[row][slot] = spectrum_ui::HsvToRgb(std::clamp(model.pickerHue, 0.f, 0.999f),
                                                   model.pickerSat, model.pickerValue);
  model.colours = scheme;
  // Only the flag is set here; the shared colours are written to disk once, on the mouse release,
  // not on every drag step.
  coloursDirty = true;
}

void AnalyzerView::OnMouseDown(float x, float y, const IMouseMod& mod) {
  touched = true;
  lastPointerX = x;
  lastPointerY = y;
  // A right-button press on its own does nothing, although the pointer position is still recorded.
  if (mod.R && !mod.L) return;
  // A press while a drag still runs (its release was lost) ends that drag first.
  if (dragKind != HitKind::None) EndDrag();
  // The model is refilled first so the hit test runs against the current layout and state.
  FillModel();
  const Hit hit = spectrum_ui::HitTest(model, x, y);
  // A press on a close button that the model does not already show as hovered only updates the
  // hover; closing the module takes a press on the close button it does show as hovered.
  if (hit.kind == HitKind::ModuleClose && !(hit == model.hover)) {
    OnMouseOver(x, y, mod);
    return;
  }
  // Each press belongs to one topic; the first that knows the hit acts on it.
  (void)(PressWindow(hit) || PressTopBar(hit) || PressModuleChrome(hit, x, y) ||
         PressModuleButton(hit) || PressSettingsPage(hit, x) || PressColoursPage(hit, x, y) ||
         PressAudioPage(hit));
  // A press anywhere other than the menu's own tab or body closes the add menu, and the preset
  // menu likewise stays open only for its own parts.
  if (hit.kind != HitKind::AddTab && hit.kind != HitKind::MenuBody) model.addMenuOpen = false;
  if (hit.kind != HitKind::MenuBody && hit.kind != HitKind::PresetTab &&
      hit.kind != HitKind::PresetDelete && hit.kind != HitKind::PresetSave) {
    model.presetMenuOpen = false;
  }
  // The hover is cleared and then recomputed, because the press may have changed the layout or the
  // page under the pointer.
  model.hover.kind = HitKind::None;
  OnMouseOver(x, y, mod);
}

// Reads the audio input at once, with the current clock, instead of waiting for the next timed
// read.
void AnalyzerView::PollAudioNow() { ReadAudio(clock(), true); }

void AnalyzerView::OpenSettings(std::optional<ModuleKind> module, SettingsTab tab) {
  model.settingsOpen = true;
  model.settingsModule = module;
  model.settingsTab = tab;
}

bool AnalyzerView::PressWindow(const Hit& hit) {
  switch (hit.kind) {
    case HitKind::StatusButton:
      // The button closes the settings only when they are open on the general page. When they are
      // closed, or open on a module's page, it opens the general page.
      model.settingsOpen = !(model.settingsOpen && !model.settingsModule);
      model.settingsModule = std::nullopt;
      // A Remote tab stays selected. Otherwise the tab becomes Audio Input when there is an audio
      // host, or Remote when there is none.
      if (model.settingsTab != SettingsTab::Remote) {
        model.settingsTab = model.audio.host ? SettingsTab::AudioInput : SettingsTab::Remote;
        if (model.settingsOpen && model.audio.host) PollAudioNow();
      }
      return true;
    case HitKind::Done:
      model.settingsOpen = false;
      return true;
    case HitKind::ManualLink:
    case HitKind::AboutSiteLink:
      // The manual shipped with the program; the about card's first link opens it too.
      if (hit.kind == HitKind::AboutSiteLink) model.aboutOpen = false;
      OpenOrSayWhere("the manual", kelsarn_files::ManualFile());
      return true;
    case HitKind::CrashReportsLink:
    case HitKind::AboutMailLink: {
      // The folder of the health log and the crash reports; the about card's second link.
      if (hit.kind == HitKind::AboutMailLink) model.aboutOpen = false;
      // The folder sits beside the default colour file. With no such file path, or no UI, the
      // press does nothing but is still treated as handled.
      const std::string colours = spectrum_ui::DefaultColourFile();
      if (!colours.empty() && GetUI()) {
        const std::filesystem::path folder =
            std::filesystem::path(colours).parent_path() / "Crash Reports";
        std::error_code ignored;
        // The folder is created if it does not exist yet, so there is something to open; a failure
        // to create it is ignored.
        std::filesystem::create_directories(folder, ignored);
        OpenOrSayWhere("the folder of the log and crash reports", folder.string());
      }
      return true;
    }
    case HitKind::AboutLink:
      model.aboutOpen = !model.aboutOpen;
      return true;
    default:
      return false;
  }
}

bool AnalyzerView::PressTopBar(const Hit& hit) {
  switch (hit.kind) {
    case HitKind::AddTab:
      model.addMenuOpen = !model.addMenuOpen;
      model.presetMenuOpen = false;
      return true;
    case HitKind::AddMenuItem:
      if (const std::optional<ModuleKind> kind = hit.Module()) {
        spectrum_ui::ModuleLayout copy = model.layout;
        // The menu item toggles the module: it is removed if present. A module being added clears
        // any maximised module, so it shows at once.
        if (copy.Has(*kind)) {
          copy.Remove(*kind);
        } else {
          copy.maximised = std::nullopt;
          copy.Add(*kind);
        }
        ChangeLayout(copy);
      }
      return true;
    case HitKind::PresetTab:
      model.presetMenuOpen = !model.presetMenuOpen;
      model.addMenuOpen = false;
      return true;
    case HitKind::PresetItem:
      ApplyPreset(hit.index);
      return true;
    case HitKind::PresetDelete:
      DeletePreset(hit.index);
      return true;
    case HitKind::PresetSave:
      // The name field opens prefilled with the current preset's name, so saving again under that
      // name is one confirmation.
      OpenNameEntry(PresetName, spectrum_ui::ComputeLayout(model).presetSaveRow, model.presetName);
      return true;
    case HitKind::InputChip:
    case HitKind::NoSignalBanner:
      OpenSettings(std::nullopt, SettingsTab::AudioInput);
      PollAudioNow();
      return true;
    default:
      return false;
  }
}

// The current preset name is cleared when the deleted preset's name matches it without regard to
// case. The list is saved and the model refilled, so the menu shows the list without it.
void AnalyzerView::DeletePreset(int index) {
  std::vector<spectrum_ui::Preset>& presets = spectrum_ui::SharedPresets();
  if (!ValidIndex(index, presets.size())) return;
  if (spectrum_ui::Upper(presets[static_cast<std::size_t>(index)].name) ==
      spectrum_ui::Upper(model.presetName)) {
    model.presetName.clear();
  }
  spectrum_ui::DeletePreset(presets, index);
  spectrum_ui::SaveSharedPresets();
  FillModel();
}

bool AnalyzerView::PressModuleChrome(const Hit& hit, float x, float y) {
  switch (hit.kind) {
    case HitKind::ModuleClose:
      if (const std::optional<ModuleKind> kind = hit.Module()) {
        spectrum_ui::ModuleLayout copy = model.layout;
        copy.Remove(*kind);
        ChangeLayout(copy);
      }
      return true;
    case HitKind::ModuleGear:
      if (const std::optional<ModuleKind> kind = hit.Module()) {
        model.colourPage = false;
        OpenSettings(kind, ModuleInfoOf(*kind).settingsTab);
      }
      return true;
    case HitKind::Divider: {
      const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(model);
      // The layout and the divider are kept as they were at the press, and each drag step applies
      // the full distance from the press point to that copy instead of adding up small moves.
      if (ValidIndex(hit.index, layout.dividers.size())) {
        dragLayout = model.layout;
        dragDivider = layout.dividers[static_cast<std::size_t>(hit.index)];
        dragStartX = x;
        dragStartY = y;
        dragKind = HitKind::Divider;
      }
      return true;
    }
    case HitKind::DragHandle:
      // The module becomes a candidate only; it starts moving in OnMouseDrag once the pointer has
      // travelled kMoveThreshold.
      movingCandidate = hit.Module();
      model.movingModule = std::nullopt;
      dragStartX = x;
      dragStartY = y;
      dragKind = HitKind::DragHandle;
      return true;
    default:
      return false;
  }
}

bool AnalyzerView::PressModuleButton(const Hit& hit) {
  switch (hit.kind) {
    case HitKind::KeyboardButton:
      SetParam(kPianoKeyboard, SwitchOn(model, kPianoKeyboard) ? 0 : 1);
      return true;
    case HitKind::AverageButton: {
      // The button switches averaging off and back on. A non-zero average is remembered before it
      // is set to 0, and the next press restores it: an average of 3 is stored as 3 and set to 0,
      // and the next press sets 3 again.
      const double average = model.params[kSpectrumAverage];
      if (average > 0) {
        averageChoice = static_cast<std::int32_t>(std::lround(average));
        SetParam(kSpectrumAverage, 0);
      } else {
        SetParam(kSpectrumAverage, averageChoice);
      }
      return true;
    }
    case HitKind::CurveButton:
      // Button 2 toggles peak hold. Button 1 flips bit 2 and every other button flips bit 1 of the
      // hidden-curves mask.
      if (hit.index == 2) {
        SetParam(kPeakHold, SwitchOn(model, kPeakHold) ? 0 : 1);
      } else {
        const int mask = hit.index == 1 ? 2 : 1;
        SetParam(kSpectrumHiddenCurves, ParamInt(model, kSpectrumHiddenCurves) ^ mask);
      }
      return true;
    case HitKind::LoudnessReset:
    case HitKind::MeterReset:
      ResetMeasurements();
      return true;
    case HitKind::LoudnessTarget:
      model.colourPage = false;
      OpenSettings(ModuleKind::Loudness, ModuleInfoOf(ModuleKind::Loudness).settingsTab);
      return true;
    case HitKind::LoudnessTime:
      // The history setting cycles through 0, 1, 2 and 3 and back to 0.
      SetParam(kLoudnessHistory, (ParamInt(model, kLoudnessHistory) + 1) % 4);
      return true;
    case HitKind::LoudnessCurve:
      SetParam(kLoudnessCurve, SwitchOn(model, kLoudnessCurve) ? 0 : 1);
      return true;
    default:
      return false;
  }
}

bool AnalyzerView::PressSettingsPage(const Hit& hit, float x) {
  switch (hit.kind) {
    case HitKind::Defaults:
      // On a module's colour page, Defaults restores the module's palette. Everywhere else it
      // resets every widget that the current page shows to the parameter's own default.
      if (model.settingsModule && model.colourPage) {
        ResetPaletteToTheme();
      } else {
        const std::vector<spectrum_ui::WidgetDef>& rows = spectrum_ui::SettingWidgets();
        for (std::size_t i = 0; i < rows.size(); ++i) {
          if (model.WidgetShown(i))
            SetParam(rows[i].param, plugin.GetParam(rows[i].param)->GetDefault());
        }
      }
      return true;
    case HitKind::Widget: {
      const std::vector<spectrum_ui::WidgetDef>& rows = spectrum_ui::SettingWidgets();
      if (ValidIndex(hit.index, rows.size()) &&
          rows[static_cast<std::size_t>(hit.index)].kind == spectrum_ui::Slider) {
        dragKind = HitKind::Widget;
        sliderRow = hit.index;
        SliderAt(x);
      } else if (!EditValue(hit)) {
        ApplyWidget(hit, 0);
      }
      return true;
    }
    case HitKind::Tab:
      if (const std::optional<SettingsTab> tab = spectrum_ui::SettingsTabOf(hit.index)) {
        model.settingsTab = *tab;
        if (tab == SettingsTab::AudioInput) PollAudioNow();
      }
      return true;
    case HitKind::RemoteToggle:
      // After the plug-in switches the remote display, the remote state is read back so the model
      // shows the new setting.
      plugin.SetRemoteDisplay(!model.remote.on);
      ReadRemote();
      return true;
    default:
      return false;
  }
}

void AnalyzerView::ResetPaletteToTheme() {
  spectrum_ui::ColourScheme& scheme = spectrum_ui::SharedColours();
  const std::size_t row = spectrum_ui::OpenColourRow(model);
  // The stored theme is clamped into the theme table before it is used as an index.
  const int theme = std::clamp<int>(scheme.moduleTheme[row], 0, spectrum_ui::kThemeCount - 1);
  scheme.module[row] = spectrum_ui::Themes[static_cast<std::size_t>(theme)].colours;
  ColoursChanged(true);
}

bool AnalyzerView::PressColoursPage(const Hit& hit, float x, float y) {
  switch (hit.kind) {
    case HitKind::SurfaceLight:
      // A hit value of 1 selects light surfaces and any other value selects dark ones.
      spectrum_ui::SharedColours().surfaceLight = hit.value == 1;
      ColoursChanged(true);
      return true;
    case HitKind::ColourPage:
      ShowColourPage(hit.value == 1);
      return true;
    case HitKind::ColourSlot:
      model.colourSlot = hit.index;
      SyncPicker();
      return true;
    case HitKind::Swatch:
      // Here hit.index is the colour slot and hit.value the quick colour. An unknown quick colour
      // leaves the selected slot unchanged.
      if (ValidIndex(hit.value, spectrum_ui::QuickColours.size())) {
        model.colourSlot = hit.index;
        const std::size_t row = spectrum_ui::OpenColourRow(model);
        const auto slot =
            static_cast<std::size_t>(std::clamp(hit.index, 0, spectrum_ui::kColourSlots - 1));
        spectrum_ui::SharedColours().module[row][slot] =
            spectrum_ui::QuickColours[static_cast<std::size_t>(hit.value)];
        ColoursChanged(true);
      }
      return true;
    case HitKind::PickerSquare:
    case HitKind::PickerHue:
      dragKind = hit.kind;
      PickColour(x, y);
      return true;
    case HitKind::Look:
      if (model.settingsModule) ApplyLook(*model.settingsModule, hit.value);
      return true;
    default:
      // Any hit not handled here is passed on to the saved colour sets.
      return PressSavedColours(hit);
  }
}

void AnalyzerView::ShowColourPage(bool colours) {
  model.colourPage = colours;
  // Modules without a colour group keep their slot and picker unchanged.
  const int group = spectrum_ui::ColourGroupOf(model.settingsModule);
  if (group < 0) return;
  constexpr int kSlots = spectrum_ui::kSlotsPerGroup;
  model.colourGroup = group;
  // The slot keeps its position within a group but moves into the module's group. With 4 slots per
  // group, slot 6 in group 3 becomes 3 * 4 + 2 = 14. The double modulo keeps a negative slot in
  // range: -1 gives position 3.
  model.colourSlot = group * kSlots + ((model.colourSlot % kSlots) + kSlots) % kSlots;
  SyncPicker();
}

bool AnalyzerView::PressSavedColours(const Hit& hit) {
  switch (hit.kind) {
    case HitKind::SavedColoursApply: {
      const std::vector<spectrum_ui::SavedColours>& sets = spectrum_ui::SharedSavedColours();
      if (ValidIndex(hit.index, sets.size())) {
        spectrum_ui::ApplySavedColours(spectrum_ui::SharedColours(),
                                       sets[static_cast<std::size_t>(hit.index)]);
        ColoursChanged(true);
      }
      return true;
    }
    case HitKind::SavedColoursDelete: {
      std::vector<spectrum_ui::SavedColours>& sets = spectrum_ui::SharedSavedColours();
      if (ValidIndex(hit.index, sets.size())) {
        // The list is saved and the model refilled, so the saved sets shown match the file.
        sets.erase(sets.begin() + hit.index);
        spectrum_ui::SaveSharedSavedColours();
        FillModel();
      }
      return true;
    }
    case HitKind::SavedColoursSave:
      // A colour set name always starts empty.
      OpenNameEntry(ColourSetName, spectrum_ui::ComputeLayout(model).savedColourSave, "");
      return true;
    default:
      return false;
  }
}

bool AnalyzerView::PressAudioPage(const Hit& hit) {
  switch (hit.kind) {
    case HitKind::AudioDevice:
    case HitKind::ChannelPair:
    case HitKind::ClockSource:
    case HitKind::SampleRate: {
      // A choice that the audio page ignores ends here without a new read of the input.
      const spectrum_ui::AudioChoice choice = spectrum_ui::ChooseAudio(plugin, model.audio, hit);
      if (choice == spectrum_ui::AudioChoice::Ignored) return true;
      // A new device or channel pair restarts the silence count, so a banner based on the old
      // input is not carried over.
      if (hit.kind == HitKind::AudioDevice || hit.kind == HitKind::ChannelPair) silenceSeconds = 0;
      PollAudioNow();
      return true;
    }
    default:
      return false;
  }
}

void AnalyzerView::OnMouseUp(float x, float y, const IMouseMod& mod) {
  touched = true;
  lastPointerX = x;
  lastPointerY = y;
  // The right button's release ends nothing: a left drag goes on until its own release.
  if (mod.R && !mod.L) return;
  // A drop happens only when the drag passed the move threshold; a short press on a drag handle
  // moves nothing.
  if (dragKind == HitKind::DragHandle && model.movingModule) {
    // The model is refilled so the drop target is computed against the layout as it is drawn now.
    FillModel();
    const spectrum_ui::Drop drop =
        spectrum_ui::DropAt(model, spectrum_ui::ComputeLayout(model), x, y);
    spectrum_ui::ModuleLayout copy = model.layout;
    // An invalid drop, or one that ApplyDrop refuses, leaves the layout as it was.
    if (drop.valid && spectrum_ui::ApplyDrop(drop, *model.movingModule, copy)) {
      plugin.WriteLayout(copy);
      model.layout = copy;
    }
    model.movingModule = std::nullopt;
  }
  // Every drag ends here, whatever kind it was.
  movingCandidate = std::nullopt;
  dragKind = HitKind::None;
  sliderRow = -1;
  // Colour edits made while dragging across the picker are saved once, here.
  if (coloursDirty) {
    spectrum_ui::SaveSharedColours();
    coloursDirty = false;
  }
}

// An empty modifier set is passed so the right-button test in OnMouseUp cannot stop this release,
// which ends the drag at the last pointer position.
void AnalyzerView::EndDrag() { OnMouseUp(lastPointerX, lastPointerY, IMouseMod{}); }

void AnalyzerView::SliderAt(float x) {
  touched = true;
  const std::vector<spectrum_ui::WidgetDef>& rows = spectrum_ui::SettingWidgets();
  if (!ValidIndex(sliderRow, rows.size())) return;
  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(model);
  if (!ValidIndex(sliderRow, layout.widgetRows.size())) return;
  const spectrum_ui::Rect& r = layout.widgetRows[static_cast<std::size_t>(sliderRow)];
  // The slider's track starts 64 into the row and is 74 shorter than the row, but never under 20.
  // The value is a whole number from 0 to 100. In a row at x 0 and 274 wide, the track runs from
  // 64 to 264, so x 164 gives 0.5 and sets 50.
  const float t = std::clamp((x - (r.x + 64)) / std::max(20.f, r.w - 74), 0.f, 1.f);
  SetParam(rows[static_cast<std::size_t>(sliderRow)].param, std::round(t * 100.0));
}

void AnalyzerView::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {
  touched = true;
  (void)dX;
  (void)dY;
  (void)mod;
  lastPointerX = x;
  lastPointerY = y;
  switch (dragKind) {
    case HitKind::Widget:
      SliderAt(x);
      break;
    case HitKind::Divider: {
      spectrum_ui::ModuleLayout copy = dragLayout;
      // A divider whose axis is set moves with vertical motion, any other with horizontal motion,
      // measured from the press point.
      const float delta = dragDivider.axis ? y - dragStartY : x - dragStartX;
      copy.DragDivider(dragDivider, delta, spectrum_ui::ComputeLayout(model).moduleArea);
      // Each step rebuilds from the layout as it was at the press and writes the result straight
      // to the plug-in.
      plugin.WriteLayout(copy);
      model.layout = copy;
      break;
    }
    case HitKind::DragHandle:
      // The module becomes the moving one only once the pointer is kMoveThreshold from the press
      // point. From then on the pointer position is tracked for drawing the drag.
      if (!model.movingModule && movingCandidate &&
          std::hypot(x - dragStartX, y - dragStartY) >= kMoveThreshold) {
        model.movingModule = movingCandidate;
      }
      model.dragX = x;
      model.dragY = y;
      break;
    case HitKind::PickerSquare:
    case HitKind::PickerHue:
      PickColour(x, y);
      break;
    default:
      break;  // no drag runs
  }
}

void AnalyzerView::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  touched = true;
  lastPointerX = x;
  lastPointerY = y;
  if (mod.R && !mod.L) return;
  FillModel();
  const Hit hit = spectrum_ui::HitTest(model, x, y);
  switch (hit.kind) {
    case HitKind::SpectrumPlot:
      ResetPeakHold(spectrumDisplay);
      break;
    case HitKind::PhasePlot:
      ResetLowestHold(phaseMeter);
      break;
    case HitKind::Widget:
      // A double-click on a step button applies one more step, so both clicks of a quick
      // double-click count. A double-click on a value does nothing more.
      if (hit.value != 0) ApplyWidget(hit, 0);
      break;
    case HitKind::KeyboardButton:
    case HitKind::AverageButton:
    case HitKind::CurveButton:
    case HitKind::LoudnessTime:
    case HitKind::AddTab:
    case HitKind::PresetTab:
      // These buttons toggle or cycle, so a double-click is handled as a second press instead of
      // being lost.
      OnMouseDown(x, y, mod);
      break;
    default:
      break;
  }
}

void AnalyzerView::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) {
  touched = true;
  (void)mod;
  FillModel();
  const Hit hit = spectrum_ui::HitTest(model, x, y);
  // Only the wheel's direction is used; any distance moves a widget by exactly one notch.
  if (hit.kind == HitKind::Widget && delta != 0) ApplyWidget(hit, delta > 0 ? 1 : -1);
}

void AnalyzerView::OnMouseOver(float x, float y, const IMouseMod& mod) {
  touched = true;
  FillModel();
  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(model);
  model.hoverModule = std::nullopt;
  model.hoverHandle = false;
  // Module hover is tracked only while the settings are closed; the first module whose rectangle
  // holds the pointer wins.
  if (!model.settingsOpen) {
    for (const spectrum_ui::PlacedModule& placed : layout.modules) {
      if (placed.rect.Contains(x, y)) {
        model.hoverModule = placed.module;
        model.hoverHandle = layout.dragHandle[placed.module].Contains(x, y);
        break;
      }
    }
  }
  model.hover = spectrum_ui::HitTest(model, x, y);
  const HitKind k = model.hover.kind;
  model.plotHover = k == HitKind::SpectrumPlot || k == HitKind::StereoSpectrumPlot ||
                    k == HitKind::SpectrogramPlot || k == HitKind::PhasePlot;
  model.mouseX = x;
  model.mouseY = y;
  ECursor cursor = ECursor::ARROW;
  if (k == HitKind::DragHandle) {
    cursor = ECursor::SIZEALL;
  } else if (k == HitKind::Divider) {
    const bool stacked = ValidIndex(model.hover.index, layout.dividers.size()) &&
                         layout.dividers[static_cast<std::size_t>(model.hover.index)].axis;
    cursor = stacked ? ECursor::SIZENS : ECursor::SIZEWE;
  } else if (k == HitKind::Widget && model.hover.value == 0) {
    const std::vector<spectrum_ui::WidgetDef>& rows = spectrum_ui::SettingWidgets();
    if (ValidIndex(model.hover.index, rows.size())) {
      const spectrum_ui::WidgetDef& row = rows[static_cast<std::size_t>(model.hover.index)];
      if (row.kind == spectrum_ui::Stepper && row.format != nullptr) cursor = ECursor::IBEAM;
    }
  }
  if (iplug::igraphics::IGraphics* g = GetUI()) g->SetMouseCursor(cursor);
  IControl::OnMouseOver(x, y, mod);
}

void AnalyzerView::OnMouseOut() {
  touched = true;
  model.hover.kind = HitKind::None;
  model.hoverModule = std::nullopt;
  model.hoverHandle = false;
  model.plotHover = false;
  if (iplug::igraphics::IGraphics* g = GetUI()) g->SetMouseCursor(ECursor::ARROW);
  IControl::OnMouseOut();
}

void AnalyzerView::OpenOrSayWhere(const std::string& what, const std::string& path) {
  // When there is no path, no opener, or the opener fails, a message box names the item and its
  // path instead.
  if (!path.empty() && openUrl && openUrl(path)) return;
  if (iplug::igraphics::IGraphics* g = GetUI())
    g->ShowMessageBox(spectrum_ui::NotOpenedText(what, path), kProductName);
}

void AnalyzerView::OpenNameEntry(int purpose, const spectrum_ui::Rect& r, const std::string& text) {
  touched = true;
  iplug::igraphics::IGraphics* g = GetUI();
  // A width that is zero, negative or NaN means the row is not laid out, and no field opens.
  if (!g || !(r.w > 0)) return;
  const iplug::igraphics::IText style(
      13, iplug::igraphics::COLOR_WHITE, spectrum_ui::kRajdhani, iplug::igraphics::EAlign::Near,
      iplug::igraphics::EVAlign::Middle, 0, iplug::igraphics::IColor(255, 22, 24, 28),
      iplug::igraphics::COLOR_WHITE);
  textPurpose = purpose;
  g->CreateTextEntry(*this, style,
                     iplug::igraphics::IRECT(r.x + 4, r.y + 3, r.x + r.w - 4, r.y + r.h - 3),
                     text.c_str());
}

void AnalyzerView::OnTextEntryCompletion(const char* str, int valIdx) {
  touched = true;
  (void)valIdx;
  // The purpose is read and then reset to PresetName, so a later entry that sets none is taken as
  // a preset name.
  const int purpose = textPurpose;
  textPurpose = PresetName;
  const std::string text = str ? str : "";
  if (purpose == ParameterValue) {
    const int param = editParam;
    editParam = -1;
    double number = 0;
    // A missing parameter or text that does not read as a number leaves the setting unchanged. The
    // typed value is clamped to the parameter's range before SetParam steps and clamps it again.
    if (param >= 0 && spectrum_ui::ReadTypedNumber(text, number)) {
      const iplug::IParam& p = *plugin.GetParam(param);
      SetParam(param, std::clamp(number, p.GetMin(), p.GetMax()));
    }
    return;
  }
  const std::string name = spectrum_ui::CleanPresetName(text);
  // A name that cleans down to nothing saves nothing.
  if (name.empty()) return;
  FillModel();
  if (purpose == ColourSetName) {
    const int group = std::clamp(model.colourGroup, 0, spectrum_ui::kColourGroups - 1);
    spectrum_ui::SavedColours set;
    set.name = name;
    set.group = group;
    // The set copies the group's own slots from the palette row of the module that owns the group.
    // With 4 slots per group, group 2 copies slots 8 to 11.
    const auto row = static_cast<std::size_t>(
        std::clamp(spectrum_ui::ColourGroupKind(group), 0, spectrum_ui::kColourRows - 1));
    for (int i = 0; i < spectrum_ui::kSlotsPerGroup; ++i) {
      set.colours[static_cast<std::size_t>(i)] =
          spectrum_ui::SharedColours()
              .module[row][static_cast<std::size_t>(group * spectrum_ui::kSlotsPerGroup + i)];
    }
    if (spectrum_ui::StoreSavedColours(spectrum_ui::SharedSavedColours(), set)) {
      spectrum_ui::SaveSharedSavedColours();
      FillModel();
    }
    return;
  }
  spectrum_ui::Preset preset;
  preset.name = name;
  preset.layout = model.layout;
  // A preset stores every parameter together with the current layout.
  for (int i = 0; i < kNumParams; ++i) {
    preset.params.emplace_back(i, model.params[static_cast<std::size_t>(i)]);
  }
  // When StorePreset refuses the preset, nothing is saved and the preset menu stays as it was.
  if (spectrum_ui::StorePreset(spectrum_ui::SharedPresets(), preset)) {
    spectrum_ui::SaveSharedPresets();
    model.presetName = name;
    model.presetMenuOpen = false;
  }
}
