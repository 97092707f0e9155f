#pragma once
// The one control of the analyser's window. It covers the whole window, owns the interface
// model, the display objects that turn snapshots into curves, the image caches and the drawing
// context's images of them. Once per frame tick it copies the plug-in's measurements into the
// model, fills the caches and computes the layout (Frame), then draws everything from these,
// which drawing only reads. Every member runs on the UI (main) thread.
//
// The view takes its time and its measurements through four replaceable sources (the steady
// clock, the analysis worker's snapshot, its loudness history, the remote-display status), so
// that tests and probes can step frames with chosen time steps and chosen readings without a
// window.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/analysis_records.h"
#include "engine/loudness_history.h"
#include "engine/phase_meter.h"
#include "engine/spectrum_display.h"
#include "platform/igraphics/icontrol.h"
#include "platform/igraphics/igraphics_structs.h"
#include "platform/nanovg/nanovg_record.h"
#include "plugin/spectrum_analyzer.h"
#include "render/frame_resources.h"
#include "render/gonio_glow_image.h"
#include "render/phase_history_image.h"
#include "render/spectrogram_image.h"
#include "render/stereo_cloud_image.h"
#include "ui/model.h"
#include "ui/module_layout.h"
#include "ui/window_layout.h"
#include "view/frame_keys.h"

namespace spectrum_ui {

// What the analysis has published so far, as counts: two equal stamps mean the snapshot, the
// loudness history and the drop count are as they were.
struct Publication {
  std::uint64_t snapshot = 0;
  std::uint64_t history = 0;
  std::uint64_t dropped = 0;
  bool operator==(const Publication&) const = default;
};

// What a frame reads of the loudness history: its maxima since the reset (-200 for none) and
// the newest part of it bucketed for the graph.
using LoudnessHistoryRead = spectrum::LoudnessHistoryCopy;

// The QR modules of a text (size x size, row by row, true = dark) at medium error correction;
// false, with no modules, when the encoder refuses the text (too long for any QR version).
bool EncodeQr(const std::string& text, std::vector<bool>& modules, std::int32_t& size);

// Takes the plug-in's look at the audio input into the page's record; the list of inputs only
// `withNames` (the list is read only while the AUDIO INPUT page shows it), and the no-signal flag
// is the caller's.
void TakeAudioStatus(SpectrumAnalyzer::AudioInputStatus&& status, bool withNames,
                     Model::AudioIn& audio);

// Replaces every value of a snapshot that is not a number the readers and drawers can use: levels
// that are not finite read as the engine's floor, samples as 0, a broken rate or time as none.
void SanitiseSnapshot(spectrum::Snapshot& snapshot);

}  // namespace spectrum_ui

class AnalyzerView : public iplug::igraphics::IControl {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  AnalyzerView(const iplug::igraphics::IRECT& bounds, SpectrumAnalyzer& plug);
  ~AnalyzerView() override = default;

  // Asked before every frame tick, and at each idle call while the window asks for no frames:
  // false once a frame found nothing to read or step and nothing new has come since (see Idle),
  // so that a still window stops asking for frames until there is news, input or a change.
  bool IsDirty() override;
  // While no stream runs nothing is measured: a view at rest then waits for input, or for the
  // audio status it polls once a second. With a stream running it waits too where the analysis
  // can wake it at its next news (see newsWaker), and nothing new was published since it looked.
  bool WaitsForInput() override;
  // The graphics layer's question before a frame: steps the frame (Frame) and adds what changed
  // since the last frame drawn: the whole window when anything outside the modules' readings
  // changed (see frame_keys.h), otherwise each module whose readings or pointer changed, grown
  // by the reach of its drawing; nothing when nothing changed.
  void AddDamage(bool full, std::vector<iplug::igraphics::IRECT>& areas) override;
  // Draws the window through the model within the layer's draw area (once for each damaged
  // part of a frame); steps the frame first when called outside the layer's frame. A call made
  // while a frame is being drawn (from inside a drawer's callback) draws nothing.
  void Draw(iplug::igraphics::IGraphics& g) override;

