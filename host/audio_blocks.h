#pragma once
// How the host's audio callback turns device buffers of any length into the plug-in's blocks of
// exactly 64 frames, with a fade-in on the first buffer that carries the device's samples and a
// fade-out on the last one, plus
// the pure rules by which the host picks channels and lists device names. Kept apart from the
// device layer so the cutting can be driven by any buffer sequence.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace iplug {

inline constexpr int kHostBlockFrames = 64;

// A device layer may hand over buffers of its own before the device's first samples: the audio
// library calls back once before its first read, with the zeros it allocated, and a JACK port
// reads zeros until the library has connected it (one port after the other). Fading one of
// those in would leave the real signal to start with a step, which true peak reads as an
// overshoot and holds. So, among a stream's first this many buffers, a channel of nothing but
// zeros is taken for the library's and passes unfaded (it is silence either way); each channel
// is faded in with its first buffer that holds a sample. A channel still silent after them
// starts from silence and needs no fade.
inline constexpr std::uint32_t kLibraryFillBuffers = 8;

// The most channels a stream hands to the plug-in each way.
inline constexpr int kMaxStreamChannels = 8;

// The state of one stream's block cutting. Everything is sized by Prepare before the stream
// starts; the audio thread only reads and writes it in place.
struct StreamBlocks {
  int openedInputs = 0;        // input channels handed to the plug-in
  int openedOutputs = 0;       // output channels of the stream written by the plug-in
  int inputChannelOffset = 0;  // channels of the device buffer before the first opened input
  int outputChannelOffset = 0;
  std::uint32_t samplesElapsed = 0;
  // 0 while the fade-in waits for the device's first samples (see kLibraryFillBuffers), then 1.
  std::uint32_t buffersSeen = 0;
  std::uint32_t startedInputs = 0;  // bit c: opened input c was faded in
  // Of opened input c's fade-in, which begins at its first sample, however far into a buffer,
  // and lasts as long as that buffer: its length and the frames faded so far.
  std::uint32_t fadeLength[kMaxStreamChannels] = {};
  std::uint32_t fadedFrames[kMaxStreamChannels] = {};
  std::uint32_t waitedBuffers = 0;  // buffers handled while an input waited for its first sample
  std::uint32_t blockPos = 0;       // frames gathered in stagingBlock
  std::vector<double> zeroBuffer;
  std::vector<double> scratchBuffer;
  std::vector<double> stagingBlock;     // 64 frames per opened input channel
  std::vector<double*> inputPointers;   // one per plug-in input
  std::vector<double*> outputPointers;  // one per plug-in output
};

// One block for the plug-in: pointers for each of its inputs and outputs (null lists when it
// has none of that kind) and the frame count, always kHostBlockFrames.
using BlockProcessor = void (*)(void* context, double** inputs, double** outputs, int frames);

// Main thread, while no stream runs: sizes the buffers and resets the counters.
void Prepare(StreamBlocks& blocks, int openedInputs, int openedOutputs, int pluginInputs,
             int pluginOutputs);

// Audio thread: one device buffer, non-interleaved (channel after channel, `frames` each).
// `input` may be null; `channelsInInput`/`channelsInOutput` are the channel counts of the
// device buffers, the opened ones lie at the offsets. Each input channel's first buffer that
// carries the device's samples is faded in (see kLibraryFillBuffers). `ending` requests the
// fade-out; `done` is set after the faded-out buffer and from then on the output is silence and
// nothing is processed. Allocates nothing and takes no lock.
void CutIntoBlocks(StreamBlocks& blocks, double* output, double* input, unsigned frames,
                   std::atomic<bool>& ending, std::atomic<bool>& done, BlockProcessor process,
                   void* context);

// Whether any of `count` samples is other than zero. Any thread; allocates nothing.
bool HoldsASample(const double* samples, std::size_t count);

// Multiplies frame k of each of `channels` consecutive channels by k / frames (fade-in) or by
// (frames - 1 - k) / frames (fade-out).
void ApplyFades(double* buffer, int channels, unsigned frames, bool fadeOut);

// Main thread: asks the callback to fade out and waits for it, polling every 10 ms until the
// callback confirms, `stillRunning` answers false, or `bound` passes. True when it confirmed.
bool WaitForFadeOut(std::atomic<bool>& ending, const std::atomic<bool>& done,
                    const std::function<bool()>& stillRunning, std::chrono::milliseconds bound);

// The longest the stop waits for a stream with the given buffer: several buffers' worth, so a
// live stream always confirms, but never long enough to hang the program on a dead device.
std::chrono::milliseconds FadeOutBound(std::uint32_t bufferFrames, double sampleRate);

// The channels a stream opens on one side of a device with `deviceChannels` channels for the
// 1-based `firstChannel` (0 counts as 1) and a plug-in with `pluginChannels` of that kind.
struct ChannelChoice {
  int first = 0;  // 0-based
  int count = 0;
};
ChannelChoice ChooseChannels(std::uint32_t deviceChannels, std::uint32_t firstChannel,
                             int pluginChannels);

// The name the host lists a device under: the device layer's name with everything up to and
// including its first ':' removed ("hw:HDA Intel PCH,0" lists as "HDA Intel PCH,0").
std::string ListedDeviceName(const std::string& layerName);

}  // namespace iplug
