// clsLog: the session log of one DataLayer. Each session is one XML file in the log folder
// (Windows-1252, CR LF): a head naming computer, system user, declared user and database,
// one ACTION element per logged change, and at the end the error list. Failures of the log
// never reach the caller; they only add entries to the component's error list. The files
// hold every logged value: they are created 0600, the default folder 0700.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class LogWriteBehind;

// One ACTION element for clsLog::WriteLogEntries: the parameters of one WriteLogEntry call.
struct LogEntry {
  std::string actionType;
  std::string queryString;
  std::string deletedRecordInfo;
  std::string fieldName;
  std::string oldValue;
  std::string newValue;
};

// The entries of one batch of a query, as WriteLogEntriesBehind takes them: the texts of
// LogEntry but the query text, which is given per batch. They lie one after the other in
// one buffer, which serves batch after batch, so a caller making many entries allocates
// nothing once a few batches went by.
class LogBatch {
 public:
  // The texts of one entry, valid until the batch changes.
  struct View {
    std::string_view actionType, deletedRecordInfo, fieldName, oldValue, newValue;
  };
  // Appends an entry; returns its position.
  size_t Add(std::string_view actionType, std::string_view fieldName = {},
             std::string_view oldValue = {}, std::string_view newValue = {},
             std::string_view deletedRecordInfo = {});
  // Replaces the old value of entry `i`.
  void SetOldValue(size_t i, std::string_view oldValue);
  View operator[](size_t i) const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Drops the entries from position `count` on.
  void Truncate(size_t count) {
    if (count < entries_.size()) entries_.resize(count);
  }
  // Drops every entry; the memory stays for the next ones.
  void clear() {
    entries_.clear();
    text_.clear();
  }
  // Makes room for `count` entries.
  void reserve(size_t count) { entries_.reserve(count); }
  // Makes room for `count` entries whose texts take `textBytes` together, so that a batch
  // filled like an earlier one never grows (each growth copies into new, untouched memory).
  void reserve(size_t count, size_t textBytes) {
    entries_.reserve(count);
    text_.Reserve(textBytes);
  }
  // The bytes the texts of the entries take.
  size_t TextBytes() const { return text_.size(); }

 private:
  struct Span {
    size_t at = 0, size = 0;
  };
  struct Entry {
    Span actionType, deletedRecordInfo, fieldName, oldValue, newValue;
  };
  // Bytes that grow without being filled first (a string would zero them on resize).
  class Buffer {
   public:
    Buffer() = default;
    Buffer(const Buffer& other) { *this = other; }
    Buffer(Buffer&&) noexcept = default;
    Buffer& operator=(const Buffer& other);
    Buffer& operator=(Buffer&&) noexcept = default;
    // `n` more bytes at the end, to be written by the caller.
    char* Grow(size_t n);
    // Room for `n` bytes in all, the bytes held kept.
    void Reserve(size_t n);
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }

   private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0;
  };
  std::string_view Text(Span span) const {
    return span.size == 0 ? std::string_view()
                          : std::string_view(text_.data() + span.at, span.size);
  }
  std::vector<Entry> entries_;
  Buffer text_;  // the texts of all entries, each where its Span says
};

class clsLog : public Object {
 public:
  // A log object without a session; nothing is written until the first entry.
  static std::shared_ptr<clsLog> Create();
  // Closes a session that is open and not yet closed.
  ~clsLog() override;

  // Finishes the open session: appends "</LOGDATA>", the ERRORINFO line when the error list is
  // not empty, and the closing root line, then empties the session id. Does nothing when
  // logging is disabled, no session is open, or a session was already closed. Always Empty.
  Variant CloseSession();

  // Starts a new session: a new session id, the file name from id, computer, user and local
  // time, and the file with its eleven head lines (created or overwritten; a new file is
  // readable by its owner only, 0600). An empty log folder is first set to DefaultLogFolder();
  // that folder is created (0700) when missing, a folder the settings name is not. Does
  // nothing when logging is disabled. The new file's folder entry starts on its way to disk
  // on a thread of its own; the first flush to disk waits for it. Always Empty.
  Variant OpenSession();

  // The current session id (32 hexadecimal digits); "" when no session is open.
  std::string SessionID() const;

  // Appends one ACTION element, opening a session first when none is open. An empty
  // `ActionType` is written as "UNKNOWN". `DeletedRecordInfo` is markup and goes in unchanged;
  // every other value is escaped. Does nothing when logging is disabled. Always Empty.
  Variant WriteLogEntry(ByRef<std::string> ActionType, ByRef<std::string> QueryString,
                        ByRef<std::string> DeletedRecordInfo, ByRef<std::string> FieldName,
                        std::string OldValue, std::string NewValue);

