// The state all objects of the component share on one thread: open database, error list,
// message and log switches, log folder, declared user name, workgroup credentials and the
// other per-thread items. One thread_local instance; nothing else in the library is global.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/work_progress.h"

namespace bontaro {
namespace dao {
class Database;
class Recordset;
}  // namespace dao
namespace ui {
class frmProgress;
}  // namespace ui

struct ComponentState {
  std::shared_ptr<dao::Database> database;  // the shared open database
  bool databaseSet = false;
  std::string logFolder;
  std::string declaredUserName;
  std::string errorText;
  int32_t errorCounter = 0;
  bool loggingDisabled = false;
  std::string workgroupFile;
  std::string workgroupUser;
  std::string workgroupPassword;  // kept in memory only
  bool messagesSuppressed = false;
  bool allowStoreOfObjects = false;
  bool realtimeSave = false;
  std::shared_ptr<dao::Recordset> runningRecordset;  // engine recordset of the running query
  std::string autoGuidColumn;
  bool refreshTableExists = false;
  std::shared_ptr<ui::frmProgress> progressWindow;
  ProgressObserver progressObserver;  // the host's, for long work (work_progress.h)
};

// This thread's state.
ComponentState& State();

// Numbered append: "" clears the list and restarts the numbering; any other text is appended
// as CR LF, the next number, ") " and the text.
void AppendError(const std::string& text);

// Unnumbered append: CR LF and the text; the counter stays.
void AppendErrorUnnumbered(const std::string& text);

// The whole error list text.
const std::string& ErrorList();

}  // namespace bontaro
