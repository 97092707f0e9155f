/*
 * Draws the AUDIO INPUT tab from the model's audio record and the frame's layout rectangles.
 * DrawAudioTab runs the device column, channel pairs, sample rate, rate note and clock sources in
 * that order. The sample rate step returns the y where the note starts, and the clock section's
 * start comes from the same base y, with 40 more points when rate buttons exist. Each row loop
 * stops at the shorter of the layout's rows and the model's list, so missing rows simply leave
 * entries undrawn. The exported text helpers only build strings, and hover state is read from
 * model.hover on every call.
 */
#include "render/audio_tab.h"

#include <cmath>
#include <cstdio>

#include "render/primitives.h"
#include "render/widgets.h"
#include "support/utf8_text.h"

namespace spectrum_ui {
namespace {

// Fills for current, hovered and resting buttons; the hovered fill also serves as the resting
// outline in Button.
constexpr NVGcolor kButtonSelected = FixedColour(16, 52, 57);
constexpr NVGcolor kButtonHovered = FixedColour(52, 54, 59);
constexpr NVGcolor kButtonRest = FixedColour(30, 32, 36);

void Title(NVGcontext* vg, float x, float y, const char* text) {
  Label(vg, x, y, text, kPageHeading);
}

void Hint(NVGcontext* vg, float x, float y, const std::string& text, NVGcolor colour) {
  Label(vg, x, y, text.c_str(), {.size = 13.5f, .colour = colour, .tracking = 0.3f});
}

// A hover matches only when both kind and index agree; k is narrowed to int32_t to compare with
// the hover index.
bool Hovered(const Model& model, HitKind kind, std::size_t k) {
  return model.hover.kind == kind && model.hover.index == static_cast<int32_t>(k);
}

// A pair or rate button; `heard` outlines it in the warning colour.
void Button(NVGcontext* vg, const Rect& r, const std::string& label, bool current, bool hovered,
            bool heard) {
  RoundRect(vg, r, 6);
  // The current state wins over hover, so the selected button keeps its fill under the pointer.
  nvgFillColor(vg, current ? kButtonSelected : hovered ? kButtonHovered : kButtonRest);
  nvgFill(vg);
  // A heard rate overrides both the current and the hover outline, and at the label below it also
  // overrides the text colour.
  if (heard) {
    nvgStrokeWidth(vg, 1.5f);
    nvgStrokeColor(vg, kWarning);
  } else {
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, current   ? WithAlphaByte(kAccent, 255)
                       : hovered ? WithAlphaByte(kAccent, 170)
                                 : kButtonHovered);
  }
  nvgStroke(vg);
  const NVGcolor colour = heard ? kWarning : (current || hovered) ? kAccent : kTextActive;
  Label(vg, r.x + r.w / 2, r.y + r.h / 2 + 0.5f, label.c_str(),
        {.size = 14, .colour = colour, .tracking = 1, .align = kAlignCentre});
}

// A device or clock name in its list row, fitted to the row on whole characters.
void NameRow(NVGcontext* vg, const Rect& r, const std::string& name, bool selected, bool hovered) {
  // Names are made printable before fitting; the width handed to FitLabel is the row less 40
  // points, floored at 0 so a narrow row never passes a negative width.
  const std::string fitted =
      FitLabel(vg, kelsarn_text::PrintableText(name), 16, 0.4f, std::max(r.w - 40, 0.0f));
  DrawChoiceRow(vg, r, fitted.c_str(), selected, hovered);
}

}  // namespace

// k is 0-based and channels are 1-based: k=1 gives a=3, b=4, so three channels give "3" and four
// give "3/4".
std::string PairLabel(int k, int channels) {
  const int a = 2 * k + 1;
  const int b = a + 1;
  char text[32];
  if (channels >= b) {
    std::snprintf(text, sizeof text, "%d/%d", a, b);
  } else {
    std::snprintf(text, sizeof text, "%d", a);
  }
  return text;
}

