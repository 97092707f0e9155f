#include "view/analyzer_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <qrcodegen/qrcodegen.hpp>
#include <utility>

#include "platform/igraphics/igraphics.h"
#include "platform/nanovg/nanovg_layer.h"
#include "plugin/spectrum_analyzer.h"
#include "render/frame.h"
#include "render/visible_light.h"
#include "ui/colour_scheme.h"
#include "ui/loudness_tables.h"
#include "ui/presets.h"
#include "ui/saved_colours.h"
#include "ui/trace_style.h"
#include "view/display_settings.h"
#include "view/view_tables.h"

namespace spectrum_ui {

bool EncodeQr(const std::string& text, std::vector<bool>& modules, std::int32_t& size) {
  modules.clear();
  size = 0;
  try {
    const qrcodegen::QrCode code =
        qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int n = code.getSize();
    modules.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), false);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        modules[static_cast<std::size_t>(y * n + x)] = code.getModule(x, y);
      }
    }
    size = n;
    return true;
  } catch (const std::exception&) {
    // Too long for the largest version: the page shows the address without a code.
    modules.clear();
    return false;
  }
}

namespace {

void FloorLevels(double* values, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) values[i] = spectrum::kSilenceDb;
  }
}

template <std::size_t N>
void FloorLevels(std::array<double, N>& values) {
  FloorLevels(values.data(), N);
}

// Whether a float is infinite or not a number: all of its exponent bits set.
bool NotFinite(const float& value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7f800000u) == 0x7f800000u;
}

// Every value that is not finite replaced by `with`. A snapshot holds tens of thousands of them,
// read at every frame: without a branch, and eight at a time, which the compiler turns into
// vector instructions.
void ReplaceNonFinite(float* values, std::size_t n, float with) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (std::size_t k = 0; k < 8; ++k) values[i + k] = NotFinite(values[i + k]) ? with : values[i + k];
  }
  for (; i < n; ++i) values[i] = NotFinite(values[i]) ? with : values[i];
}

// A loudness value is a number or -inf (not measured yet).
void LoudnessOrNone(double& value) {
  if (!std::isfinite(value)) value = -std::numeric_limits<double>::infinity();
}

// A loudness range is a number or NaN (not measured yet).
void RangeOrNone(double& value) {
  if (!std::isfinite(value)) value = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

void SanitiseSnapshot(spectrum::Snapshot& s) {
  if (!std::isfinite(s.sampleRate) || s.sampleRate <= 0) s.sampleRate = 48000.0;
  if (!std::isfinite(s.seconds) || s.seconds < 0) s.seconds = 0;
  LoudnessOrNone(s.momentary);
  LoudnessOrNone(s.shortTerm);
  LoudnessOrNone(s.integrated);
  RangeOrNone(s.range);
  FloorLevels(s.peakMax);
  FloorLevels(s.truePeak);
  FloorLevels(s.rms);
  FloorLevels(s.vu);
  FloorLevels(s.peak);
  if (!std::isfinite(s.correlation)) {
    s.correlation = 0;
    s.correlationValid = false;
  }
  for (std::vector<float>& bins : s.spectrum) {
    ReplaceNonFinite(bins.data(), bins.size(), static_cast<float>(spectrum::kSilenceDb));
  }
  ReplaceNonFinite(s.scopeL.data(), s.scopeL.size(), 0.f);
  ReplaceNonFinite(s.scopeR.data(), s.scopeR.size(), 0.f);
  ReplaceNonFinite(s.bands.cross.data(), s.bands.cross.size(), 0.f);
  ReplaceNonFinite(s.bands.powerL.data(), s.bands.powerL.size(), 0.f);
  ReplaceNonFinite(s.bands.powerR.data(), s.bands.powerR.size(), 0.f);
  spectrum::SurroundSnapshot& sur = s.surround;
  sur.channels = std::min(sur.channels, spectrum::kMaxChannels);
  FloorLevels(sur.peakMax);
  FloorLevels(sur.truePeak);
  FloorLevels(sur.rms);
  FloorLevels(sur.peak);
  for (std::size_t i = 0; i < spectrum::kMaxPairs; ++i) {
    if (!std::isfinite(sur.pairCorrelation[i])) {
      sur.pairCorrelation[i] = 0;
      sur.pairValid[i] = false;
    }
  }
  LoudnessOrNone(sur.momentary);
  LoudnessOrNone(sur.shortTerm);
  LoudnessOrNone(sur.integrated);
  RangeOrNone(sur.range);
}

float GonioAutoGain(const std::vector<std::vector<float>>& frames) {
  std::vector<float> magnitudes;
  std::size_t total = 0;
  for (const std::vector<float>& frame : frames) {
    if (frame.size() >= 2) total += frame.size() / 2;
  }
  magnitudes.reserve(total);
  for (const std::vector<float>& frame : frames) {
    if (frame.size() < 2) continue;
    for (std::size_t k = 0; k + 1 < frame.size(); k += 2) {
      magnitudes.push_back(std::max(std::fabs(frame[k]), std::fabs(frame[k + 1])));
    }
  }
  if (magnitudes.empty()) return 16.f;
  const std::size_t count = magnitudes.size();
  const std::size_t at = std::min(count - 1, static_cast<std::size_t>(count * 0.98));
  std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<std::ptrdiff_t>(at),
                   magnitudes.end());
  const float value = magnitudes[at];
  // A NaN sample fails the comparison and reads as no signal.
  const float gain = value > 1e-5f ? 0.85f / value : 16.f;
  return std::clamp(gain, 1.f, 16.f);
}

iplug::igraphics::IControl* MakeAnalyzerView(const iplug::igraphics::IRECT& bounds,
                                             SpectrumAnalyzer& plug) {
  return new AnalyzerView(bounds, plug);
}

}  // namespace spectrum_ui

