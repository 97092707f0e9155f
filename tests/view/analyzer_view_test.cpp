/*
 * Checks the analyser view's per-frame model update through ViewRig, which holds a plugin, a view,
 * an editable snapshot and a clock. Frame runs one frame, and Step and StepFrames advance the
 * clock by a given step and run more frames. The first Frame has no time step, so needles, gains
 * and spectrogram columns change only from the next one. The cases cover meter ballistics, the
 * silence timer, images sized from plot size and scale, how often the loudness, remote and
 * audio-input sources are read, and the replacement of non-finite snapshot values before they
 * reach the model.
 */
#include "view/analyzer_view.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/plugin/device_control_fixture.h"
#include "tests/view/view_rig.h"
#include "ui/window_layout.h"
#include "view/view_tables.h"

namespace {

using view_test::kFrame;
using view_test::ViewRig;

// Doubles used to fill snapshot fields with values that are not finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

int Frames(double seconds) { return static_cast<int>(std::lround(seconds * 60)); }

// One frame of interleaved (L, R) pairs of a sine at `amplitude`, L = R.
std::vector<float> SineFrame(float amplitude, int pairs = 1200) {
  // The sine has a period of 48 pairs, so 1200 pairs hold 25 whole periods, and the sample at k =
  // 12 reaches the full amplitude.
  std::vector<float> frame;
  for (int k = 0; k < pairs; ++k) {
    const float v = amplitude * static_cast<float>(std::sin(2 * M_PI * k / 48.0));
    frame.push_back(v);
    frame.push_back(v);
  }
  return frame;
}

// Checks the view's fixed settings: a 32-character text entry, no bound parameter, dirty from the
// start, and a 120 by 160 phase history. After one frame the model must point at the view's own
// curves and images rather than hold copies of them, and must carry the plugin's parameters and
// layout.
TEST(AnalyzerView, IsBuiltAsTheWindowsOneControlForThisPlatform) {
  ViewRig rig({0});
  const AnalyzerView& view = *rig.view;
  EXPECT_EQ(view.GetTextEntryLength(), 32);
  EXPECT_EQ(view.GetParamIdx(), iplug::kNoParameter);
  EXPECT_TRUE(rig.view->IsDirty());
  EXPECT_EQ(view.CurrentModel().version, "1.11");
  EXPECT_EQ(view.CurrentModel().buildDate, "Nov 26 2026");
  EXPECT_EQ(view.CurrentModel().format, "Standalone");
  EXPECT_EQ(view.CurrentModel().platform, "Linux");
  EXPECT_EQ(view.PhaseHistory().width, 120);
  EXPECT_EQ(view.PhaseHistory().height, 160);

  rig.view->Frame();
  EXPECT_EQ(view.CurrentModel().spectrum, &view.SpectrumCurves());
  EXPECT_EQ(view.CurrentModel().spectrogramImage, &view.Spectrogram());
  EXPECT_EQ(view.CurrentModel().stereoCloudImage, &view.StereoCloud());
  EXPECT_EQ(view.CurrentModel().gonioGlowImage, &view.GonioGlow());
  EXPECT_EQ(view.CurrentModel().phase, &view.Phase());
  EXPECT_EQ(view.CurrentModel().phaseHistoryImage, &view.PhaseHistory());
  EXPECT_EQ(view.CurrentModel().params[kFftSize], 2) << "the parameters reach the model";
  EXPECT_EQ(view.CurrentModel().layout, rig.plug->ReadLayout());
}

// With peaks and VU levels set before the first frame, levels and holds are taken over at once.
// The needles stay at 0, and the spectrogram gets no column and keeps its blank level of -400.
TEST(AnalyzerView, TheFirstFrameHasNoTimeStep) {
  ViewRig rig({0, 3, 2, 6});
  rig.snapshot.peak = {-6, -12, -8, -30};
  rig.snapshot.vu = {-10, -14, -12, -40};
  rig.view->Frame();
  const spectrum_ui::Model& m = rig.view->CurrentModel();
  EXPECT_EQ(m.vuNeedle[0], 0.f) << "needles do not move in a frame of no time";
  EXPECT_EQ(m.vuNeedle[1], 0.f);
  EXPECT_EQ(m.vuLevel[0], -10);
  EXPECT_EQ(m.meters.hold[0], -6) << "holds take the current peaks";
  EXPECT_EQ(m.meters.hold[1], -12);
  EXPECT_EQ(rig.view->Spectrogram().writeColumn, 0) << "no spectrogram column";
  EXPECT_EQ(rig.view->Spectrogram().columnClock, 0);
  for (float level : rig.view->Spectrogram().levels) ASSERT_EQ(level, -400.f);
  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(m);
  // One curve point per two plot points, truncated: a 601-point plot gives 300.
  EXPECT_EQ(rig.view->SpectrumCurves().curve[0].size(),
            static_cast<size_t>(layout.spectrumPlot.w * 0.5f))
      << "a spectrum column per two points of the plot";

  rig.Step(kFrame);
  EXPECT_GT(m.vuNeedle[0], 0.f) << "the next frame moves them";
}

struct SilenceCase {
  const char* name;
  bool overlayOpen;
  bool host;
  double peakMaxDb;  // the maxima since the reset
  double peakDb;     // the falling peaks
  double seconds;
  double silence;  // the silence timer afterwards
  bool noSignal;
};

// The no-signal banner needs more than 3 s of silence: 181 frames at 60 a second is 3.02 s and
// shows it, while 179 frames is 2.98 s and does not. An open overlay holds the timer at 0, a peak
// of -89 dB keeps it at 0, and without a host the timer runs but the banner never shows.
TEST(AnalyzerView, TheSilenceTimerFollowsTheFallingPeaks) {
  const SilenceCase cases[] = {
      {"overlay open for 10 s of silence", true, true, -240, -240, 10, 0, false},
      {"3.02 s at -240 with the host", false, true, -240, -240, 181 * kFrame, 181 * kFrame, true},
      {"2.98 s at -240 with the host", false, true, -240, -240, 179 * kFrame, 179 * kFrame, false},
      // The maxima never fall after sound was seen; the falling peaks do.
      {"silence after sound", false, true, -3, -240, 181 * kFrame, 181 * kFrame, true},
      {"just above -90 dB", false, true, -89, -89, 10, 0, false},
      {"no host", false, false, -240, -240, 10, 10, false},
  };
  for (const SilenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig({0}, c.host);
    rig.snapshot.peakMax = {c.peakMaxDb, c.peakMaxDb};
    rig.snapshot.peak = {c.peakDb, c.peakDb, c.peakDb, c.peakDb};
    // The first frame has no time step, so only the frames stepped after it add to the timer.
    rig.view->Frame();
    // The overlay flag is set after the first frame so that it is in force for every stepped
    // frame.
    rig.view->ModelForTests().settingsOpen = c.overlayOpen;
    rig.StepFrames(Frames(c.seconds), kFrame);
    EXPECT_NEAR(rig.view->SilenceSeconds(), c.silence, 1e-6);
    EXPECT_EQ(rig.view->CurrentModel().audio.noSignal, c.noSignal);
    EXPECT_EQ(rig.view->CurrentModel().audio.host, c.host);
    // The layout the frame hands to the drawing follows the audio input read in that frame.
    EXPECT_EQ(rig.view->FrameLayout().noSignalBanner,
              spectrum_ui::ComputeLayout(rig.view->CurrentModel()).noSignalBanner);
  }
}

struct SpectrogramCase {
  const char* name;
  float scale;
  int time;       // Spectrogram Time
  int direction;  // Spectrogram Direction
  int width, height;
  int columnsPerFrame;
};

// Sets the model's window so that the spectrogram plot is exactly w x h points.
void FitSpectrogramPlot(spectrum_ui::Model& model, float w, float h) {
  // Up to eight passes move the window by whatever the plot still lacks, because the plot does not
  // grow point for point with the window. The loop returns as soon as both sides match exactly,
  // and otherwise leaves the last try in place.
  for (int i = 0; i < 8; ++i) {
    const spectrum_ui::Rect plot = spectrum_ui::ComputeLayout(model).spectrogramPlot;
    if (plot.w == w && plot.h == h) return;
    model.width += w - plot.w;
    model.height += h - plot.h;
  }
}

// The image is the plot in pixels: 600 by 300 points at scale 2 is 1200 by 600. Four columns are
// written per frame at scale 2 and 5 s, and half as many at scale 1 or at 10 s. The waterfall
// direction swaps the axes, giving 600 by 1200 with 2 columns per frame.
TEST(AnalyzerView, TheSpectrogramImageFollowsThePlotInPixelsAndItsTimeSetting) {
  const SpectrogramCase cases[] = {
      {"600x300 at scale 2, 5 s", 2, 0, 0, 1200, 600, 4},
      {"600x300 at scale 1, 5 s", 1, 0, 0, 600, 300, 2},
      {"600x300 at scale 2, 10 s", 2, 1, 0, 1200, 600, 2},
      {"waterfall 600x300 at scale 2, 5 s", 2, 0, 1, 600, 1200, 2},
  };
  for (const SpectrogramCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig({6});
    rig.view->windowlessScale = c.scale;
    rig.SetParam(kSpectrogramTime, c.time);
    rig.SetParam(kSpectrogramDirection, c.direction);
    // The model takes the plugin's layout before fitting, so the plot being fitted is the
    // spectrogram's.
    rig.view->ModelForTests().layout = rig.plug->ReadLayout();
    FitSpectrogramPlot(rig.view->ModelForTests(), 600, 300);
    rig.view->Frame();
    const spectrum_ui::Rect plot =
        spectrum_ui::ComputeLayout(rig.view->ModelForTests()).spectrogramPlot;
    ASSERT_EQ(plot.w, 600);
    ASSERT_EQ(plot.h, 300);
    const spectrum_ui::SpectrogramImage& img = rig.view->Spectrogram();
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    for (int frame = 1; frame <= 5; ++frame) {
      rig.Step(kFrame);
      // writeColumn wraps at the image width; for example, 5 frames of 4 columns reach column 20.
      EXPECT_EQ(img.writeColumn, frame * c.columnsPerFrame % img.width) << "frame " << frame;
    }
  }
}

struct AutoGainCase {
  const char* name;
  std::vector<std::vector<float>> frames;
  float gain;
};

// The gain lifts the 98th percentile of the sample magnitudes to 0.85, kept between 1 and 16. A
// full-scale sine would need 0.85 and gets 1, a half-scale sine gets 1.7, and a whisper or no
// usable data gets 16.
TEST(AnalyzerView, GoniometerAutoGainBringsThe98thPercentileTo085) {
  const AutoGainCase cases[] = {
      {"no data", {}, 16},
      {"frames of fewer than two values", {{0.5f}, {}}, 16},
      {"a full-scale sine", {SineFrame(1)}, 1},
      {"a half-scale sine", {SineFrame(0.5f)}, 0.85f / 0.5f},
      {"a whisper", {SineFrame(0.001f)}, 16},
  };
  for (const AutoGainCase& c : cases) {
    EXPECT_NEAR(spectrum_ui::GonioAutoGain(c.frames), c.gain, 0.01f) << c.name;
  }
}

struct ScopeCase {
  const char* name;
  float first;   // every scope sample in the first second
  float second;  // and in the second
  float gain;    // scopeGain after the second
};

TEST(AnalyzerView, TheScopeGainRisesWithTimeAndFallsHalfWayPerFrame) {
  const ScopeCase cases[] = {
      {"samples all 0.5", 0.5f, 0.5f, 1.6f},
      {"silence", 0, 0, 16},
      {"full scale", 1, 1, 1},
      {"falls half way to a lower target", 0, 0.5f, (16 + 1.6f) / 2},
  };
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig({5});
    rig.view->Frame();
    // The first frame has no time step, so the gain keeps its starting value of 1.
    EXPECT_EQ(rig.view->CurrentModel().meters.scopeGain, 1.f) << "no change in a frame of no time";
    for (float sample : {c.first, c.second}) {
      rig.snapshot.scopeL.assign(spectrum::kScopeLength, sample);
      // The right channel mirrors the left with the sign flipped, at the same magnitude.
      rig.snapshot.scopeR.assign(spectrum::kScopeLength, -sample);
      rig.Step(1.0);
    }
    // The last case sets silence first, with a target of 16, and then 0.5, with a target of 1.6.
    // The result, 8.8, lies half way between them, so a falling target is approached half way per
    // frame while a rising one is reached within the second.
    EXPECT_NEAR(rig.view->CurrentModel().meters.scopeGain, c.gain, 1e-5f);
  }
}

