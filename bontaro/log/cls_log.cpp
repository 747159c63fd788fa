// The session log writer: builds the file lines, encodes them as Windows-1252 with CR LF and
// appends them with one open/write/close per call (one for a whole batch of entries). Batches
// handed over with WriteLogEntriesBehind are formatted and appended by a thread of the log,
// whose file stays open until the next other write of the log waits for it.
#include "bontaro/log/cls_log.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "bontaro/log/guid.h"
#include "bontaro/log/log_encoding.h"
#include "bontaro/log/log_file.h"
#include "bontaro/log/log_folder.h"
#include "bontaro/log/session_file_name.h"
#include "bontaro/log/text_helpers.h"
#include "bontaro/platform/env.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro {

namespace {

namespace fs = std::filesystem;

// The lines as file bytes: each line Windows-1252 encoded and ended by CR LF.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& line : lines) {
    out += EncodeWindows1252(line);
    out += "\r\n";
  }
  return out;
}

std::string Element(const char* indent, const char* name, const std::string& value) {
  return std::string(indent) + "<" + name + ">" + EscapeXml(value) + "</" + name + ">";
}

// True when `text` needs neither XML escaping (`attribute`: also no double quote) nor code
// page conversion: printable ASCII, tab, CR and LF only. Most values are, so the common case
// is a plain copy.
// One byte per character: bit 0 plain in element text, bit 1 plain in an attribute value.
constexpr std::array<uint8_t, 256> kPlainBytes = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool plain = c < 0x7F && (c >= 0x20 || c == '\t' || c == '\r' || c == '\n') && c != '&' &&
                       c != '<' && c != '>';
    t[static_cast<size_t>(c)] = plain ? (c == '"' ? 1 : 3) : 0;
  }
  return t;
}();

bool IsPlain(std::string_view text, bool attribute = false) {
  const uint8_t bit = attribute ? 2 : 1;
  for (char ch : text)
    if ((kPlainBytes[static_cast<unsigned char>(ch)] & bit) == 0) return false;
  return true;
}

// Appends `value` escaped (as EscapeXml) and encoded (as EncodeWindows1252).
void AppendValue(std::string& out, std::string_view value, bool attribute = false) {
  if (IsPlain(value, attribute))
    out += value;
  else
    out += EncodeWindows1252(EscapeXml(value, attribute));
}

// Appends one indented element line of an ACTION, ended by CR LF: `open` is the indented
// start tag, `close` the end tag with the line end.
void AppendElement(std::string& out, std::string_view open, std::string_view value,
                   std::string_view close) {
  out += open;
  AppendValue(out, value);
  out += close;
}

// The ActionTime and QueryString lines of an ACTION, as file bytes.
std::string TimeLine(std::string_view time) {
  std::string line;
  AppendElement(line, "   <ActionTime>", time, "</ActionTime>\r\n");
  return line;
}
std::string QueryLine(std::string_view query) {
  std::string line;
  AppendElement(line, "   <QueryString>", query, "</QueryString>\r\n");
  return line;
}

