// Writing a file so that a failure never leaves a half-written target: the content goes to a
// new file beside the target, is flushed to the disk, takes the owner, group and mode of the
// file it replaces (0600 for a new one, as it holds users' values) and is renamed over it.
#pragma once

#include <functional>
#include <string>

namespace bontaro::xl {

// Calls write(temporaryPath) and then moves the written file to `path`. Raises 1004 with a
// description when the folder cannot take the file or writing fails; the temporary file is
// removed then and an existing target is left as it was. Errors raised by `write` pass on.
void WriteFileReplacing(const std::string& path,
                        const std::function<void(const std::string& temporaryPath)>& write);

// A new empty file in the temporary folder whose name starts with `prefix` and ends with
// `suffix`, created with mode 0600; its path.
std::string NewTemporaryFile(const std::string& prefix, const std::string& suffix);

}  // namespace bontaro::xl
