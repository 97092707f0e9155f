#pragma once
// The program's own files (settings.ini, the session file, colours.cfg, presets.cfg,
// my-colours.cfg, remote.cfg, the window defaults, hang reports): read and saved through
// kelsarn_files, and whatever goes wrong is said in the health log, once per file and cause, so
// that the log alone tells why settings did not stick. Any thread but the audio thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/app_files.h"

namespace kelsarn_files {

// The file's text. A file that is there but cannot be read (not a regular file, too large,
// not permitted) is left as it is, and why is said in the health log.
std::optional<std::string> ReadOwnFile(const std::string& path,
                                       std::size_t maxBytes = kMaxReadBytes);

// WriteFileAtomically, with a failed save said in the health log. The same save failing the
// same way again says nothing more until the file has been saved once.
bool SaveOwnFile(const std::string& path, std::string_view bytes);

// How the log names a file: its path below the data folder, else the whole path.
std::string OwnFileName(const std::string& path);

}  // namespace kelsarn_files
