#pragma once
// The stand-alone host's settings (the contents of settings.ini) and their text form. Reading
// validates every value, so a damaged or hand-edited file can never open a stream the device
// layer cannot run. Thread-neutral: plain values.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace iplug {

// The buffer sizes offered, in frames.
inline constexpr std::array<const char*, 11> kBufferSizeOptions = {
    "32", "64", "96", "128", "192", "256", "512", "1024", "2048", "4096", "8192"};

inline constexpr std::uint32_t kMinSampleRate = 8000;
inline constexpr std::uint32_t kMaxSampleRate = 384000;
// Texts from the file are kept to this many bytes, cut on a character boundary.
inline constexpr std::size_t kMaxSettingText = 99;
// A sound server's own name of a source is kept whole up to this length (a name cut short would
// name no source); a longer one is dropped.
inline constexpr std::size_t kMaxSourceName = 1024;

// What a missing MIDI port key reads as: a name no port has, so the port ends up "off".
inline constexpr const char* kNoMidiInput = "no input";
inline constexpr const char* kNoMidiOutput = "no output";

struct AppState {
  // Empty: the driver's default device; the host fills in its name once it has probed.
  std::string inputDevice;
  std::string outputDevice;
  // The sound server's own name of the input chosen (PulseAudio driver): the description in
  // inputDevice is what the user reads, this is the source that is opened. Empty for the other
  // drivers and in files of older versions, whose input is found by its description.
  std::string inputSource;
  std::string midiInputPort = "off";
  std::string midiOutputPort = "off";
  std::uint32_t driverType = 0;
  std::uint32_t sampleRate = 44100;
  std::uint32_t bufferSize = 512;
  std::uint32_t midiInputChannel = 0;  // 0 = all, else 1..16
  std::uint32_t midiOutputChannel = 0;
  std::uint32_t firstInputChannel = 1;  // 1-based
  std::uint32_t secondInputChannel = 2;
  std::uint32_t firstOutputChannel = 1;
  std::uint32_t secondOutputChannel = 2;

  bool operator==(const AppState&) const = default;
};

// Driver, devices, rate, buffer size and the four channel numbers.
bool AudioSettingsInStateAreEqual(const AppState& a, const AppState& b);
// MIDI ports and MIDI channels.
bool MIDISettingsInStateAreEqual(const AppState& a, const AppState& b);

// Whether the buffer size is one of kBufferSizeOptions.
bool IsOfferedBufferSize(std::uint32_t frames);

// The settings a settings.ini text holds. Each key missing or unusable takes its default (the
// MIDI ports kNoMidiInput / kNoMidiOutput): a source name longer than kMaxSourceName reads
// empty, a buffer size that is not offered reads 512, a rate
// outside kMinSampleRate..kMaxSampleRate 44100, a channel number below 1 its default, a MIDI
// channel above 16 reads 0. Texts lose their control characters, are made valid UTF-8 and are
// cut to kMaxSettingText bytes on a character boundary.
AppState ReadAppState(std::string_view iniText);

// The settings.ini text of the settings: every key, over the keys of `previousText` so that keys
// this version does not know survive the rewrite.
std::string WriteAppState(const AppState& state, std::string_view previousText = {});

}  // namespace iplug
