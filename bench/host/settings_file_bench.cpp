// Cost of reading a settings.ini that has grown keys this version does not know, as start-up
// does it: the whole file is parsed, the settings read and the file's text written again over
// its own keys. Linear in the file's size; a hundred thousand keys (0.9 MB) must not come near
// the watchdog's 15 s.

#include <benchmark/benchmark.h>

#include <string>

#include "host/app_state.h"
#include "platform/window/ini_file.h"

namespace {

// The host's own keys, then `keys` more that only an older or newer version knows.
std::string SettingsText(int keys) {
  std::string text = iplug::WriteAppState(iplug::AppState());
  text += "\n[plugin-cache]\n";
  for (int i = 0; i < keys; ++i) text += "entry" + std::to_string(i) + "=0\n";
  return text;
}

void ParseSettingsFile(benchmark::State& state) {
  const std::string text = SettingsText(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(window::ParseIni(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ParseSettingsFile)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Start-up's reading plus the rewrite that keeps the unknown keys.
void ReadAndRewriteSettings(benchmark::State& state) {
  const std::string text = SettingsText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const iplug::AppState settings = iplug::ReadAppState(text);
    benchmark::DoNotOptimize(iplug::WriteAppState(settings, text));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ReadAndRewriteSettings)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
