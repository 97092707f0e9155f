/*
 * Draws the settings overlay each frame from the model and the layout, keeping nothing between
 * frames. DrawSettingsPage paints the panel and calls DrawTabs, then picks the body: with no
 * module chosen, the global Audio Input or Remote tab; otherwise that module's colour page or its
 * parameter rows. Last come the bottom link buttons. Throughout, a layout rectangle whose width is
 * not positive means the element is not drawn, and every hover highlight is read from the hit
 * kind, index and value in model.hover. The Remote tab is drawn in three steps: the description
 * returns the y where the state lines start, and the QR code goes in its own rectangle.
 */
#include "render/settings_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "render/audio_tab.h"
#include "render/colours_page.h"
#include "render/primitives.h"
#include "render/widgets.h"
#include "ui/setting_widgets.h"

namespace spectrum_ui {
namespace {

bool HoverKind(const Model& model, HitKind kind) { return model.hover.kind == kind; }

void Line(NVGcontext* vg, float x0, float y0, float x1, float y1, NVGcolor colour, float width) {
  nvgBeginPath(vg);
  nvgMoveTo(vg, x0, y0);
  nvgLineTo(vg, x1, y1);
  nvgStrokeColor(vg, colour);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
}

void DrawSlider(NVGcontext* vg, const Model& model, const WidgetDef& row, const Rect& r,
                bool hovered) {
  const double v = model.params[static_cast<std::size_t>(row.param)];
  const float cy = r.y + r.h / 2;
  Label(
      vg, r.x, cy, FormatValue(row, v).c_str(),
      {.face = kRajdhani, .size = 16, .colour = hovered ? kAccent : kTextActive, .tracking = 0.5f});
  const float x0 = r.x + 64;
  const float tw = std::max(r.w - 74, 20.0f);
  // The fill fraction is the value over 100, clamped to 0..1. For example, 35 on a 200-pixel track
  // fills 70 pixels and puts the knob there. A non-finite value shows an empty track.
  const float f = std::isfinite(v) ? static_cast<float>(std::clamp(v / 100, 0.0, 1.0)) : 0.f;
  RoundRect(vg, {x0, cy - 2, tw, 4}, 2);
  nvgFillColor(vg, nvgRGB(46, 49, 54));
  nvgFill(vg);
  RoundRect(vg, {x0, cy - 2, f * tw, 4}, 2);
  nvgFillColor(vg, WithAlphaByte(kAccent, hovered ? 255 : 200));
  nvgFill(vg);
  nvgBeginPath(vg);
  nvgCircle(vg, x0 + f * tw, cy, hovered ? 8.f : 7.f);
  nvgFillColor(vg, nvgRGB(222, 226, 232));
  nvgFill(vg);
  nvgStrokeWidth(vg, 1.5f);
  nvgStrokeColor(vg, hovered ? kAccent : nvgRGBA(0, 0, 0, 140));
  nvgStroke(vg);
}

// The last option standing for the value: a table listing one value twice shows the later one.
int LastOption(const WidgetDef& row, double v) {
  // Values that are non-finite or beyond 1e9 are rejected before lround, so the int32 cast stays
  // in range. The result -1 selects no segment.
  if (!std::isfinite(v) || std::fabs(v) > 1e9) return -1;
  const auto wanted = static_cast<std::int32_t>(std::lround(v));
  // Walking from the end makes a duplicate value resolve to its later index; an empty table
  // returns -1.
  for (std::size_t i = row.values.size(); i-- > 0;) {
    if (row.values[i] == wanted) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void DrawSettingsPage(NVGcontext* vg, const Model& model, const Layout& layout) {
  ModuleSurface(vg, layout.moduleArea, model.colours.surfaceLight);
  DrawTabs(vg, model, layout);
  // Without a module this is the global page, and only the Audio Input and Remote tabs draw a body
  // here.
  if (!model.settingsModule) {
    if (model.settingsTab == SettingsTab::AudioInput) {
      DrawAudioTab(vg, model, layout);
    } else if (model.settingsTab == SettingsTab::Remote) {
      DrawRemoteTab(vg, model, layout);
    }
  } else if (model.colourPage) {
    DrawModuleColours(vg, model, layout);
  } else {
    DrawParamsTab(vg, model, layout);
  }
  // The layout gives a button zero width when it is not shown.
  if (layout.manualButton.w > 0) {
    DrawTextButton(vg, layout.manualButton, "MANUAL", HoverKind(model, HitKind::ManualLink), false);
  }
  if (layout.crashReportsButton.w > 0) {
    DrawTextButton(vg, layout.crashReportsButton, "CRASH REPORTS",
                   HoverKind(model, HitKind::CrashReportsLink), false);
  }
  if (layout.aboutButton.w > 0) {
    DrawTextButton(vg, layout.aboutButton, "ABOUT", HoverKind(model, HitKind::AboutLink), false);
  }
}

void DrawTabs(NVGcontext* vg, const Model& model, const Layout& layout) {
  // Name i is drawn for the tab whose TabNumber is i, so the order of these strings must follow
  // that numbering.
  static constexpr std::array<const char*, kSettingsTabs> names = {
      "ANALYZER", "LOUDNESS", "VU", "LEVEL", "SCOPE", "LOOK & COLOURS", "REMOTE", "AUDIO INPUT"};
  const Rect& a = layout.moduleArea;
  const float y0 = a.y + 26;
  if (model.settingsModule) {
    std::string title = ModuleInfoOf(*model.settingsModule).name;
    // The word SETTINGS is added only when there is no page switch, since the switch itself names
    // the page.
    if (!(layout.pageSwitch.w > 0)) title += "  SETTINGS";
    Label(vg, a.x + 27, y0, title.c_str(), {.size = 15.5f, .colour = kAccent, .tracking = 3});
    if (layout.pageSwitch.w > 0) {
      static constexpr const char* kPages[2] = {"SETTINGS", "COLOURS"};
      // Segment 1 is the colour page. The hover value is passed only while the ColourPage switch
      // is hovered; -1 marks none.
      DrawSegmented(vg, layout.pageSwitch, kPages, 2, model.colourPage ? 1 : 0,
                    HoverKind(model, HitKind::ColourPage) ? model.hover.value : -1, 17);
    }
  }
  for (int i = 0; i < kSettingsTabs; ++i) {
    const Rect& tab = layout.tabs[static_cast<std::size_t>(i)];
    if (!(tab.w > 0)) continue;
    const bool current = TabNumber(model.settingsTab) == i;
    const bool hovered = HoverKind(model, HitKind::Tab) && model.hover.index == i;
    // Colour priority is current, then hovered, then hint.
    const NVGcolor colour = current ? kAccent : hovered ? kTextActive : kTextHint;
    const float width = Label(vg, tab.x + 8, y0, names[static_cast<std::size_t>(i)],
                              {.size = 15.5f, .colour = colour, .tracking = 3});
    if (current) {
      nvgBeginPath(vg);
      // The underline uses the width returned by Label, so it matches the tracked text, and it
      // ends just above the separator at y0 + 14.5.
      nvgRect(vg, tab.x + 8, y0 + 12, width, 2);
      nvgFillColor(vg, kAccent);
      nvgFill(vg);
    }
  }
  Line(vg, a.x + 12, y0 + 14.5f, a.x + a.w - 12, y0 + 14.5f, nvgRGB(40, 42, 46), 1);
  DrawTextButton(vg, layout.doneButton, "DONE", HoverKind(model, HitKind::Done), true);
}

void DrawParamsTab(NVGcontext* vg, const Model& model, const Layout& layout) {
  if (!model.settingsModule) return;
  const ModuleKind kind = *model.settingsModule;
  const ModuleInfo& info = ModuleInfoOf(kind);
  Label(vg, layout.contentLeft, layout.contentTop, info.leftTitle, kPageHeading);
  Label(vg, layout.column1Left, layout.contentTop, info.rightTitle, kPageHeading);
  Line(vg, layout.contentCentre, layout.contentTop - 8, layout.contentCentre,
       layout.defaultsButton.y - 18, nvgRGB(42, 44, 48), 1.4f);

  // Rows come from the one global widget list, and the layout arrays are indexed by the same
  // position i. Rows of other modules are skipped but keep their index, and a row beyond either
  // layout array is skipped.
  const std::vector<WidgetDef>& rows = SettingWidgets();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const WidgetDef& row = rows[i];
    if (!WidgetBelongs(row, kind)) continue;
    if (i >= layout.widgetRows.size() || i >= layout.widgetLabelX.size()) continue;
    const Rect& r = layout.widgetRows[i];
    const float cy = r.y + r.h / 2;
    const bool hovered =
        HoverKind(model, HitKind::Widget) && model.hover.index == static_cast<std::int32_t>(i);
    // The custom target row is still drawn and editable-looking, but its label is dimmed unless
    // the loudness target choice is Custom.
    const bool dimmed =
        row.param == kCustomTarget && ParamChoice<kLoudnessTarget>(model) != LoudnessTarget::Custom;
    Label(vg, layout.widgetLabelX[i], cy, row.label,
          {.size = 18, .colour = dimmed ? kTextHint : kTextActive, .tracking = 0.5f});
    const double v = model.params[static_cast<std::size_t>(row.param)];
    switch (row.kind) {
      case Choice:
        DrawSegmented(vg, r, row.options.data(), static_cast<int>(row.options.size()),
                      LastOption(row, v), hovered ? model.hover.value : -1, 17);
        break;
      case Stepper:
        // A stepper not hovered gets 0 rather than the -1 used for segmented controls.
        DrawStepper(vg, r, FormatValue(row, v).c_str(), hovered ? model.hover.value : 0);
        break;
      case Toggle:
        DrawToggle(vg, r, v > 0.5, hovered);
        break;
      case Slider:
        DrawSlider(vg, model, row, r, hovered);
        break;
      default:
        break;
    }
  }
  const Rect& d = layout.defaultsButton;
  Label(vg, layout.moduleArea.x + 27, d.y + d.h / 2,
        "Use - / + or the mouse wheel. Settings are saved with the project.",
        {.size = 13.5f, .colour = kTextHint, .tracking = 0.4f});
  DrawTextButton(vg, d, "DEFAULTS", HoverKind(model, HitKind::Defaults), false);
}

namespace {

// The description, whose first line ends at the switch and continues on a second line where it
// would run into it; returns where the state lines begin.
float DrawRemoteDescription(NVGcontext* vg, const Layout& layout) {
  const float left = layout.contentLeft;
  const Rect& sw = layout.remoteSwitch;
  // The first line is aligned with the top of the switch when there is one, otherwise 40 below the
  // heading.
  const float y1 = sw.w > 0 ? sw.y : layout.contentTop + 40;
  const std::string description =
      "Show the meters on phones, tablets and other computers in your network.";
  // The first line may run up to 16 pixels before the switch.
  const float room = (sw.w > 0 ? sw.x - 16 : layout.contentRight) - left;
  nvgFontFace(vg, kSaira);
  nvgFontSize(vg, 15);
  std::string first = description;
  // Trailing words are dropped until the line fits. A single word too wide for the room is kept
  // whole.
  while (TrackedWidth(vg, first.c_str(), 0.3f) > room) {
    const std::size_t space = first.rfind(' ');
    if (space == std::string::npos) break;
    first.resize(space);
  }
  Label(vg, left, y1 + 12, first.c_str(), {.size = 15, .colour = kTextActive, .tracking = 0.3f});
  float y = y1 + 48;
  // The second line is the rest of the text; the +1 skips the space the first line was cut at. The
  // state lines then start at y1 + 70 instead of y1 + 48.
  if (first.size() < description.size()) {
    Label(vg, left, y1 + 34, description.c_str() + first.size() + 1,
          {.size = 15, .colour = kTextActive, .tracking = 0.3f});
    y += 22;
  }
  return y;
}

// The server's state, one named line each from `y` down, and the address to open.
void DrawRemoteState(NVGcontext* vg, const Model::Remote& remote, const Layout& layout, float y) {
  const float left = layout.contentLeft;
  const RemoteStatus& server = remote.server;
  char line[160];
  // The lambda captures y by reference, so each state line moves the next one 30 pixels down.
  const auto state = [&](const char* label, const char* value, NVGcolor colour) {
    Label(vg, left, y, label, kFieldName);
    Label(vg, left + 110, y, value, {.size = 15, .colour = colour, .tracking = 0.3f});
    y += 30;
  };
  // The status shows OFF while the remote is off, STARTING in the warning colour while it is on
  // but the server is not running, and RUNNING in the accent colour.
  state("STATUS",
        !remote.on       ? "OFF"
        : server.running ? "RUNNING"
                         : "STARTING",
        remote.on && server.running ? kAccent
        : remote.on                 ? kWarning
                                    : kTextMuted);
  // The port is shown only when positive, and the client count only while the remote is on.
  if (server.port > 0) {
    FormatC(line, sizeof line, "%d", static_cast<int>(server.port));
    state("PORT", line, kTextActive);
  }
  if (remote.on) {
    FormatC(line, sizeof line, "%d", static_cast<int>(server.clients));
    state("CLIENTS", line, kTextActive);
  }
  if (!server.serverText.empty()) {
    // Values are fitted to the width between left + 110 and column0Right.
    FitText(vg, left + 110, y, server.serverText, layout.column0Right - left - 110,
            {.size = 15, .colour = kTextMuted, .tracking = 0.3f});
    Label(vg, left, y, "SERVER", kFieldName);
    y += 30;
  }
  if (!server.localName.empty()) {
    FitText(vg, left + 110, y, server.localName, layout.column0Right - left - 110,
            {.size = 15, .colour = kTextActive, .tracking = 0.3f});
    Label(vg, left, y, "COMPUTER", kFieldName);
    y += 30;
  }
  // With an empty address, no ADDRESS line is drawn.
  const std::string url = server.Url();
  if (!url.empty()) {
    Label(vg, left, y, "ADDRESS", kFieldName);
    FitText(vg, left + 110, y, url, layout.column0Right - left - 110,
            {.face = kRajdhani, .size = 16, .colour = kAccent, .tracking = 0.3f});
  }
}

// The address as a QR code in `q`: a light square with a quiet zone of four modules, as readers
// expect.
void DrawRemoteQr(NVGcontext* vg, const Model::Remote& remote, const Rect& q) {
  const int n = remote.qrSize;
  // Nothing is drawn unless the code holds at least n × n cells and the rectangle has width.
  if (n <= 0 || !(q.w > 0) || remote.qr.size() < static_cast<std::size_t>(n) * n) return;
  // Modules are whole pixels, and the side splits into n + 8 modules, n plus four on each side.
  // For example, n = 25 in a 200-pixel rectangle gives floor(200 / 33) = 6 pixels and a 198-pixel
  // square.
  const float module = std::floor(q.w / static_cast<float>(n + 8));
  if (!(module >= 1)) return;
  const float side = module * static_cast<float>(n + 8);
  RoundRect(vg, {q.x, q.y, side, side}, 6);
  nvgFillColor(vg, nvgRGB(236, 238, 240));
  nvgFill(vg);
  // All dark modules (non-zero cells) go into one path that is filled once.
  nvgBeginPath(vg);
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      if (!remote.qr[static_cast<std::size_t>(row * n + col)]) continue;
      nvgRect(vg, q.x + module * static_cast<float>(col + 4),
              q.y + module * static_cast<float>(row + 4), module, module);
    }
  }
  nvgFillColor(vg, nvgRGB(12, 13, 15));
  nvgFill(vg);
}

}  // namespace

void DrawRemoteTab(NVGcontext* vg, const Model& model, const Layout& layout) {
  Label(vg, layout.contentLeft, layout.contentTop, "REMOTE DISPLAY", kPageHeading);
  // The description decides where the state lines begin, so it is drawn before them.
  const float y = DrawRemoteDescription(vg, layout);
  const Rect& sw = layout.remoteSwitch;
  if (sw.w > 0) DrawToggle(vg, sw, model.remote.on, HoverKind(model, HitKind::RemoteToggle));
  DrawRemoteState(vg, model.remote, layout, y);
  DrawRemoteQr(vg, model.remote, layout.remoteQr);
}

}  // namespace spectrum_ui
