/*
 * Implements the processor side. The constructor sizes the channel lists from the configuration's
 * channel I/O text and allocates block-sized silence and scratch buffers. On the audio thread,
 * AttachBuffers records the host's pointers for connected channels. ProcessBuffers then hands
 * ProcessBlock one pointer per channel, using the shared silence for inputs without a buffer and
 * the shared scratch for outputs without one. Connection and block-size changes happen on the main
 * thread between blocks.
 */
#include "platform/iplug/iplug_processor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace iplug {

void ParseChannelIO(const char* text, int& nInputs, int& nOutputs) {
  nInputs = nOutputs = 0;
  if (!text) return;
  std::string_view io(text);
  // Only the first space-separated pair counts: "2-2 1-1" reads as 2 inputs and 2 outputs.
  io = io.substr(0, io.find(' '));
  const auto dash = io.find('-');
  // Without a dash, both counts stay 0 as set above.
  if (dash == std::string_view::npos) return;
  auto number = [](std::string_view part) {
    int value = 0;
    const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
    // A side that does not parse, is not positive, or is above 64 gives 0. from_chars stops at the
    // first non-digit, so "2x-2" still reads 2 inputs.
    return result.ec == std::errc() && value > 0 && value <= 64 ? value : 0;
  };
  nInputs = number(io.substr(0, dash));
  nOutputs = number(io.substr(dash + 1));
}

IPlugProcessor::IPlugProcessor(const Config& config, EAPI) {
  int nIn = 0, nOut = 0;
  ParseChannelIO(config.channelIOStr, nIn, nOut);
  inputChannels.resize(static_cast<std::size_t>(nIn));
  outputChannels.resize(static_cast<std::size_t>(nOut));
  inputPointers.resize(inputChannels.size());
  outputPointers.resize(outputChannels.size());
  // Sizing the fallback buffers here gives ProcessBuffers valid pointers even before the host sets
  // a block size.
  SetBlockSize(kDefaultBlockSize);
}

void IPlugProcessor::ProcessBlock(double**, double** outputs, int nFrames) {
  // The default writes silence to every output; a negative frame count writes nothing.
  for (std::size_t c = 0; c < outputChannels.size(); ++c)
    std::fill(outputs[c], outputs[c] + std::max(nFrames, 0), 0.0);
}

int IPlugProcessor::MaxNChannels(ERoute direction) const {
  return static_cast<int>(Channels(direction).size());
}

int IPlugProcessor::NChannelsConnected(ERoute direction) const {
  const auto& channels = Channels(direction);
  return static_cast<int>(std::count_if(channels.begin(), channels.end(),
                                        [](const Channel& c) { return c.connected; }));
}

bool IPlugProcessor::IsChannelConnected(ERoute direction, int channel) const {
  const auto& channels = Channels(direction);
  return channel >= 0 && channel < static_cast<int>(channels.size()) &&
         channels[static_cast<std::size_t>(channel)].connected;
}

void IPlugProcessor::SetSampleRate(double rate) {
  // A rate that is not finite or not positive is ignored, keeping the last good rate (48000 at
  // first).
  if (std::isfinite(rate) && rate > 0.0) sampleRate.store(rate, std::memory_order_relaxed);
}

void IPlugProcessor::SetBlockSize(int frames) {
  // A non-positive size keeps the current buffers. The fallback buffers must be at least blockSize
  // long, because ProcessBuffers caps frames at blockSize.
  if (frames <= 0) return;
  blockSize = frames;
  silence.assign(static_cast<std::size_t>(frames), 0.0);
  scratch.assign(static_cast<std::size_t>(frames), 0.0);
}

void IPlugProcessor::SetChannelConnections(ERoute direction, int start, int count,
                                           bool connected) {
  auto& channels = Channels(direction);
  const int size = static_cast<int>(channels.size());
  // Only indices inside both the channel list and start..start+count-1 change; a negative start
  // begins at 0.
  for (int c = std::max(start, 0); c < size && c < start + count; ++c) {
    channels[static_cast<std::size_t>(c)].connected = connected;
    // Disconnecting also drops the attached buffer, so the channel falls back to silence or
    // scratch at once.
    if (!connected) channels[static_cast<std::size_t>(c)].buffer = nullptr;
  }
}

void IPlugProcessor::AttachBuffers(ERoute direction, int start, int count, double** buffers) {
  auto& channels = Channels(direction);
  const int size = static_cast<int>(channels.size());
  for (int i = 0; i < count; ++i) {
    const int c = start + i;
    if (c < 0 || c >= size) continue;
    auto& channel = channels[static_cast<std::size_t>(c)];
    // buffers is indexed from 0 for the range's first channel. A disconnected channel or a null
    // array leaves the channel without a buffer.
    channel.buffer = channel.connected && buffers ? buffers[i] : nullptr;
  }
}

void IPlugProcessor::ProcessBuffers(double, int nFrames) {
  // With a block size of 512, a request for 1024 frames processes 512.
  nFrames = std::clamp(nFrames, 0, blockSize);
  for (std::size_t c = 0; c < inputChannels.size(); ++c)
    inputPointers[c] = inputChannels[c].buffer ? inputChannels[c].buffer : silence.data();
  for (std::size_t c = 0; c < outputChannels.size(); ++c)
    outputPointers[c] = outputChannels[c].buffer ? outputChannels[c].buffer : scratch.data();
  ProcessBlock(inputPointers.data(), outputPointers.data(), nFrames);
  // A plug-in may write into an unconnected input's silence; keep it silent for the next block.
  if (!inputChannels.empty() && NChannelsConnected(kInput) < MaxNChannels(kInput))
    std::memset(silence.data(), 0, silence.size() * sizeof(double));
}

}  // namespace iplug
