#pragma once
// The program's own files (settings.ini, the session file, colours.cfg, presets.cfg,
// my-colours.cfg, remote.cfg, the window defaults, hang reports): read and saved through
// kelsarn_files, and whatever goes wrong is said in the health log and on standard error, once per
// file and cause, so that the log alone tells why settings did not stick (and standard error
// when the log's own disk is full). One rule holds for every file: what the user has is never
// replaced by what the program could not read. Any thread but the audio thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/app_files.h"

namespace kelsarn_files {

inline constexpr std::string_view kNotSavedThisRun = "this run does not save it";

// The file's bytes. A file that is there but cannot be read (not a regular file, too large, not
// permitted, a link to nothing) is left as it is: this run never saves over it, and why is said
// once, followed by `meanwhile` (what the program does instead). An empty file is said too: the
// defaults stand in for it.
std::optional<std::string> ReadOwnFile(const std::string& path,
                                       std::size_t maxBytes = kMaxReadBytes,
                                       std::string_view meanwhile = kNotSavedThisRun);

// ReadOwnFile for a text the program writes, which always ends with a line feed and holds
// nothing but text: one cut in the middle of a line, or holding other bytes, is damaged
// (KeepDamagedOwnFile). What could be read is returned all the same, for the tolerant readers.
std::optional<std::string> ReadOwnText(const std::string& path,
                                       std::size_t maxBytes = kMaxReadBytes,
                                       std::string_view meanwhile = kNotSavedThisRun);

// The file's bytes could not be used (`why`; `instead` says what the program uses): said once,
// and before the next save of the file replaces them they are kept beside it as
// "<path>.damaged" (one copy, replaced by a later one) for the user to send or restore. When the
// copy cannot be written, neither is the file.
void KeepDamagedOwnFile(const std::string& path, std::string_view bytes, std::string_view why,
                        std::string_view instead);

// WriteFileAtomically, with a failed save said once per file and cause (until the file has been
// saved once). A file this run could not read is not saved (false). A link to a regular file in
// a folder the user owns is written through, so the link stays; any other link is replaced.
bool SaveOwnFile(const std::string& path, std::string_view bytes);

// How the log names a file: its path below the data folder, else the whole path.
std::string OwnFileName(const std::string& path);

}  // namespace kelsarn_files
