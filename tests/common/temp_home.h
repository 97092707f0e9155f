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
    homePath = pattern;
    if (const char* home = ::getenv("HOME")) oldHome = home, hadHome = true;
    if (const char* xdg = ::getenv("XDG_DATA_HOME")) oldXdg = xdg, hadXdg = true;
    ::setenv("HOME", homePath.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
  }
  ~TempHome() {
    std::error_code ignored;
    std::filesystem::permissions(homePath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(homePath, ignored);
    if (hadHome)
      ::setenv("HOME", oldHome.c_str(), 1);
    else
      ::unsetenv("HOME");
    if (hadXdg) ::setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return homePath; }
  // The program's data folder below this home.
  std::string dataFolder() const {
    return homePath + "/.local/share/Kelsarn Audio/KN Quelmora Free";
  }

 private:
  std::string homePath, oldHome, oldXdg;
  bool hadHome = false, hadXdg = false;
};

}  // namespace test_support
