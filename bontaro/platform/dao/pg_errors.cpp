// SQLSTATE codes to engine error numbers.
#include "bontaro/platform/dao/pg_errors.h"

#include <string_view>

namespace bontaro::dao::pg {

namespace {
bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}
}  // namespace

// The tests run from top to bottom and the first match returns, so an exact code must stand above
// any test that would also cover it.
DaoError MapServerError(const ServerError& e, const std::string& source) {
  const std::string& s = e.sqlstate;
  const std::string reason = e.message;
  // Puts the server's reason in parentheses after the engine's own description; branches that
  // don't use it pass the reason alone, or a text built without it.
  auto standard = [&](int32_t number) {
    return DaoError(number, source, DaoErrorDescription(number) + " (" + reason + ")");
  };
  if (s == "23505")
    return DaoError(kErrDuplicateKey, source, DaoErrorDescription(kErrDuplicateKey));
  if (s == "23502") {
    // RequiredText needs both names; if either is empty, the server's message stands in.
    if (!e.table.empty() && !e.column.empty())
      return DaoError(kErrRequired, source, RequiredText(e.table, e.column));
    return DaoError(kErrRequired, source, reason);
  }
  if (s == "23514" || s == "23503" || s == "23P01") return DaoError(3317, source, reason);
  if (s == "42P01") return DaoError(kErrInputTable, source, reason);
  if (s == "42P07" || s == "42710") return DaoError(kErrObjectExists, source, reason);
  if (s == "42703") return DaoError(kErrTooFewParameters, source, reason);
  if (s == "42701") return standard(kErrFieldDefinedTwice);
  if (s == "42601") {
    // The server prepares one statement only; a text holding two is refused with a syntax
    // error that says so.
    if (Contains(reason, "multiple commands")) return standard(kErrCharactersAfterEnd);
    return DaoError(kErrSyntax, source, reason);
  }
  if (s == "40001" || s == "40P01" || s == "55P03" || s == "55006") return standard(kErrLocked);
  if (s == "25006" || s == "42501") return standard(kErrReadOnly);
  if (s == "22001") return standard(kErrFieldTooSmall);
  // Takes the rest of SQLSTATE class 22 (data exceptions): 22012, division by zero, ends here,
  // while 22001 has already returned above.
  if (s.size() == 5 && s.compare(0, 2, "22") == 0) return standard(kErrConversion);
  if (s == "28P01" || s == "28000") return standard(kErrBadAccount);
  if (s == "3D000") return DaoError(kErrFileNotFound, source, reason);
  if (s == "42P04") return standard(kErrDatabaseExists);
  // Unlisted codes end here, as does the empty sqlstate of a failed connection, which matches no
  // test above.
  return DaoError(kErrEngine, source, reason);
}

}  // namespace bontaro::dao::pg
