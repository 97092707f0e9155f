#pragma once
// The analyser built headless under a temporary HOME, and small chunk builders for the tests.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin/spectrum_analyzer.h"
#include "support/app_files.h"
#include "tests/common/temp_home.h"
#include "tests/ui/module_kinds.h"

namespace plugin_test {

// A value of parameter i that differs from its default and lies on its step.
inline double NonDefault(const SpectrumAnalyzer& plug, int i) {
  const iplug::IParam* p = plug.GetParam(i);
  return p->GetDefault() != p->GetMax() ? p->GetMax() : p->GetMin();
}

inline void PutDoubles(iplug::IByteChunk& chunk, const std::vector<double>& values) {
  for (double v : values) chunk.Put(v);
}

inline void PutEditorSize(iplug::IByteChunk& chunk, int width, int height, float scale) {
  chunk.Put(static_cast<std::int32_t>(width));
  chunk.Put(static_cast<std::int32_t>(height));
  chunk.Put(scale);
}

inline void PutLayout(iplug::IByteChunk& chunk, const std::string& text) {
  chunk.Put(static_cast<std::int32_t>(text.size()));
  chunk.PutBytes(text.data(), static_cast<int>(text.size()));
}

inline spectrum_ui::ModuleLayout LayoutOf(std::initializer_list<int> kinds) {
  spectrum_ui::ModuleLayout layout;
  for (int kind : kinds) layout.Add(MK(kind));
  return layout;
}

// A default session of the given window size with `scale` stored as its editor scale, whatever
// the program would have written.
inline std::string SessionWithScale(int width, int height, float scale) {
  SpectrumAnalyzer plug({});
  plug.SetEditorSize(width, height);
  iplug::IByteChunk chunk;
  plug.SerializeState(chunk);
  std::string bytes(chunk.AsText());
  std::memcpy(bytes.data() + 12, &scale, sizeof scale);
  return bytes;
}

inline std::string SessionBytes(const test_support::TempHome& home) {
  return kelsarn_files::ReadWholeFile(home.dataFolder() + "/standalone-session-free.dat")
      .value_or("");
}

}  // namespace plugin_test