struct GonioCase {
  const char* name;
  float start;  // the gain before
  float amplitude;
  float gain;  // after one second
};

// One step of one second. With no signal the gain rises from 4 to 16; a full-scale sine keeps a
// gain of 1, and from a start of 4 it falls half way to its target of 1, ending at 2.5.
TEST(AnalyzerView, TheGoniometerGainFollowsItsFramesOverTheSpeedsHoldTime) {
  const GonioCase cases[] = {
      {"no signal rises to 16 within the hold time", 4, 0, 16},
      {"a full-scale sine holds at 1", 1, 1, 1},
      {"a full-scale sine falls half way per frame", 4, 1, 2.5f},
  };
  for (const GonioCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig({4});
    rig.view->Frame();
    rig.view->ModelForTests().meters.gonioGain = c.start;
    for (size_t k = 0; k < spectrum::kScopeLength; ++k) {
      rig.snapshot.scopeL[k] = c.amplitude * static_cast<float>(std::sin(2 * M_PI * k / 48.0));
    }
    rig.snapshot.scopeR = rig.snapshot.scopeL;
    // The snapshot's clock moves to 1 s together with the one-second step.
    rig.snapshot.seconds = 1;
    rig.Step(1.0);
    EXPECT_NEAR(rig.view->CurrentModel().meters.gonioGain, c.gain, 1e-4f);
    ASSERT_EQ(rig.view->CurrentModel().meters.gonioFrames.size(), 1u);
    // 4096 pairs taken every third give 1366 pairs, 2732 floats.
    EXPECT_EQ(rig.view->CurrentModel().meters.gonioFrames[0].size(), 2u * 1366)
        << "the newest 4096 pairs, every third";
  }
}

