#pragma once
// Writing a screenshot's PNG bytes: atomically (a new exclusive temporary file in the target
// folder, then renamed over the target, so an existing file or symbolic link at the path is
// replaced, never written through), into a folder that must already exist. Main thread.

#include <string>
#include <string_view>

namespace iplug {

struct ScreenshotResult {
  bool ok = false;
  std::string error;  // a sentence for the user or the standard error stream when !ok
};

// The folder must exist (it is not created); the path is at most window::kMaxScreenshotPath
// bytes and names a file.
ScreenshotResult WritePngFile(const std::string& path, std::string_view png);

}  // namespace iplug
