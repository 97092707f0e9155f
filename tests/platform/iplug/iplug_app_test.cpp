/*
 * Tests IPlugAPP through TestApp, which records each block's frame count, first input sample and
 * connected input count, along with every MIDI data1 byte and SysEx size it is handed. AppProcess
 * takes host buffers, runs one ProcessBlock of the block size, and delivers MIDI and SysEx queued
 * from the callback side or from the editor. Further tests cover how many inputs a stream
 * connects, resizing through a fake host window that reports and moves its rectangles, and MIDI
 * output through a sink given as a context pointer and a function.
 */
#include "platform/iplug/iplug_app.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One parameter, two inputs and two outputs from "2-2", and an 1100 by 640 editor that the resize
// tests start from.
iplug::Config TestConfig(bool midiOut) {
  iplug::Config config;
  config.nParams = 1;
  config.channelIOStr = "2-2";
  config.plugDoesMidiOut = midiOut;
  config.plugWidth = 1100;
  config.plugHeight = 640;
  return config;
}

class TestApp : public iplug::IPlugAPP {
 public:
  explicit TestApp(bool midiOut = false) : IPlugAPP({}, TestConfig(midiOut)) {
    GetParam(0)->InitDouble("Gain", 0.0, -1.0, 1.0, 0.0);
  }
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    blockFrames.push_back(nFrames);
    // Only channel 0's first sample is kept, enough to show the host input reached the block.
    firstInput = inputs[0][0];
    // Recorded on every block, so the stream test can see the connection count change between
    // calls.
    connectedInputs.push_back(NChannelsConnected(iplug::kInput));
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = 0.0;
  }
  void ProcessMidiMsg(const iplug::IMidiMsg& msg) override { midi.push_back(msg.data1); }
  void ProcessSysEx(const iplug::ISysEx& msg) override { sysexSizes.push_back(msg.size); }
  std::vector<int> blockFrames, midi, sysexSizes, connectedInputs;
  double firstInput = -1.0;
};

struct Block {
  // Inputs hold 0.25 and 0.0, and outputs start at 1.0, so a test can see which output samples the
  // block overwrote.
  std::vector<double> inL = std::vector<double>(512, 0.25), inR = std::vector<double>(512, 0.0);
  std::vector<double> outL = std::vector<double>(512, 1.0), outR = std::vector<double>(512, 1.0);
  double* ins[2] = {inL.data(), inR.data()};
  double* outs[2] = {outL.data(), outR.data()};
};

TEST(IPlugAPP, ConstructionConnectsEveryChannelWithBlockSize512) {
  TestApp app;
  EXPECT_EQ(app.NChannelsConnected(iplug::kInput), 2);
  EXPECT_EQ(app.NChannelsConnected(iplug::kOutput), 2);
  EXPECT_EQ(app.GetBlockSize(), 512);
  EXPECT_EQ(app.GetAPI(), iplug::kAPIAPP);
}

TEST(IPlugAPP, AppProcessRunsOneBlockOfTheBlockSize) {
  TestApp app;
  app.SetBlockSize(64);
  Block block;
  // Although 17 frames are passed, one 64-frame block runs: samples 0 to 63 are zeroed and sample
  // 64 keeps its 1.0.
  app.AppProcess(block.ins, block.outs, 17);
  EXPECT_EQ(app.blockFrames, std::vector<int>{64});
  EXPECT_EQ(app.firstInput, 0.25);
  EXPECT_EQ(block.outL[63], 0.0);
  EXPECT_EQ(block.outL[64], 1.0);
}

TEST(IPlugAPP, BlocksConnectTheInputsTheStreamCarries) {
  TestApp app;
  app.SetBlockSize(64);
  Block block;
  // A one-channel device is one input; a stream without input none; more than the plug-in's
  // inputs are all of them.
  for (int carried : {1, 0, 2, 5}) {
    // SetStreamInputs sets how many inputs the next AppProcess connects, capped at the plug-in's
    // two, so 5 gives 2.
    app.SetStreamInputs(carried);
    app.AppProcess(block.ins, block.outs, 64);
  }
  EXPECT_EQ(app.connectedInputs, (std::vector<int>{1, 0, 2, 2}));
}