namespace {

using spectrum_ui::DisplaySettingsOf;
using spectrum_ui::ModuleKind;
using spectrum_ui::ParamChoice;
using spectrum_ui::ParamInt;
using spectrum_ui::TableAt;

constexpr double kSilenceThresholdDb = -90.0;
constexpr double kNoSignalSeconds = 3.0;
constexpr std::int64_t kAudioPollNs = 1'000'000'000;
constexpr int kSpectrogramMaxSide = 2048;
constexpr float kHistoryFloor = -200.f;
// The crest factor's smoothed power below which it shows no value.
constexpr double kCrestFloor = 1e-12;
// The share of its reading within which the crest's smoothed power is on it.
constexpr double kCrestRest = 1e-3;
// A VU needle this close to its reading (a share of the scale) is on it.
constexpr double kNeedleRest = 1e-6;
// Samples no larger than this draw no trace for the zoom to follow.
constexpr float kNoTrace = 1e-5f;

// A goniometer frame of pairs that draw no trace.
bool Silent(const std::vector<float>& pairs) {
  return std::all_of(pairs.begin(), pairs.end(),
                     [](float v) { return !(std::fabs(v) > kNoTrace); });
}

double Seconds(AnalyzerView::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A length in pixels for an image side: truncated, limited to `most`, raised to 2 below 3.
int ImageSide(double pixels, int most) {
  if (!(pixels > 0)) return 2;
  const int side = static_cast<int>(std::min(pixels, static_cast<double>(most)));
  return side < 3 ? 2 : side;
}

// The level meters' hold rule for a held peak: a new peak at or above the
// held one is taken at once; below it the hold stays for `holdTime`, then falls 20 dB/s.
void FollowHold(double& hold, double& timer, double peak, double holdTime, double dt) {
  if (hold > peak) {
    timer += dt;
    if (timer > holdTime) hold = std::max(hold - 20.0 * dt, peak);
  } else {
    hold = peak;
    timer = 0;
  }
}

double LinearPower(double db) { return std::isfinite(db) ? std::pow(10.0, db / 10.0) : 0.0; }
double LinearAmplitude(double db) { return std::isfinite(db) ? std::pow(10.0, db / 20.0) : 0.0; }

}  // namespace

AnalyzerView::AnalyzerView(const iplug::igraphics::IRECT& bounds, SpectrumAnalyzer& plug)
    : IControl(bounds), plugin(plug) {
  SetTextEntryLength(32);
  phaseMeter.reset();
  model.buildDate = "Nov 26 2026";
  model.format = "Standalone";
  model.platform = "Linux";
  clock = [] { return Clock::now(); };
  snapshotSource = [this](spectrum::Snapshot& copy) { plugin.worker->copySnapshotInto(copy); };
  publicationSource = [this] {
    const spectrum::AnalysisWorker& worker = *plugin.worker;
    return spectrum_ui::Publication{worker.snapshotsPublished(), worker.historiesPublished(),
                                    worker.droppedFrames()};
  };
  loudnessSource = [this](double seconds, std::size_t points,
                          spectrum_ui::LoudnessHistoryRead& read) {
    plugin.worker->copyHistory(seconds, points, read);
  };
  remoteSource = [this] { return plugin.ReadRemote(); };
  newsWaker = [this] { return plugin.worker->wakeOnNews(); };
  openUrl = [this](const std::string& url) {
    iplug::igraphics::IGraphics* g = GetUI();
    return g != nullptr && g->OpenURL(url.c_str());
  };
}

float AnalyzerView::PixelScale() const {
  const float scale =
      GetUI() ? GetUI()->GetDrawScale() * GetUI()->GetScreenScale() : windowlessScale;
  return std::isfinite(scale) ? std::clamp(scale, 1.f, 4.f) : 1.f;
}

bool AnalyzerView::Shows(spectrum_ui::ModuleKind kind) const { return model.layout.Has(kind); }

void AnalyzerView::FillModel() {
  if (const iplug::igraphics::IGraphics* g = GetUI()) {
    model.width = static_cast<float>(g->Width());
    model.height = static_cast<float>(g->Height());
  }
  for (int i = 0; i < kNumParams; ++i) {
    model.params[static_cast<std::size_t>(i)] = plugin.GetParam(i)->Value();
  }
  model.layout = plugin.ReadLayout();
  model.layout.maximised = std::nullopt;
  model.colours = spectrum_ui::SharedColours();
  model.presets = spectrum_ui::SharedPresets();
  model.savedColours = spectrum_ui::SharedSavedColours();
  if (model.settingsOpen && model.settingsTab == spectrum_ui::SettingsTab::Remote) ReadRemote();
  if (!pickerSynced) {
    SyncPicker();
    pickerSynced = true;
  }
}

void AnalyzerView::ColoursChanged(bool save) {
  touched = true;
  model.colours = spectrum_ui::SharedColours();
  SyncPicker();
  if (save) spectrum_ui::SaveSharedColours();
}

void AnalyzerView::SyncPicker() {
  const spectrum_ui::ColourScheme& scheme = spectrum_ui::SharedColours();
  const int slot = std::clamp(model.colourSlot, 0, spectrum_ui::kColourSlots - 1);
  const spectrum_ui::Rgb c =
      scheme.module[spectrum_ui::OpenColourRow(model)][static_cast<std::size_t>(slot)];
  const spectrum_ui::Hsv hsv = spectrum_ui::RgbToHsv(c);
  model.pickerValue = hsv.v;
  model.pickerSat = hsv.s;
  // A grey or black keeps the hue the picker showed, so its bar does not jump to red.
  if (hsv.v > 0 && hsv.s > 0) model.pickerHue = hsv.h;
}

void AnalyzerView::AddDamage(bool full, std::vector<iplug::igraphics::IRECT>& areas) {
  if (drawing) return;
  framePrepared = true;
  if (!full && !newsFound && Idle()) {
    ++idleFrames;
    resting = true;
    return;
  }
  resting = false;
  if (!full && AnswerInputFirst(areas)) return;
  answeredInput = false;
  newsFound = false;
  // Taken before the copy: whatever is published after it is read by the next frame.
  readStamp = newsCopied ? newsStamp : publicationSource();
  touched = false;
  const double secondsBefore = frameSnapshot.seconds;
  Frame();
  readScale = PixelScale();
  const spectrum_ui::FrameKeys keys = KeysNow(readScale, true);
  Settle(keys, frameSnapshot.seconds != secondsBefore);
  std::vector<spectrum_ui::Rect> changed;
  const bool whole =
      full || !drawnKeysValid || !spectrum_ui::DamageOf(drawnKeys, keys, frameLayout, changed);
  if (whole) {
    areas.push_back(GetRECT());
  } else if (!model.settingsOpen) {
    // The settings page covers every module: only what the global key holds shows.
    for (const spectrum_ui::Rect& r : changed) areas.emplace_back(r.x, r.y, r.right(), r.bottom());
  }
  drawnKeys = keys;
  drawnKeysValid = true;
}

spectrum_ui::FrameKeys AnalyzerView::KeysNow(float pixelScale, bool unrecordedAllowed) {
  const spectrum_ui::FrameKeys exact = spectrum_ui::KeysOf(model, frameLayout, pixelScale);
  iplug::igraphics::IGraphics* g = GetUI();
  NVGcontext* vg = g != nullptr ? g->GetDrawContext() : nullptr;
  // Without a context nothing can be recorded: the values are keyed as they are.
  if (vg == nullptr) return exact;
  spectrum_ui::PerKind<std::uint64_t> shown;
  for (const spectrum_ui::PlacedModule& placed : frameLayout.modules) {
    ShownValues& v = shownValues[placed.module];
    // Everything a module's drawing reads, the window's inputs and the pointer too, but the
    // pictures it hands over as images (a recording names them by their handles; they are in the
    // module's key as they are): a recording is made again whenever any of it changed, so that
    // every picture of the module the window shows was recorded, or read the same as one that
    // was, and matched what `shown` stands for; or, for a module whose picture keeps changing,
    // was taken as new without a recording (TakeValues) and is drawn.
    const std::uint64_t values =
        spectrum_ui::ValueHash::Of(exact.global, exact.shapes[placed.module]);
    if (!v.valid || values != v.seen || (unrecordedAllowed && v.owedRedraw)) {
      // What the drawing reads, as it draws it: the same as at a recording, it records the same.
      // Only a module whose shown picture was recorded can match one (or become one to match).
      std::optional<std::uint64_t> drawnKey;
      if (v.valid && v.drawnShown)
        drawnKey = spectrum_ui::DrawnKeyOf(model, frameLayout, placed.module);
      if (drawnKey) *drawnKey = spectrum_ui::ValueHash::Of(exact.global, *drawnKey);
      const bool recorded = v.valid && v.drawnShown && drawnKey && v.Known(*drawnKey);
      if (!recorded) TakeValues(vg, v, placed, values, drawnKey, pixelScale, unrecordedAllowed);
      v.seen = values;
      v.valid = true;
    }
    shown[placed.module] = v.shown;
  }
  return spectrum_ui::KeysOf(model, frameLayout, pixelScale, shown);
}

void AnalyzerView::TakeValues(NVGcontext* vg, ShownValues& v,
                              const spectrum_ui::PlacedModule& placed, std::uint64_t values,
                              std::optional<std::uint64_t> drawnKey, float pixelScale,
                              bool unrecordedAllowed) {
  if (v.valid && !v.drawnShown && !unrecordedAllowed) {
    // The window shows a picture that was never recorded, so a recording cannot tell what the
    // input changed of it: it keeps its key for this frame and is drawn with the next one.
    v.owedRedraw = true;
    return;
  }
  if (unrecordedAllowed && (v.unrecordedLeft > 0 || v.owedRedraw)) {
    // Taken as a new picture without recording it: the last recording no longer stands for what
    // the window shows, so no later drawing may match it.
    if (v.unrecordedLeft > 0) --v.unrecordedLeft;
    v.owedRedraw = false;
    v.drawnShown = false;
    v.shown = values;
    return;
  }
  RecordModule(vg, placed, pixelScale);
  ++v.recordings;
  if (v.valid && v.drawnShown && nvgRecordingsMatch(recording, v.drawn)) {
    v.changesInARow = 0;
    if (drawnKey) v.Matched(*drawnKey);
    return;
  }
  // After frames drawn unrecorded, this recording only starts the next comparison.
  if (v.drawnShown) {
    // Pauses of 1, 2, 4 and then 8 frames; the count stops where the pauses stop growing.
    v.changesInARow = std::min(v.changesInARow + 1, 5);
    v.unrecordedLeft =
        v.changesInARow < 2 ? 0 : std::min(1 << (v.changesInARow - 2), kMostFramesUnrecorded);
  }
  std::swap(v.drawn, recording);
  v.drawnShown = true;
  v.shown = values;
  v.drawnKey = drawnKey;
  v.matchedCount = 0;
}

void AnalyzerView::RecordModule(NVGcontext* vg, const spectrum_ui::PlacedModule& placed,
                                float pixelScale) {
  // Recorded as the frame draws it (spectrum_ui::Draw), with images left as they are.
  spectrum_ui::FrameResources images = frameResources;
  nvgBeginRecording(vg, &recording, pixelScale);
  const spectrum_ui::Rect& r = placed.rect;
  nvgScissor(vg, r.x, r.y, r.w, r.h);
  spectrum_ui::DrawModule(vg, model, frameLayout, placed.module, images);
  nvgEndRecording(vg);
}

bool AnalyzerView::WaitsForInput() {
  if (!resting || newsFound || touched) return false;
  if (restsFrozen) return true;
  // Asked before looking: news published after the look wakes the loop, news published before
  // it is seen here.
  if (!newsWaker || !newsWaker()) return false;
  const spectrum_ui::Publication stamp = publicationSource();
  return stamp.snapshot == readStamp.snapshot && stamp.dropped == readStamp.dropped;
}

bool AnalyzerView::AnswerInputFirst(std::vector<iplug::igraphics::IRECT>& areas) {
  // Once: the frame after it reads what waits, however the pointer keeps moving.
  if (!touched || answeredInput || !drawnKeysValid || model.settingsOpen) return false;
  FillModel();
  // The window's key held: so did the layout, which follows from what it holds.
  // Recorded, so that a module whose picture the input left as it was keeps its key.
  const spectrum_ui::FrameKeys keys = KeysNow(PixelScale(), false);
  if (keys.window != drawnKeys.window || keys.module != drawnKeys.module) return false;
  std::vector<spectrum_ui::Rect> changed;
  spectrum_ui::DamageOf(drawnKeys, keys, frameLayout, changed);
  for (const spectrum_ui::Rect& r : changed) areas.emplace_back(r.x, r.y, r.right(), r.bottom());
  drawnKeys = keys;
  touched = false;
  answeredInput = true;
  return true;
}

bool AnalyzerView::IsDirty() {
  if (!resting || newsFound) return true;
  if (drawing || Idle()) return false;
  newsFound = true;
  return true;
}

void AnalyzerView::Draw(iplug::igraphics::IGraphics& g) {
  if (drawing) return;
  drawing = true;
  if (!framePrepared || !g.IsDrawingFrame()) {
    // Drawn without the damage question: whatever the back buffer held is no longer known.
    Frame();
    drawnKeysValid = false;
    settled = false;
    readerStateValid = false;
  }
  if (NVGcontext* vg = g.GetDrawContext()) {
    const iplug::igraphics::IRECT& a = g.GetDrawArea();
    nvgSave(vg);
    // The pictures of the static parts are kept while what they read stays the same, whatever
    // is drawn over them; a frame drawn without the keys or plainly keeps none.
    const bool keyed = framePrepared && g.IsDrawingFrame() && drawnKeysValid && !g.PlainDrawing();
    nvgStaticInputs(vg, keyed ? drawnKeys.statics : 0);
    spectrum_ui::Draw(vg, model, frameLayout, spectrum_ui::Rect{a.L, a.T, a.W(), a.H()},
                      frameResources);
    nvgRestore(vg);
  }
  drawing = false;
}

void AnalyzerView::Settle(const spectrum_ui::FrameKeys& keys, bool measuredOn) {
  // Only a frame that drew the same as the last one can be the first of a rest; then the state of
  // the readers, all of it (ballistics, holds and their timers, smoothed curves, the layers of
  // the glow pictures), must have stood still too, or something would move on without news.
  const bool same = !model.settingsOpen && drawnKeysValid && keys.global == drawnKeys.global &&
                    keys.module == drawnKeys.module && Resting();
  if (!same) {
    settled = false;
    readerStateValid = false;
    return;
  }
  const std::uint64_t state = ReaderState();
  const bool still = readerStateValid && state == readerState;
  readerState = state;
  readerStateValid = true;
  // What follows the analysis time (the goniometer's new pairs, the phase meter's averages) moves
  // only when that time does: a rest found while it stood may not hold once it goes on.
  settledOverTime = still && (measuredOn || (settled && settledOverTime));
  settled = still;
}

std::uint64_t AnalyzerView::ReaderState() const {
  spectrum_ui::ValueHash h;
  h.Adds(model.meters, model.loudness, model.vuLevel, model.vuPeak, model.vuNeedle, levelHoldTimer,
         crestHold, crestHoldTimer, crestPower, spectrumDisplay, stereoDisplay, gonioGlowImage,
         stereoCloudImage, phaseMeter, spectrogramDisplay, spectrogramPrevious);
  return h.Value();
}

bool AnalyzerView::Idle() {
  // The settings page reads the remote display's status at every frame.
  if (touched || !drawnKeysValid || model.settingsOpen) return false;
  // While no stream runs nothing is measured: the readings stay as they were, ballistics and
  // all, until there is news.
  const bool frozen = model.audio.host && !model.audio.running;
  restsFrozen = frozen;
  if (!settled && !frozen) return false;
  if (!NothingNew(frozen)) return false;
  const TimePoint now = clock();
  const double dt = std::max(0.0, Seconds(now - lastFrameTime));
  const double silence =
      std::max(frameSnapshot.peak[0], frameSnapshot.peak[1]) > kSilenceThresholdDb
          ? 0.0
          : silenceSeconds + dt;
  // Everything outside the readings is refilled and keyed as a frame would key it: whatever the
  // model holds that changed (a setting, the size, the layout, colours, presets, the audio
  // status polled once a second, the no-signal notice) steps a frame.
  FillModel();
  if (std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastAudioPoll).count() >=
      kAudioPollNs)
    ReadAudio(now, false);
  model.audio.noSignal = model.audio.host && silence > kNoSignalSeconds;
  if (spectrum_ui::WindowKeyOf(model, PixelScale()) != drawnKeys.global) return false;
  // The time passes as it would for a stepped frame: only the silence counts it here, as
  // everything else that follows time has come to rest.
  silenceSeconds = silence;
  lastFrameTime = now;
  return true;
}

