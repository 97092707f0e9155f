#include "support/own_files.h"

#include <map>
#include <mutex>

#include "support/kelsarn_health.h"

namespace kelsarn_files {
namespace {

enum class Deed { kRead, kSave };

// Whether this trouble is new: the last cause said for each file and deed. The map holds one
// entry per file of the program that is in trouble at the moment, so it stays small.
bool FirstTime(Deed deed, const std::string& path, const std::string& why) {
  static std::mutex& mutex = *new std::mutex;
  static auto& said = *new std::map<std::pair<Deed, std::string>, std::string>;
  std::lock_guard<std::mutex> lock(mutex);
  const auto key = std::make_pair(deed, path);
  if (why.empty()) {
    said.erase(key);
    return false;
  }
  const auto [at, added] = said.try_emplace(key, why);
  if (added) return true;
  if (at->second == why) return false;
  at->second = why;
  return true;
}

}  // namespace

std::string OwnFileName(const std::string& path) {
  const std::string folder = AppDataFolder();
  if (!folder.empty() && path.size() > folder.size() + 1 &&
      path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
    return path.substr(folder.size() + 1);
  return path;
}

std::optional<std::string> ReadOwnFile(const std::string& path, std::size_t maxBytes) {
  FileText read = ReadFileText(path, maxBytes);
  if (FirstTime(Deed::kRead, path, read.whyUnreadable))
    kelsarn_health::Log("%s could not be read (%s) and is left as it is", OwnFileName(path).c_str(),
                        read.whyUnreadable.c_str());
  return std::move(read.text);
}

bool SaveOwnFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  std::string why;
  const bool saved = WriteFileAtomically(path, bytes, FileAccess::kPrivate, &why);
  if (FirstTime(Deed::kSave, path, saved ? std::string() : why))
    kelsarn_health::Log("%s could not be saved (%s)", OwnFileName(path).c_str(), why.c_str());
  return saved;
}

}  // namespace kelsarn_files