  // Mouse and text input (analyzer_view_input.cpp). Only the left button acts: presses of the
  // other buttons are ignored, except that any button ends an open text entry first (the
  // graphics layer does that before delivering the press).
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY,
                   const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float delta) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;

  // The actions behind the clicks.
  void SetParam(int param, double value);
  void ApplyPreset(int index);
  void ChangeLayout(const spectrum_ui::ModuleLayout& layout);
  void ResetMeasurements();
  void ApplyLook(spectrum_ui::ModuleKind module, int look);
  bool EditValue(const spectrum_ui::Hit& hit);
  void ApplyWidget(const spectrum_ui::Hit& hit, int step);
  void PickColour(float x, float y);
  // Ends a running drag as a release would, where the pointer last was: the graphics layer
  // calls it when the pointer grab breaks.
  void EndDrag();
  // The slider formula on `sliderRow` at x.
  void SliderAt(float x);
  // A text entry for a name over r inset by 4 and 3.
  void OpenNameEntry(int purpose, const spectrum_ui::Rect& r, const std::string& text);

  // Steps 1 to 5 of a frame without drawing: what Draw does before it paints. Tests and probes
  // call it directly to step frames.
  void Frame();
  // Refreshes the model from the window, the plug-in and the shared settings stores.
  void FillModel();
  // Copies the process-wide colour scheme into the model and the picker; writes the colours
  // file when asked to.
  void ColoursChanged(bool save);
  // The colour picker follows the selected colour slot of the open module's palette.
  void SyncPicker();

  // The readers of a frame; `copy` is the frame's private snapshot.
  void ReadAudio(TimePoint now, bool force);
  void ReadRemote();
  // The reader of module kind `kind`, for a kind the window shows.
  void ReadModule(spectrum_ui::ModuleKind kind, const spectrum::Snapshot& copy, double dt);
  void ReadLoudness(const spectrum::Snapshot& copy);
  // The loudness history's part of ReadLoudness, into `loud`.
  void ReadLoudnessHistory(spectrum_ui::LoudnessData& loud);
  void ReadVu(const spectrum::Snapshot& copy, double dt);
  void ReadMeterData(const spectrum::Snapshot& copy, double dt);
  void UpdateSpectrum(const spectrum::Snapshot& copy, double dt);
  void UpdateSpectrogram(const spectrum::Snapshot& copy, double dt);
  void UpdateStereoCloud(const spectrum::Snapshot& copy, double dt);
  void UpdatePhase(const spectrum::Snapshot& copy);

  // The window's draw scale times its screen scale, limited to 1..4 (1 without a window).
  float PixelScale() const;

  // The sources. Replace them before the first frame.
  std::function<TimePoint()> clock;
  // Fills the frame's snapshot copy; by default from the worker under its snapshot mutex, with
  // the live drop count.
  std::function<void(spectrum::Snapshot&)> snapshotSource;
  // The stamp of what the analysis has published; by default the worker's counts. A frame of
  // the graphics layer copies and reads the measurements only when it moved or something else
  // may change the picture. Replace it together with snapshotSource.
  std::function<spectrum_ui::Publication()> publicationSource;
  // Fills `read` with the loudness history's maxima and its newest `seconds` in about `points`
  // buckets; by default from the worker under its history mutex.
  std::function<void(double seconds, std::size_t points, spectrum_ui::LoudnessHistoryRead& read)>
      loudnessSource;
  // The remote display's status; by default the plug-in's.
  std::function<spectrum_ui::RemoteStatus()> remoteSource;
  // Asks the analysis to wake the main loop at its next news; false when nothing can (no main
  // loop timer to tick). By default the worker's.
  std::function<bool()> newsWaker;
  // The pixel scale used while no window is attached.
  float windowlessScale = 1.f;

  // Opens web and mail addresses, files and folders; by default through the graphics layer.
  // False when nothing could open it.
  std::function<bool(const std::string& url)> openUrl;
  // Main thread. Opens a file or folder of ours (`what` names it in the box); where it is
  // missing or nothing opens it, a box says where it is.
  void OpenOrSayWhere(const std::string& what, const std::string& path);

  // What the view keeps between frames, read-only, for tests and probes.
  const spectrum_ui::Model& CurrentModel() const { return model; }
  SpectrumAnalyzer& Plugin() const { return plugin; }
  const spectrum_ui::Layout& FrameLayout() const { return frameLayout; }
  const spectrum::SpectrumDisplay& SpectrumCurves() const { return spectrumDisplay; }
  const spectrum::SpectrumDisplay& StereoCurves() const { return stereoDisplay; }
  const spectrum_ui::SpectrogramImage& Spectrogram() const { return spectrogramImage; }
  const spectrum_ui::StereoCloudImage& StereoCloud() const { return stereoCloudImage; }
  const spectrum_ui::GonioGlowImage& GonioGlow() const { return gonioGlowImage; }
  const spectrum::PhaseMeter& Phase() const { return phaseMeter; }
  const spectrum_ui::PhaseHistoryImage& PhaseHistory() const { return phaseHistoryImage; }
  // The analysis time of the last snapshot the phase meter read.
  double PhaseSeconds() const { return phaseLastSeconds; }
  double SilenceSeconds() const { return silenceSeconds; }
  // How many times the QR code was encoded.
  std::int64_t QrEncodes() const { return qrEncodes; }
  // The running drag (a HitKind, 0 for none), the parameter a text entry edits (-1: none), and
  // whether picked colours wait for the release to be saved.
  spectrum_ui::HitKind DragKind() const { return dragKind; }
  std::int32_t EditedParam() const { return editParam; }
  bool ColoursUnsaved() const { return coloursDirty; }

  // The test seam into the interaction state: tests and probes open pages, tabs and menus or
  // place the pointer here without the clicks that lead there. A frame or a mouse event refills
  // everything the window, the plug-in and the shared stores own.
  spectrum_ui::Model& ModelForTests() {
    touched = true;
    return model;
  }
  // Frames of the graphics layer that read and stepped nothing, as nothing asked for one.
  std::int64_t IdleFrames() const { return idleFrames; }
  // How many times the drawing of a module of `kind` was recorded to learn whether it changed.
  std::int64_t Recordings(spectrum_ui::ModuleKind kind) const {
    return shownValues[kind].recordings;
  }

 private:
  bool Shows(spectrum_ui::ModuleKind kind) const;

  std::string qrUrl;
  double silenceSeconds = 0;
  TimePoint lastAudioPoll{};
  // The host's count of changes to its device list, as last read.
  std::uint64_t seenListChanges = 0;
  SpectrumAnalyzer& plugin;
  spectrum_ui::Model model;
  spectrum::SpectrumDisplay spectrumDisplay;
  TimePoint lastFrameTime{};
  bool hasLastFrame = false;
  spectrum::SpectrumDisplay spectrogramDisplay;
  std::vector<float> spectrogramPrevious;
  spectrum_ui::SpectrogramImage spectrogramImage;
  spectrum::SpectrumDisplay stereoDisplay;
  spectrum_ui::StereoCloudImage stereoCloudImage;
  spectrum_ui::GonioGlowImage gonioGlowImage;
  spectrum::PhaseMeter phaseMeter;
  spectrum_ui::PhaseHistoryImage phaseHistoryImage;
  double phaseLastSeconds = 0;
  std::array<double, 2> levelHoldTimer{};
  double gonioLastSeconds = 0;
  std::array<double, 2> crestHold{-std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
  std::array<double, 2> crestHoldTimer{};
  std::array<double, 2> crestPower{};
  bool pickerSynced = false;

  // The frame's snapshot copy and layout; kept between frames so their buffers are reused. The
  // layout is computed once per frame and shared by the readers, the damage and the drawing.
  spectrum::Snapshot frameSnapshot;
  spectrum_ui::Layout frameLayout;
  // The drawing context's images of the picture caches.
  spectrum_ui::FrameResources frameResources;
  std::int64_t qrEncodes = 0;

  // Input state.
  enum TextEntryPurpose : std::int32_t { PresetName = 0, ColourSetName = 1, ParameterValue = 2 };
  std::optional<spectrum_ui::ModuleKind> movingCandidate;
  std::int32_t editParam = -1;
  std::int32_t textPurpose = PresetName;
  spectrum_ui::HitKind dragKind = spectrum_ui::HitKind::None;  // the hit that began the drag
  std::int32_t sliderRow = -1;
  std::int32_t averageChoice = 2;
  spectrum_ui::ModuleLayout dragLayout;
  spectrum_ui::ModuleDivider dragDivider;
  float dragStartX = 0;
  float dragStartY = 0;
  float lastPointerX = 0;
  float lastPointerY = 0;
  bool coloursDirty = false;
  bool drawing = false;
  // What each module's readings show. Readings whose last bits move (the analysis of a steady
  // tone) draw the same pixels: a module is drawn again only when its drawing, recorded at the
  // precision it is drawn at, no longer matches the recording `drawn` that its key's `shown`
  // stands for. `seen`: the exact key of everything the module's drawing read at the last
  // recording. Each picture of the module the window shows was drawn from a recording within a
  // level of `drawn` (nvgRecordingsMatch), as is the drawing now: the two differ by at most two.
  // Where the module's readings can be keyed as drawn (spectrum_ui::DrawnKeyOf), `drawnKey` is
  // that key for `drawn` and `matched` holds those of the last recordings that matched it (a
  // steady tone's last bits cycle through a few states): a drawing with any of them would record
  // the same as that recording, so it is not recorded again. `recordings`: how many times the
  // module's drawing was recorded.
  struct ShownValues {
    bool valid = false;
    std::uint64_t seen = 0;
    std::uint64_t shown = 0;
    NVGrecording drawn;
    std::optional<std::uint64_t> drawnKey;
    std::array<std::uint64_t, 16> matched{};
    std::size_t matchedCount = 0;
    std::int64_t recordings = 0;
    // Whether `drawn` records the picture the window shows: not after frames drawn without
    // recording them.
    bool drawnShown = false;
    // Recordings in a row that found a new picture, and the frames still to be drawn without
    // recording: a picture that changes at every frame (music) is drawn straight away, and looked
    // at again after a growing pause to learn when it comes to rest.
    int changesInARow = 0;
    int unrecordedLeft = 0;
    // A frame that answered input kept the key of an unrecorded picture: the next frame draws it.
    bool owedRedraw = false;
    // Whether a drawing with `key` records what `drawn` stands for.
    bool Known(std::uint64_t key) const {
      return key == drawnKey || std::find(matched.begin(), matched.begin() + matchedCount, key) !=
                                    matched.begin() + matchedCount;
    }
    void Matched(std::uint64_t key) {
      matched[matchedCount < matched.size() ? matchedCount++ : recordings % matched.size()] = key;
    }
  };
  spectrum_ui::PerKind<ShownValues> shownValues;
  NVGrecording recording;
  // The longest pause of recordings for a module whose picture keeps changing: once it comes to
  // rest it is drawn at most this many frames more.
  static constexpr int kMostFramesUnrecorded = 8;
  // The frame keys of the model now, each module's values by what they show; a module whose
  // picture keeps changing may be taken as changed without recording it if `unrecordedAllowed`.
  spectrum_ui::FrameKeys KeysNow(float pixelScale, bool unrecordedAllowed);
  // Takes a module's new values: by recording its drawing to learn whether its picture changed,
  // or, while it keeps changing, as a new picture without recording it.
  void TakeValues(NVGcontext* vg, ShownValues& v, const spectrum_ui::PlacedModule& placed,
                  std::uint64_t values, std::optional<std::uint64_t> drawnKey, float pixelScale,
                  bool unrecordedAllowed);
  // Records the module's drawing into `recording`, as the frame would draw it.
  void RecordModule(NVGcontext* vg, const spectrum_ui::PlacedModule& placed, float pixelScale);
  // The keys of the picture in the window's back buffer; invalid until a frame was drawn
  // through AddDamage.
  spectrum_ui::FrameKeys drawnKeys;
  bool drawnKeysValid = false;
  bool framePrepared = false;
  // Frames of the graphics layer that found nothing to read or step (see Idle).
  std::int64_t idleFrames = 0;
  // The last frame of the graphics layer found nothing to read or step; `newsFound`: IsDirty
  // found something since, which the next frame steps without looking again.
  bool resting = false;
  bool newsFound = false;
  // The last look at the rest (Idle) found no stream running.
  bool restsFrozen = false;
  // True when stepping a frame now would change nothing: the readers have come to rest (see
  // Settle) or no stream runs, and since then nothing new was measured, no input arrived and
  // nothing else the model holds changed. Keeps the clock and the silence count going.
  bool Idle();
  // Whether what the analysis published since the last stepped frame holds the same readings;
  // `frozen`: no stream runs, so a later analysis time moves nothing.
  bool NothingNew(bool frozen);
  // After a stepped frame with `keys`: whether the readers have come to rest. `measuredOn`: the
  // frame read a later analysis time than the one before it.
  void Settle(const spectrum_ui::FrameKeys& keys, bool measuredOn);
  // A hash of everything the readers keep from frame to frame.
  std::uint64_t ReaderState() const;
  // Nothing scrolls with time alone.
  bool Resting() const;
  // The publication stamp taken before the last stepped frame's copy, the readings that frame
  // read, and its scale.
  spectrum_ui::Publication readStamp;
  std::uint64_t readReadings = 0;
  float readScale = 0;
  // A copy of what was published, to tell whether it is news, the stamp taken before it and its
  // readings; `newsCopied` while it waits to be the next stepped frame's copy.
  spectrum::Snapshot newsCopy;
  spectrum_ui::Publication newsStamp;
  std::uint64_t newsReadings = 0;
  bool newsCopied = false;
  // The last two frames stepped drew the same and left the readers' state as it was, and
  // Resting() held; over a later analysis time too.
  bool settled = false;
  bool settledOverTime = false;
  std::uint64_t readerState = 0;
  bool readerStateValid = false;
  // Input reached the view since the last frame stepped.
  bool touched = true;
  // Input that changed only what a menu of the top bar shows (opened, closed, a row under the
  // pointer) is drawn by a frame of its own, before the measurements that wait are read: the
  // click shows within the menu's drawing time instead of a whole frame's. False when the input
  // changed more, or when the frame before already answered input alone (`answeredInput`), so
  // that a pointer moving on never holds the readings back.
  bool AnswerInputFirst(std::vector<iplug::igraphics::IRECT>& areas);
  bool answeredInput = false;

  // The parts of ReadMeterData: the levels, balance and correlation that the level, goniometer
  // and phase modules show, and the surround levels.
  void ReadLevels(const spectrum::Snapshot& copy, double dt);
  void ReadSurroundLevels(const spectrum::SurroundSnapshot& surround);
  void ReadScope(const spectrum::Snapshot& copy, double dt);
  void ReadGoniometer(const spectrum::Snapshot& copy, double dt);
  // `pairs`: the frame's new pairs (may be empty).
  void UpdateGonioGlow(const std::vector<float>& pairs, double dt, double speedHold);

  // The presses of OnMouseDown by topic; each returns whether the hit was its own.
  bool PressWindow(const spectrum_ui::Hit& hit);
  bool PressTopBar(const spectrum_ui::Hit& hit);
  bool PressModuleChrome(const spectrum_ui::Hit& hit, float x, float y);
  bool PressModuleButton(const spectrum_ui::Hit& hit);
  bool PressSettingsPage(const spectrum_ui::Hit& hit, float x);
  bool PressColoursPage(const spectrum_ui::Hit& hit, float x, float y);
  bool PressSavedColours(const spectrum_ui::Hit& hit);
  bool PressAudioPage(const spectrum_ui::Hit& hit);
  void OpenSettings(std::optional<spectrum_ui::ModuleKind> module, spectrum_ui::SettingsTab tab);
  void ShowColourPage(bool colours);
  void ResetPaletteToTheme();
  void DeletePreset(int index);
  // Reads the audio input with its list of inputs now, whatever the poll interval.
  void PollAudioNow();
};

namespace spectrum_ui {
// The whole text as one decimal number in any locale ("," reads as "."); false for anything
// that is not one finite decimal number, leaving `value` as it was.
bool ReadTypedNumber(std::string text, double& value);

// The factory the program registers with the plug-in's layout function.
iplug::igraphics::IControl* MakeAnalyzerView(const iplug::igraphics::IRECT& bounds,
                                             SpectrumAnalyzer& plug);
}  // namespace spectrum_ui
