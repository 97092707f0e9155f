// Any bytes as settings.ini: reading never fails, the settings read are always usable, and what
// is written reads back as the same settings and the same comments.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/app_state.h"
#include "platform/window/ini_file.h"
#include "support/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const window::IniFile file = window::ParseIni(text);
  const std::string written = window::SerializeIni(file);
  const window::IniFile again = window::ParseIni(written);
  for (const window::IniSection& section : file.sections)
    for (const window::IniEntry& entry : section.entries)
      if (window::IniGet(again, section.name, entry.key) != entry.value) std::abort();
  // Comments included, what was written reads back as the very same file.
  if (window::SerializeIni(again) != written) std::abort();

  const iplug::AppState state = iplug::ReadAppState(text);
  if (!iplug::IsOfferedBufferSize(state.bufferSize)) std::abort();
  if (state.sampleRate < iplug::kMinSampleRate || state.sampleRate > iplug::kMaxSampleRate)
    std::abort();
  if (state.firstInputChannel < 1 || state.secondInputChannel < 1) std::abort();
  if (!kelsarn_text::IsValidUtf8(state.inputDevice) ||
      state.inputDevice.size() > iplug::kMaxSettingText)
    std::abort();
  if (!(iplug::ReadAppState(iplug::WriteAppState(state, text)) == state)) std::abort();
  return 0;
}
