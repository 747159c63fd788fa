// The log folder a DataLayer uses when the settings hold no "LogPath": the folder of the
// component's own file, unless the host program names another one (the bontaro tool names the
// user's state folder, so that session logs never land beside an installed binary).
#pragma once

#include <string>

namespace bontaro {

// Sets the process-wide default log folder; "" restores the component's folder.
void SetDefaultLogFolder(const std::string& folder);

// The host's default log folder if one was set, else the folder of the component's file.
std::string DefaultLogFolder();

}  // namespace bontaro
