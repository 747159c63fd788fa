// Writing to a session log file: each call (or batch) opens the file, writes and closes it
// again, so no handle stays open between calls. Session files hold every logged value, so a
// file created here is readable by its owner only (0600).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bontaro {

// Writes `bytes` to the file at `path`: created or emptied first when `truncate`, else
// appended (the file is created when missing). Raises AutomationError with the runtime's
// number and description for the failure (76 "Path not found", 75 "Path/File access error",
// 61 "Disk full", 57 "Device I/O error").
void WriteLogFile(const std::string& path, const std::string& bytes, bool truncate);

// The file bytes of some log entries, and where each entry's bytes end in them.
struct LogBytes {
  std::string bytes;
  std::vector<size_t> ends;
};

// A session file appended to by a thread of its own, so that a large batch of entries is
// formatted and written while the caller works: Write hands over a job that makes the bytes
// of some entries, and returns at once; the thread runs the jobs in order, appends their
// bytes and starts their way to disk (sync_file_range), so a later fdatasync waits less.
// After the first failure the rest is dropped. Finish waits for all of it. The threads end
// on their own once their work is done: Finish waits for the work, not for the threads'
// ending, which frees their memory and would only delay the caller's flush; the writeback
// thread may still finish a sync_file_range on a handle of its own, which it closes before
// the destructor returns.
class LogWriteBehind {
 public:
  // Appends the bytes of a number of entries to `part` (empty when called, its memory that
  // of the job before, so that job after job fills the same, already touched, memory).
  using Job = std::function<void(LogBytes& part)>;

  // Opens `path` for appending (created 0600 when missing); raises as WriteLogFile does.
  explicit LogWriteBehind(const std::string& path);
  // Finishes when not yet finished (a failure then is not reported) and waits until no
  // handle of the file is open here.
  ~LogWriteBehind();
  LogWriteBehind(const LogWriteBehind&) = delete;
  LogWriteBehind& operator=(const LogWriteBehind&) = delete;
  // Hands `job` to the writing thread.
  void Write(Job job);
  // Waits until every job is written (or dropped after a failure) and closes the file.
  // Returns the entries wholly in the file; `error` is the errno of the first failure, 0
  // when there was none. A job that throws counts as failure EIO.
  size_t Finish(int& error);

 private:
  // What the caller and the two threads share; each thread holds it until it ends.
  struct State;
  // The writing thread: runs the jobs and appends their bytes.
  static void Run(State& s);
  // The writeback thread: starts the way to disk of each range that Run appended, so that
  // the writing thread goes on with the next part meanwhile.
  static void RunWriteback(State& s);

  std::shared_ptr<State> state_;
  bool finished_ = false;
  size_t entries_ = 0;
  int error_ = 0;
};

// The description of the runtime's file error for `error` (an errno value), as the
// AutomationError that the writers raise for it carries.
std::string LogFileErrorDescription(int error);

// Forces the folder `path` to disk (fsync), so that a file created in it survives a crash of
// the machine. Raises as WriteLogFile does.
void SyncFolder(const std::string& path);

// Creates the folder `path` and any missing parents, each readable by its owner only (0700);
// folders that exist keep their mode. Raises as WriteLogFile does.
void CreatePrivateFolders(const std::string& path);

// A session file opened once for several appends (a batch of entries), closed again by Close
// or at destruction. Failures raise as WriteLogFile does.
class LogFileAppender {
 public:
  // Opens `path` for appending; the file is created when missing.
  explicit LogFileAppender(const std::string& path);
  // Closes the file when still open; a failure then is not reported.
  ~LogFileAppender();
  LogFileAppender(const LogFileAppender&) = delete;
  LogFileAppender& operator=(const LogFileAppender&) = delete;
  // Appends all of `bytes`; on a failure only the bytes Written() counts reached the file.
  void Write(std::string_view bytes);
  // Forces the bytes written so far to disk (fdatasync), so they survive a crash of the
  // process or the machine.
  void Sync();
  // Closes the file.
  void Close();
  // Bytes appended so far.
  size_t Written() const { return written_; }

 private:
  int fd_ = -1;
  size_t written_ = 0;
};

}  // namespace bontaro
