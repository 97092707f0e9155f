/*
 * Locates the manual's README: the resource copy first, else the source folder's copy when the
 * build defines that folder.
 */
#include "support/manual_file.h"

#include <filesystem>
#include <system_error>

#include "platform/iplug/resource_paths.h"

namespace kelsarn_files {

std::string ManualFile() {
  const std::string shipped = iplug::FindResourceFile("README.md");
  if (!shipped.empty()) return shipped;
#ifdef QUELMORA_SOURCE_DIR
  const std::filesystem::path source = std::filesystem::path(QUELMORA_SOURCE_DIR) / "README.md";
  // With the error_code form, a failure gives false instead of an exception.
  std::error_code ec;
  if (std::filesystem::is_regular_file(source, ec)) return source.string();
#endif
  return {};
}

}  // namespace kelsarn_files