// The left buffer holds kScopeLength samples but the right only 100, so 100 pairs are built, 200
// floats.
TEST(AnalyzerView, TheGoniometerPairsNeverRunPastTheShorterScopeBuffer) {
  ViewRig rig({4});
  rig.view->Frame();
  rig.snapshot.scopeL.assign(spectrum::kScopeLength, 0.5f);
  rig.snapshot.scopeR.assign(100, 0.5f);
  rig.snapshot.seconds = 1;
  rig.Step(1.0);
  ASSERT_EQ(rig.view->CurrentModel().meters.gonioFrames.size(), 1u);
  EXPECT_EQ(rig.view->CurrentModel().meters.gonioFrames[0].size(), 200u);
}

struct VuCase {
  int channels;  // VU Channels
  double left, right;
};

// The same four VU levels feed each setting. Setting 0 takes the first two, setting 1 the third on
// both needles, and setting 2 the third and fourth. The peaks follow the same sources and, as set,
// lie 1 dB below.
TEST(AnalyzerView, TheVuChannelsChooseTheNeedlesSources) {
  const VuCase cases[] = {{0, -20, -30}, {1, -10, -10}, {2, -10, -40}};
  for (const VuCase& c : cases) {
    SCOPED_TRACE(c.channels);
    ViewRig rig({2});
    rig.SetParam(kVuChannels, c.channels);
    rig.snapshot.vu = {-20, -30, -10, -40};
    rig.snapshot.peak = {-21, -31, -11, -41};
    rig.view->Frame();
    rig.Step(1.0);
    const spectrum_ui::Model& m = rig.view->CurrentModel();
    EXPECT_EQ(m.vuLevel[0], c.left);
    EXPECT_EQ(m.vuLevel[1], c.right);
    EXPECT_EQ(m.vuPeak[0], c.left - 1);
    EXPECT_EQ(m.vuPeak[1], c.right - 1);
    // At most 0.1 s counts, with 0.16 s to reach the target; 0 VU = -18 dBFS.
    const double k = 1 - std::exp(-0.1 / 0.16);
    // For example, -20 dBFS is -2 VU; less 3 dB gives 10^(-5/20), about 0.562, and times k, about
    // 0.465, the needle reads about 0.261, with 1.05 as the cap.
    EXPECT_NEAR(m.vuNeedle[0], std::min(1.05, std::pow(10, (c.left + 18 - 3) / 20)) * k, 1e-5);
    EXPECT_NEAR(m.vuNeedle[1], std::min(1.05, std::pow(10, (c.right + 18 - 3) / 20)) * k, 1e-5);
  }
}

