#include "support/own_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "support/kelsarn_health.h"
#include "support/utf8_text.h"

namespace kelsarn_files {
namespace {

enum class Deed { kRead, kDamage, kSave };

// What this run knows of the program's files, under one mutex: the last cause said for each file
// and deed, the files it could not read, and the bytes of damaged files not yet kept aside. Each
// holds entries only for files in trouble, so all stay small.
struct Troubles {
  std::mutex mutex;
  std::map<std::pair<Deed, std::string>, std::string> said;
  std::set<std::string> unread;
  std::map<std::string, std::string> damaged;
};

Troubles& Known() {
  static Troubles& troubles = *new Troubles;
  return troubles;
}

// Whether this trouble is new; an empty `why` ends the file's trouble with that deed.
bool FirstTime(Deed deed, const std::string& path, const std::string& why) {
  Troubles& known = Known();
  std::lock_guard<std::mutex> lock(known.mutex);
  const auto key = std::make_pair(deed, path);
  if (why.empty()) {
    known.said.erase(key);
    return false;
  }
  const auto [at, added] = known.said.try_emplace(key, why);
  if (added) return true;
  if (at->second == why) return false;
  at->second = why;
  return true;
}

// In the health log, and on standard error with the whole path: the log may sit on the very disk
// that failed.
void Say(const std::string& path, const std::string& text) {
  kelsarn_health::Log("%s", text.c_str());
  std::fprintf(stderr, "%s: %s\n", text.c_str(), path.c_str());
}

void MarkUnread(const std::string& path) {
  Troubles& known = Known();
  std::lock_guard<std::mutex> lock(known.mutex);
  known.unread.insert(path);
}

bool WasUnread(const std::string& path) {
  Troubles& known = Known();
  std::lock_guard<std::mutex> lock(known.mutex);
  return known.unread.count(path) != 0;
}

std::optional<std::string> DamagedBytes(const std::string& path) {
  Troubles& known = Known();
  std::lock_guard<std::mutex> lock(known.mutex);
  const auto found = known.damaged.find(path);
  if (found == known.damaged.end()) return std::nullopt;
  return found->second;
}

void ForgetDamage(const std::string& path) {
  Troubles& known = Known();
  std::lock_guard<std::mutex> lock(known.mutex);
  known.damaged.erase(path);
}

// Why a text of ours is damaged, or empty when it is not.
std::string TextDamage(std::string_view text) {
  if (text.empty()) return {};
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f)
      return "it holds bytes that are not text";
  }
  if (!kelsarn_text::IsValidUtf8(text)) return "it holds bytes that are not text";
  if (text.back() != '\n') return "it ends in the middle of a line";
  return {};
}

// Where a save of `path` goes: through a link to a regular file in a folder the user owns, so
// that the link stays; otherwise `path` itself, whatever stands there is replaced.
std::string SaveTarget(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  const std::string target = resolved;
  std::free(resolved);
  struct stat file {};
  struct stat folder {};
  if (::stat(target.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return path;
  if (::stat(FolderOf(target).c_str(), &folder) != 0 || folder.st_uid != ::geteuid()) return path;
  return target;
}

// WriteFileAtomically with a failure said once per file and cause.
bool Save(const std::string& path, const std::string& target, std::string_view bytes) {
  std::string why;
  const bool saved = WriteFileAtomically(target, bytes, FileAccess::kPrivate, &why);
  if (FirstTime(Deed::kSave, path, saved ? std::string() : why))
    Say(path, OwnFileName(path) + " could not be saved (" + why + ")");
  return saved;
}

}  // namespace

std::string OwnFileName(const std::string& path) {
  const std::string folder = AppDataFolder();
  if (!folder.empty() && path.size() > folder.size() + 1 &&
      path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
    return path.substr(folder.size() + 1);
  return path;
}

std::optional<std::string> ReadOwnFile(const std::string& path, std::size_t maxBytes,
                                       std::string_view meanwhile) {
  FileText read = ReadFileText(path, maxBytes);
  if (!read.whyUnreadable.empty()) MarkUnread(path);
  const bool empty = read.text && read.text->empty();
  const std::string trouble = !read.whyUnreadable.empty() ? read.whyUnreadable
                              : empty                     ? std::string("empty")
                                                          : std::string();
  if (FirstTime(Deed::kRead, path, trouble)) {
    if (empty) {
      Say(path, OwnFileName(path) + " is empty; the defaults are used");
    } else {
      Say(path, OwnFileName(path) + " could not be read (" + read.whyUnreadable +
                    ") and is left as it is; " + std::string(meanwhile));
    }
  }
  return std::move(read.text);
}

std::optional<std::string> ReadOwnText(const std::string& path, std::size_t maxBytes,
                                       std::string_view meanwhile) {
  std::optional<std::string> text = ReadOwnFile(path, maxBytes, meanwhile);
  const std::string why = text ? TextDamage(*text) : std::string();
  if (!why.empty()) KeepDamagedOwnFile(path, *text, why, "what could be read is used");
  return text;
}

void KeepDamagedOwnFile(const std::string& path, std::string_view bytes, std::string_view why,
                        std::string_view instead) {
  if (path.empty()) return;
  {
    Troubles& known = Known();
    std::lock_guard<std::mutex> lock(known.mutex);
    known.damaged[path] = std::string(bytes);
  }
  // Said once until the file is saved: a reader may find more than one thing wrong with it.
  if (FirstTime(Deed::kDamage, path, "damaged"))
    Say(path,
        OwnFileName(path) + " is damaged (" + std::string(why) + "); " + std::string(instead));
}

bool SaveOwnFile(const std::string& path, std::string_view bytes) {
  if (path.empty() || WasUnread(path)) return false;
  if (const std::optional<std::string> damaged = DamagedBytes(path)) {
    const std::string copy = path + ".damaged";
    if (!Save(copy, copy, *damaged)) return false;
    ForgetDamage(path);
    kelsarn_health::Log("the damaged %s is kept as %s", OwnFileName(path).c_str(),
                        OwnFileName(copy).c_str());
  }
  if (!Save(path, SaveTarget(path), bytes)) return false;
  FirstTime(Deed::kDamage, path, {});
  return true;
}

}  // namespace kelsarn_files
