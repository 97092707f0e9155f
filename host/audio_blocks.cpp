#include "host/audio_blocks.h"

#include <algorithm>
#include <thread>

namespace iplug {
namespace {

// Points the plug-in's inputs and outputs at silence and scratch, then the opened ones at the
// given channel starts.
void PointAt(StreamBlocks& blocks, double* const* inputs, int nIn, double* const* outputs, int nOut,
             unsigned offset) {
  for (double*& p : blocks.inputPointers) p = blocks.zeroBuffer.data();
  for (double*& p : blocks.outputPointers) p = blocks.scratchBuffer.data();
  for (int c = 0; c < nIn; ++c) blocks.inputPointers[c] = inputs[c] + offset;
  for (int c = 0; c < nOut; ++c) blocks.outputPointers[c] = outputs[c] + offset;
}

// Fades each input channel in from its first sample: the zeros before it in the same buffer are
// the device layer's too (a server's stream may begin its first buffer with them), and a fade
// that began with the buffer would leave the signal to start with a step. True when the outputs
// of this buffer are to be faded in (an output-only stream's first buffer).
bool FadeInputsIn(StreamBlocks& blocks, double* const* in, int nIn, unsigned frames, bool fadeOut) {
  if (blocks.buffersSeen != 0) return false;
  if (nIn == 0) {
    blocks.buffersSeen = 1;
    return true;
  }
  bool waiting = false;
  bool fading = false;
  for (int c = 0; c < nIn; ++c) {
    const std::uint32_t bit = 1u << c;
    unsigned from = 0;
    if (!(blocks.startedInputs & bit)) {
      const double* first = std::find_if(in[c], in[c] + frames, [](double x) { return x != 0.0; });
      if (first == in[c] + frames) {
        waiting = true;
        continue;
      }
      blocks.startedInputs |= bit;
      from = static_cast<unsigned>(first - in[c]);
      blocks.fadeLength[c] = frames;
      blocks.fadedFrames[c] = 0;
    }
    std::uint32_t& faded = blocks.fadedFrames[c];
    const std::uint32_t length = blocks.fadeLength[c];
    // A fade-out asked for meanwhile takes over the rest.
    if (fadeOut) faded = length;
    for (unsigned k = from; k < frames && faded < length; ++k, ++faded)
      in[c][k] *= static_cast<double>(faded) / length;
    fading = fading || faded < length;
  }
  // Zeros before a channel's first sample are the library's (or the device's silence, which
  // needs no fade either): a channel waits for its sample only through the library's few buffers.
  if (waiting && ++blocks.waitedBuffers >= kLibraryFillBuffers) {
    for (int c = 0; c < nIn; ++c) blocks.startedInputs |= 1u << c;
    waiting = false;
  }
  if (!waiting && !fading) blocks.buffersSeen = 1;
  return false;
}

}  // namespace

bool HoldsASample(const double* samples, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (samples[k] != 0.0) return true;
  return false;
}

void Prepare(StreamBlocks& blocks, int openedInputs, int openedOutputs, int pluginInputs,
             int pluginOutputs) {
  blocks.openedInputs = std::clamp(openedInputs, 0, pluginInputs);
  blocks.openedOutputs = std::clamp(openedOutputs, 0, pluginOutputs);
  blocks.samplesElapsed = 0;
  blocks.buffersSeen = 0;
  blocks.startedInputs = 0;
  std::fill(std::begin(blocks.fadeLength), std::end(blocks.fadeLength), 0u);
  std::fill(std::begin(blocks.fadedFrames), std::end(blocks.fadedFrames), 0u);
  blocks.waitedBuffers = 0;
  blocks.blockPos = 0;
  blocks.zeroBuffer.assign(kHostBlockFrames, 0.0);
  blocks.scratchBuffer.assign(kHostBlockFrames, 0.0);
  blocks.stagingBlock.assign(static_cast<std::size_t>(kHostBlockFrames) * blocks.openedInputs, 0.0);
  blocks.inputPointers.assign(static_cast<std::size_t>(std::max(pluginInputs, 0)),
                              blocks.zeroBuffer.data());
  blocks.outputPointers.assign(static_cast<std::size_t>(std::max(pluginOutputs, 0)),
                               blocks.scratchBuffer.data());
}

void ApplyFades(double* buffer, int channels, unsigned frames, bool fadeOut) {
  if (!buffer || channels <= 0 || frames == 0) return;
  const double scale = 1.0 / frames;
  for (int c = 0; c < channels; ++c) {
    double* channel = buffer + static_cast<std::size_t>(c) * frames;
    for (unsigned k = 0; k < frames; ++k)
      channel[k] *=
          (fadeOut ? static_cast<double>(frames - 1 - k) : static_cast<double>(k)) * scale;
  }
}

void CutIntoBlocks(StreamBlocks& blocks, double* output, double* input, unsigned frames,
                   std::atomic<bool>& ending, std::atomic<bool>& done, BlockProcessor process,
                   void* context) {
  // At most two channels each way: the plug-in is stereo, and the lists stay on the stack.
  constexpr int kMaxChannels = kMaxStreamChannels;
  const int nIn = input ? std::min(blocks.openedInputs, kMaxChannels) : 0;
  const int nOut = output ? std::min(blocks.openedOutputs, kMaxChannels) : 0;
  double* in[kMaxChannels] = {};
  double* out[kMaxChannels] = {};
  for (int c = 0; c < nIn; ++c)
    in[c] = input + static_cast<std::size_t>(blocks.inputChannelOffset + c) * frames;
  for (int c = 0; c < nOut; ++c)
    out[c] = output + static_cast<std::size_t>(blocks.outputChannelOffset + c) * frames;

  if (done.load(std::memory_order_acquire)) {
    for (int c = 0; c < nOut; ++c) std::fill(out[c], out[c] + frames, 0.0);
    blocks.buffersSeen = 1;
    return;
  }
  const bool fadeOut = ending.load(std::memory_order_acquire);
  const bool fadeOutputs = FadeInputsIn(blocks, in, nIn, frames, fadeOut) || fadeOut;
  if (fadeOut) {
    for (int c = 0; c < nIn; ++c) ApplyFades(in[c], 1, frames, true);
  }

  double** inputList = blocks.inputPointers.empty() ? nullptr : blocks.inputPointers.data();
  double** outputList = blocks.outputPointers.empty() ? nullptr : blocks.outputPointers.data();
  unsigned k = 0;
  while (k < frames) {
    if (blocks.blockPos == 0 && frames - k >= static_cast<unsigned>(kHostBlockFrames)) {
      PointAt(blocks, in, nIn, out, nOut, k);
      process(context, inputList, outputList, kHostBlockFrames);
      blocks.samplesElapsed += kHostBlockFrames;
      k += kHostBlockFrames;
      continue;
    }
    // The rest of this buffer is too short for a block, or a block begun earlier is open:
    // gather frame by frame into the staging block.
    for (int c = 0; c < nOut; ++c) out[c][k] = 0.0;
    for (int c = 0; c < nIn; ++c)
      blocks.stagingBlock[static_cast<std::size_t>(c) * kHostBlockFrames + blocks.blockPos] =
          in[c][k];
    ++k;
    if (++blocks.blockPos == static_cast<unsigned>(kHostBlockFrames)) {
      double* staged[kMaxChannels] = {};
      for (int c = 0; c < nIn; ++c)
        staged[c] = blocks.stagingBlock.data() + static_cast<std::size_t>(c) * kHostBlockFrames;
      PointAt(blocks, staged, nIn, nullptr, 0, 0);
      process(context, inputList, outputList, kHostBlockFrames);
      blocks.samplesElapsed += kHostBlockFrames;
      blocks.blockPos = 0;
    }
  }

  if (fadeOutputs) {
    for (int c = 0; c < nOut; ++c) ApplyFades(out[c], 1, frames, fadeOut);
  }
  if (fadeOut) done.store(true, std::memory_order_release);
}

bool WaitForFadeOut(std::atomic<bool>& ending, const std::atomic<bool>& done,
                    const std::function<bool()>& stillRunning, std::chrono::milliseconds bound) {
  ending.store(true, std::memory_order_release);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done.load(std::memory_order_acquire)) {
    if (stillRunning && !stillRunning()) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::chrono::milliseconds FadeOutBound(std::uint32_t bufferFrames, double sampleRate) {
  const double rate = sampleRate > 0 ? sampleRate : 44100.0;
  const double bufferMs = 1000.0 * bufferFrames / rate;
  const double bound = std::clamp(200.0 + 4.0 * bufferMs, 200.0, 5000.0);
  return std::chrono::milliseconds(static_cast<long long>(bound));
}

ChannelChoice ChooseChannels(std::uint32_t deviceChannels, std::uint32_t firstChannel,
                             int pluginChannels) {
  ChannelChoice choice;
  if (deviceChannels == 0) return choice;
  const std::uint32_t wanted = firstChannel == 0 ? 0 : firstChannel - 1;
  choice.first = static_cast<int>(std::min(deviceChannels - 1, wanted));
  choice.count = static_cast<int>(
      std::min<std::uint32_t>(deviceChannels - static_cast<std::uint32_t>(choice.first),
                              static_cast<std::uint32_t>(std::max(pluginChannels, 0))));
  return choice;
}

std::string ListedDeviceName(const std::string& layerName) {
  const auto colon = layerName.find(':');
  return colon == std::string::npos ? layerName : layerName.substr(colon + 1);
}

}  // namespace iplug