struct LoudnessHistoryCase {
  int history;  // the loudness history setting
  double seconds;
  float maxMomentary, maxShortTerm;
  double readMaxM, readMaxS;
};

// History setting 0 asks the source for 30 s, setting 2 for 300 s and setting 3 for 0 s. The point
// count is half the graph width, truncated. Maxima of -200 read as minus infinity, and the trace
// is copied into the model as given.
TEST(AnalyzerView, TheLoudnessHistoryComesThroughItsSourceForTheGraphsWidth) {
  const LoudnessHistoryCase cases[] = {
      {0, 30, -12.5f, -14.f, -12.5, -14},
      {2, 300, -200.f, -30.f, -kInf, -30},
      {3, 0, -200.f, -200.f, -kInf, -kInf},
  };
  for (const LoudnessHistoryCase& c : cases) {
    SCOPED_TRACE(c.history);
    ViewRig rig({1});
    rig.SetParam(kLoudnessHistory, c.history);
    double askedSeconds = -1;
    std::size_t askedPoints = 0;
    rig.view->loudnessSource = [&](double seconds, std::size_t points,
                                   spectrum_ui::LoudnessHistoryRead& read) {
      askedSeconds = seconds;
      askedPoints = points;
      read.maxMomentary = c.maxMomentary;
      read.maxShortTerm = c.maxShortTerm;
      read.trace.momentary = {-20, -18};
      read.trace.shortTerm = {-22, -21};
      read.trace.age = {1.5f, 0.5f};
      read.trace.seconds = 2;
    };
    rig.Step(kFrame);
    const spectrum_ui::Model& m = rig.view->CurrentModel();
    const float graph = spectrum_ui::ComputeLayout(m).loudnessGraph.w;
    ASSERT_GT(graph, 0);
    EXPECT_EQ(askedSeconds, c.seconds);
    EXPECT_EQ(askedPoints, static_cast<std::size_t>(std::trunc(graph * 0.5f)));
    EXPECT_EQ(m.loudness.historyMaxM, c.readMaxM) << "-200 reads as none";
    EXPECT_EQ(m.loudness.historyMaxS, c.readMaxS);
    EXPECT_EQ(m.loudness.historyM, (std::vector<float>{-20, -18}));
    EXPECT_EQ(m.loudness.historyS, (std::vector<float>{-22, -21}));
    EXPECT_EQ(m.loudness.historyAge, (std::vector<float>{1.5f, 0.5f}));
    EXPECT_EQ(m.loudness.historySeconds, 2);
  }
}