TEST(IPlugAPP, FortyMidiMessagesBetweenBlocksDeliverTheFirst32InOrder) {
  TestApp app;
  app.SetBlockSize(64);
  for (int i = 0; i < 40; ++i)
    app.midiMsgsFromCallback.Push({0, 0x90, static_cast<std::uint8_t>(i), 100});
  Block block;
  app.AppProcess(block.ins, block.outs, 64);
  // Only the first 32 of the 40 reach ProcessMidiMsg, in push order.
  ASSERT_EQ(app.midi.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(app.midi[i], i);
}

TEST(IPlugAPP, SysExQueueHoldsFourMessages) {
  TestApp app;
  std::vector<std::uint8_t> bytes(100, 0xF0);
  iplug::SysExData data;
  ASSERT_TRUE(data.Assign({0, bytes.data(), 100}));
  int accepted = 0;
  // Push answers false once four messages are queued, so the fifth and sixth are refused.
  for (int i = 0; i < 6; ++i) accepted += app.sysExMsgsFromCallback.Push(data) ? 1 : 0;
  EXPECT_EQ(accepted, 4);
  Block block;
  app.AppProcess(block.ins, block.outs, 512);
  EXPECT_EQ(app.sysexSizes, (std::vector<int>{100, 100, 100, 100}));
}

TEST(IPlugAPP, MidiFromTheEditorReachesTheProcessor) {
  TestApp app;
  app.SendMidiMsgFromUI({0, 0xB0, 7, 1});
  Block block;
  app.AppProcess(block.ins, block.outs, 512);
  EXPECT_EQ(app.midi, std::vector<int>{7});
}

struct FakeWindow {
  iplug::WindowRect content{10, 60, 1100, 640}, outer{10, 32, 1100, 668};
  int moves = 0;
  iplug::HostMainWindow Attach() {
    return {[this](iplug::WindowRect& c, iplug::WindowRect& o) {
              // The getter copies out the fake content and outer rectangles and reports success.
              c = content, o = outer;
              return true;
            },
            [this](const iplug::WindowRect& o) {
              // The mover counts the call and keeps the content 28 pixels below the outer top and
              // 28 shorter, the same frame the initial rectangles have (640 in 668).
              ++moves;
              outer = o;
              content = {o.x, o.y + 28, o.width, o.height - 28};
            }};
  }
};

TEST(IPlugAPP, EditorResizeToTheCurrentSizeLeavesTheWindowAlone) {
  TestApp app;
  FakeWindow window;
  app.SetHostMainWindow(window.Attach());
  // 1100 by 640 is the editor's current size, so the call answers false and never calls the mover.
  EXPECT_FALSE(app.EditorResize(1100, 640));
  EXPECT_EQ(window.moves, 0);
}

TEST(IPlugAPP, EditorResizeKeepsTheFrameAndTheTopLeftCorner) {
  TestApp app;
  FakeWindow window;
  app.SetHostMainWindow(window.Attach());
  // The outer rectangle grows by the same 60 pixels as the content, 668 + 60 = 728, while x 10 and
  // y 32 stay put.
  EXPECT_TRUE(app.EditorResize(1200, 700));
  EXPECT_EQ(window.moves, 1);
  EXPECT_EQ(window.outer.x, 10);
  EXPECT_EQ(window.outer.y, 32);
  EXPECT_EQ(window.outer.width, 1200);
  EXPECT_EQ(window.outer.height, 728);
  EXPECT_EQ(app.GetEditorWidth(), 1200);
  EXPECT_EQ(app.GetEditorHeight(), 700);
}

struct MidiSink {
  std::vector<std::uint8_t> bytes;
  // The sink's shape is a context pointer plus a static function, which SetHostMidiOutput takes;
  // each call appends the bytes sent.
  static void Send(void* context, const std::uint8_t* data, std::size_t size) {
    auto* sink = static_cast<MidiSink*>(context);
    sink->bytes.insert(sink->bytes.end(), data, data + size);
  }
};

TEST(IPlugAPP, MidiIsSentOnlyWhenDeclaredAndAnOutputExists) {
  MidiSink sink;
  TestApp silent(false);
  silent.SetHostMidiOutput({&sink, &MidiSink::Send});
  // The config declares no MIDI out, so nothing is sent even with a sink set.
  EXPECT_FALSE(silent.SendMidiMsg({0, 0x90, 60, 100}));

  TestApp noOutput(true);
  // MIDI out is declared but no sink is set, so sending also answers false.
  EXPECT_FALSE(noOutput.SendMidiMsg({0, 0x90, 60, 100}));

  TestApp sender(true);
  sender.SetHostMidiOutput({&sink, &MidiSink::Send});
  EXPECT_TRUE(sender.SendMidiMsg({0, 0x90, 60, 100}));
  EXPECT_EQ(sink.bytes, (std::vector<std::uint8_t>{0x90, 60, 100}));
}

TEST(IPlugAPP, SysExSendsAllItsBytesAndAnEmptyOneNothing) {
  MidiSink sink;
  TestApp app(true);
  app.SetHostMidiOutput({&sink, &MidiSink::Send});
  const std::uint8_t bytes[] = {0xF0, 1, 2, 3, 0xF7};
  // A zero-length SysEx answers false and writes no bytes.
  EXPECT_FALSE(app.SendSysEx({0, bytes, 0}));
  EXPECT_TRUE(sink.bytes.empty());
  // The five bytes reach the sink without any AppProcess call.
  app.SendSysexMsgFromUI({0, bytes, 5});
  EXPECT_EQ(sink.bytes, std::vector<std::uint8_t>(bytes, bytes + 5));
}

}  // namespace
