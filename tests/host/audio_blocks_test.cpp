/*
 * Tests the host's block layer and its helpers. CutIntoBlocks takes non-interleaved device buffers
 * of any size and hands the plug-in callback blocks of kHostBlockFrames frames. It fades each
 * channel in on its first buffer that holds a sample, and fades one buffer out once `ending` is
 * set, then sets `done`. Prepare must run first, with the device's input and output channel counts
 * as its first two arguments. The StreamBlocks counters then carry over from call to call. The
 * stop handshake, the fade bound, channel choice and device-name listing are tested on their own.
 */
#include "host/audio_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using iplug::kHostBlockFrames;
using iplug::StreamBlocks;

// A stand-in for the plug-in: records every block it is handed and writes 1 to its outputs.
struct Recorder {
  // One entry per callback, holding the frame count it was handed.
  std::vector<int> frameCounts;
  std::vector<double> left;  // input channel 0, all blocks joined
  std::vector<double> right;
  // Matches the callback signature, with `context` as the Recorder. It reads two inputs and writes
  // two outputs, which the stream provides even when the device has fewer channels.
  static void Process(void* context, double** inputs, double** outputs, int frames) {
    auto* self = static_cast<Recorder*>(context);
    self->frameCounts.push_back(frames);
    for (int k = 0; k < frames; ++k) {
      self->left.push_back(inputs[0][k]);
      self->right.push_back(inputs[1][k]);
      // A constant 1 lets the output tests tell the plug-in's samples apart from faded or silenced
      // ones.
      outputs[0][k] = 1.0;
      outputs[1][k] = 1.0;
    }
  }
};

// Non-interleaved stereo device buffer of `frames` frames holding the signal from `start`.
std::vector<double> StereoBuffer(unsigned start, unsigned frames) {
  // Channel 0 fills the first `frames` entries and channel 1 the rest, and no value is zero. For
  // example, StereoBuffer(0, 3) gives {1, 2, 3, -1, -2, -3}.
  std::vector<double> buffer(2 * frames);
  for (unsigned k = 0; k < frames; ++k) {
    buffer[k] = 1.0 + start + k;
    buffer[frames + k] = -1.0 - (start + k);
  }
  return buffer;
}

TEST(StreamBlocks, BuffersOfAnySizeBecome64FrameBlocksOfTheSameSignal) {
  // The sizes cover a whole block, less and more than a block, non-multiples of 64, a single frame
  // and a large buffer.
  for (unsigned size : {512u, 64u, 32u, 96u, 441u, 1u, 8192u}) {
    StreamBlocks blocks;
    iplug::Prepare(blocks, 2, 0, 2, 2);
    std::atomic<bool> ending{false}, done{false};
    Recorder recorder;
    std::vector<double> expectedLeft, expectedRight;
    // The total is rarely a multiple of 64, so a partial block stays gathered at the end. For size
    // 512: max(1536, 3000) + 17 = 3017, of which 47 blocks (3008 frames) are handed on.
    const unsigned total = std::max(3u * size, 3000u) + 17;
    for (unsigned start = 0; start < total; start += size) {
      // The last buffer is cut short so the stream ends exactly at `total`.
      const unsigned frames = std::min(size, total - start);
      std::vector<double> buffer = StereoBuffer(start, frames);
      iplug::CutIntoBlocks(blocks, nullptr, buffer.data(), frames, ending, done, &Recorder::Process,
                           &recorder);
      // The callback fades its own buffer in place; what it hands on is that buffer.
      expectedLeft.insert(expectedLeft.end(), buffer.begin(), buffer.begin() + frames);
      expectedRight.insert(expectedRight.end(), buffer.begin() + frames, buffer.end());
    }
    // Frames past the last whole block wait in the gatherer and never reach the recorder.
    const std::size_t whole = total / kHostBlockFrames * kHostBlockFrames;
    EXPECT_EQ(blocks.samplesElapsed, whole) << "buffer size " << size;
    EXPECT_EQ(recorder.frameCounts.size(), whole / kHostBlockFrames) << "buffer size " << size;
    for (int count : recorder.frameCounts) EXPECT_EQ(count, kHostBlockFrames) << size;
    expectedLeft.resize(whole);
    expectedRight.resize(whole);
    EXPECT_EQ(recorder.left, expectedLeft) << "buffer size " << size;
    EXPECT_EQ(recorder.right, expectedRight) << "buffer size " << size;
    // Past the first buffer the signal arrives untouched.
    if (whole > size) {
      EXPECT_EQ(recorder.left[size], 1.0 + size) << size;
    }
  }
}