struct RemoteStep {
  const char* address;
  int port;
  std::int64_t encodes;  // QR encodings so far
  int size;              // QR modules per side
};

// Each status runs three frames. The encode count rises only when the address or port changes, so
// repeated frames with an unchanged status cost no encoding. An empty address clears the code to
// size 0 without encoding, and the longer address needs a larger code, 29 modules a side against
// 25.
TEST(AnalyzerView, TheQrCodeIsEncodedOnlyWhenTheRemoteAddressChanges) {
  const RemoteStep steps[] = {
      {"192.168.1.20", 8080, 1, 25},
      {"192.168.1.20", 8080, 1, 25},
      {"192.168.1.20", 8081, 2, 25},
      {"192.168.1.20", 8081, 2, 25},
      {"", 8081, 2, 0},
      {"192.168.100.200", 18081, 3, 29},
  };
  ViewRig rig({0});
  spectrum_ui::RemoteStatus status;
  status.running = true;
  rig.view->remoteSource = [&status] { return status; };
  // The remote settings page is open for every step of the test.
  rig.view->ModelForTests().settingsOpen = true;
  rig.view->ModelForTests().settingsTab = spectrum_ui::SettingsTab::Remote;
  for (const RemoteStep& s : steps) {
    SCOPED_TRACE(std::string(s.address) + ":" + std::to_string(s.port));
    status.address = s.address;
    status.port = s.port;
    rig.StepFrames(3, kFrame);
    const spectrum_ui::Model::Remote& remote = rig.view->ModelForTests().remote;
    EXPECT_EQ(rig.view->QrEncodes(), s.encodes);
    EXPECT_EQ(remote.qrSize, s.size);
    EXPECT_EQ(remote.qr.size(), static_cast<size_t>(s.size * s.size));
    EXPECT_TRUE(remote.on);
    EXPECT_EQ(remote.server.port, s.port);
  }
}

// EncodeQr refuses a 4000-character text and clears both outputs. The view then shows no code and
// encodes that address only once, not again on each later frame.
TEST(AnalyzerView, AnAddressTooLongForAQrCodeShowsNoCode) {
  std::vector<bool> modules{true};
  std::int32_t size = 7;
  EXPECT_FALSE(spectrum_ui::EncodeQr(std::string(4000, 'a'), modules, size));
  EXPECT_TRUE(modules.empty());
  EXPECT_EQ(size, 0);

  ViewRig rig({0});
  spectrum_ui::RemoteStatus status;
  status.address = std::string(4000, 'a');
  status.port = 8080;
  rig.view->remoteSource = [&status] { return status; };
  rig.view->ModelForTests().settingsOpen = true;
  rig.view->ModelForTests().settingsTab = spectrum_ui::SettingsTab::Remote;
  rig.view->Frame();
  EXPECT_EQ(rig.view->CurrentModel().remote.qrSize, 0);
  EXPECT_TRUE(rig.view->CurrentModel().remote.qr.empty());
  EXPECT_EQ(rig.view->QrEncodes(), 1) << "refused once, not retried every frame";
  rig.Step(kFrame);
  EXPECT_EQ(rig.view->QrEncodes(), 1);
}