// Appends the file bytes of one ACTION element, its time and query lines given as bytes
// (TimeLine, QueryLine), so a batch encodes them once. Each value is encoded on its own; as
// every value is followed by ASCII text, this gives the same bytes as encoding whole lines.
void AppendActionLines(std::string& out, std::string_view type, std::string_view timeLine,
                       std::string_view queryLine, std::string_view deletedRecordInfo,
                       std::string_view fieldName, std::string_view oldValue,
                       std::string_view newValue) {
  if (type.empty()) type = "UNKNOWN";
  if (deletedRecordInfo.empty() && IsPlain(type, true) && IsPlain(fieldName) && IsPlain(oldValue) &&
      IsPlain(newValue)) {
    // The common entry: every value is copied as it is, so the element is put together in
    // place, its size known beforehand (a save writes tens of thousands of them).
    static constexpr std::string_view kOpen = "<ACTION TYPE=\"";
    static constexpr std::string_view kType = "\">\r\n";
    static constexpr std::string_view kField =
        "   <DeletedRecordInfo>\r\n   </DeletedRecordInfo>\r\n   <FieldName>";
    static constexpr std::string_view kOld = "</FieldName>\r\n   <OldValue>";
    static constexpr std::string_view kNew = "</OldValue>\r\n   <NewValue>";
    static constexpr std::string_view kClose = "</NewValue>\r\n</ACTION>\r\n";
    const size_t size = kOpen.size() + type.size() + kType.size() + timeLine.size() +
                        queryLine.size() + kField.size() + fieldName.size() + kOld.size() +
                        oldValue.size() + kNew.size() + newValue.size() + kClose.size();
    const size_t start = out.size();
    out.resize(start + size);
    char* at = out.data() + start;
    // The fixed parts with their sizes known when compiling, so their copies are inlined.
    const auto put = [&at](std::string_view part) {
      if (part.empty()) return;  // an empty view may have no data pointer at all
      std::memcpy(at, part.data(), part.size());
      at += part.size();
    };
    put(kOpen);
    put(type);
    put(kType);
    put(timeLine);
    put(queryLine);
    put(kField);
    put(fieldName);
    put(kOld);
    put(oldValue);
    put(kNew);
    put(newValue);
    put(kClose);
    return;
  }
  out += "<ACTION TYPE=\"";
  AppendValue(out, type, true);
  out += "\">\r\n";
  out += timeLine;
  out += queryLine;
  out += "   <DeletedRecordInfo>\r\n";
  if (!deletedRecordInfo.empty())
    out += EncodeWindows1252(deletedRecordInfo);  // markup already: encoded, not escaped
  out += "   </DeletedRecordInfo>\r\n";
  AppendElement(out, "   <FieldName>", fieldName, "</FieldName>\r\n");
  AppendElement(out, "   <OldValue>", oldValue, "</OldValue>\r\n");
  AppendElement(out, "   <NewValue>", newValue, "</NewValue>\r\n</ACTION>\r\n");
}

// Appends the file bytes of one ACTION element.
void AppendAction(std::string& out, std::string_view type, std::string_view time,
                  std::string_view query, std::string_view deletedRecordInfo,
                  std::string_view fieldName, std::string_view oldValue,
                  std::string_view newValue) {
  AppendActionLines(out, type, TimeLine(time), QueryLine(query), deletedRecordInfo, fieldName,
                    oldValue, newValue);
}

// Bytes gathered before a batch writes them out.
constexpr size_t kBatchChunk = 1 << 20;

}  // namespace

LogBatch::Buffer& LogBatch::Buffer::operator=(const Buffer& other) {
  if (this == &other) return *this;
  data_ = other.size_ > 0 ? std::make_unique<char[]>(other.size_) : nullptr;
  if (other.size_ > 0) std::memcpy(data_.get(), other.data_.get(), other.size_);
  size_ = capacity_ = other.size_;
  return *this;
}