std::string RateLabel(double hz) {
  char text[32];
  // Only a finite multiple of 1000 Hz prints without a decimal: 48000 gives "48", while 44100
  // leaves a remainder of 100 and gives "44.1". NaN and infinities take the "%.1f" branch.
  const bool whole = std::isfinite(hz) && std::fmod(hz, 1000.0) == 0.0;
  FormatC(text, sizeof text, whole ? "%.0f" : "%.1f", hz / 1000.0);
  return text;
}

std::string ChannelNamesLine(const Model::AudioIn& audio, int hoveredPair) {
  // c is the 1-based first channel of the hovered pair (pair 2 gives 5), or the current first
  // channel when nothing is hovered; 2L keeps the product in long. A c below 1 yields no line.
  const long c = hoveredPair >= 0 ? 2L * hoveredPair + 1 : audio.firstChannel;
  if (c < 1) return {};
  // channelNames is 0-based, so channel c lives at index c-1 and its partner at c; any index out
  // of range reads as an empty name.
  const auto name = [&audio](long index) -> std::string {
    if (index < 0 || static_cast<std::size_t>(index) >= audio.channelNames.size()) return {};
    return kelsarn_text::PrintableText(audio.channelNames[static_cast<std::size_t>(index)]);
  };
  const std::string first = name(c - 1);
  if (first.empty()) return {};
  const std::string second = name(c);
  // A missing or empty partner name leaves the first name on its own.
  return second.empty() ? first : first + "  /  " + second;
}

std::string ShownAudioError(const std::string& error) {
  // The error is made printable with a limit of 1023 before the prefix test.
  const std::string text = kelsarn_text::PrintableText(error, 1023);
  // rfind at position 0 is a prefix test: "RtApiCore: device busy" shows as "device busy". Text
  // without ": " is shown whole.
  if (text.rfind("RtApi", 0) == 0) {
    const std::size_t colon = text.find(": ");
    if (colon != std::string::npos) return text.substr(colon + 2);
  }
  return text;
}

// The checks run in order: not running comes first, then no signal with an outside clock, then no
// signal alone. rateButtons picks the sentence that points at the buttons above.
std::string AudioStatusText(const Model::AudioIn& audio, bool rateButtons) {
  if (!audio.running) return "Audio is not running: pick an input device.";
  if (audio.noSignal) {
    if (const char* clock = audio.OutsideClock()) {
      const std::string name = kelsarn_text::PrintableText(clock, 63);
      return rateButtons ? "No signal. Set the rate the " + name + " source sends (above)."
                         : "No signal. Set the device to the rate the " + name + " source sends.";
    }
    return "No signal on these inputs.";
  }
  return "Signal OK.";
}