TEST(StreamBlocks, FirstBufferFadesInFromZero) {
  StreamBlocks blocks;
  iplug::Prepare(blocks, 2, 0, 2, 2);
  std::atomic<bool> ending{false}, done{false};
  Recorder recorder;
  // With constant 1.0 input, each faded sample equals its gain k/128.
  std::vector<double> buffer(2 * 128, 1.0);
  iplug::CutIntoBlocks(blocks, nullptr, buffer.data(), 128, ending, done, &Recorder::Process,
                       &recorder);
  ASSERT_EQ(recorder.left.size(), 128u);
  EXPECT_EQ(recorder.left[0], 0.0);
  EXPECT_DOUBLE_EQ(recorder.left[64], 64.0 / 128.0);
  EXPECT_DOUBLE_EQ(recorder.left[127], 127.0 / 128.0);
  // buffersSeen at 1 means the fade-in is over, so the next buffer passes unscaled.
  EXPECT_EQ(blocks.buffersSeen, 1u);
  std::vector<double> second(2 * 128, 1.0);
  iplug::CutIntoBlocks(blocks, nullptr, second.data(), 128, ending, done, &Recorder::Process,
                       &recorder);
  EXPECT_EQ(recorder.left[128], 1.0);
}

// The audio library hands over zeros of its own before the device's first samples (it calls back
// once before its first read; a JACK port reads zeros until it is connected, one port after the
// other). Each channel is faded in with its first buffer that carries a sample; a channel silent
// for longer starts from silence and needs no fade.
TEST(StreamBlocks, EachChannelFadesInWithItsFirstBufferThatHoldsASample) {
  // A channel whose first sample comes after kFew zero buffers is not faded, as the case table
  // shows.
  constexpr std::uint32_t kFew = iplug::kLibraryFillBuffers;
  const struct {
    std::uint32_t leftZeros, rightZeros;  // buffers of zeros before the channel's first sample
    bool leftFaded, rightFaded;
  } cases[] = {{0, 0, true, true},        {1, 1, true, true},        {1, 2, true, true},
               {0, 3, true, true},        {kFew - 1, 0, true, true}, {kFew, kFew, false, false},
               {0, kFew + 2, true, false}};
  for (const auto& c : cases) {
    StreamBlocks blocks;
    iplug::Prepare(blocks, 2, 0, 2, 2);
    std::atomic<bool> ending{false}, done{false};
    Recorder recorder;
    constexpr unsigned kFrames = 128;
    // This runs until both channels have had two buffers with samples, so the sample after the
    // faded buffer can be checked.
    for (std::uint32_t i = 0; i < std::max(c.leftZeros, c.rightZeros) + 2; ++i) {
      std::vector<double> buffer(2 * kFrames, 0.0);
      // The first kFrames entries are channel 0, the next kFrames are channel 1.
      std::fill_n(buffer.begin(), kFrames, i >= c.leftZeros ? 1.0 : 0.0);
      std::fill_n(buffer.begin() + kFrames, kFrames, i >= c.rightZeros ? 1.0 : 0.0);
      iplug::CutIntoBlocks(blocks, nullptr, buffer.data(), kFrames, ending, done,
                           &Recorder::Process, &recorder);
    }
    const std::string label = "zeros first: " + std::to_string(c.leftZeros) + " left, " +
                              std::to_string(c.rightZeros) + " right";
    const auto expectFade = [&label](const std::vector<double>& channel, std::uint32_t zeros,
                                     bool faded) {
      // This is the index of the channel's first sample in the joined record. For example, 2 zero
      // buffers give 256.
      const std::size_t first = std::size_t{zeros} * kFrames;
      for (std::size_t k = 0; k < first; ++k) ASSERT_EQ(channel[k], 0.0) << label;
      EXPECT_EQ(channel[first], faded ? 0.0 : 1.0) << label;
      // Halfway through a 128-frame fade the gain is 64/128 = 0.5.
      EXPECT_DOUBLE_EQ(channel[first + 64], faded ? 0.5 : 1.0) << label;
      EXPECT_EQ(channel[first + kFrames], 1.0) << label << ": only one buffer is faded";
    };
    expectFade(recorder.left, c.leftZeros, c.leftFaded);
    expectFade(recorder.right, c.rightZeros, c.rightFaded);
  }
}

