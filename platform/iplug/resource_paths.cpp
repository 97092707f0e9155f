/*
 * Resolves a resource name to a file path by trying a fixed list of folders in order and returning
 * the first regular file found, lexically normalised.
 */
#include "platform/iplug/resource_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace iplug {
namespace {

bool IsRegularFile(const std::filesystem::path& path) {
  // Errors such as a missing permission count as not a file instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The program's folder comes from the /proc/self/exe link; when that cannot be read, the
  // program-relative folders are skipped.
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::string FindResourceFile(const std::string& name) {
  if (name.empty()) return {};
  const std::filesystem::path given(name);
  // An absolute name is returned unchanged if it is a regular file, otherwise empty; no folder is
  // searched.
  if (given.is_absolute()) return IsRegularFile(given) ? name : std::string();
  // Resource names are plain file names; a name that climbs out of the folders is not one.
  for (const auto& part : given) {
    // Any ".." component refuses the name, as in "../x.ttf" or "fonts/../../x".
    if (part == "..") return {};
  }
  std::vector<std::filesystem::path> folders;
  // An unset or empty environment override is skipped.
  if (const char* env = std::getenv("QUELMORA_RESOURCES"); env && *env) folders.emplace_back(env);
  if (const std::filesystem::path exe = ProgramFolder(); !exe.empty()) {
    folders.push_back(exe);
    folders.push_back(exe / "resources");
    folders.push_back(exe / ".." / "resources");
    folders.push_back(exe / ".." / "share" / "quelmora");
  }
#ifdef QUELMORA_RESOURCE_DIR
  folders.emplace_back(QUELMORA_RESOURCE_DIR);
#endif
  for (const auto& folder : folders) {
    const std::filesystem::path candidate = folder / given;
    if (IsRegularFile(candidate)) return candidate.lexically_normal().string();
  }
  return {};
}

}  // namespace iplug
