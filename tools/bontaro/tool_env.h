// What every command of the tool shares: the XDG folders and a DataLayer whose session logs go
// to the user's state folder unless the settings name a "LogPath".
#pragma once

#include <memory>
#include <string>

namespace bontaro {
class DataLayer;
}

namespace bontaro::tool {

// $<variable> when set and absolute, else $HOME/<fallback>. Raises AutomationError 76 when
// neither is known.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome);

// The tool's log folder: ${XDG_STATE_HOME:-~/.local/state}/bontaro/logs.
std::string ToolLogFolder();

// From now on the session logs of this process go to `folder` (when the settings hold no
// "LogPath"), created 0700 when missing: the demo keeps its logs in its own folder.
void UseLogFolderForThisRun(const std::string& folder);

// When the settings hold no "LogPath", makes ToolLogFolder() (created 0700 when missing) the
// default log folder of every DataLayer the tool creates, also
// those made inside the library.
void UseToolLogFolder();

// True when standard error is a terminal: only then does the tool ask the library for its
// progress bar (sorting, pivoting, XML files) and draw its own (loading, saving, import and
// export; progress_bar.h), so a script's captured error output holds only messages.
bool ProgressOnTerminal();

// A new DataLayer. When the settings hold no "LogPath", the component-wide log folder becomes
// ToolLogFolder(), created (0700) when missing, so logs never land beside the installed binary.
std::shared_ptr<DataLayer> CreateToolDataLayer();

}  // namespace bontaro::tool
