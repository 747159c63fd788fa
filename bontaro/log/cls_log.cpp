// The session log writer: builds the file lines, encodes them as Windows-1252 with CR LF and
// appends them with one open/write/close per call (one for a whole batch of entries).
#include "bontaro/log/cls_log.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "bontaro/log/guid.h"
#include "bontaro/log/log_encoding.h"
#include "bontaro/log/log_file.h"
#include "bontaro/log/session_file_name.h"
#include "bontaro/log/text_helpers.h"
#include "bontaro/platform/env.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro {

namespace {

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

// Appends one indented element line of an ACTION (UTF-8, ended by CR LF).
void AppendElement(std::string& out, const char* name, std::string_view value) {
  out += "   <";
  out += name;
  out += '>';
  out += EscapeXml(value);
  out += "</";
  out += name;
  out += ">\r\n";
}

// The file bytes of one ACTION element. The text is encoded as a whole: every part of it ends
// before an ASCII character, so this gives the same bytes as encoding it line by line.
std::string ActionBytes(std::string_view type, std::string_view time, std::string_view query,
                        std::string_view deletedRecordInfo, std::string_view fieldName,
                        std::string_view oldValue, std::string_view newValue) {
  std::string text;
  text.reserve(200 + query.size() + deletedRecordInfo.size() + fieldName.size() +
               oldValue.size() + newValue.size());
  text += "<ACTION TYPE=\"";
  text += EscapeXml(type.empty() ? std::string_view("UNKNOWN") : type, true);
  text += "\">\r\n";
  AppendElement(text, "ActionTime", time);
  AppendElement(text, "QueryString", query);
  text += "   <DeletedRecordInfo>\r\n";
  text += deletedRecordInfo;
  text += "   </DeletedRecordInfo>\r\n";
  AppendElement(text, "FieldName", fieldName);
  AppendElement(text, "OldValue", oldValue);
  AppendElement(text, "NewValue", newValue);
  text += "</ACTION>\r\n";
  return EncodeWindows1252(text);
}

}  // namespace

std::shared_ptr<clsLog> clsLog::Create() {
  return std::shared_ptr<clsLog>(new clsLog());
}

clsLog::~clsLog() {
  try {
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
    if (state.logFolder.empty()) state.logFolder = env::ComponentFolder();
    filePath_ = state.logFolder + "/" + fileName_;
    const std::string declared =
        state.declaredUserName.empty() ? std::string("NotSet") : state.declaredUserName;
    try {
      WriteLogFile(
          filePath_,
          Lines({"<?xml version=\"1.0\" encoding=\"windows-1252\" ?>", "<BontaroDataLayerLog>",
                 "<HEAD>", Element("   ", "SESSIONID", sessionId_),
                 Element("   ", "SESSIONTIME", now), Element("   ", "DATABASE", DatabaseName()),
                 Element("   ", "COMPUTERNAME", computer), Element("   ", "SYSTEMUSERNAME", user),
                 Element("   ", "DECLAREDUSERNAME", declared), "</HEAD>", "<LOGDATA>"}),
          true);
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
    if (sessionId_.empty()) OpenSession();
    if (filePath_.empty()) return Variant();  // no session could be started
    WriteLogFile(filePath_,
                 ActionBytes(ActionType.get(), env::LocalDateTimeText(), QueryString.get(),
                             DeletedRecordInfo.get(), FieldName.get(), OldValue, NewValue),
                 false);
  } catch (const std::exception& e) {
    AppendErrorInfo(DescriptionOf(e));
  }
  return Variant();
}

Variant clsLog::WriteLogEntries(const std::vector<LogEntry>& entries) {
  if (State().loggingDisabled || entries.empty()) return Variant();
  try {
    if (sessionId_.empty()) OpenSession();
    if (filePath_.empty()) return Variant();  // no session could be started
    std::string bytes;
    std::vector<size_t> ends;  // where each entry's bytes end
    ends.reserve(entries.size());
    // The time text is formatted again only when the clock's second moved on.
    double second = -1;
    std::string time;
    for (const auto& e : entries) {
      const double now = Now();
      if (now != second) {
        time = env::LocalDateTimeText();
        second = now;
      }
      bytes += ActionBytes(e.actionType, time, e.queryString, e.deletedRecordInfo, e.fieldName,
                           e.oldValue, e.newValue);
      ends.push_back(bytes.size());
    }
    size_t written = 0;
    try {
      AppendLogFile(filePath_, bytes, written);
    } catch (const std::exception& e) {
      // Each entry not wholly written is lost and reported, as its own write would be; a
      // failure after the last byte (closing) counts once.
      const std::string description = DescriptionOf(e);
      size_t lost = 0;
      for (size_t end : ends)
        if (end > written) ++lost;
      for (size_t k = 0; k < std::max<size_t>(lost, 1); ++k) AppendErrorInfo(description);
    }
  } catch (const std::exception& e) {
    AppendErrorInfo(DescriptionOf(e));
  }
  return Variant();
}

Variant clsLog::CloseSession() {
  if (closed_ || State().loggingDisabled || sessionId_.empty()) return Variant();
  try {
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