bool AnalyzerView::NothingNew(bool frozen) {
  const spectrum_ui::Publication stamp = publicationSource();
  if (stamp == readStamp) return true;
  // The loudness history is drawn by the loudness module alone; values count here too, not the
  // additions (unmeasured silence adds nothing that shows).
  if (stamp.history != readStamp.history && Shows(ModuleKind::Loudness)) {
    spectrum_ui::LoudnessData again = model.loudness;
    ReadLoudnessHistory(again);
    if (spectrum_ui::ValueHash::Of(again) != spectrum_ui::ValueHash::Of(model.loudness))
      return false;
  }
  if (stamp.snapshot != readStamp.snapshot || stamp.dropped != readStamp.dropped) {
    // Values, not counts: the meters publish unchanged silence hundreds of times a second.
    snapshotSource(newsCopy);
    newsStamp = stamp;
    newsCopied = true;
    newsReadings = spectrum_ui::ReadingsKeyOf(newsCopy);
    if (newsReadings != readReadings) return false;
    if (newsCopy.seconds != frameSnapshot.seconds && !settledOverTime && !frozen) return false;
    newsCopied = false;
  }
  readStamp = stamp;
  return true;
}

bool AnalyzerView::Resting() const {
  // The spectrogram scrolls with time whatever it is fed, until every column it shows is the
  // same (its picture is counted by its versions, not kept in the readers' state).
  return !Shows(ModuleKind::Spectrogram) || spectrogramImage.sameColumns >= spectrogramImage.width;
}

