#pragma once
// Which addresses the interface may hand to the desktop. Only web, mail and file addresses are
// opened, and a folder path becomes a file URI; anything else (javascript:, custom schemes,
// text with control characters) is refused. Platform-free; thread-neutral.

#include <optional>
#include <string>

namespace iplug::igraphics {

// The URI to open for an address or absolute folder/file path, or nothing when it is refused.
std::optional<std::string> UriForOpenURL(const std::string& addressOrPath);

}  // namespace iplug::igraphics
