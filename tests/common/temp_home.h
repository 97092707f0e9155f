#pragma once
// A temporary HOME for tests that read or write the program's files. Set it up before anything
// that computes a data path is constructed; it removes the folder again at the end.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace test_support {

class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmora-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    if (const char* home = ::getenv("HOME")) oldHome_ = home, hadHome_ = true;
    if (const char* xdg = ::getenv("XDG_DATA_HOME")) oldXdg_ = xdg, hadXdg_ = true;
    ::setenv("HOME", path_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
  }
  ~TempHome() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
    if (hadHome_) ::setenv("HOME", oldHome_.c_str(), 1); else ::unsetenv("HOME");
    if (hadXdg_) ::setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return path_; }
  // The program's data folder below this home.
  std::string dataFolder() const {
    return path_ + "/.local/share/Kelsarn Audio/KN Quelmora Free";
  }

 private:
  std::string path_, oldHome_, oldXdg_;
  bool hadHome_ = false, hadXdg_ = false;
};

}  // namespace test_support