bool AllFinite(const std::vector<float>& values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

TEST(AnalyzerView, NonFiniteSnapshotValuesNeverReachTheCurvesOrTheMeters) {
  // Every field of the snapshot gets NaN or infinity, including a channel count of 1000. After 31
  // frames the model, curves and images must hold only finite values, the correlation and pair
  // flags must read as not valid, and the channel count must be at most 12.
  ViewRig rig({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Style 1 for both displays, so the second look of each runs too.
  rig.SetParam(kGoniometerStyle, 1);
  rig.SetParam(kStereoSpectrumStyle, 1);
  spectrum::Snapshot& s = rig.snapshot;
  s.sampleRate = kInf;
  s.seconds = kNaN;
  s.peak = {kNaN, kInf, -kInf, kNaN};
  s.peakMax = {kNaN, kNaN};
  s.rms = {kInf, kNaN};
  s.vu = {kNaN, kNaN, kInf, -kInf};
  s.truePeak = {kNaN, kInf};
  s.correlation = kNaN;
  s.correlationValid = true;
  for (auto& bins : s.spectrum) {
    for (size_t i = 0; i < bins.size(); ++i)
      bins[i] = i % 3 == 0 ? NAN : i % 3 == 1 ? INFINITY : -30;
  }
  for (size_t k = 0; k < s.scopeL.size(); ++k) {
    s.scopeL[k] = k % 2 ? NAN : 0.5f;
    s.scopeR[k] = k % 2 ? -INFINITY : 0.5f;
  }
  s.bands.valid = true;
  for (size_t b = 0; b < spectrum::kPhaseBandCount; ++b) {
    s.bands.cross[b] = NAN;
    s.bands.powerL[b] = INFINITY;
    s.bands.powerR[b] = 1;
  }
  s.surround.channels = 1000;
  s.surround.peak.fill(kNaN);
  s.surround.pairCorrelation.fill(kInf);
  s.surround.pairValid.fill(true);
  rig.view->Frame();
  rig.StepFrames(30, kFrame);

  const spectrum_ui::Model& m = rig.view->CurrentModel();
  EXPECT_TRUE(std::isfinite(m.sampleRate));
  for (int c = 0; c < 2; ++c) {
    EXPECT_TRUE(std::isfinite(m.meters.hold[c])) << c;
    EXPECT_TRUE(std::isfinite(m.meters.peak[c])) << c;
    EXPECT_TRUE(std::isfinite(m.vuNeedle[c])) << c;
  }
  EXPECT_FALSE(m.meters.correlationValid);
  EXPECT_LE(m.meters.channels, 12u);
  for (bool valid : m.meters.pairValid) EXPECT_FALSE(valid);
  EXPECT_TRUE(std::isfinite(m.meters.scopeGain));
  EXPECT_TRUE(std::isfinite(m.meters.gonioGain));
  for (const auto& frame : m.meters.gonioFrames) EXPECT_TRUE(AllFinite(frame));
  EXPECT_TRUE(AllFinite(m.meters.scopeL));
  EXPECT_TRUE(AllFinite(m.meters.scopeR));
  for (int c = 0; c < 2; ++c) {
    EXPECT_TRUE(AllFinite(rig.view->SpectrumCurves().curve[c])) << c;
    EXPECT_TRUE(AllFinite(rig.view->StereoCurves().curve[c])) << c;
  }
  EXPECT_TRUE(AllFinite(rig.view->SpectrumCurves().peak));
  EXPECT_TRUE(AllFinite(rig.view->Spectrogram().levels));
  for (float c : rig.view->Phase().correlation) EXPECT_TRUE(std::isfinite(c));
}

// Every float of a snapshot that is not finite is replaced, wherever it lies in its run (the
// runs are read eight at a time, with a tail of fewer), and every finite one is left bit for bit:
// negative zero, the smallest and the largest.
TEST(AnalyzerView, SanitisingReplacesEachValueThatIsNotFiniteAndKeepsEveryOther) {
  // Both signs of NaN and both infinities.
  const float odd[] = {NAN, INFINITY, -INFINITY, -NAN};
  // Negative zero, the smallest subnormal, the largest float and two plain values, each of which
  // must survive bit for bit.
  const float kept[] = {-0.0f, 1e-45f, std::numeric_limits<float>::max(), -3.5f, 0.25f};
  // Lengths around the run of eight: shorter, exact, one over, two runs, and two runs with a tail
  // of five.
  for (const std::size_t n : {1u, 7u, 8u, 9u, 16u, 21u}) {
    spectrum::Snapshot s;
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Even indices are not finite and odd ones are, so every run mixes both kinds.
      values[i] = i % 2 == 0 ? odd[(i / 2) % 4] : kept[(i / 2) % 5];
    }
    for (auto& bins : s.spectrum) bins = values;
    s.scopeL = values;
    s.scopeR = values;
    spectrum_ui::SanitiseSnapshot(s);
    for (std::size_t i = 0; i < n; ++i) {
      // Spectrum bins become kSilenceDb and scope samples 0; bits are compared so that negative
      // zero and NaN cannot pass a plain equality test.
      const float spectrumWanted =
          i % 2 == 0 ? static_cast<float>(spectrum::kSilenceDb) : values[i];
      const float scopeWanted = i % 2 == 0 ? 0.0f : values[i];
      for (const auto& bins : s.spectrum) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(bins[i]), std::bit_cast<std::uint32_t>(spectrumWanted))
            << n << " values, at " << i;
      }
      EXPECT_EQ(std::bit_cast<std::uint32_t>(s.scopeL[i]), std::bit_cast<std::uint32_t>(scopeWanted))
          << n << " values, at " << i;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(s.scopeR[i]), std::bit_cast<std::uint32_t>(scopeWanted))
          << n << " values, at " << i;
    }
  }
}

