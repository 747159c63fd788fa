// Runs a function in a child process with standard input from /dev/null, no $DISPLAY and
// standard error captured, so the default message box and renderers take their headless way.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace bontaro::ui::testing {

struct ChildResult {
  int exitCode = -1;
  std::string standardError;
};

// `body` returns the child's exit code (0..255).
inline ChildResult RunHeadless(const std::function<int()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    unsetenv("DISPLAY");
    _exit(body());
  }
  close(pipeFds[1]);
  ChildResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.standardError.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace bontaro::ui::testing
