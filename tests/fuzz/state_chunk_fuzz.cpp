// The state-chunk reader on arbitrary bytes: it must answer -1 or a position inside the chunk,
// and leave every parameter finite and within its range.

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "plugin/spectrum_analyzer.h"

namespace {

SpectrumAnalyzer& Plug() {
  // No HOME: the reader is exercised alone, and no session file is read or written.
  static SpectrumAnalyzer* plug = [] {
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    return new SpectrumAnalyzer({});
  }();
  return *plug;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SpectrumAnalyzer& plug = Plug();
  iplug::IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  const int result = plug.UnserializeState(chunk, 0);
  if (result != -1 && (result < 0 || result > chunk.Size())) std::abort();
  for (int i = 0; i < plug.NParams(); ++i) {
    const iplug::IParam* p = plug.GetParam(i);
    const double v = p->Value();
    if (!std::isfinite(v) || v < p->GetMin() || v > p->GetMax()) std::abort();
  }
  iplug::IByteChunk out;
  if (!plug.SerializeState(out)) std::abort();
  return 0;
}
