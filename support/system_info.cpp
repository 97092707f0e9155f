/*
 * Gathers facts about the system and this process, mostly from Linux /proc files and os-release:
 * the system's name and version, the machine architecture, resident memory, and thread ids, names
 * and blocked signals. Each text value taken from outside passes through CleanField, which bounds
 * its length and blanks control bytes. When a file or call fails, each reader gives an empty or
 * neutral value (empty text, 0, "?", false, an empty list) instead of an error.
 */
#include "support/system_info.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>

#include "support/app_files.h"
#include "support/utf8_text.h"

namespace kelsarn_system {
namespace {

constexpr std::size_t kMaxField = 63;

// Cuts the value to kMaxField through CutUtf8 and turns bytes below 0x20, and 0x7f, into spaces,
// so the value stays on one line; for example, "Arch\tLinux" becomes "Arch Linux".
std::string CleanField(std::string_view raw) {
  std::string out = kelsarn_text::CutUtf8(raw, kMaxField);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = ' ';
  }
  return out;
}

// Shell-like value: "quoted with \"escapes\"", 'single quoted' or bare.
std::string UnquoteValue(std::string_view v) {
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
    v.remove_suffix(1);
  // A value is unquoted only when it opens and closes with the same quote. Inside double quotes a
  // backslash keeps the byte after it, so "a\"b" gives a"b; single quotes keep backslashes as they
  // are.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    const char quote = v.front();
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (quote == '"' && v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return std::string(v);
}

std::string ReadSmallFile(const std::string& path) {
  auto text = kelsarn_files::ReadWholeFile(path, 64 * 1024);
  return text ? *text : std::string();
}

}  // namespace

OsRelease ParseOsRelease(std::string_view text) {
  OsRelease result;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    if (key != "NAME" && key != "VERSION_ID") continue;
    const std::string value = CleanField(UnquoteValue(line.substr(eq + 1)));
    // Empty values are skipped, so a later empty NAME= does not erase an earlier one; among
    // duplicate non-empty values, the last one wins.
    if (value.empty()) continue;
    (key == "NAME" ? result.name : result.version) = value;
  }
  return result;
}

OsRelease ReadOsRelease() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    // The first file that can be read is used even if it names nothing; the second is read only
    // when the first cannot be.
    if (auto text = kelsarn_files::ReadWholeFile(path, 64 * 1024)) return ParseOsRelease(*text);
  }
  return {};
}

std::string MachineArchitecture() {
  struct utsname names {};
  if (::uname(&names) != 0 || names.machine[0] == '\0') return "?";
  return CleanField(names.machine);
}

double ResidentMiB() {
  const std::string statm = ReadSmallFile("/proc/self/statm");
  // Fields: size resident shared ...; resident is in pages.
  const auto blank = statm.find(' ');
  if (blank == std::string::npos) return 0;
  std::uint64_t pages = 0;
  const char* first = statm.data() + blank + 1;
  // The second field of statm is the resident page count; for example, 2560 pages of 4096 bytes
  // give 10 MiB.
  const auto [ptr, ec] = std::from_chars(first, statm.data() + statm.size(), pages);
  if (ec != std::errc() || ptr == first) return 0;
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return 0;
  return static_cast<double>(pages) * static_cast<double>(pageSize) / 1048576.0;
}

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

std::vector<pid_t> ProcessThreadIds() {
  std::vector<pid_t> ids;
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return ids;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    const char* end = name;
    while (*end) ++end;
    pid_t tid = 0;
    const auto [ptr, ec] = std::from_chars(name, end, tid);
    // Keeps only names that are entirely a positive number, which drops the . and .. entries.
    if (ec == std::errc() && ptr == end && tid > 0) ids.push_back(tid);
  }
  ::closedir(dir);
  return ids;
}

std::string ThreadName(pid_t tid) {
  std::string name = ReadSmallFile("/proc/self/task/" + std::to_string(tid) + "/comm");
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return CleanField(name);
}

bool ThreadBlocksSignal(pid_t tid, int signal) {
  if (signal < 1 || signal > 64) return false;
  const std::string status = ReadSmallFile("/proc/self/task/" + std::to_string(tid) + "/status");
  const auto at = status.find("\nSigBlk:");
  if (at == std::string::npos) return false;
  // The 8 skips "\nSigBlk:" itself. The mask is hex, and bit s-1 stands for signal s, so signal 10
  // is 0x200; a status that cannot be read counts as not blocked.
  std::size_t pos = at + 8;
  while (pos < status.size() && (status[pos] == ' ' || status[pos] == '\t')) ++pos;
  std::uint64_t mask = 0;
  const auto [ptr, ec] =
      std::from_chars(status.data() + pos, status.data() + status.size(), mask, 16);
  if (ec != std::errc()) return false;
  return (mask >> (signal - 1)) & 1u;
}

}  // namespace kelsarn_system
