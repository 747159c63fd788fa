// The log folder a DataLayer uses when the settings hold no "LogPath": the user's own state
// folder, ${XDG_STATE_HOME:-~/.local/state}/bontaro/logs, unless the host program names
// another one. Not the folder of the component's file: that of an installed program is
// neither writable nor the user's, and session logs hold every logged value.
#pragma once

#include <string>

namespace bontaro {

// Sets the process-wide default log folder; "" restores the user's state folder.
void SetDefaultLogFolder(const std::string& folder);

// The host's default log folder if one was set, else UserLogFolder().
std::string DefaultLogFolder();

// ${XDG_STATE_HOME}/bontaro/logs when XDG_STATE_HOME is an absolute path, else
// ~/.local/state/bontaro/logs (the home folder from $HOME, else from the password database);
// "" when no home folder is known.
std::string UserLogFolder();

}  // namespace bontaro
