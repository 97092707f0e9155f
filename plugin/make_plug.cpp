// The factory the host calls (host/iplug_app.h), set before main: linked as an object into the
// program and the tests that run the host with the plug-in, so that the host library never links
// the plug-in.

#include <mutex>

#include "platform/iplug/iplug_app.h"
#include "plugin/host_link.h"
#include "plugin/spectrum_analyzer.h"

namespace {

// Main thread; constructions never overlap.
iplug::IPlugAPP* MakeAnalyzer(const iplug::InstanceInfo& info) {
  static std::mutex factoryMutex;
  std::lock_guard<std::mutex> lock(factoryMutex);
  return new SpectrumAnalyzer(info, SpectrumAnalyzer::RemoteConfigUse::kFollow,
                              spectrum_plugin::MakeAppHostLink(info.pAppHost));
}

[[maybe_unused]] const bool factorySet = (iplug::SetPlugFactory(&MakeAnalyzer), true);

}  // namespace
