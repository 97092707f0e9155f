/*
 * Decides what UriForOpenURL hands on. Empty text, text with control characters and invalid UTF-8
 * are refused; an absolute path becomes a file URI through GLib; anything else must start with one
 * of four allowed schemes.
 */
#include "platform/igraphics/url_policy.h"

#include <glib.h>

#include <array>
#include <string_view>

namespace iplug::igraphics {
namespace {

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    // 0x7f is DEL; bytes from 0x80 up pass here and are judged by the UTF-8 check instead.
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<std::string> UriForOpenURL(const std::string& addressOrPath) {
  if (addressOrPath.empty() || HasControlCharacter(addressOrPath) ||
      !g_utf8_validate(addressOrPath.data(), static_cast<gssize>(addressOrPath.size()), nullptr)) {
    return std::nullopt;
  }
  if (addressOrPath.front() == '/') {
    gchar* uri = g_filename_to_uri(addressOrPath.c_str(), nullptr, nullptr);
    if (!uri) return std::nullopt;
    std::string result(uri);
    g_free(uri);
    return result;
  }
  const std::size_t colon = addressOrPath.find(':');
  // No colon, or a colon at the start, means there is no scheme, so a relative path such as
  // "docs/a.txt" is refused here.
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const std::string scheme = LowerAscii(std::string_view(addressOrPath).substr(0, colon));
  static constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "file"};
  for (std::string_view allowed : kAllowed) {
    if (scheme != allowed) continue;
    if (addressOrPath.find(' ') != std::string::npos) return std::nullopt;
    // A web address needs a host after "//"; "http:foo" is not one.
    if ((scheme == "http" || scheme == "https") && addressOrPath.compare(colon, 3, "://") != 0) {
      return std::nullopt;
    }
    if (scheme == "file" && addressOrPath.compare(colon, 3, "://") != 0) return std::nullopt;
    return scheme + addressOrPath.substr(colon);
  }
  return std::nullopt;
}

}  // namespace iplug::igraphics