// A server's stream may begin its first buffer with zeros of its own: the fade begins at the
// first sample, wherever it lies, and lasts a buffer's length from there, into the next buffer.
TEST(StreamBlocks, TheFadeInBeginsAtTheFirstSampleWithinItsBuffer) {
  constexpr unsigned kFrames = 128;
  // The zero counts range up to 127, where the first sample is the buffer's last frame.
  for (const unsigned zeros : {1u, 64u, 100u, 127u}) {
    StreamBlocks blocks;
    // A mono device: only input 0 is checked.
    iplug::Prepare(blocks, 1, 0, 2, 2);
    std::atomic<bool> ending{false}, done{false};
    Recorder recorder;
    for (int i = 0; i < 3; ++i) {
      std::vector<double> buffer(kFrames, 1.0);
      if (i == 0) std::fill_n(buffer.begin(), zeros, 0.0);
      iplug::CutIntoBlocks(blocks, nullptr, buffer.data(), kFrames, ending, done,
                           &Recorder::Process, &recorder);
    }
    SCOPED_TRACE(std::to_string(zeros) + " zeros first");
    ASSERT_EQ(recorder.left.size(), 3 * kFrames);
    // The first sample itself gets gain 0, so every index up to and including `zeros` reads 0.
    for (unsigned k = 0; k <= zeros; ++k) ASSERT_EQ(recorder.left[k], 0.0) << k;
    EXPECT_DOUBLE_EQ(recorder.left[zeros + 1], 1.0 / kFrames);
    EXPECT_DOUBLE_EQ(recorder.left[zeros + 64], 0.5);
    EXPECT_DOUBLE_EQ(recorder.left[zeros + kFrames - 1], (kFrames - 1.0) / kFrames);
    // The fade ends 128 frames after the first sample, which lies in the second buffer. With 100
    // zeros it ends at index 228.
    EXPECT_EQ(recorder.left[zeros + kFrames], 1.0);
    // buffersSeen is still 1 after three buffers, the same as after one buffer in the test above.
    EXPECT_EQ(blocks.buffersSeen, 1u);
  }
}

TEST(StreamBlocks, StopRequestFadesOneBufferOutThenNothingMore) {
  StreamBlocks blocks;
  iplug::Prepare(blocks, 0, 2, 2, 2);  // an output-only stream: the plug-in writes 1s
  std::atomic<bool> ending{false}, done{false};
  Recorder recorder;
  // The filler 7.0 shows which samples the call overwrote.
  std::vector<double> output(2 * 256, 7.0);
  iplug::CutIntoBlocks(blocks, output.data(), nullptr, 256, ending, done, &Recorder::Process,
                       &recorder);
  // On output the plug-in's 1s are faded in, so frame 0 is 0 and frame 255 is 255/256.
  EXPECT_EQ(output[0], 0.0);  // faded in
  EXPECT_DOUBLE_EQ(output[255], 255.0 / 256.0);

  // Setting `ending` before the call makes this buffer the fade-out. The gain runs from 255/256
  // down to 0, which is (n-1-k)/n.
  ending = true;
  iplug::CutIntoBlocks(blocks, output.data(), nullptr, 256, ending, done, &Recorder::Process,
                       &recorder);
  // `done` is the callback's confirmation that WaitForFadeOut waits for.
  EXPECT_TRUE(done.load());
  EXPECT_DOUBLE_EQ(output[0], 255.0 / 256.0);
  EXPECT_EQ(output[255], 0.0);
  // This index is channel 1's last frame, which is faded to 0 as well.
  EXPECT_EQ(output[256 + 255], 0.0);
  const std::size_t blocksBefore = recorder.frameCounts.size();

  std::vector<double> after(2 * 256, 7.0);
  iplug::CutIntoBlocks(blocks, after.data(), nullptr, 256, ending, done, &Recorder::Process,
                       &recorder);
  // Once `done` is set, the plug-in is not called again and the whole device output is zeroed.
  EXPECT_EQ(recorder.frameCounts.size(), blocksBefore);
  for (double sample : after) ASSERT_EQ(sample, 0.0);
}