  // How far WriteLogEntries takes its bytes towards the disk.
  enum class Flush {
    kNone,  // into the file
    kDisk,  // forced to disk before returning (fdatasync of the file; the first time for a
            // new session file also its folder), so they survive a crash of the machine
  };

  // Appends the ACTION elements of `entries` in order, byte for byte as the same WriteLogEntry
  // calls one after the other would (each with its own ActionTime), opening and closing the
  // file once, then takes them as far as `flush` says (one flush for the whole batch, which
  // also covers what earlier calls wrote). Every entry that does not reach the file adds the
  // failure's description to the error list, as its own WriteLogEntry would; a failed flush
  // adds its description once. Returns the number of entries wholly written to the file (0
  // when logging is disabled or `entries` is empty), with those of earlier
  // WriteLogEntriesBehind calls that reached it (their writing is waited for first).
  size_t WriteLogEntries(const std::vector<LogEntry>& entries, Flush flush = Flush::kNone);
  // The same, with `QueryString` as the query text of every entry (their own queryString is
  // not read), so that a batch of one query need not carry a copy of it per entry.
  size_t WriteLogEntries(const std::vector<LogEntry>& entries, const std::string& QueryString,
                         Flush flush = Flush::kNone);
  // The same for the entries of `batch`.
  size_t WriteLogEntries(const LogBatch& batch, const std::string& QueryString,
                         Flush flush = Flush::kNone);

  // Hands the entries of `batch`, each with `QueryString` as its query text, to a thread of
  // the log that formats and appends them (as WriteLogEntries would, the time of this call
  // as their ActionTime) and starts their way to disk while the caller goes on. `batch` is
  // left empty, with the memory of a batch handed over before when one is done. Every other
  // write of this log, and FinishBehind, waits for them first. Does nothing (and leaves
  // `batch` as it is) when logging is disabled.
  void WriteLogEntriesBehind(LogBatch& batch, const std::string& QueryString);
  // The same for a copy of `entries`.
  void WriteLogEntriesBehind(const std::vector<LogEntry>& entries, const std::string& QueryString);
  // Waits until the entries of WriteLogEntriesBehind are written, and reports those lost as
  // their own writes would be; returns how many of them reached the file (0 for none).
  size_t FinishBehind();

  // The name (without folder) of the session file; "" before the first session.
  std::string FileName() const;
  // The full path of the session file (the log folder at the time the session was opened,
  // "/" and the file name); "" before the first session.
  std::string FilePath() const;
  // True once a session was finished; a clsLog finishes at most one session.
  bool Closed() const;

  // Sets the source of the open database's name (the full path of its file) for the file
  // head. Without one, or when it throws or returns "", the head names "OFFLINE".
  void DatabaseNameSource(std::function<std::string()> source);

 private:
  clsLog() = default;
  void AppendErrorInfo(const std::string& text);
  // WriteLogEntries for `count` entries, entry i as `at(i)` gives it (a LogEntry or a
  // LogBatch::View); with `query`, its text for all of them.
  template <class At>
  size_t WriteEntries(size_t count, const At& at, const std::string* query, Flush flush);
  std::string DatabaseName() const;

  std::string sessionId_;
  std::string fileName_;
  std::string filePath_;
  bool closed_ = false;
  bool folderSynced_ = false;  // the session file's folder entry was forced to disk
  // The folder sync started when the session file was created, so that the flush before a
  // commit finds it done; not valid when none is running or it could not be started.
  std::future<void> folderSync_;
  // Starts forcing the session file's folder to disk on a thread of its own.
  void StartFolderSync();
  // Forces the session file's folder to disk once per session: waits for the sync that
  // StartFolderSync began, or syncs now when none was begun. Raises as SyncFolder does.
  void EnsureFolderSynced();
  // Batches whose entries the writing thread formatted, for WriteLogEntriesBehind to hand
  // back; filled by that thread. Declared before the writer, which uses it until it ends.
  struct SpareBatches;
  std::unique_ptr<SpareBatches> spares_;
  std::unique_ptr<LogWriteBehind> behind_;  // the writer of WriteLogEntriesBehind
  // FinishBehind without releasing the finished writer and its batches: they are kept in
  // finished_ until DropFinished, so that a flush that follows need not wait for their
  // release (threads ending, memory going back to the system).
  size_t FinishBehindKeeping();
  void DropFinished();
  std::unique_ptr<SpareBatches> finishedSpares_;
  std::unique_ptr<LogWriteBehind> finished_;
  size_t behindEntries_ = 0;  // entries handed to it
  std::function<std::string()> databaseName_;
};

}  // namespace bontaro