char* LogBatch::Buffer::Grow(size_t n) {
  if (size_ + n > capacity_) {
    const size_t capacity = std::max({size_ + n, 2 * capacity_, size_t{4096}});
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  char* at = data_.get() + size_;
  size_ += n;
  return at;
}

void LogBatch::Buffer::Reserve(size_t n) {
  if (n <= capacity_) return;
  auto data = std::make_unique_for_overwrite<char[]>(n);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = n;
}

size_t LogBatch::Add(std::string_view actionType, std::string_view fieldName,
                     std::string_view oldValue, std::string_view newValue,
                     std::string_view deletedRecordInfo) {
  // One growth for the five texts, then plain copies: entries are made by the ten thousand.
  const std::string_view texts[] = {actionType, deletedRecordInfo, fieldName, oldValue, newValue};
  size_t size = 0;
  for (std::string_view t : texts) size += t.size();
  size_t at = text_.size();
  char* out = text_.Grow(size);
  Entry& e = entries_.emplace_back();
  Span* spans[] = {&e.actionType, &e.deletedRecordInfo, &e.fieldName, &e.oldValue, &e.newValue};
  for (size_t k = 0; k < 5; ++k) {
    const size_t n = texts[k].size();
    if (n > 0) std::memcpy(out, texts[k].data(), n);
    *spans[k] = {at, n};
    at += n;
    out += n;
  }
  return entries_.size() - 1;
}

void LogBatch::SetOldValue(size_t i, std::string_view oldValue) {
  // The text is appended: entries after `i` keep theirs where they are.
  entries_[i].oldValue = {text_.size(), oldValue.size()};
  if (!oldValue.empty()) std::memcpy(text_.Grow(oldValue.size()), oldValue.data(), oldValue.size());
}

LogBatch::View LogBatch::operator[](size_t i) const {
  const Entry& e = entries_[i];
  return {Text(e.actionType), Text(e.deletedRecordInfo), Text(e.fieldName), Text(e.oldValue),
          Text(e.newValue)};
}

struct clsLog::SpareBatches {
  std::mutex mutex;
  std::vector<LogBatch> batches;
};

std::shared_ptr<clsLog> clsLog::Create() {
  return std::shared_ptr<clsLog>(new clsLog());
}

clsLog::~clsLog() {
  try {
    FinishBehind();
    if (!closed_ && !sessionId_.empty()) CloseSession();
  } catch (...) {
    // A destructor must not throw; CloseSession reports its own failures.
  }
}

void clsLog::AppendErrorInfo(const std::string& text) {
  if (State().loggingDisabled) return;
  AppendError(text);
}

std::string clsLog::DatabaseName() const {
  try {
    std::string name = databaseName_ ? databaseName_() : std::string();
    return name.empty() ? std::string("OFFLINE") : name;
  } catch (const std::exception&) {
    return "OFFLINE";
  }
}

Variant clsLog::OpenSession() {
  auto& state = State();
  if (state.loggingDisabled) return Variant();
  try {
    std::string computer = env::ComputerName();
    std::string user = env::UserName();
    std::string now = env::LocalDateTimeText();
    sessionId_ = CreateGuidString();
    fileName_ = SessionFileName(sessionId_, computer, user, now);
    if (state.logFolder.empty()) state.logFolder = DefaultLogFolder();
    // Without any folder there is no file to write (never one in the root folder).
    filePath_ = state.logFolder.empty() ? std::string() : state.logFolder + "/" + fileName_;
    folderSynced_ = false;
    folderSync_ = {};  // one of an earlier session, which named another file
    const std::string declared =
        state.declaredUserName.empty() ? std::string("NotSet") : state.declaredUserName;
    try {
      if (filePath_.empty()) RaiseRuntimeError(76, "clsLog");
      // The default folder (the user's state folder) is made when missing, 0700; a folder
      // the settings name must exist already.
      if (state.logFolder == DefaultLogFolder()) CreatePrivateFolders(state.logFolder);
      WriteLogFile(
          filePath_,
          Lines({"<?xml version=\"1.0\" encoding=\"windows-1252\" ?>", "<BontaroDataLayerLog>",
                 "<HEAD>", Element("   ", "SESSIONID", sessionId_),
                 Element("   ", "SESSIONTIME", now), Element("   ", "DATABASE", DatabaseName()),
                 Element("   ", "COMPUTERNAME", computer), Element("   ", "SYSTEMUSERNAME", user),
                 Element("   ", "DECLAREDUSERNAME", declared), "</HEAD>", "<LOGDATA>"}),
          true);
      StartFolderSync();
    } catch (const std::exception& e) {
      AppendErrorInfo("Fehler beim Loggen in Pfad " + state.logFolder + " (" + DescriptionOf(e) +
                      ")");
    }
  } catch (const std::exception& e) {
    AppendErrorInfo(DescriptionOf(e));
  }
  return Variant();
}

std::string clsLog::SessionID() const {
  return sessionId_;
}

Variant clsLog::WriteLogEntry(ByRef<std::string> ActionType, ByRef<std::string> QueryString,
                              ByRef<std::string> DeletedRecordInfo, ByRef<std::string> FieldName,
                              std::string OldValue, std::string NewValue) {
  if (State().loggingDisabled) return Variant();
  try {
    FinishBehind();
    if (sessionId_.empty()) OpenSession();
    if (filePath_.empty()) return Variant();  // no session could be started
    std::string bytes;
    AppendAction(bytes, ActionType.get(), env::LocalDateTimeText(), QueryString.get(),
                 DeletedRecordInfo.get(), FieldName.get(), OldValue, NewValue);
    WriteLogFile(filePath_, bytes, false);
  } catch (const std::exception& e) {
    AppendErrorInfo(DescriptionOf(e));
  }
  return Variant();
}

size_t clsLog::WriteLogEntries(const std::vector<LogEntry>& entries, Flush flush) {
  return WriteEntries(
      entries.size(), [&entries](size_t i) -> const LogEntry& { return entries[i]; }, nullptr,
      flush);
}

size_t clsLog::WriteLogEntries(const std::vector<LogEntry>& entries, const std::string& QueryString,
                               Flush flush) {
  return WriteEntries(
      entries.size(), [&entries](size_t i) -> const LogEntry& { return entries[i]; }, &QueryString,
      flush);
}

size_t clsLog::WriteLogEntries(const LogBatch& batch, const std::string& QueryString, Flush flush) {
  return WriteEntries(
      batch.size(), [&batch](size_t i) { return batch[i]; }, &QueryString, flush);
}

template <class At>
size_t clsLog::WriteEntries(size_t count, const At& at, const std::string* query, Flush toDisk) {
  if (State().loggingDisabled || count == 0) return 0;
  size_t earlier = 0;  // entries written behind before this call that reached the file
  size_t done = 0;     // entries of this call wholly in the file
  try {
    earlier = FinishBehindKeeping();
    if (sessionId_.empty()) OpenSession();
    if (filePath_.empty()) {
      DropFinished();
      return earlier;  // no session could be started
    }
    LogFileAppender file(filePath_);
    std::string bytes;
    bytes.reserve(kBatchChunk + 4096);
    std::vector<size_t> ends;  // where each entry in `bytes` ends
    // Writes `bytes`; on a failure the entries that reached the file whole still count.
    auto flush = [&]() {
      const size_t start = file.Written();
      try {
        file.Write(bytes);
      } catch (...) {
        for (size_t end : ends)
          if (end <= file.Written() - start) ++done;
        throw;
      }
      done += ends.size();
      ends.clear();
      bytes.clear();
    };
    // The time text is formatted again only when the clock's second moved on (read as the
    // system's seconds count, which is cheaper than the local time).
    std::time_t second = -1;
    std::string timeLine;
    const std::string sharedQueryLine = query ? QueryLine(*query) : std::string();
    for (size_t i = 0; i < count; ++i) {
      const auto& e = at(i);
      const std::time_t now = std::time(nullptr);
      if (now != second) {
        timeLine = TimeLine(env::LocalDateTimeText());
        second = now;
      }
      std::string ownQueryLine;
      if constexpr (requires { e.queryString; }) {
        if (!query) ownQueryLine = QueryLine(e.queryString);
      }
      AppendActionLines(bytes, e.actionType, timeLine,
                        query ? std::string_view(sharedQueryLine) : std::string_view(ownQueryLine),
                        e.deletedRecordInfo, e.fieldName, e.oldValue, e.newValue);
      ends.push_back(bytes.size());
      if (bytes.size() >= kBatchChunk) flush();
    }
    flush();
    if (toDisk == Flush::kDisk) {
      // One flush for the whole batch and what was written behind before it; a file new in
      // this session needs its folder entry on disk as well, once.
      file.Sync();
      EnsureFolderSynced();
    }
    file.Close();
  } catch (const std::exception& e) {
    // Every entry not yet wholly written is lost and reported, as its own write would be;
    // a failure when closing after the last byte counts once.
    const std::string description = DescriptionOf(e);
    const size_t lost = std::max<size_t>(count - done, 1);
    for (size_t k = 0; k < lost; ++k) AppendErrorInfo(description);
  }
  DropFinished();
  return earlier + done;
}

void clsLog::DropFinished() {
  finished_.reset();
  finishedSpares_.reset();
}

void clsLog::StartFolderSync() {
  folderSynced_ = false;
  // The file is new and still small: its folder entry costs little to sync now, while the
  // caller goes on, whereas a sync at the flush would wait for all the data written by then.
  try {
    folderSync_ =
        std::async(std::launch::async, SyncFolder, fs::path(filePath_).parent_path().string());
  } catch (const std::exception&) {
    folderSync_ = {};  // no thread: the flush syncs the folder itself
  }
}

void clsLog::EnsureFolderSynced() {
  if (folderSynced_) return;
  if (folderSync_.valid())
    folderSync_.get();  // raises the sync's failure; a later flush then syncs again
  else
    SyncFolder(fs::path(filePath_).parent_path().string());
  folderSynced_ = true;
}

void clsLog::WriteLogEntriesBehind(LogBatch& batch, const std::string& QueryString) {
  if (State().loggingDisabled || batch.empty()) return;
  const size_t count = batch.size();
  try {
    if (sessionId_.empty()) OpenSession();
    if (filePath_.empty()) return;  // no session could be started
    if (!spares_) spares_ = std::make_unique<SpareBatches>();
    if (!behind_) behind_ = std::make_unique<LogWriteBehind>(filePath_);
    // The time and the query lines are made here: the time text depends on this thread's
    // regional settings. The rest is formatting alone; the thread hands the batch back for
    // reuse once formatted, so its memory serves the next batches.
    LogBatch next;
    {
      std::lock_guard<std::mutex> lock(spares_->mutex);
      if (!spares_->batches.empty()) {
        next = std::move(spares_->batches.back());
        spares_->batches.pop_back();
      }
    }
    next.clear();
    // A new batch gets the room of the one handed over, with a margin.
    next.reserve(count + count / 8, batch.TextBytes() + batch.TextBytes() / 8);
    behind_->Write([list = std::move(batch), timeLine = TimeLine(env::LocalDateTimeText()),
                    queryLine = QueryLine(QueryString),
                    spares = spares_.get()](LogBytes& part) mutable {
      part.bytes.reserve(list.size() * 320);  // about the size of a save's entry
      part.ends.reserve(list.size());
      for (size_t i = 0; i < list.size(); ++i) {
        const LogBatch::View e = list[i];
        AppendActionLines(part.bytes, e.actionType, timeLine, queryLine, e.deletedRecordInfo,
                          e.fieldName, e.oldValue, e.newValue);
        part.ends.push_back(part.bytes.size());
      }
      std::lock_guard<std::mutex> lock(spares->mutex);
      spares->batches.push_back(std::move(list));
    });
    batch = std::move(next);
    batch.clear();
    behindEntries_ += count;
  } catch (const std::exception& e) {
    // The file could not be opened: every entry is lost, and reported as its write would be.
    const std::string description = DescriptionOf(e);
    for (size_t k = 0; k < count; ++k) AppendErrorInfo(description);
  }
}

void clsLog::WriteLogEntriesBehind(const std::vector<LogEntry>& entries,
                                   const std::string& QueryString) {
  LogBatch batch;
  batch.reserve(entries.size());
  for (const auto& e : entries)
    batch.Add(e.actionType, e.fieldName, e.oldValue, e.newValue, e.deletedRecordInfo);
  WriteLogEntriesBehind(batch, QueryString);
}

size_t clsLog::FinishBehind() {
  const size_t reached = FinishBehindKeeping();
  DropFinished();
  return reached;
}

size_t clsLog::FinishBehindKeeping() {
  if (!behind_) return 0;
  int error = 0;
  const size_t reached = behind_->Finish(error);
  // The memory of the batches is not kept beyond them; it goes with DropFinished.
  finished_ = std::move(behind_);
  finishedSpares_ = std::move(spares_);
  if (error != 0) {
    // Reported as the entries' own writes would have been: once per lost entry.
    const std::string description = LogFileErrorDescription(error);
    const size_t lost = std::max<size_t>(behindEntries_ - std::min(reached, behindEntries_), 1);
    for (size_t k = 0; k < lost; ++k) AppendErrorInfo(description);
  }
  behindEntries_ = 0;
  return reached;
}

Variant clsLog::CloseSession() {
  if (closed_ || State().loggingDisabled || sessionId_.empty()) return Variant();
  try {
    FinishBehind();
    std::string bytes = Lines({"</LOGDATA>"});
    const std::string& errors = ErrorList();
    if (!errors.empty()) bytes += Lines({Element("", "ERRORINFO", CleanText(errors))});
    bytes += Lines({"</BontaroDataLayerLog>"});
    WriteLogFile(filePath_, bytes, false);
    sessionId_.clear();
    closed_ = true;
  } catch (const std::exception& e) {
    AppendErrorInfo(DescriptionOf(e));
  }
  return Variant();
}

std::string clsLog::FileName() const {
  return fileName_;
}

std::string clsLog::FilePath() const {
  return filePath_;
}

bool clsLog::Closed() const {
  return closed_;
}

void clsLog::DatabaseNameSource(std::function<std::string()> source) {
  databaseName_ = std::move(source);
}

}  // namespace bontaro