TEST(StreamBlocks, GatheredFramesLeaveSilenceInTheDeviceOutput) {
  StreamBlocks blocks;
  iplug::Prepare(blocks, 0, 2, 2, 2);
  std::atomic<bool> ending{false}, done{false};
  Recorder recorder;
  // Setting buffersSeen to 1 skips the fade-in, so the plug-in's 1s come out unscaled.
  blocks.buffersSeen = 1;  // past the fade-in
  std::vector<double> output(2 * 96, 7.0);
  iplug::CutIntoBlocks(blocks, output.data(), nullptr, 96, ending, done, &Recorder::Process,
                       &recorder);
  // Of the 96 frames, one block of 64 is processed and written. The other 32 are gathered for the
  // next block, so they leave zeros, and blockPos is 32.
  for (int k = 0; k < 64; ++k) ASSERT_EQ(output[k], 1.0) << k;
  for (int k = 64; k < 96; ++k) ASSERT_EQ(output[k], 0.0) << k;
  EXPECT_EQ(blocks.blockPos, 32u);
}

TEST(StreamBlocks, MissingInputsReadSilence) {
  StreamBlocks blocks;
  iplug::Prepare(blocks, 1, 0, 2, 2);  // a mono device
  std::atomic<bool> ending{false}, done{false};
  Recorder recorder;
  blocks.buffersSeen = 1;
  std::vector<double> buffer(64, 0.5);
  iplug::CutIntoBlocks(blocks, nullptr, buffer.data(), 64, ending, done, &Recorder::Process,
                       &recorder);
  EXPECT_EQ(recorder.left, std::vector<double>(64, 0.5));
  // The plug-in's second input gets zeros because the device has one channel.
  EXPECT_EQ(recorder.right, std::vector<double>(64, 0.0));
}

TEST(StreamBlocks, ChannelOffsetPicksTheChosenChannels) {
  StreamBlocks blocks;
  iplug::Prepare(blocks, 1, 0, 2, 2);
  blocks.inputChannelOffset = 1;  // opened from channel 0, the chosen one is the second
  std::atomic<bool> ending{false}, done{false};
  Recorder recorder;
  blocks.buffersSeen = 1;
  // Device channel 1 holds -1 to -64.
  std::vector<double> buffer = StereoBuffer(0, 64);
  iplug::CutIntoBlocks(blocks, nullptr, buffer.data(), 64, ending, done, &Recorder::Process,
                       &recorder);
  // With offset 1, the plug-in's input 0 reads the device's channel 1.
  EXPECT_EQ(recorder.left[0], -1.0);
  EXPECT_EQ(recorder.left[63], -64.0);
}

TEST(StreamBlocks, FadesScaleEachChannel) {
  std::vector<double> buffer(8, 1.0);
  // The arguments are buffer, channels, frames and fade-out, with channels laid out one after
  // another. The fade-in gain is k/frames, so with 4 frames the gains are 0, 0.25, 0.5 and 0.75.
  iplug::ApplyFades(buffer.data(), 2, 4, false);
  EXPECT_EQ(buffer, (std::vector<double>{0, 0.25, 0.5, 0.75, 0, 0.25, 0.5, 0.75}));
  std::fill(buffer.begin(), buffer.end(), 1.0);
  iplug::ApplyFades(buffer.data(), 2, 4, true);
  EXPECT_EQ(buffer, (std::vector<double>{0.75, 0.5, 0.25, 0, 0.75, 0.5, 0.25, 0}));
  // These cover the empty cases: no channels, and zero frames with a null buffer. The test
  // requires only that they return.
  iplug::ApplyFades(buffer.data(), 0, 4, true);
  iplug::ApplyFades(nullptr, 2, 0, true);
}

