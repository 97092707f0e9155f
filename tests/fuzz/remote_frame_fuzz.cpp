// remote.cfg and the remote frame under arbitrary bytes: the file reads back the same after
// writing what was read, and a frame named with any bytes, carrying any numbers and any reason
// for a stream that does not run, is one line of valid JSON in valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "plugin/remote/remote_config.h"
#include "plugin/remote/remote_frame.h"
#include "support/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const spectrum_ui::RemoteConfig config = spectrum_ui::ParseRemoteConfig(text);
  if (config.port < spectrum_ui::kRemoteMinPort || config.port > spectrum_ui::kRemoteMaxPort)
    std::abort();
  const spectrum_ui::RemoteConfig again =
      spectrum_ui::ParseRemoteConfig(spectrum_ui::SerializeRemoteConfig(config));
  if (again.enabled != config.enabled || again.port != config.port) std::abort();

  spectrum::Snapshot snapshot;
  double numbers[8] = {};
  std::memcpy(numbers, data, std::min(size, sizeof numbers));
  snapshot.momentary = numbers[0];
  snapshot.range = numbers[1];
  snapshot.sampleRate = numbers[2];
  snapshot.correlation = numbers[3];
  snapshot.vu[0] = numbers[4];
  snapshot.spectrum[0][10] = static_cast<float>(numbers[5]);
  snapshot.surround.channels = size % 13;
  snapshot.surround.format = static_cast<spectrum::ChannelFormat>(size % 5);
  spectrum::LoudnessHistory::Trace trace;
  trace.seconds = numbers[6];
  trace.momentary.assign(size % 7, static_cast<float>(numbers[7]));
  spectrum::RemoteSettings settings;
  settings.name = text;
  settings.speed = static_cast<std::int32_t>(size) - 100;
  settings.running = size % 2 == 0;
  settings.reason = text;
  const std::string frame = spectrum::RemoteFrameJson(snapshot, trace, -200, -200, settings, size);
  if (frame.find('\n') != std::string::npos) std::abort();
  if (!kelsarn_text::IsValidUtf8(frame)) std::abort();
  if (!nlohmann::json::accept(frame)) std::abort();
  return 0;
}
