#pragma once
// Plain records shared by the framework bases: the plug-in's configuration, the instance record
// the host passes to the factory, MIDI and SysEx messages.

#include <cstdint>

namespace iplug {

class IPlugAPPHost;  // the stand-alone host object that owns the plug-in

enum EAPI { kAPIVST2 = 0, kAPIVST3 = 1, kAPIAU = 2, kAPIAUv3 = 3, kAPIAAX = 4, kAPIAPP = 5 };
enum ERoute { kInput = 0, kOutput = 1 };
enum EParamSource { kReset, kHost, kPresetRecall, kUI, kDelegate, kRecompile, kUnknown };
enum EIPlugPluginType { kEffect = 0, kInstrument = 1, kMIDIEffect = 2 };

// Everything the framework needs to know about the plug-in before it is built.
struct Config {
  int nParams = 0;
  int nPresets = 1;
  const char* channelIOStr = "2-2";  // "inputs-outputs"
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0;
  int uniqueID = 0;
  int mfrID = 0;
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false;
  int plugType = kEffect;
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  bool plugHostResize = false;
  int plugMinWidth = 1;
  int plugMaxWidth = 1 << 15;
  int plugMinHeight = 1;
  int plugMaxHeight = 1 << 15;
  const char* bundleID = "";
  const char* appGroupID = "";
};

struct InstanceInfo {
  IPlugAPPHost* pAppHost = nullptr;
};

// A four-character code as a big-endian 32-bit value.
constexpr int FourCharCode(const char (&code)[5]) {
  return static_cast<int>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                          (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                          (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

// One short MIDI message (8 bytes).
struct IMidiMsg {
  std::int32_t offset = 0;
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
};

// A SysEx message by reference: the bytes belong to the caller.
struct ISysEx {
  int offset = 0;
  const std::uint8_t* data = nullptr;
  int size = 0;
};

// A SysEx message by value, as queued between threads (520 bytes).
struct SysExData {
  static constexpr int kMaxSize = 512;
  std::int32_t offset = 0;
  std::int32_t size = 0;
  std::uint8_t data[kMaxSize] = {};

  // False (and nothing copied) when the message does not fit.
  bool Assign(const ISysEx& msg);
  ISysEx View() const { return {offset, data, size}; }
};

}  // namespace iplug
