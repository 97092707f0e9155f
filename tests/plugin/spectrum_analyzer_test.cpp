/*
 * Tests the analyser plugin object: its defaults and declared configuration, how parameter changes
 * and reset reach the worker, and how audio blocks fill the worker's ring of input frames.
 * WorkerInternals exposes the worker's ring, write index, drop count and reset generation, so
 * tests can inspect them directly. Each test makes a TempHome before constructing the plug, so the
 * plug starts from a fresh home.
 */
#include "plugin/spectrum_analyzer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/worker_internals.h"
#include "tests/plugin/analyzer_fixture.h"

namespace {

using plugin_test::LayoutOf;

// Beyond the parameter defaults, a fresh start opens a 1100 by 640 editor with both inputs
// connected.
TEST(SpectrumAnalyzer, FreshStartHasEveryDefaultAndHandsTheEngineItsSettings) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plug.GetParam(i)->Value(), spectrum_plugin::kParamSpecs[i].defaultValue) << i;
  EXPECT_EQ(plug.ReadLayout().Serialize(), LayoutOf({0, 4, 3}).Serialize());
  EXPECT_EQ(plug.worker->fftSizeInForce(), 16384u);
  EXPECT_EQ(plug.channelFormat.load(), 0);
  EXPECT_EQ(plug.worker->stereoSourceInForce(), 0);
  EXPECT_EQ(plug.GetEditorWidth(), 1100);
  EXPECT_EQ(plug.GetEditorHeight(), 640);
  EXPECT_EQ(plug.NChannelsConnected(iplug::kInput), 2);
}

// State chunks are on, which is what the session file relies on; MIDI input is off, and there are
// two inputs and two outputs.
TEST(SpectrumAnalyzer, ConfigurationDeclaresTheProduct) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  EXPECT_EQ(plug.GetPluginName(), "KN Quelmora Free");
  EXPECT_EQ(plug.GetMfrName(), "Kelsarn Audio");
  EXPECT_EQ(plug.GetPluginVersion(), 0x0001000B);
  EXPECT_EQ(plug.GetUniqueID(), iplug::FourCharCode("Quef"));
  EXPECT_FALSE(plug.DoesMIDIIn());
  EXPECT_TRUE(plug.DoesStateChunks());
  EXPECT_EQ(plug.MaxNChannels(iplug::kInput), 2);
  EXPECT_EQ(plug.MaxNChannels(iplug::kOutput), 2);
}

TEST(SpectrumAnalyzer, ParameterChangesReachTheEngine) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  // Values go through ToNormalized and SendParameterValueFromUI, the same path the interface uses.
  auto send = [&](int index, double value) {
    plug.SendParameterValueFromUI(index, plug.GetParam(index)->ToNormalized(value));
  };
  struct Case {
    int index;
    double value;
    std::size_t fft;
    int format, source;
  } cases[] = {{kFftSize, 3, 32768, 0, 0},          {kFftSize, 0, 4096, 0, 0},
               {kFftSize, 1, 8192, 0, 0},           {kChannelFormat, 2, 8192, 2, 0},
               {kChannelFormat, 4, 8192, 4, 0},     {kStereoModulesShow, 2, 8192, 4, 2},
               {kStereoModulesShow, 1, 8192, 4, 1}, {kSpectrumTilt, 3, 8192, 4, 1}};
  for (const Case& c : cases) {
    send(c.index, c.value);
    EXPECT_EQ(plug.worker->fftSizeInForce(), c.fft) << c.index << "=" << c.value;
    EXPECT_EQ(plug.channelFormat.load(), c.format) << c.index << "=" << c.value;
    EXPECT_EQ(plug.worker->stereoSourceInForce(), c.source) << c.index << "=" << c.value;
  }
}

TEST(SpectrumAnalyzer, ResetClearsDropsAndStartsANewGeneration) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  // The drop count is set to 5 directly. Reset must clear it and raise the generation by exactly
  // one.
  spectrum::WorkerInternals(*plug.worker).dropped.store(5);
  const int generation = spectrum::WorkerInternals(*plug.worker).resetGeneration.load();
  plug.OnReset();
  EXPECT_EQ(plug.worker->droppedFrames(), 0u);
  EXPECT_EQ(spectrum::WorkerInternals(*plug.worker).resetGeneration.load(), generation + 1);
}

// Inputs: left 0.25, right -0.5 in every frame.
struct ProcessCase {
  int format;    // channelFormat
  int inputs;    // connected inputs
  int width;     // expected frame channels
  float s0, s1;  // expected samples 0 and 1; every other sample is 0
};