// Marks the bands valid, with powers of 1 on both sides and the same cross term in every band; the
// phase test below reads a cross of 1 as correlation 1 and a cross of -1 as -1.
void FillBands(spectrum::PhaseBands& bands, float cross) {
  bands.valid = true;
  for (size_t b = 0; b < spectrum::kPhaseBandCount; ++b) {
    bands.cross[b] = cross;
    bands.powerL[b] = 1;
    bands.powerR[b] = 1;
  }
}

// The meter changes only when the snapshot's seconds change. The same 1 s leaves it as it was, a
// drop to 0.5 s restarts it with the new bands, and bands marked not valid are skipped even though
// the seconds moved on.
TEST(AnalyzerView, ThePhaseMeterStepsWithTheSnapshotsTimeAndRestartsWithIt) {
  ViewRig rig({9});
  FillBands(rig.snapshot.bands, 1);
  rig.snapshot.seconds = 1;
  rig.view->Frame();
  EXPECT_EQ(rig.view->Phase().correlation[60], 1.f);
  EXPECT_EQ(rig.view->PhaseSeconds(), 1);

  FillBands(rig.snapshot.bands, -1);
  rig.Step(kFrame);
  EXPECT_EQ(rig.view->Phase().correlation[60], 1.f) << "no new audio, no update";

  rig.snapshot.seconds = 0.5;
  rig.Step(kFrame);
  EXPECT_EQ(rig.view->PhaseSeconds(), 0.5);
  EXPECT_EQ(rig.view->Phase().correlation[60], -1.f)
      << "a restarted measurement starts the meter afresh";

  rig.snapshot.bands.valid = false;
  rig.snapshot.seconds = 2;
  rig.Step(kFrame);
  EXPECT_EQ(rig.view->PhaseSeconds(), 0.5) << "bands that are not valid are not read";
}

struct CloudCase {
  const char* name;
  int style;      // Stereo Spectrum Style: 0 classic, 1 glow
  int thickness;  // Stereo Spectrum Thickness
  int width, height;
};

// Sets the model's window so that the stereo spectrum plot is exactly w x h points.
void FitStereoPlot(spectrum_ui::Model& model, float w, float h) {
  for (int i = 0; i < 8; ++i) {
    const spectrum_ui::Rect plot = spectrum_ui::ComputeLayout(model).stereoSpectrumPlot;
    if (plot.w == w && plot.h == h) return;
    model.width += w - plot.w;
    model.height += h - plot.h;
  }
}

