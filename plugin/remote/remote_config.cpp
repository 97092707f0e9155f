/*
 * Converts the remote display's settings between a struct and key=value text, and reads or writes
 * that text as a file of its own. Parsing starts from the defaults and lets each recognised line
 * override them, so missing, unknown or malformed lines leave the defaults in place. A file that
 * is unreadable, larger than the limit or has an empty path yields the defaults.
 */
#include "plugin/remote/remote_config.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "support/app_files.h"
#include "support/own_files.h"

namespace spectrum_ui {

namespace {

// Far above any real file: anything larger is not ours and reads as the defaults.
constexpr std::size_t kMaxRemoteConfigBytes = 64 * 1024;

std::optional<std::int32_t> PortOf(std::string_view value) {
  std::int32_t port = 0;
  const char* end = value.data() + value.size();
  const auto result = std::from_chars(value.data(), end, port);
  // The port must take up the whole value as decimal digits: "8470" passes, but "8470x" and "" do
  // not, and a number too large for int32 fails inside from_chars.
  if (value.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  if (port < kRemoteMinPort || port > kRemoteMaxPort) return std::nullopt;
  return port;
}

}  // namespace

std::string SerializeRemoteConfig(const RemoteConfig& config) {
  return std::string("enabled=") + (config.enabled ? "1" : "0") +
         "\nport=" + std::to_string(config.port) + "\n";
}

RemoteConfig ParseRemoteConfig(const std::string& text) {
  RemoteConfig config;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    if (key == "enabled") {
      // Any value other than exactly "1", "true" included, switches the display off.
      config.enabled = value == "1";
    } else if (key == "port") {
      if (const auto port = PortOf(value)) config.port = *port;
    }
  }
  return config;
}

RemoteConfig LoadRemoteConfig(const std::string& path) {
  if (path.empty()) return {};
  const std::optional<std::string> text = kelsarn_files::ReadOwnText(path, kMaxRemoteConfigBytes);
  return text ? ParseRemoteConfig(*text) : RemoteConfig{};
}

bool SaveRemoteConfig(const std::string& path, const RemoteConfig& config) {
  if (path.empty()) return false;
  return kelsarn_files::SaveOwnFile(path, SerializeRemoteConfig(config));
}

}  // namespace spectrum_ui
