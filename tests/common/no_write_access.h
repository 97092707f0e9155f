#pragma once
// Runs a piece of code while a folder cannot be written to. As a normal user the folder is made
// read-only for the call; as root (which ignores permissions) the code runs in a child process
// that has given up root. The folder must not be reachable by "nobody" in the root case, which
// holds for a TempHome (mode 0700).

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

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
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(call() ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return NoWriteResult::kCouldNotDropRights;
  }
  switch (WEXITSTATUS(status)) {
    case 0:
      return NoWriteResult::kFalse;
    case 1:
      return NoWriteResult::kTrue;
    default:
      return NoWriteResult::kCouldNotDropRights;
  }
}

}  // namespace test_support