void AnalyzerView::Frame() {
  FillModel();
  const TimePoint now = clock();
  const double dt = hasLastFrame ? std::max(0.0, Seconds(now - lastFrameTime)) : 0.0;
  lastFrameTime = now;
  hasLastFrame = true;

  if (!model.settingsOpen) {
    // A copy taken to tell whether it was news is the frame's copy, its readings already known.
    // The readings as published: the next frame's copy is held against these before any work.
    if (newsCopied) {
      std::swap(frameSnapshot, newsCopy);
      readReadings = newsReadings;
    } else {
      snapshotSource(frameSnapshot);
      readReadings = spectrum_ui::ReadingsKeyOf(frameSnapshot);
    }
    newsCopied = false;
    spectrum_ui::SanitiseSnapshot(frameSnapshot);
    const spectrum::Snapshot& copy = frameSnapshot;
    model.sampleRate = copy.sampleRate;
    model.dropped = copy.dropped;
    model.valid = copy.valid;
    // The falling peaks, not the maxima: a maximum never falls after a reset, so silence that
    // follows sound would never be noticed.
    if (std::max(copy.peak[0], copy.peak[1]) > kSilenceThresholdDb) {
      silenceSeconds = 0;
    } else {
      silenceSeconds += dt;
    }
  }
  ReadAudio(now, false);
  // Last of what the layout depends on (the no-signal banner follows the audio input): the
  // readers and the drawing share this one layout.
  frameLayout = spectrum_ui::ComputeLayout(model);

  if (!model.settingsOpen) {
    const spectrum::Snapshot& copy = frameSnapshot;
    ReadMeterData(copy, dt);
    for (const ModuleKind kind : spectrum_ui::kAllModuleKinds) {
      if (Shows(kind)) ReadModule(kind, copy, dt);
    }
  }

  model.spectrum = &spectrumDisplay;
  model.spectrogramImage = &spectrogramImage;
  model.stereoCloudImage = &stereoCloudImage;
  model.gonioGlowImage = &gonioGlowImage;
  model.phase = &phaseMeter;
  model.phaseHistoryImage = &phaseHistoryImage;
}

