// Text helpers shared across the component: CleanText, which strips punctuation and spells
// out a few accented letters (file names, the error summary of the session log), and
// ReplaceAll.
#pragma once

#include <string>

#include "bontaro/runtime/byref.h"

namespace bontaro {

// `strText` with these characters removed: ' . - _ @ # & blank : , ; / \ % * " ´ { } [ ] ~ < >
// CR LF; and ä→ae, ü→ue, ö→oe, é ê→e, à ã â→a, ô ò ó→o, û→u, ñ→n. Exact comparison: upper-case
// letters and every other character (ß, è, á, digits, parentheses, …) stay.
std::string CleanText(const std::string& strText);

// `strText` with every non-overlapping occurrence of `strFind`, scanning from the start and
// comparing exactly, replaced by `strReplacement`. An empty `strFind` leaves the text
// unchanged. The arguments are not changed.
std::string ReplaceAll(ByRef<std::string> strText, ByRef<std::string> strFind,
                       ByRef<std::string> strReplacement);

}  // namespace bontaro