// The plot is fitted to 300 by 400. The classic look gives a 100 by 200 image; the glow look gives
// a square of 444 at the thinnest setting and 117 at the thickest. The stereo curve always has one
// point per image row.
TEST(AnalyzerView, TheStereoCloudIsSizedByItsLookAndThickness) {
  const CloudCase cases[] = {
      {"classic", 0, 0, 100, 200},
      {"glow, micro", 1, 0, 444, 444},
      {"glow, thick", 1, 3, 117, 117},
  };
  for (const CloudCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig({7});
    rig.SetParam(kStereoSpectrumStyle, c.style);
    rig.SetParam(kStereoSpectrumThickness, c.thickness);
    rig.view->ModelForTests().layout = rig.plug->ReadLayout();
    FitStereoPlot(rig.view->ModelForTests(), 300, 400);
    rig.view->Frame();
    ASSERT_EQ(spectrum_ui::ComputeLayout(rig.view->CurrentModel()).stereoSpectrumPlot.w, 300);
    EXPECT_EQ(rig.view->StereoCloud().width, c.width);
    EXPECT_EQ(rig.view->StereoCloud().height, c.height);
    EXPECT_EQ(rig.view->StereoCloud().glow, c.style == 1);
    EXPECT_EQ(rig.view->StereoCurves().curve[0].size(), static_cast<size_t>(c.height))
        << "a display column per image row";
  }
}

// The input state is read once every 60 frames. The list of inputs is read only while the audio
// input page is open, or when ReadAudio is called with its force flag set.
TEST(AnalyzerView, TheAudioInputIsPolledOnceASecondAndListedOnlyOnItsPage) {
  ViewRig rig({0});
  rig.host->names = {" Test Input", " Other"};
  rig.view->Frame();
  EXPECT_TRUE(rig.view->CurrentModel().audio.inputs.empty())
      << "no list outside the audio input page";

  rig.host->state.input = " Other";
  // 59 frames after the first frame is still inside the first second.
  rig.StepFrames(59, kFrame);
  EXPECT_EQ(rig.view->CurrentModel().audio.input, " Test Input") << "not polled within the second";
  rig.Step(kFrame);
  EXPECT_EQ(rig.view->CurrentModel().audio.input, " Other") << "polled once the second is over";

  rig.view->ModelForTests().settingsOpen = true;
  rig.view->ModelForTests().settingsTab = spectrum_ui::SettingsTab::AudioInput;
  rig.StepFrames(60, kFrame);
  EXPECT_EQ(rig.view->CurrentModel().audio.inputs, rig.host->names)
      << "listed on the audio input page";

  rig.view->ReadAudio(rig.now, true);
  EXPECT_EQ(rig.view->CurrentModel().audio.inputs, rig.host->names) << "and when forced";
}

struct GlowCase {
  const char* name;
  float moduleW, moduleH;
  int thickness;  // Goniometer Thickness
  int size;
};

// Resizes the window until the goniometer module has the given size, then checks the side of the
// glow image: 200 at medium, 444 at micro and 117 at thick, dropping to 32 when the plot is too
// small. The blur level is 2 in every case.
TEST(AnalyzerView, TheGoniometerGlowImageFollowsThePlotAndTheTraceThickness) {
  const GlowCase cases[] = {
      {"300-point plot, medium", 368, 486, 2, 200},
      {"300-point plot, micro", 368, 486, 0, 444},
      {"300-point plot, thick", 368, 486, 3, 117},
      {"a plot too small for the glow", 100, 100, 3, 32},
  };
  for (const GlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig({4});
    rig.SetParam(kGoniometerThickness, c.thickness);
    spectrum_ui::Model& m = rig.view->ModelForTests();
    m.layout = rig.plug->ReadLayout();
    // Eight passes of nudging with no early exit, leaving the module as close to the wanted size
    // as the layout allows.
    for (int i = 0; i < 8; ++i) {
      const spectrum_ui::Rect r =
          spectrum_ui::ComputeLayout(m).moduleRect[spectrum_ui::ModuleKind::Goniometer];
      m.width += c.moduleW - r.w;
      m.height += c.moduleH - r.h;
    }
    rig.view->Frame();
    EXPECT_EQ(rig.view->GonioGlow().size, c.size);
    EXPECT_EQ(rig.view->GonioGlow().blurLevel, 2);
  }
}

// 2.5 s at 60 frames a second spans two one-second polls, yet the log must hold exactly one line
// with this audio state.
TEST(AnalyzerView, PollingTheAudioInputEverySecondWritesTheAudioStateToTheHealthLog) {
  ViewRig rig({0});
  rig.view->Frame();
  rig.StepFrames(Frames(2.5), kFrame);
  EXPECT_EQ(plugin_test::LogLinesWith("audio running:  Test Input, inputs 1/2, 48000 Hz").size(),
            1u);
  EXPECT_TRUE(rig.view->CurrentModel().audio.running);
  EXPECT_EQ(rig.view->CurrentModel().audio.input, " Test Input");
  EXPECT_EQ(rig.view->CurrentModel().audio.streamRate, 48000);
}

}  // namespace
