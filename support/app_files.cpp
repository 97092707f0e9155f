#include "support/app_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace kelsarn_files {

// XDG_DATA_HOME counts only when it is absolute; otherwise the root is HOME plus "/.local/share".
// Trailing slashes are trimmed, so "/home/u//" gives "/home/u/.local/share" and HOME "/" gives
// "/.local/share". With no HOME the result is empty.
std::string UserDataRoot() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return {};
  std::string root = home;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root == "/") root.clear();
  return root + "/.local/share";
}

std::string AppDataFolder() {
  std::string root = UserDataRoot();
  if (root.empty()) return {};
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  root += '/';
  root += kMakerFolder;
  root += '/';
  root += kProductFolder;
  return root;
}

std::string AppDataPath(std::string_view name) {
  std::string folder = AppDataFolder();
  if (folder.empty()) return {};
  folder += '/';
  folder += name;
  return folder;
}

// "a/b" gives "a", "/a" gives "/", and a bare "name" gives an empty string.
std::string FolderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Creates the missing parents first, each with mode 0700. On failure errno is left set, and
// callers report it with strerror.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const std::string parent = FolderOf(folder);
  // The check that parent differs from folder ends the recursion at "/", whose parent is itself.
  if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  // EEXIST means another process made the name after the stat; it is accepted only if it turned
  // out to be a folder.
  if (errno != EEXIST) return false;
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

namespace {

bool Fail(std::string* whyNot, std::string why) {
  if (whyNot) *whyNot = std::move(why);
  return false;
}

// 1048576 gives "1 MiB", 2048 gives "2 KiB", and 1536 gives "1536 bytes" because it is not a whole
// number of KiB.
std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = kKiB * kKiB;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

ssize_t SystemWrite(int fd, const void* bytes, std::size_t count) {
  return ::write(fd, bytes, count);
}

std::atomic<WriteCall> gWrite{SystemWrite};

}  // namespace

// A null call restores the system write. The previous call is returned so a caller can put it
// back.
WriteCall ReplaceWriteCall(WriteCall call) { return gWrite.exchange(call ? call : SystemWrite); }

bool WriteFileAtomically(const std::string& path, std::string_view bytes, FileAccess access,
                         std::string* whyNot) {
  if (path.empty()) return Fail(whyNot, "there is no data folder");
  struct stat target {};
  // A folder or device at the path is refused before anything is created; a target that does not
  // exist yet is fine.
  if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
    return Fail(whyNot, "it is not a regular file");
  const std::string folder = FolderOf(path);
  if (!folder.empty() && !MakeFolders(folder))
    return Fail(whyNot, std::string("its folder cannot be made: ") + std::strerror(errno));

  // A unique temporary name per call keeps two writers of one file from sharing a temporary.
  static std::atomic<unsigned> counter{0};
  const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  const mode_t mode = access == FileAccess::kPrivate ? 0600 : 0666;  // the umask narrows 0666
  // O_EXCL makes the open fail if the temporary name already exists, rather than writing into
  // another file.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Fail(whyNot, std::strerror(errno));

  std::string why;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // Short writes are resumed from where they stopped and EINTR is retried. A zero-byte result
  // counts as failure so the loop cannot spin.
  while (why.empty() && left > 0) {
    const ssize_t n = gWrite.load(std::memory_order_relaxed)(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = n < 0 ? std::strerror(errno) : "nothing more could be written";
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the rename points the name at it.
  if (why.empty() && ::fsync(fd) != 0) why = std::strerror(errno);
  // A close error is reported only when nothing failed earlier.
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  if (why.empty() && ::rename(temp.c_str(), path.c_str()) != 0) why = std::strerror(errno);
  // After any failure the temporary is removed and the target is left as it was.
  if (!why.empty()) {
    ::unlink(temp.c_str());
    return Fail(whyNot, std::move(why));
  }
  if (!folder.empty()) {
    // Make the rename itself durable; failure here does not undo a completed write.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return true;
}

namespace {

// The process id in a temporary name "<file>.tmp<pid>-<n>", or 0 when the name is not one.
pid_t WriterOfTemporary(std::string_view name) {
  // "a.tmp12-3" gives 12. "a.tmp12-", "a.tmp-3" and "a.tmp12-x" give 0, and so does a name that
  // begins with ".tmp".
  const auto tmp = name.rfind(".tmp");
  if (tmp == std::string_view::npos || tmp == 0) return 0;
  const std::string_view rest = name.substr(tmp + 4);
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return 0;
  const std::string_view counter = rest.substr(dash + 1);
  if (counter.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
  if (error != std::errc() || end != rest.data() + dash || pid <= 0) return 0;
  return pid;
}

// Signal 0 only probes whether the process exists. EPERM means it exists but belongs to another
// user, and this process's own id always counts as running.
bool ProcessRuns(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

int RemoveStaleTemporaryFiles(const std::string& folder) {
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> stale;
  // Names are collected first and removed after closedir, so the deletions do not disturb the
  // directory scan.
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = WriterOfTemporary(entry->d_name);
    if (writer != 0 && !ProcessRuns(writer)) stale.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    // Only plain files: a folder or link by such a name is not ours.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
      ++removed;
  }
  return removed;
}

FileText ReadFileText(const std::string& path, std::size_t maxBytes) {
  FileText result;
  // A missing file yields neither text nor a reason; a dangling link and other stat errors do get
  // a reason.
  if (path.empty()) return result;
  // Looked at before opening: opening a device can itself do something (a tape rewinds, a
  // terminal becomes ours), and a FIFO would wait for a writer.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    struct stat link {};
    if (errno != ENOENT) {
      result.whyUnreadable = std::strerror(errno);
    } else if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      result.whyUnreadable = "it is a link to nothing";
    }
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.whyUnreadable = "it is not a regular file";
    return result;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A file that vanishes between stat and open is treated as missing, with no reason given.
    if (errno != ENOENT) result.whyUnreadable = std::strerror(errno);
    return result;
  }
  // What was opened may not be what was looked at: a name can be swapped in between.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    result.whyUnreadable = "it is not a regular file";
    return result;
  }
  std::string out;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.whyUnreadable = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    // Size cap: a file of exactly maxBytes is read, while one byte more fails with, for a 1 MiB
    // cap, "it is larger than 1 MiB".
    if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
      result.whyUnreadable = "it is larger than " + SizeText(maxBytes);
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Text is set only after a complete read; a partial read is discarded.
  if (result.whyUnreadable.empty()) result.text = std::move(out);
  return result;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
  // The reason is dropped; failure and absence both give no value.
  return ReadFileText(path, maxBytes).text;
}

}  // namespace kelsarn_files
