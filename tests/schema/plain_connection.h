// A plain SQLite connection of another program (not through this library), for the tests of
// sharing a file: the sqlite3 shell in a child process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace bontaro::testing {

// Another program's plain SQLite connection: the sqlite3 shell in a child process. It opens
// the file, runs `sql` and waits; Release lets it run `onRelease`, close and end.
class PlainConnection {
 public:
  PlainConnection(const std::string& path, const std::string& sql,
                  const std::string& onRelease = "")
      : onRelease_(onRelease) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      execlp("sqlite3", "sqlite3", "-batch", "-bail", "-cmd", ".timeout 5000", path.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    Send(sql + ";\nSELECT 'ready';\n");
    // Wait for its answer: then the statements have run.
    std::string seen;
    char c;
    while (seen.find("ready\n") == std::string::npos && read(out[0], &c, 1) == 1) seen += c;
    close(out[0]);
    ready_ = seen.find("ready\n") != std::string::npos;
  }
  ~PlainConnection() { Release(); }
  bool ready() const { return ready_; }
  // True when the shell's statements all succeeded.
  bool Release() {
    if (in_ >= 0) {
      Send(onRelease_ + ";\n.quit\n");
      close(in_);
    }
    in_ = -1;
    if (pid_ <= 0) return false;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  void Send(const std::string& text) { (void)!write(in_, text.data(), text.size()); }
  std::string onRelease_;
  pid_t pid_ = -1;
  int in_ = -1;
  bool ready_ = false;
};

}  // namespace bontaro::testing
