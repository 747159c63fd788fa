// Tab completion of the shell's command lines through GNU readline.
#pragma once

namespace bontaro::tool {

class ShellSession;

// Makes readline's Tab complete the lines of `session` (ShellSession::Complete): command names
// and, where a command takes one, the loaded query's field names. Null turns it off.
void CompleteShellLines(ShellSession* session);

}  // namespace bontaro::tool