void AnalyzerView::ReadModule(ModuleKind kind, const spectrum::Snapshot& copy, double dt) {
  switch (kind) {
    case ModuleKind::Spectrum:
      UpdateSpectrum(copy, dt);
      return;
    case ModuleKind::Loudness:
      ReadLoudness(copy);
      return;
    case ModuleKind::Vu:
      ReadVu(copy, dt);
      return;
    case ModuleKind::Goniometer:
      ReadGoniometer(copy, dt);
      return;
    case ModuleKind::Scope:
      ReadScope(copy, dt);
      return;
    case ModuleKind::Spectrogram:
      UpdateSpectrogram(copy, dt);
      return;
    case ModuleKind::StereoSpectrum:
      UpdateStereoCloud(copy, dt);
      return;
    case ModuleKind::Phase:
      UpdatePhase(copy);
      spectrum_ui::FillPhaseHistory(phaseHistoryImage, phaseMeter, model.colours);
      return;
    case ModuleKind::Level:
    case ModuleKind::Surround:
      return;  // in ReadMeterData, whatever is shown
  }
}

void AnalyzerView::ReadVu(const spectrum::Snapshot& copy, double dt) {
  const double ref = model.params[kVuReference];
  const std::array<int, 2>& pair = TableAt(spectrum_ui::kVuSources, ParamInt(model, kVuChannels));
  const double k = 1.0 - std::exp(-std::min(dt, 0.1) / 0.16);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto s = static_cast<std::size_t>(pair[i]);
    model.vuLevel[i] = copy.vu[s];
    model.vuPeak[i] = copy.peak[s];
    const double above = model.vuLevel[i] - ref;
    const double target =
        std::isfinite(above) ? std::min(1.05, std::pow(10.0, (above - 3) / 20)) : 0.0;
    float& needle = model.vuNeedle[i];
    needle += static_cast<float>((target - needle) * k);
    // A needle a millionth of the scale from its reading is on it: it comes to rest instead of
    // creeping for ever.
    if (std::fabs(target - needle) < kNeedleRest) needle = static_cast<float>(target);
  }
}

void AnalyzerView::ReadLoudness(const spectrum::Snapshot& copy) {
  spectrum_ui::LoudnessData& loud = model.loudness;
  loud.momentary = copy.momentary;
  loud.shortTerm = copy.shortTerm;
  loud.integrated = copy.integrated;
  loud.range = copy.range;
  double maxTruePeak = std::max(copy.truePeak[0], copy.truePeak[1]);
  for (std::size_t c = 0; c < copy.surround.channels && c < spectrum::kMaxChannels; ++c) {
    maxTruePeak = std::max(maxTruePeak, copy.surround.truePeak[c]);
  }
  loud.maxTruePeak = maxTruePeak;
  ReadLoudnessHistory(loud);
}

void AnalyzerView::ReadLoudnessHistory(spectrum_ui::LoudnessData& loud) {
  const double seconds = TableAt(kLoudHistorySeconds, ParamInt(model, kLoudnessHistory));
  const float graphWidth = frameLayout.loudnessGraph.w;
  const std::size_t points =
      graphWidth > 0 ? static_cast<std::size_t>(std::trunc(graphWidth * 0.5f)) : 0;
  spectrum_ui::LoudnessHistoryRead read;
  loudnessSource(seconds, points, read);
  const float maxM = read.maxMomentary;
  const float maxS = read.maxShortTerm;
  loud.historyMaxM = maxM > kHistoryFloor ? maxM : spectrum_ui::kMinusInfinity;
  loud.historyMaxS = maxS > kHistoryFloor ? maxS : spectrum_ui::kMinusInfinity;
  loud.historyM = std::move(read.trace.momentary);
  loud.historyS = std::move(read.trace.shortTerm);
  loud.historyAge = std::move(read.trace.age);
  loud.historySeconds = read.trace.seconds;
}

