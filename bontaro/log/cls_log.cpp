// The session log writer: builds the file lines, encodes them as Windows-1252 with CR LF and
// appends them with one open/write/close per call.
#include "bontaro/log/cls_log.h"

#include <exception>
#include <initializer_list>
#include <utility>

#include "bontaro/log/guid.h"
#include "bontaro/log/log_encoding.h"
#include "bontaro/log/log_file.h"
#include "bontaro/log/session_file_name.h"
#include "bontaro/log/text_helpers.h"
#include "bontaro/platform/env.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"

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
    const std::string type = ActionType->empty() ? std::string("UNKNOWN") : ActionType.get();
    std::string bytes =
        Lines({"<ACTION TYPE=\"" + EscapeXml(type, true) + "\">",
               Element("   ", "ActionTime", env::LocalDateTimeText()),
               Element("   ", "QueryString", QueryString.get()), "   <DeletedRecordInfo>"});
    bytes += EncodeWindows1252(DeletedRecordInfo.get());
    bytes += Lines({"   </DeletedRecordInfo>", Element("   ", "FieldName", FieldName.get()),
                    Element("   ", "OldValue", OldValue), Element("   ", "NewValue", NewValue),
                    "</ACTION>"});
    WriteLogFile(filePath_, bytes, false);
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
