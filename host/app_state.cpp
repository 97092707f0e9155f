/*
 * Converts the application's audio and MIDI settings between INI text and an AppState. On reading,
 * each field comes from a key in the "audio" or "midi" section. A field falls back to the value in
 * a default-constructed AppState when its key is missing, malformed or out of range. On writing,
 * the previously stored text is parsed and each key is set on it before serializing. The two
 * equality helpers let a caller tell whether the audio part or the MIDI part of the settings
 * changed.
 */
#include "host/app_state.h"

#include <charconv>

#include "platform/window/ini_file.h"
#include "support/utf8_text.h"

namespace iplug {
namespace {

// Section names shared by the reader and the writer, whose key names must also match.
constexpr std::string_view kAudio = "audio";
constexpr std::string_view kMidi = "midi";

// Names end up in menus and window titles: control characters are dropped before the cut.
std::string ReadText(const window::IniFile& file, std::string_view section, std::string_view key,
                     std::string_view fallback, std::size_t limit = kMaxSettingText) {
  const auto value = window::IniGet(file, section, key);
  std::string text;
  for (char c : value ? std::string_view(*value) : fallback) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) text.push_back(c);
  }
  return kelsarn_text::CutUtf8(text, limit);
}

// An unsigned number written as plain decimal digits; anything else reads as the fallback.
std::uint32_t ReadNumber(const window::IniFile& file, std::string_view section,
                         std::string_view key, std::uint32_t fallback) {
  const auto value = window::IniGet(file, section, key);
  if (!value || value->empty()) return fallback;
  std::uint32_t number = 0;
  const char* first = value->data();
  const char* last = first + value->size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) return fallback;
  return number;
}

// The largest std::uint32_t has 10 digits, so 16 chars always fit. No terminator is needed because
// the string is built from the written range.
std::string Decimal(std::uint32_t value) {
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

// Covers every field that ReadAppState takes from the audio section, including inputSource.
bool AudioSettingsInStateAreEqual(const AppState& a, const AppState& b) {
  return a.driverType == b.driverType && a.inputDevice == b.inputDevice &&
         a.inputSource == b.inputSource &&
         a.outputDevice == b.outputDevice && a.sampleRate == b.sampleRate &&
         a.bufferSize == b.bufferSize && a.firstInputChannel == b.firstInputChannel &&
         a.secondInputChannel == b.secondInputChannel &&
         a.firstOutputChannel == b.firstOutputChannel &&
         a.secondOutputChannel == b.secondOutputChannel;
}

bool MIDISettingsInStateAreEqual(const AppState& a, const AppState& b) {
  return a.midiInputPort == b.midiInputPort && a.midiOutputPort == b.midiOutputPort &&
         a.midiInputChannel == b.midiInputChannel && a.midiOutputChannel == b.midiOutputChannel;
}

// Compares the plain decimal text with each option. Example: 256 matches only an option written
// exactly as "256".
bool IsOfferedBufferSize(std::uint32_t frames) {
  for (const char* option : kBufferSizeOptions)
    if (Decimal(frames) == option) return true;
  return false;
}

AppState ReadAppState(std::string_view iniText) {
  const window::IniFile file = window::ParseIni(iniText);
  const AppState defaults;
  AppState state;
  state.driverType = ReadNumber(file, kAudio, "driver", defaults.driverType);
  state.inputDevice = ReadText(file, kAudio, "indev", defaults.inputDevice);
  state.outputDevice = ReadText(file, kAudio, "outdev", defaults.outputDevice);
  // Read with no cut, then cleared if too long, so an over-long source name becomes empty rather
  // than shortened.
  state.inputSource = ReadText(file, kAudio, "insource", {}, std::string::npos);
  if (state.inputSource.size() > kMaxSourceName) state.inputSource.clear();
  // A channel of 0 is replaced by the fallback, so stored channels are at least 1.
  auto channel = [&](std::string_view key, std::uint32_t fallback) {
    const std::uint32_t number = ReadNumber(file, kAudio, key, fallback);
    return number >= 1 ? number : fallback;
  };
  state.firstInputChannel = channel("in1", defaults.firstInputChannel);
  state.secondInputChannel = channel("in2", defaults.secondInputChannel);
  state.firstOutputChannel = channel("out1", defaults.firstOutputChannel);
  state.secondOutputChannel = channel("out2", defaults.secondOutputChannel);
  // A buffer of 0 frames would have the device layer call back without pause: only the
  // offered sizes are accepted.
  state.bufferSize = ReadNumber(file, kAudio, "buffer", defaults.bufferSize);
  if (!IsOfferedBufferSize(state.bufferSize)) state.bufferSize = defaults.bufferSize;
  // A rate outside [kMinSampleRate, kMaxSampleRate] reverts to the default.
  state.sampleRate = ReadNumber(file, kAudio, "sr", defaults.sampleRate);
  if (state.sampleRate < kMinSampleRate || state.sampleRate > kMaxSampleRate)
    state.sampleRate = defaults.sampleRate;

  state.midiInputPort = ReadText(file, kMidi, "indev", kNoMidiInput);
  state.midiOutputPort = ReadText(file, kMidi, "outdev", kNoMidiOutput);
  state.midiInputChannel = ReadNumber(file, kMidi, "inchan", 0);
  // Values above 16 fall back to 0, the same as a missing or malformed key.
  if (state.midiInputChannel > 16) state.midiInputChannel = 0;
  state.midiOutputChannel = ReadNumber(file, kMidi, "outchan", 0);
  if (state.midiOutputChannel > 16) state.midiOutputChannel = 0;
  return state;
}

// Values are written as they stand. Filtering and range checks happen only when reading.
std::string WriteAppState(const AppState& state, std::string_view previousText) {
  window::IniFile file = window::ParseIni(previousText);
  window::IniSet(file, kAudio, "driver", Decimal(state.driverType));
  window::IniSet(file, kAudio, "indev", state.inputDevice);
  window::IniSet(file, kAudio, "outdev", state.outputDevice);
  window::IniSet(file, kAudio, "in1", Decimal(state.firstInputChannel));
  window::IniSet(file, kAudio, "in2", Decimal(state.secondInputChannel));
  window::IniSet(file, kAudio, "out1", Decimal(state.firstOutputChannel));
  window::IniSet(file, kAudio, "out2", Decimal(state.secondOutputChannel));
  window::IniSet(file, kAudio, "buffer", Decimal(state.bufferSize));
  window::IniSet(file, kAudio, "sr", Decimal(state.sampleRate));
  window::IniSet(file, kAudio, "insource", state.inputSource);
  window::IniSet(file, kMidi, "indev", state.midiInputPort);
  window::IniSet(file, kMidi, "outdev", state.midiOutputPort);
  window::IniSet(file, kMidi, "inchan", Decimal(state.midiInputChannel));
  window::IniSet(file, kMidi, "outchan", Decimal(state.midiOutputChannel));
  return window::SerializeIni(file);
}

}  // namespace iplug
