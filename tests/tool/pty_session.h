// Runs the built tool on a pseudo-terminal, so that it sees a terminal as a user's would:
// lines are typed in, the output is read back up to the next prompt.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace bontaro::testing {

// The text with terminal control sequences (CSI, OSC, the bracketed-paste switches) and
// carriage returns removed, and backspaces applied as the terminal shows them.
inline std::string PlainText(const std::string& raw) {
  std::string out;
  size_t cursor = 0, lineStart = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\x1b' && i + 1 < raw.size()) {
      if (raw[i + 1] == '[') {
        i += 2;
        while (i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~')) ++i;
      } else if (raw[i + 1] == ']') {
        i += 2;
        while (i < raw.size() && raw[i] != '\a') ++i;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '\r' || c == '\a') continue;
    if (c == '\b') {  // one character back: what follows overwrites it, as on a terminal
      if (cursor > lineStart) {
        --cursor;
        while (cursor > lineStart && (static_cast<unsigned char>(out[cursor]) & 0xC0) == 0x80)
          --cursor;
      }
      continue;
    }
    if (c == '\n') cursor = out.size();
    if (cursor < out.size()) {
      size_t end = cursor + 1;  // the whole character written over
      while (end < out.size() && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) ++end;
      if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) end = cursor;
      out.replace(cursor, end - cursor, 1, c);
    } else {
      out += c;
    }
    ++cursor;
    if (c == '\n') lineStart = cursor;
  }
  return out;
}

class PtySession {
 public:
  // Starts the tool with `args` on a new terminal, HOME and the XDG folders below `home`.
  PtySession(const std::string& home, const std::vector<std::string>& args) {
    std::vector<std::string> env = {"HOME=" + home,
                                    "XDG_CONFIG_HOME=" + home + "/config",
                                    "XDG_DATA_HOME=" + home + "/data",
                                    "XDG_STATE_HOME=" + home + "/state",
                                    "PATH=/usr/bin:/bin",
                                    "TERM=dumb",
                                    "INPUTRC=/dev/null"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    std::vector<std::string> argv = {BONTARO_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      std::vector<char*> a, e;
      for (auto& s : argv) a.push_back(s.data());
      a.push_back(nullptr);
      for (auto& s : env) e.push_back(s.data());
      e.push_back(nullptr);
      execve(a[0], a.data(), e.data());
      _exit(127);
    }
  }
  ~PtySession() {
    if (pid_ > 0 && exitCode_ == -2) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool Started() const { return pid_ > 0 && fd_ >= 0; }

  // Reads until `marker` appears after what was read before; returns the plain text read
  // up to and including it ("" when the tool ended or nothing came for a long while, which
  // only a hanging tool causes).
  std::string ReadUntil(const std::string& marker) {
    for (;;) {
      const std::string plain = PlainText(buffer_);
      const size_t at = plain.find(marker, consumed_);
      if (at != std::string::npos) {
        const std::string text = plain.substr(consumed_, at + marker.size() - consumed_);
        consumed_ = at + marker.size();
        return text;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return std::string();
      char chunk[4096];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return std::string();
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Types `line` and Enter; returns what the tool printed up to its next prompt, without
  // the echo of the line and without the prompt.
  std::string Command(const std::string& line) {
    Type(line + "\r");
    std::string text = ReadUntil(kPrompt);
    if (text.size() >= kPrompt.size()) text.resize(text.size() - kPrompt.size());
    const size_t echo = text.find(line);
    if (echo != std::string::npos) text.erase(0, echo + line.size());
    if (!text.empty() && text[0] == '\n') text.erase(0, 1);
    return text;
  }

  void Type(const std::string& keys) {
    size_t done = 0;
    while (done < keys.size()) {
      const ssize_t n = write(fd_, keys.data() + done, keys.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Waits for the tool to end; its exit code (-1 when it did not exit normally).
  int Wait() {
    std::string rest;
    char chunk[4096];
    for (;;) {  // drain, so the tool never blocks on a full terminal
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) break;
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode_;
  }

  // Everything read so far, as plain text.
  std::string All() const { return PlainText(buffer_); }

  inline static const std::string kPrompt = "bontaro> ";

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int exitCode_ = -2;
  std::string buffer_;
  size_t consumed_ = 0;
};

}  // namespace bontaro::testing
