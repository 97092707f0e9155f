#pragma once
// Runs a piece of code while a folder cannot be written to. As a normal user the folder is made
// read-only for the call; as root (which ignores permissions) the code runs in a child process
// that has given up root. The folder must not be reachable by "nobody" in the root case, which
// holds for a TempHome (mode 0700).

#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/common/other_user.h"

namespace test_support {

enum class NoWriteResult { kTrue, kFalse, kCouldNotDropRights };

inline NoWriteResult RunWithoutWriteAccess(const std::string& folder,
                                           const std::function<bool()>& call) {
  if (::geteuid() != 0) {
    struct stat st {};
    ::stat(folder.c_str(), &st);
    ::chmod(folder.c_str(), 0500);
    const bool result = call();
    ::chmod(folder.c_str(), st.st_mode & 07777);
    return result ? NoWriteResult::kTrue : NoWriteResult::kFalse;
  }
  switch (RunAsTheUser([&call] { return call() ? 1 : 0; })) {
    case 0:
      return NoWriteResult::kFalse;
    case 1:
      return NoWriteResult::kTrue;
    default:
      return NoWriteResult::kCouldNotDropRights;
  }
}

}  // namespace test_support
