// Running a piece of a test as a user without privileges (POSIX). The tests
// run as root, for whom the system ignores folder and device modes; a
// forked child that gives up root sees them as a host's user would.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace corvane::tests {

// The user and group "nobody" that an unprivileged child runs as.
inline constexpr uid_t kNobody = 65534;

// Runs `work` in a forked child, as user and group kNobody when this
// process is root (else as this user), and returns what it returned; or
// nullopt when the child could not give up root or did not end normally.
// The child shares the parent's memory as it was at the fork (a loaded
// library and its objects included) and changes nothing of the parent's.
inline std::optional<std::string> RunUnprivileged(
    const std::function<std::string()>& work) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
         ::setuid(kNobody) != 0)) {
      ::_exit(2);
    }
    const std::string result = work();
    std::size_t written = 0;
    while (written < result.size()) {
      const ssize_t done = ::write(pipeEnds[1], result.data() + written,
                                   result.size() - written);
      if (done <= 0) {
        ::_exit(3);
      }
      written += static_cast<std::size_t>(done);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string result;
  char buffer[512];
  ssize_t got = 0;
  while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    result.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return result;
}

}  // namespace corvane::tests
