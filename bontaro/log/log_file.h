// Writing to a session log file: each call opens the file, writes and closes it again, so no
// handle stays open between calls.
#pragma once

#include <cstddef>
#include <string>

namespace bontaro {

// Writes `bytes` to the file at `path`: created or emptied first when `truncate`, else
// appended (the file is created when missing). Raises AutomationError with the runtime's
// number and description for the failure (76 "Path not found", 75 "Path/File access error",
// 61 "Disk full", 57 "Device I/O error").
void WriteLogFile(const std::string& path, const std::string& bytes, bool truncate);

// Appends `bytes` to the file at `path` (created when missing) with one open and close.
// `written` receives how many bytes reached the file, also when it raises as WriteLogFile does
// (then the bytes from `written` on are lost; all of them when the file cannot be opened).
void AppendLogFile(const std::string& path, const std::string& bytes, size_t& written);

}  // namespace bontaro
