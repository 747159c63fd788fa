// XDG folders and the tool's DataLayer set-up.
#include "tools/bontaro/tool_env.h"

#include <unistd.h>
#include <cstdlib>

#include <exception>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/log/log_file.h"
#include "bontaro/log/log_folder.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"

namespace bontaro::tool {

bool ProgressOnTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') RaiseRuntimeError(76);
  std::string folder = home;  // appended step by step (GCC 12 warns wrongly on a + b + c)
  folder += '/';
  folder += fallbackUnderHome;
  return folder;
}

std::string ToolLogFolder() {
  const std::string folder = UserLogFolder();  // the library's own default
  if (folder.empty()) RaiseRuntimeError(76);
  return folder;
}

namespace {

std::string& RunLogFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

void UseLogFolderForThisRun(const std::string& folder) {
  RunLogFolder() = folder;
  UseToolLogFolder();
}

void UseToolLogFolder() {
  if (!GetSetting(kSettingsApp, kSettingsSection, "LogPath", "").empty()) return;
  const std::string folder = RunLogFolder().empty() ? ToolLogFolder() : RunLogFolder();
  try {
    CreatePrivateFolders(folder);  // each missing level 0700, as the library makes them
  } catch (const std::exception&) {
    // The first session tries again and reports the failure in the error list; a log
    // failure never stops the command.
  }
  SetDefaultLogFolder(folder);
}

std::shared_ptr<DataLayer> CreateToolDataLayer() {
  UseToolLogFolder();
  return DataLayer::Create();
}

}  // namespace bontaro::tool
