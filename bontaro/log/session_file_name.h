// The name of a session log file: session id, computer name, user name and local date and
// time, joined by "_", with ".xml".
#pragma once

#include <string>

namespace bontaro {

// `sessionId` + "_" + part(computer) + "_" + part(user) + "_" + part(dateTime) + ".xml", where
// part() is CleanText without control characters. CleanText removes "/", "\" and ".", so the
// name never reaches outside the log folder whatever the environment holds.
std::string SessionFileName(const std::string& sessionId, const std::string& computer,
                            const std::string& user, const std::string& dateTime);

}  // namespace bontaro
