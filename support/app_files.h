#pragma once
// The program's per-user data folder and the one safe way to write a file into it.
// Thread-neutral: every function here may be called from any thread except the audio thread.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelsarn_files {

inline constexpr std::string_view kMakerFolder = "Kelsarn Audio";
inline constexpr std::string_view kProductFolder = "KN Quelmora Free";

// $XDG_DATA_HOME when it is an absolute path, otherwise $HOME/.local/share; empty when neither
// gives a folder (then nothing of the program is read or written).
std::string UserDataRoot();

// <data root>/Kelsarn Audio/KN Quelmora Free, no trailing slash; empty without a data root.
std::string AppDataFolder();

// AppDataFolder() + "/" + name, or empty when there is no data folder.
std::string AppDataPath(std::string_view name);

// The folder part of a path (everything before the last '/'), empty when there is none.
std::string FolderOf(std::string_view path);

// Creates the folder and its missing parents with mode 0700. True when the folder exists.
bool MakeFolders(const std::string& folder);

// Who a written file is for. The program's own state (session, settings, logs, reports) stays
// private to the user; a file the user asked for (a screenshot, a picture) is created the way
// other programs create theirs, with the permissions the user's umask allows.
enum class FileAccess { kPrivate, kFollowUmask };

// Writes `bytes` to a temporary file beside `path` ("<path>.tmp<pid>-<n>"), flushes and syncs
// it, then renames it over `path`. Creates the folder first. On any failure the temporary file
// is removed, the old file stays as it was, the result is false and `whyNot` (when given) says
// why. Something at `path` that is not a regular file (a FIFO, a device, a folder) is never
// replaced: it is not ours.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         FileAccess access = FileAccess::kPrivate, std::string* whyNot = nullptr);

// The call that writes a temporary file's bytes, ::write. A test that cannot mount a small file
// system puts one in its place that fails the way a full disk does; returns the one it replaces.
using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);
WriteCall ReplaceWriteCall(WriteCall call);

// Removes the temporary files of WriteFileAtomically in `folder` whose writing process no longer
// runs: a save a crash interrupted leaves one, under a name no later save reuses. Returns how
// many were removed. Main thread, at start-up.
int RemoveStaleTemporaryFiles(const std::string& folder);

inline constexpr std::size_t kMaxReadBytes = std::size_t{1} << 20;

// A file's whole text, or why a file that is there could not be read.
struct FileText {
  std::optional<std::string> text;
  std::string whyUnreadable;  // empty when read, and when there is no such file
};

// Reads a file without ever waiting for a writer: it is opened non-blocking, and only a regular
// file is read; a FIFO, device, socket or folder in its place is not opened at all (or, should
// it be swapped in meanwhile, closed unread) and is "not a regular file". A file larger than
// maxBytes is unreadable too.
FileText ReadFileText(const std::string& path, std::size_t maxBytes = kMaxReadBytes);

// ReadFileText's text alone.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::size_t maxBytes = kMaxReadBytes);

}  // namespace kelsarn_files
