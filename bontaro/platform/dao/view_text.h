// The stored text of a saved query: the view holds the translation that SQLite runs, and
// when that differs from what the client wrote, the written text rides along in a comment at
// its start ("/* bontaro original: <hex> */"), hex-encoded so that no text can end the
// comment early. Other programs see an ordinary view.
#pragma once

#include <string>
#include <string_view>

namespace bontaro::dao {

// The SELECT part of the CREATE VIEW for `original` translated to `translated`.
std::string ViewText(std::string_view original, std::string_view translated);

// The text a client wrote for a view whose SELECT part is `body`: the kept original when
// there is one, otherwise `body` itself (views made by other programs, or needing no
// translation).
std::string OriginalOfView(std::string_view body);

}  // namespace bontaro::dao