void AnalyzerView::ReadMeterData(const spectrum::Snapshot& copy, double dt) {
  ReadLevels(copy, dt);
  ReadSurroundLevels(copy.surround);
  if (!Shows(ModuleKind::Goniometer)) model.meters.gonioFrames.clear();
}

void AnalyzerView::ReadLevels(const spectrum::Snapshot& copy, double dt) {
  spectrum_ui::MeterData& m = model.meters;
  const double holdTime = std::clamp(model.params[kLevelPeakHold], 0.5, 10.0);
  for (std::size_t c = 0; c < 2; ++c) {
    m.peak[c] = copy.peak[c];
    m.rms[c] = copy.rms[c];
    m.peakMax[c] = copy.peakMax[c];
    m.truePeak[c] = copy.truePeak[c];
    FollowHold(m.hold[c], levelHoldTimer[c], m.peak[c], holdTime, dt);
    FollowHold(crestHold[c], crestHoldTimer[c], m.peak[c], 3.0, dt);
    const double power = LinearPower(m.rms[c]);
    crestPower[c] += (power - crestPower[c]) * (1.0 - std::exp(-dt / 3.0));
    // Within a thousandth of its reading (a few thousandths of a dB), or below the crest's floor
    // where no value shows, the smoothing is at rest, instead of creeping for minutes.
    if (std::fabs(power - crestPower[c]) <= kCrestRest * power ||
        (crestPower[c] <= kCrestFloor && power <= kCrestFloor))
      crestPower[c] = power;
    m.crest[c] = spectrum_ui::kNotANumber;
    if (crestPower[c] > kCrestFloor) {
      const double p = 10.0 * std::log10(crestPower[c]);
      if (p > -70 && std::isfinite(crestHold[c])) m.crest[c] = std::max(crestHold[c] - p, 0.0);
    }
  }
  m.correlation = copy.correlation;
  m.correlationValid = copy.correlationValid;

  const double l = LinearAmplitude(m.rms[0]);
  const double r = LinearAmplitude(m.rms[1]);
  m.balanceValid = l + r > 1e-4;
  if (m.balanceValid) {
    m.balance = (r - l) / (l + r);
    m.balanceDb = std::clamp(20.0 * std::log10(std::max(r, 1e-9) / std::max(l, 1e-9)), -99.0, 99.0);
  } else {
    m.balance = 0;
    m.balanceDb = 0;
  }
}

void AnalyzerView::ReadSurroundLevels(const spectrum::SurroundSnapshot& sur) {
  spectrum_ui::MeterData& m = model.meters;
  m.format = static_cast<std::int32_t>(sur.format);
  m.channels = sur.channels;
  for (std::size_t c = 0; c < sur.channels && c < spectrum::kMaxChannels; ++c) {
    m.chPeak[c] = sur.peak[c];
    m.chRms[c] = sur.rms[c];
    m.chTruePeak[c] = sur.truePeak[c];
  }
  for (std::size_t i = 0; i < spectrum::kMaxPairs; ++i) {
    m.pairCorrelation[i] = sur.pairCorrelation[i];
    m.pairValid[i] = sur.pairValid[i];
  }
}

namespace {

// The pairs run over the shorter of the two scope buffers: a longer left buffer must not index
// past the right one.
std::size_t ScopePairs(const spectrum::Snapshot& copy) {
  return std::min(copy.scopeL.size(), copy.scopeR.size());
}

}  // namespace

void AnalyzerView::ReadScope(const spectrum::Snapshot& copy, double dt) {
  spectrum_ui::MeterData& m = model.meters;
  const std::size_t n = ScopePairs(copy);
  m.scopeL = copy.scopeL;
  m.scopeR = copy.scopeR;
  float peak = 0;
  for (std::size_t k = n - std::min<std::size_t>(4096, n); k < n; ++k) {
    peak = std::max({peak, std::fabs(copy.scopeL[k]), std::fabs(copy.scopeR[k])});
  }
  const float target = std::clamp(peak > kNoTrace ? 0.8f / peak : 16.f, 1.f, 16.f);
  const float rate = m.scopeGain > target ? 0.5f : std::min(1.f, static_cast<float>(1.2 * dt));
  m.scopeGain += (target - m.scopeGain) * rate;
  // With no trace to show the zoom has nothing to follow: it is at its target at once.
  if (!(peak > kNoTrace) && dt > 0) m.scopeGain = target;
}

void AnalyzerView::ReadGoniometer(const spectrum::Snapshot& copy, double dt) {
  spectrum_ui::MeterData& m = model.meters;
  const std::size_t n = ScopePairs(copy);
  const double fresh = (copy.seconds - gonioLastSeconds) * copy.sampleRate;
  gonioLastSeconds = copy.seconds;
  std::vector<float> frame;
  if (fresh > 0.5) {
    const std::size_t wanted = static_cast<std::size_t>(std::clamp(fresh, 256.0, 4096.0));
    const std::size_t count = std::min(wanted, n);
    const std::size_t step = std::max<std::size_t>(1, count / 1200);
    frame.reserve(2 * (count / step + 1));
    for (std::size_t k = n - count; k < n; k += step) {
      frame.push_back(copy.scopeL[k]);
      frame.push_back(copy.scopeR[k]);
    }
  }
  // Silence after silence changes no trace: the frames stay as they are (their lengths would
  // follow only the publishing's timing), while the glow still takes the silent pairs.
  const bool quiet = Silent(frame) && !m.gonioFrames.empty() &&
                     std::all_of(m.gonioFrames.begin(), m.gonioFrames.end(),
                                 [](const auto& f) { return Silent(f); });
  const bool appended = !frame.empty() && !quiet;
  if (appended) m.gonioFrames.push_back(frame);
  const double speedHold = TableAt(spectrum_ui::kGonioSpeedHold, ParamInt(model, kGoniometerSpeed));
  const int afterglow = ParamInt(model, kGoniometerAfterglow);
  const auto keep = static_cast<std::size_t>(
      std::max(1L, std::lround(TableAt(spectrum_ui::kGonioKeepSeconds, afterglow) * speedHold)));
  if (m.gonioFrames.size() > keep) {
    m.gonioFrames.erase(
        m.gonioFrames.begin(),
        m.gonioFrames.begin() + static_cast<std::ptrdiff_t>(m.gonioFrames.size() - keep));
  }
  const float target = spectrum_ui::GonioAutoGain(m.gonioFrames);
  const double rate = m.gonioGain > target ? 0.5 / speedHold : std::min(1.0, 1.5 * dt / speedHold);
  m.gonioGain += static_cast<float>((target - m.gonioGain) * rate);
  // With no trace to show the zoom has nothing to follow: it is at its target at once.
  if (dt > 0 && std::all_of(m.gonioFrames.begin(), m.gonioFrames.end(),
                            [](const auto& f) { return Silent(f); }))
    m.gonioGain = target;

  if (ParamChoice<kGoniometerStyle>(model) == spectrum_ui::TraceStyle::Glow)
    UpdateGonioGlow(frame, dt, speedHold);
}