TEST(SpectrumAnalyzer, ProcessBlockWritesTheRightFramesAndSilencesOutputs) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  plug.SetSampleRate(44100.0);
  // Formats 0 and 1, and the unknown values 7 and -1, give 2-channel frames; formats 2, 3 and 4
  // give 6, 8 and 12. With one input, the left sample fills both of the first two slots; with
  // none, both are 0.
  const ProcessCase cases[] = {
      {0, 2, 2, 0.25f, -0.5f},  {0, 1, 2, 0.25f, 0.25f},  {0, 0, 2, 0.0f, 0.0f},
      {1, 2, 2, 0.25f, -0.5f},  {1, 1, 2, 0.25f, 0.25f},  {7, 2, 2, 0.25f, -0.5f},
      {-1, 1, 2, 0.25f, 0.25f}, {2, 2, 6, 0.25f, -0.5f},  {2, 1, 6, 0.25f, 0.25f},
      {2, 0, 6, 0.0f, 0.0f},    {3, 2, 8, 0.25f, -0.5f},  {3, 1, 8, 0.25f, 0.25f},
      {4, 2, 12, 0.25f, -0.5f}, {4, 1, 12, 0.25f, 0.25f}, {4, 0, 12, 0.0f, 0.0f},
  };
  std::vector<double> left(64, 0.25), right(64, -0.5), outL(64, 0.7), outR(64, 0.7);
  double* inputs[2] = {left.data(), right.data()};
  double* outputs[2] = {outL.data(), outR.data()};
  for (const ProcessCase& c : cases) {
    const std::string name =
        "format " + std::to_string(c.format) + ", " + std::to_string(c.inputs) + " inputs";
    plug.channelFormat.store(c.format);
    // Both inputs are disconnected first, then the first c.inputs are connected, so the connection
    // count matches the case whatever the previous row left.
    plug.SetChannelConnections(iplug::kInput, 0, 2, false);
    plug.SetChannelConnections(iplug::kInput, 0, c.inputs, true);
    // Outputs are refilled with 0.7 so the zero checks prove this block silenced them.
    std::fill(outL.begin(), outL.end(), 0.7);
    std::fill(outR.begin(), outR.end(), 0.7);
    // The write index is read before the block, so its 64 frames lie at first to first+63, wrapped
    // modulo kRingFrames.
    const std::size_t first = spectrum::WorkerInternals(*plug.worker).writeIndex.load();
    const std::uint64_t counted = plug.sampleCounter.load();
    plug.ProcessBlock(inputs, outputs, 64);

    EXPECT_EQ(plug.sampleCounter.load(), counted + 64) << name;
    EXPECT_EQ(spectrum::WorkerInternals(*plug.worker).writeIndex.load(),
              (first + 64) % spectrum::kRingFrames)
        << name;
    for (std::size_t k = 0; k < 64; ++k) {
      const spectrum::InputFrame& f =
          spectrum::WorkerInternals(*plug.worker).ring[(first + k) % spectrum::kRingFrames];
      ASSERT_EQ(f.channels, c.width) << name;
      ASSERT_EQ(f.sampleRate, 44100.0f) << name;
      ASSERT_EQ(f.resetGeneration, spectrum::WorkerInternals(*plug.worker).resetGeneration.load())
          << name;
      ASSERT_EQ(f.samples[0], c.s0) << name;
      ASSERT_EQ(f.samples[1], c.s1) << name;
      // Checking up to 12, the widest frame, shows that even 12-channel frames carry only the
      // first two samples.
      for (int j = 2; j < 12; ++j) ASSERT_EQ(f.samples[j], 0.0f) << name << " sample " << j;
    }
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(outL[i], 0.0) << name;
      ASSERT_EQ(outR[i], 0.0) << name;
    }
  }
}

TEST(SpectrumAnalyzer, EmptyOrNegativeBlocksCountNothing) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  const std::size_t first = spectrum::WorkerInternals(*plug.worker).writeIndex.load();
  // Zero and negative counts with null buffers must write no frames and count no samples.
  plug.ProcessBlock(nullptr, nullptr, 0);
  plug.ProcessBlock(nullptr, nullptr, -64);
  EXPECT_EQ(plug.sampleCounter.load(), 0u);
  EXPECT_EQ(spectrum::WorkerInternals(*plug.worker).writeIndex.load(), first);
}

TEST(SpectrumAnalyzer, WrapperBlocksOf64FramesReachTheRing) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  plug.SetBlockSize(64);
  std::vector<double> left(64, 0.5), right(64, 0.5), outL(64, 1.0), outR(64, 1.0);
  double* inputs[2] = {left.data(), right.data()};
  double* outputs[2] = {outL.data(), outR.data()};
  // 16 blocks of 64 through AppProcess make 1024 frames. A constant input of 0.5 gives a peak of
  // 20·log10(0.5) ≈ −6.02 dB.
  for (int block = 0; block < 16; ++block) plug.AppProcess(inputs, outputs, 64);
  EXPECT_EQ(plug.sampleCounter.load(), 1024u);
  EXPECT_TRUE(plug.worker->waitUntilAnalysed(1024, 10.0));
  const spectrum::Snapshot snapshot = plug.worker->copySnapshot();
  EXPECT_TRUE(snapshot.valid);
  EXPECT_NEAR(snapshot.peakMax[0], -6.02, 0.01);
  EXPECT_EQ(outL[0], 0.0);
}

TEST(SpectrumAnalyzer, WriteLayoutStoresACopy) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  spectrum_ui::ModuleLayout edited = LayoutOf({1, 2});
  plug.WriteLayout(edited);
  // Changing the caller's layout after WriteLayout must leave the stored layout as it was.
  edited.Add(spectrum_ui::ModuleKind::Scope);
  EXPECT_EQ(plug.ReadLayout().Serialize(), LayoutOf({1, 2}).Serialize());
}

TEST(SpectrumAnalyzer, MakePlugBuildsOneAnalyser) {
  test_support::TempHome home;
  // MakePlug with empty arguments must return an IPlugAPP that is a SpectrumAnalyzer with 62
  // parameters.
  std::unique_ptr<iplug::IPlugAPP> plug(iplug::MakePlug({}));
  ASSERT_NE(dynamic_cast<SpectrumAnalyzer*>(plug.get()), nullptr);
  EXPECT_EQ(plug->NParams(), 62);
}

}  // namespace
