#pragma once
// Code that must meet file permissions the way an ordinary user does. Root reads and writes every
// file whatever its mode, so a test running as root (as CI does) runs such code in a child
// process that has become the user "nobody".

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace test_support {

inline constexpr uid_t kNobody = 65534;
// The exit code of a child that could not give up root.
inline constexpr int kCouldNotBecomeNobody = 125;

// In a child process: gives up root for good, its groups included. True when done.
inline bool BecomeNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// Whether files must be handed to "nobody" for RunAsTheUser's child to own them.
inline bool RunsAsRoot() { return ::geteuid() == 0; }

// Runs `body` in a child process, as "nobody" when this process is root and as this user
// otherwise; the child's exit code (that of `body`, or kCouldNotBecomeNobody), or -1 when no
// child ran to its end.
inline int RunAsTheUser(const std::function<int()>& body, bool asNobodyWhenRoot = true) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (asNobodyWhenRoot && RunsAsRoot() && !BecomeNobody()) ::_exit(kCouldNotBecomeNobody);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace test_support
