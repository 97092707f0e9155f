/*
 * Checks a screenshot path, then writes the PNG bytes atomically into a folder that already
 * exists; each failure returns a sentence naming the cause.
 */
#include "host/screenshot_file.h"

#include <sys/stat.h>

#include "platform/window/screenshot.h"
#include "support/app_files.h"

namespace iplug {

ScreenshotResult WritePngFile(const std::string& path, std::string_view png) {
  if (path.empty()) return {false, "no screenshot path was given"};
  if (path.size() > window::kMaxScreenshotPath) return {false, "the screenshot path is too long"};
  if (path.back() == '/') return {false, "the screenshot path names a folder: " + path};
  const std::string parent = kelsarn_files::FolderOf(path);
  // An empty parent means the root for a path starting with '/', and the current folder for a bare
  // name like "shot.png".
  const std::string folder =
      !parent.empty() ? parent : std::string(path.front() == '/' ? "/" : ".");
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {false, "the folder does not exist: " + folder};
  if (!kelsarn_files::WriteFileAtomically(path, png))
    return {false, "the file could not be written: " + path};
  return {true, {}};
}

}  // namespace iplug
