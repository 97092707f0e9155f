#pragma once
// The remote display's settings file "remote.cfg": whether the display is switched on and the
// port it serves on. Read whole, parsed line by line; written atomically. Thread-neutral.

#include <cstdint>
#include <string>

namespace spectrum_ui {

struct RemoteConfig {
  bool enabled = false;
  std::int32_t port = 8470;
};

inline constexpr std::int32_t kRemoteMinPort = 1024;
inline constexpr std::int32_t kRemoteMaxPort = 65000;

// "enabled=1\nport=8470\n".
std::string SerializeRemoteConfig(const RemoteConfig& config);
// The defaults changed by each well-formed line; "\r\n" line ends are accepted. A port that is
// not a whole number in 1024..65000 keeps the value before it.
RemoteConfig ParseRemoteConfig(const std::string& text);
// The defaults when the file cannot be read.
RemoteConfig LoadRemoteConfig(const std::string& path);
// Writes the file through a temporary file renamed into place; false (the old file untouched)
// when any step fails or the path is empty.
bool SaveRemoteConfig(const std::string& path, const RemoteConfig& config);

}  // namespace spectrum_ui
