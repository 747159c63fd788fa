// Connection URIs of database servers ("postgresql://user@host:port/db?..."), told apart from
// file paths, and shown without their password wherever a location reaches a log or a message.
#pragma once

#include <string>
#include <string_view>

namespace bontaro::dao {

// True for a "postgresql://" or "postgres://" URI (letter case of the scheme ignored).
bool IsServerUri(std::string_view location);

// `uri` with any password removed: the one after "user:" in the authority and any "password"
// parameter of the query. Other text is kept as written.
std::string RedactedUri(std::string_view uri);

// The password written in `uri` (authority or "password" parameter, percent-decoded); empty
// when there is none.
std::string UriPassword(std::string_view uri);

}  // namespace bontaro::dao
