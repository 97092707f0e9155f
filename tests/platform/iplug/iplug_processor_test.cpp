/*
 * Tests IPlugProcessor through RecordingProcessor, which records the frame count and each input's
 * first sample, zeroes its outputs, then writes 99 into its last input. ParseChannelIO reads the
 * counts from the first "in-out" pair, and connections are set per direction. AttachBuffers hands
 * over host buffers and ProcessBuffers runs ProcessBlock. Unconnected inputs get silence, and
 * frame counts are cut to the block size, with a negative count giving zero.
 */
#include "platform/iplug/iplug_processor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingProcessor : public iplug::IPlugProcessor {
 public:
  explicit RecordingProcessor(const char* io) : IPlugProcessor(MakeConfig(io), iplug::kAPIAPP) {}
  static iplug::Config MakeConfig(const char* io) {
    iplug::Config config;
    config.channelIOStr = io;
    return config;
  }
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    frames = nFrames;
    firstInputs.clear();
    for (int c = 0; c < MaxNChannels(iplug::kInput); ++c) firstInputs.push_back(inputs[c][0]);
    for (int c = 0; c < MaxNChannels(iplug::kOutput); ++c)
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = 0.0;
    // The write lets the next block show whether an unconnected input's buffer is silenced again.
    inputs[MaxNChannels(iplug::kInput) - 1][0] = 99.0;  // scribbles on the last input
  }
  int frames = -1;
  std::vector<double> firstInputs;
};

TEST(IPlugProcessor, ChannelCountsComeFromTheChannelIoText) {
  struct Case {
    const char* io;
    int in, out;
  } cases[] = {{"2-2", 2, 2}, {"1-2", 1, 2}, {"0-2", 0, 2}, {"x-2", 0, 2}, {"", 0, 0},
               {"2-2 1-1", 2, 2}};
  // "x" gives 0 inputs, an empty string gives 0 and 0, and of several pairs only the first counts.
  for (const Case& c : cases) {
    int in = -1, out = -1;
    iplug::ParseChannelIO(c.io, in, out);
    EXPECT_EQ(in, c.in) << c.io;
    EXPECT_EQ(out, c.out) << c.io;
  }
}

TEST(IPlugProcessor, ConnectionsAreCountedPerDirection) {
  RecordingProcessor p("2-2");
  EXPECT_EQ(p.NChannelsConnected(iplug::kInput), 0);
  p.SetChannelConnections(iplug::kInput, 0, 1, true);
  // Five outputs asked for from channel 0 connect only the two that exist. Channel 7 is out of
  // range and reads as not connected.
  p.SetChannelConnections(iplug::kOutput, 0, 5, true);
  EXPECT_EQ(p.NChannelsConnected(iplug::kInput), 1);
  EXPECT_EQ(p.NChannelsConnected(iplug::kOutput), 2);
  EXPECT_TRUE(p.IsChannelConnected(iplug::kInput, 0));
  EXPECT_FALSE(p.IsChannelConnected(iplug::kInput, 1));
  EXPECT_FALSE(p.IsChannelConnected(iplug::kInput, 7));
}

TEST(IPlugProcessor, SampleRateKeepsTheLastUsableValue) {
  RecordingProcessor p("2-2");
  // The rate starts at 48000. Zero and negative rates are ignored, so 44100 stays.
  EXPECT_EQ(p.GetSampleRate(), 48000.0);
  p.SetSampleRate(44100.0);
  p.SetSampleRate(0.0);
  p.SetSampleRate(-5.0);
  EXPECT_EQ(p.GetSampleRate(), 44100.0);
}

TEST(IPlugProcessor, UnconnectedInputsReadSilenceEveryBlock) {
  RecordingProcessor p("2-2");
  p.SetBlockSize(64);
  p.SetChannelConnections(iplug::kInput, 0, 1, true);
  p.SetChannelConnections(iplug::kOutput, 0, 2, true);
  std::vector<double> in(64, 0.5), outL(64, 1.0), outR(64, 1.0);
  double* ins[] = {in.data()};
  double* outs[] = {outL.data(), outR.data()};
  // In the second block the unconnected input must still read 0.0, although the first block wrote
  // 99 into it.
  for (int block = 0; block < 2; ++block) {
    p.AttachBuffers(iplug::kInput, 0, 1, ins);
    p.AttachBuffers(iplug::kOutput, 0, 2, outs);
    p.ProcessBuffers(0.0, 64);
    EXPECT_EQ(p.frames, 64);
    EXPECT_EQ(p.firstInputs, (std::vector<double>{0.5, 0.0})) << "block " << block;
  }
  // ProcessBlock zeroed the connected right output.
  EXPECT_EQ(outR[10], 0.0);
}

TEST(IPlugProcessor, BlocksLongerThanTheBlockSizeAreCut) {
  RecordingProcessor p("2-2");
  p.SetBlockSize(64);
  p.ProcessBuffers(0.0, 1000);
  EXPECT_EQ(p.frames, 64);
  // A negative count runs a zero-frame block.
  p.ProcessBuffers(0.0, -3);
  EXPECT_EQ(p.frames, 0);
}

}  // namespace
