// Reading a session log file back: the Windows-1252 XML file a DataLayer writes, one ACTION
// element per logged change. Used by "bontaro log" and the shell's "log" command.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bontaro::tool {

struct LogAction {
  std::string type;   // "UPDATE ID=7", "NEWRECORD ID=8", "DELETE_inDB", ...
  std::string time;   // ActionTime as written
  std::string query;  // the query text in use
  std::string field;  // FieldName (UPDATE only)
  std::string oldValue;
  std::string newValue;
  // The deleted record's fields (name, value) for the DELETE types.
  std::vector<std::pair<std::string, std::string>> deleted;

  // "UPDATE", "NEWRECORD", "DELETE_inDB", ...: the type without its " ID=..." part.
  std::string Kind() const;
  // The record id the entry names: after "ID=" in the type, else the deleted record's "id"
  // field (any letter case); "" when there is none.
  std::string Id() const;
};

struct SessionLog {
  std::string sessionId, sessionTime, database, computerName, systemUser, declaredUser;
  std::vector<LogAction> actions;
  bool closed = false;    // the closing lines were written
  std::string errorInfo;  // ERRORINFO text of a closed session
};

// Reads the log file at `path` into `log`. False with `problem` set (one line, naming the
// line number where it can) for a file that cannot be read or is not a well-formed session
// log: a line not ending in CR LF, a bad XML structure, a missing head element. A session
// whose closing lines are missing (its writer is still running or ended without closing)
// reads with `closed` false, as long as it ends after a whole entry.
bool ReadSessionLog(const std::string& path, SessionLog& log, std::string& problem);

// Windows-1252 bytes as UTF-8 (the five undefined bytes become U+FFFD).
std::string Windows1252ToUtf8(const std::string& bytes);

}  // namespace bontaro::tool
