#pragma once
// The processing side of a plug-in: its channels, which of them the host connected, the sample
// rate and block size, and the per-block call into ProcessBlock. Channels the host did not
// connect read silence and write into a scratch buffer, so ProcessBlock always gets valid
// pointers for every channel.

#include <atomic>
#include <vector>

#include "platform/iplug/iplug_structs.h"

namespace iplug {

class IPlugProcessor {
 public:
  static constexpr int kDefaultBlockSize = 512;

  IPlugProcessor(const Config& config, EAPI api);
  virtual ~IPlugProcessor() = default;
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // Audio thread: one block; inputs and outputs hold one pointer per channel of the plug-in.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  // Main thread: processing (re)starts.
  virtual void OnReset() {}
  // Main thread: the host switches processing on or off.
  virtual void OnActivate(bool on) { (void)on; }
  void SetActive(bool on) {
    active = on;
    OnActivate(on);
  }
  bool IsActive() const { return active; }
  // Audio thread: MIDI and SysEx delivered with a block.
  virtual void ProcessMidiMsg(const IMidiMsg& msg) { (void)msg; }
  virtual void ProcessSysEx(const ISysEx& msg) { (void)msg; }

  int MaxNChannels(ERoute direction) const;
  int NChannelsConnected(ERoute direction) const;
  bool IsChannelConnected(ERoute direction, int channel) const;

  double GetSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
  int GetBlockSize() const { return blockSize; }
  // Main thread, while no block is being processed.
  void SetSampleRate(double rate);
  void SetBlockSize(int frames);
  void SetChannelConnections(ERoute direction, int start, int count, bool connected);

  // Audio thread: hands the host's buffers for channels start..start+count-1 to the next block.
  void AttachBuffers(ERoute direction, int start, int count, double** buffers);
  // Audio thread: runs ProcessBlock on the attached buffers for at most the block size.
  void ProcessBuffers(double, int nFrames);

 private:
  struct Channel {
    bool connected = false;
    double* buffer = nullptr;
  };

  std::vector<Channel>& Channels(ERoute direction) {
    return direction == kInput ? inputChannels : outputChannels;
  }
  const std::vector<Channel>& Channels(ERoute direction) const {
    return direction == kInput ? inputChannels : outputChannels;
  }

  std::vector<Channel> inputChannels, outputChannels;
  std::vector<double*> inputPointers, outputPointers;
  std::vector<double> silence, scratch;
  std::atomic<double> sampleRate{48000.0};
  int blockSize = 0;
  bool active = false;
};

// Input and output counts of a channel I/O text "in-out" (the first pair of a list); 0 for a
// side that is missing or unreadable.
void ParseChannelIO(const char* text, int& nInputs, int& nOutputs);

}  // namespace iplug
