// What the component needs of its environment: the temporary folder, the computer and user
// names, the local date and time as text, the folder of the component's own file, and the
// viewer program that shows a file to the user.
#pragma once

#include <string>

namespace bontaro {
namespace env {

// The temporary folder: $TMPDIR when set and not empty, else $Temp, else "/tmp". No trailing
// "/".
std::string TempFolder();

// The host name (gethostname); "" when it cannot be read.
std::string ComputerName();

// The login name of the process's real user (getpwuid); $USER when the user database has no
// entry; "" when neither is known.
std::string UserName();

// The current local date and time in the general text form of the regional settings
// (short date, blank, long time), read through the runtime's clock.
std::string LocalDateTimeText();

// The folder (absolute, no trailing "/") of the file that holds this library: the shared
// object when it is one, else the executable (/proc/self/exe). "" when neither is known.
std::string ComponentFolder();

// The viewer command: $BONTARO_VIEWER when set and not empty, else the setting "Viewer" of
// application "Bontaro DataLayer", section "Settings", else "xdg-open".
std::string ViewerCommand();

// Starts the viewer command with `path` as its last argument, without a shell: the command is
// split at blanks into program and arguments, the program found through PATH. Does not wait
// for the viewer; the child is reaped in the background. Returns false when it cannot start.
bool LaunchViewer(const std::string& path);

}  // namespace env
}  // namespace bontaro