void AnalyzerView::UpdateGonioGlow(const std::vector<float>& pairs, double dt, double speedHold) {
  const spectrum_ui::Rect& module = frameLayout.moduleRect[ModuleKind::Goniometer];
  const float side = std::max(40.f, std::min(module.w - 68.f, module.h - 86.f));
  const double thickness =
      TableAt(spectrum_ui::kThicknessScale, ParamInt(model, kGoniometerThickness));
  const int size = std::clamp(static_cast<int>(side / (thickness * 1.5)), 32, 768);
  gonioGlowImage.Resize(size);
  gonioGlowImage.blurLevel = std::clamp(ParamInt(model, kGoniometerBlur), 0, 4);
  const spectrum_ui::PaletteView palette =
      spectrum_ui::PaletteOf(model.colours, ModuleKind::Goniometer);
  gonioGlowImage.colourA = palette[0];
  gonioGlowImage.colourB = palette[2];
  const int afterglow = ParamInt(model, kGoniometerAfterglow);
  gonioGlowImage.Update(pairs, spectrum_ui::GonioGain(model), dt,
                        TableAt(spectrum_ui::kGonioGlowPersist, afterglow) * speedHold);
}

void AnalyzerView::UpdateSpectrum(const spectrum::Snapshot& copy, double dt) {
  const spectrum::DisplaySettings s = DisplaySettingsOf(model, ModuleKind::Spectrum);
  const float width = frameLayout.spectrumPlot.w;
  const int columns = std::max(2, width > 0 ? static_cast<int>(width * 0.5f) : 0);
  spectrumDisplay.update(copy, s, columns, dt);
}

void AnalyzerView::UpdateSpectrogram(const spectrum::Snapshot& copy, double dt) {
  spectrum_ui::SpectrogramImage& img = spectrogramImage;
  const spectrum_ui::Rect& plot = frameLayout.spectrogramPlot;
  const double scale = PixelScale();
  const bool waterfall =
      ParamChoice<kSpectrogramDirection>(model) == spectrum_ui::SpectrogramDirection::Waterfall;
  const double along = waterfall ? plot.h : plot.w;
  const double across = waterfall ? plot.w : plot.h;
  img.Resize(ImageSide(along * scale, kSpectrogramMaxSide),
             ImageSide(across * scale, kSpectrogramMaxSide));
  // The waterfall draws from the turned copy, kept from its first frame on.
  if (waterfall) img.KeepTurned();
  const int W = img.width;
  const int H = img.height;

  img.SetTint(ParamChoice<kSpectrogramColours>(model) == spectrum_ui::ColourMode::VisibleLight
                  ? spectrum_ui::VisibleLightRows(H, 20000, false)
                  : std::vector<spectrum_ui::Rgb>{});

  const spectrum::DisplaySettings s = DisplaySettingsOf(model, ModuleKind::Spectrogram);
  spectrogramDisplay.update(copy, s, H, dt);

  const double range = std::clamp(model.params[kSpectrogramRange], 48.0, 144.0);
  img.SetMapping(spectrum_ui::SpectrogramPalette(
                     spectrum_ui::PaletteOf(model.colours, ModuleKind::Spectrogram)),
                 -range,
                 TableAt(spectrum_ui::kSgramContrastPower, ParamInt(model, kSpectrogramContrast)));

  const double period = TableAt(spectrum_ui::kSgramSeconds, ParamInt(model, kSpectrogramTime)) / W;
  img.columnClock = std::min(img.columnClock + dt, W * period);
  // A hair of tolerance, so that a frame of exactly k periods is not read as k - 1 of them.
  const int n = static_cast<int>(img.columnClock / period + 1e-9);
  if (n <= 0) return;

  std::vector<float> cur = spectrogramDisplay.curve[0];
  if (ParamChoice<kSpectrogramChannel>(model) == spectrum_ui::SpectrogramChannel::Stereo) {
    const std::vector<float>& second = spectrogramDisplay.curve[1];
    for (std::size_t i = 0; i < std::min(cur.size(), second.size()); ++i) {
      const float hi = std::max(cur[i], second[i]);
      const float lo = std::min(cur[i], second[i]);
      cur[i] = hi + 10.f * std::log10((1.f + std::pow(10.f, (lo - hi) / 10.f)) / 2.f);
    }
  }
  if (spectrogramPrevious.size() != cur.size()) spectrogramPrevious = cur;
  const double offset =
      std::clamp(-0.12 * range - (spectrogramDisplay.reference + 24.0), -12.0, 36.0);

  std::vector<float> column(cur.size());
  for (int i = 1; i <= n; ++i) {
    const float share = static_cast<float>(i) / static_cast<float>(n);
    for (std::size_t k = 0; k < cur.size(); ++k) {
      column[k] = spectrogramPrevious[k] + (cur[k] - spectrogramPrevious[k]) * share;
    }
    if (column.size() >= static_cast<std::size_t>(H)) {
      img.WriteColumn(column, static_cast<float>(offset));
    } else {
      img.writeColumn = (img.writeColumn + 1) % W;
    }
  }
  img.columnClock = std::max(0.0, img.columnClock - n * period);
  spectrogramPrevious = std::move(cur);
}