namespace {

// The input devices on the left and the rule that parts them from the channel column.
void DrawDeviceColumn(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Model::AudioIn& audio = model.audio;
  const float left = layout.contentLeft;
  const float top = layout.contentTop;
  Title(vg, left, top, "INPUT DEVICE");
  // Devices beyond the laid-out rows are not drawn.
  for (std::size_t k = 0; k < layout.deviceRows.size() && k < audio.inputs.size(); ++k) {
    // Selection compares names, so two inputs that share the current device's name are both
    // highlighted.
    NameRow(vg, layout.deviceRows[k], audio.inputs[k], audio.inputs[k] == audio.input,
            Hovered(model, HitKind::AudioDevice, k));
  }
  if (audio.inputs.empty()) {
    Label(vg, left, top + 40, "No input devices found",
          {.size = 16, .colour = kTextHint, .tracking = 0.4f});
  }
  // Vertical rule from 8 points above the title to 18 points above the defaults button.
  nvgBeginPath(vg);
  nvgMoveTo(vg, layout.contentCentre, top - 8);
  nvgLineTo(vg, layout.contentCentre, layout.defaultsButton.y - 18);
  nvgStrokeColor(vg, nvgRGB(42, 44, 48));
  nvgStrokeWidth(vg, 1.4f);
  nvgStroke(vg);
}

// The channel pair buttons and, under them, the names of the pair in use or under the pointer.
void DrawChannelPairs(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Model::AudioIn& audio = model.audio;
  const float col = layout.column1Left;
  Title(vg, col, layout.contentTop, "CHANNELS");
  // Stays -1 unless a pair is hovered; ChannelNamesLine then falls back to the current pair.
  int hoveredPair = -1;
  for (std::size_t k = 0; k < layout.pairRows.size(); ++k) {
    const int a = 2 * static_cast<int>(k) + 1;
    const bool hovered = Hovered(model, HitKind::ChannelPair, k);
    if (hovered) hoveredPair = static_cast<int>(k);
    // A pair is current when its first channel matches: row k=2 starts at channel 5.
    Button(vg, layout.pairRows[k], PairLabel(static_cast<int>(k), audio.channels),
           a == audio.firstChannel, hovered, false);
  }
  // The names line sits 16 points below the first pair row and is fitted to the width from the
  // column to the content's right edge.
  if (!layout.pairRows.empty()) {
    const std::string names = ChannelNamesLine(audio, hoveredPair);
    const Rect& first = layout.pairRows.front();
    if (!names.empty()) {
      const std::string fitted = FitLabel(vg, names, 13.5f, 0.3f, layout.contentRight - col);
      Hint(vg, col, first.y + first.h + 16, fitted, kTextSecondary);
    }
  }
}

// The sample rate line at `y` and the rate buttons, if the device lets us switch; returns where
// the note under them begins.
float DrawSampleRate(NVGcontext* vg, const Model& model, const Layout& layout, float y) {
  const Model::AudioIn& audio = model.audio;
  const float col = layout.column1Left;
  Label(vg, col, y + 32, "Sample rate", {.size = 16, .colour = kTextSecondary, .tracking = 0.4f});
  char value[32];
  // A rate is shown only while running with a positive rate; otherwise "NOT RUNNING" is drawn in
  // the error colour.
  if (audio.running && audio.streamRate > 0) {
    FormatC(value, sizeof value, "%.1f kHz", audio.streamRate / 1000.0);
  } else {
    FormatC(value, sizeof value, "%s", "NOT RUNNING");
  }
  Label(vg, layout.contentRight, y + 32, value,
        {.face = kRajdhani,
         .size = 20,
         .colour = audio.running ? kWarning : kError,
         .tracking = 1,
         .align = kAlignRight});

  // Without rate buttons the note starts 66 points below y.
  if (layout.rateRows.empty()) {
    Hint(vg, col, y + 56, "Follows the device. Quelmora never changes it.", kTextMuted);
    return y + 66;
  }
  for (std::size_t k = 0; k < layout.rateRows.size() && k < audio.rates.size(); ++k) {
    const double rate = audio.rates[k];
    // Current means running and within 0.5 Hz of the stream's rate.
    const bool current = audio.running && std::fabs(audio.streamRate - rate) < 0.5;
    // Heard means within 2% of the measured rate: a measured 47900 is 100 from 48000, under the
    // 960 allowed, so that button is marked; 44100 is 3800 away, over the 882 allowed.
    const bool heard = audio.measuredRate > 0 && std::fabs(audio.measuredRate - rate) < 0.02 * rate;
    Button(vg, layout.rateRows[k], RateLabel(rate), current, Hovered(model, HitKind::SampleRate, k),
           heard);
  }
  Hint(vg, col, y + 56, "Follows the device. A click on a rate switches the device.", kTextMuted);
  // The note starts 8 points below the first rate button's bottom edge.
  return layout.rateRows.front().y + layout.rateRows.front().h + 8;
}

// At `next`: a warning about the rate samples really arrive at, or why the stream failed.
void DrawRateNote(NVGcontext* vg, const Model::AudioIn& audio, const Layout& layout, float next) {
  const float col = layout.column1Left;
  if (audio.running) {
    char line[160];
    // A measured rate takes precedence over the outside clock warning; both start 8 points below
    // next.
    if (audio.measuredRate > 0) {
      FormatC(line, sizeof line,
              "Samples arrive at about %.1f kHz: the source runs at another rate.",
              audio.measuredRate / 1000.0);
      Hint(vg, col, next + 8, line, kWarning);
    } else if (const char* clock = audio.noSignal ? audio.OutsideClock() : nullptr) {
      const std::string name = kelsarn_text::PrintableText(clock, 63);
      FormatC(line, sizeof line, "No signal from %s: set the rate the source sends.", name.c_str());
      Hint(vg, col, next + 8, line, kWarning);
    }
  } else if (!audio.error.empty()) {
    // The error wraps in a text box from next to the content's right edge.
    const std::string shown = ShownAudioError(audio.error);
    nvgFontFace(vg, kSaira);
    nvgFontSize(vg, 12.5f);
    nvgFontBlur(vg, 0);
    nvgTextLetterSpacing(vg, 0.2f);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    nvgFillColor(vg, kError);
    nvgTextBox(vg, col, next, layout.contentRight - col, shown.c_str(), nullptr);
    // Letter spacing is nanovg state, so it is reset after the box.
    nvgTextLetterSpacing(vg, 0);
  }
}

// The clock sources, or why there is no choice; `yc` is where the section starts without rows.
void DrawClockSources(NVGcontext* vg, const Model& model, const Layout& layout, float yc) {
  const Model::AudioIn& audio = model.audio;
  const float col = layout.column1Left;
  // The title sits 14 points above the first clock row, or at yc when there are no rows.
  Title(vg, col, layout.clockRows.empty() ? yc : layout.clockRows.front().y - 14, "CLOCK SOURCE");
  for (std::size_t k = 0; k < layout.clockRows.size() && k < audio.clockNames.size(); ++k) {
    NameRow(vg, layout.clockRows[k], audio.clockNames[k],
            static_cast<int32_t>(k) == audio.currentClock, Hovered(model, HitKind::ClockSource, k));
  }
  // The two hints appear only when the device lists no clocks; names without rows draw nothing.
  if (audio.clockNames.empty()) {
    Label(vg, col, yc + 28, "This device offers no clock choice here.",
          {.size = 14, .colour = kTextHint, .tracking = 0.3f});
    Label(vg, col, yc + 50, "Set it in the interface's own control panel.",
          {.size = 14, .colour = kTextHint, .tracking = 0.3f});
  }
}

}  // namespace

void DrawAudioTab(NVGcontext* vg, const Model& model, const Layout& layout) {
  const Model::AudioIn& audio = model.audio;
  DrawDeviceColumn(vg, model, layout);
  DrawChannelPairs(vg, model, layout);
  // Base y for the rate and clock sections: 18 points below the first pair row, or contentTop + 40
  // without pairs.
  const float y = layout.pairRows.empty()
                      ? layout.contentTop + 40
                      : layout.pairRows.front().y + layout.pairRows.front().h + 18;
  const float next = DrawSampleRate(vg, model, layout, y);
  DrawRateNote(vg, audio, layout, next);
  const bool rateButtons = !layout.rateRows.empty();
  DrawClockSources(vg, model, layout, y + 100 + (rateButtons ? 40 : 0));

  const std::string status = AudioStatusText(audio, rateButtons);
  // The status line is centred on the defaults button's height and drawn muted only while running
  // with signal.
  Label(vg, layout.contentLeft, layout.defaultsButton.y + layout.defaultsButton.h / 2,
        status.c_str(),
        {.size = 15,
         .colour = audio.running && !audio.noSignal ? kTextMuted : kWarning,
         .tracking = 0.4f});
}

}  // namespace spectrum_ui
