// Starting the desktop program that shows a file: the command split at blanks into program
// and arguments, the file appended, started without a shell and not waited for.
#pragma once

#include <string>

namespace bontaro::xl {

// True when a graphical display is available ($DISPLAY or $WAYLAND_DISPLAY set, not empty).
bool DisplayAvailable();
// Starts `command` with `path` as its last argument (program found through PATH). Returns ""
// when it started, else why not. The child is reaped in the background.
std::string LaunchProgram(const std::string& command, const std::string& path);

}  // namespace bontaro::xl