void AnalyzerView::UpdateStereoCloud(const spectrum::Snapshot& copy, double dt) {
  spectrum_ui::StereoCloudImage& img = stereoCloudImage;
  const spectrum_ui::Rect& plot = frameLayout.stereoSpectrumPlot;
  const bool glow = ParamChoice<kStereoSpectrumStyle>(model) == spectrum_ui::TraceStyle::Glow;
  const float t = TableAt(spectrum_ui::kThicknessScale, ParamInt(model, kStereoSpectrumThickness));
  const double w = std::max(0.f, plot.w);
  const double h = std::max(0.f, plot.h);
  const int width = glow ? std::clamp(static_cast<int>(w / (1.5 * t)), 48, 512)
                         : std::clamp(static_cast<int>(w / 3), 24, 160);
  const int height = ImageSide(glow ? h / (2 * t) : h / 2, 1024);
  img.Resize(width, height);

  const int blur = std::clamp(ParamInt(model, kStereoSpectrumBlur), 0, 4);
  if (img.thickness != t || img.blurLevel != blur) {
    img.thickness = t;
    img.blurLevel = blur;
    img.Recolour();
  }
  const spectrum_ui::PaletteView colours =
      spectrum_ui::PaletteOf(model.colours, ModuleKind::StereoSpectrum);
  const spectrum_ui::ColourTable palette = spectrum_ui::SpectrogramPalette(colours);
  if (palette != img.palette) {
    img.palette = palette;
    img.Recolour();
  }
  img.SetGlow(glow, colours[0], colours[2]);
  if (ParamChoice<kStereoSpectrumColours>(model) == spectrum_ui::ColourMode::VisibleLight) {
    std::vector<spectrum_ui::Rgb> tint = spectrum_ui::VisibleLightRows(img.height, 10000, true);
    if (tint != img.tint) {
      img.tint = std::move(tint);
      img.Recolour();
    }
  } else if (!img.tint.empty()) {
    img.tint.clear();
    img.Recolour();
  }

  const spectrum::DisplaySettings s = DisplaySettingsOf(model, ModuleKind::StereoSpectrum);
  stereoDisplay.update(copy, s, img.height, dt);
  img.Update(
      stereoDisplay.curve[0], stereoDisplay.curve[1],
      std::clamp(model.params[kStereoSpectrumRange], 36.0, 96.0), dt,
      TableAt(spectrum_ui::kStereoPersistSeconds, ParamInt(model, kStereoSpectrumAfterglow)));
}

void AnalyzerView::UpdatePhase(const spectrum::Snapshot& copy) {
  if (!copy.bands.valid) return;
  if (phaseLastSeconds > copy.seconds) phaseMeter.reset();
  const double dt = copy.seconds - phaseLastSeconds;
  if (dt <= 0 && phaseMeter.primed) return;
  phaseLastSeconds = copy.seconds;
  spectrum::PhaseSettings s;
  s.averageSeconds =
      TableAt(spectrum_ui::kPhaseAverageSeconds, ParamInt(model, kPhaseCorrelationSpeed));
  s.bandWidth = TableAt(spectrum_ui::kPhaseBandWidth, ParamInt(model, kPhaseCorrelationResolution));
  s.holdSeconds =
      TableAt(spectrum_ui::kPhaseHoldSeconds, ParamInt(model, kPhaseCorrelationLowestHold));
  s.historySeconds = std::max(
      1.0, TableAt(spectrum_ui::kPhaseHistorySeconds, ParamInt(model, kPhaseCorrelationHistory)));
  phaseMeter.update(copy.bands, std::max(0.0, dt), s);
}

void AnalyzerView::ReadAudio(TimePoint now, bool force) {
  spectrum_ui::Model::AudioIn& audio = model.audio;
  const bool withNames = force || (model.settingsOpen && !model.settingsModule &&
                                   model.settingsTab == spectrum_ui::SettingsTab::AudioInput);
  // A sound server says when its devices change: the page lists a change at once, not at the
  // next poll.
  const std::uint64_t listChanges = withNames ? plugin.InputListChanges() : seenListChanges;
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastAudioPoll);
  if (!force && since.count() < kAudioPollNs && listChanges == seenListChanges) {
    audio.noSignal = audio.host && silenceSeconds > kNoSignalSeconds;
    return;
  }
  lastAudioPoll = now;
  seenListChanges = listChanges;
  plugin.FollowDeviceRate(false);
  TakeAudioStatus(plugin.ReadAudioInput(withNames), withNames, audio);
  audio.noSignal = audio.host && silenceSeconds > kNoSignalSeconds;
}

void spectrum_ui::TakeAudioStatus(SpectrumAnalyzer::AudioInputStatus&& status, bool withNames,
                                  spectrum_ui::Model::AudioIn& audio) {
  audio.host = status.host;
  audio.running = status.running;
  if (withNames) audio.inputs = std::move(status.inputs);
  audio.input = std::move(status.input);
  audio.channels = status.channels;
  audio.firstChannel = status.firstChannel;
  audio.streamRate = status.streamRate;
  audio.clockNames = std::move(status.clockNames);
  audio.currentClock = status.currentClock;
  audio.channelNames = std::move(status.channelNames);
  audio.rates = std::move(status.rates);
  audio.measuredRate = status.measuredRate;
  audio.error = std::move(status.error);
}

void AnalyzerView::ReadRemote() {
  spectrum_ui::Model::Remote& remote = model.remote;
  remote.server = remoteSource();
  remote.on = remote.server.running || !remote.server.serverText.empty();
  const std::string url = remote.server.Url();
  if (url == qrUrl) return;
  qrUrl = url;
  remote.qr.clear();
  remote.qrSize = 0;
  if (url.empty()) return;
  ++qrEncodes;
  spectrum_ui::EncodeQr(url, remote.qr, remote.qrSize);
}