TEST(StopHandshake, ADeviceThatNeverCallsBackStillLetsTheStopReturn) {
  std::atomic<bool> ending{false}, done{false};
  // The predicate reports whether the stream still runs. The wait sets `ending`, and with no
  // callback to set `done` it runs out at the 50 ms bound and returns false.
  const bool confirmed = iplug::WaitForFadeOut(
      ending, done, [] { return true; }, std::chrono::milliseconds(50));
  EXPECT_FALSE(confirmed);
  EXPECT_TRUE(ending.load());
}

TEST(StopHandshake, ConfirmationFromTheCallbackEndsTheWait) {
  std::atomic<bool> ending{false}, done{false};
  // This thread stands in for the audio callback: it waits for `ending`, then confirms.
  std::thread callback([&] {
    while (!ending.load()) std::this_thread::yield();
    done = true;
  });
  EXPECT_TRUE(iplug::WaitForFadeOut(
      ending, done, [] { return true; }, std::chrono::seconds(30)));
  callback.join();
}

TEST(StopHandshake, AStreamThatStoppedEndsTheWait) {
  std::atomic<bool> ending{false}, done{false};
  // A predicate returning false means the stream has stopped, which ends the wait unconfirmed,
  // without reaching the 30 s bound.
  EXPECT_FALSE(iplug::WaitForFadeOut(
      ending, done, [] { return false; }, std::chrono::seconds(30)));
}

TEST(StopHandshake, BoundExceedsEveryOfferedBuffer) {
  for (std::uint32_t frames : {32u, 512u, 8192u})
    for (double rate : {8000.0, 44100.0, 384000.0}) {
      // The bound is in milliseconds. The longest buffer offered is 8192 frames at 8000 Hz, 1024
      // ms, and the shortest is 32 frames at 384 kHz, about 0.083 ms.
      const double bufferMs = 1000.0 * frames / rate;
      EXPECT_GT(iplug::FadeOutBound(frames, rate).count(), bufferMs) << frames << " " << rate;
    }
}

TEST(ChannelChoice, TheChosenPairFitsTheDevice) {
  const struct {
    std::uint32_t deviceChannels, first;
    int expectedFirst, expectedCount;
  } cases[] = {
      {1, 2, 0, 1},  // mono device, second channel asked: its only channel
      {8, 7, 6, 2},  // channels 7 and 8
      {8, 8, 7, 1}, {8, 99, 7, 1}, {2, 0, 0, 2},  // 0 counts as the first channel
      {2, 1, 0, 2}, {0, 1, 0, 0},                 // no channels of that kind
  };
  for (const auto& c : cases) {
    // `first` counts from 1, with 0 taken as 1, and the result's `first` counts from 0. Both are
    // clamped to the device, so first 99 on 8 channels gives index 7 with count 1.
    const auto choice = iplug::ChooseChannels(c.deviceChannels, c.first, 2);
    EXPECT_EQ(choice.first, c.expectedFirst) << c.deviceChannels << " channels, first " << c.first;
    EXPECT_EQ(choice.count, c.expectedCount) << c.deviceChannels << " channels, first " << c.first;
  }
}

TEST(DeviceNames, ListedWithoutTheLayerPrefix) {
  const struct {
    const char* layer;
    const char* listed;
  } cases[] = {
      {"hw:HDA Intel PCH,0", "HDA Intel PCH,0"},
      {"default", "default"},
      {"Sine source at 1000 Hz", "Sine source at 1000 Hz"},
      {"Maker: Device", " Device"},
      {"a:b:c", "b:c"},
      {"", ""},
  };
  // The name loses everything up to and including its first colon, so "a:b:c" becomes "b:c". A
  // name with no colon stays whole.
  for (const auto& c : cases) EXPECT_EQ(iplug::ListedDeviceName(c.layer), c.listed) << c.layer;
}

}  // namespace
