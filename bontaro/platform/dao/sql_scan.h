// A small SQL token scanner for what the object model must know of a SELECT text without
// running it: whether it groups, joins, combines or aggregates (then it cannot be updated),
// which names it mentions, and the SELECT part of a stored view's CREATE text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bontaro::dao {

struct SqlToken {
  enum Kind { Word, Quoted, String, Number, Symbol } kind;
  std::string text;  // upper-cased for words, unquoted for quoted identifiers
  int depth;         // parenthesis depth
  size_t offset;     // start in the text
};

// Tokens of `sql` (comments and blanks dropped).
std::vector<SqlToken> ScanSql(std::string_view sql);

// True when the top level of the statement joins tables, groups (GROUP BY, HAVING, DISTINCT),
// combines (UNION, INTERSECT, EXCEPT), uses a window or calls an aggregate function.
bool HasReadOnlyShape(std::string_view sql);

// Identifier-like tokens (words and quoted names) of `sql`, as written.
std::vector<std::string> NamesIn(std::string_view sql);

// The SELECT text of a "CREATE VIEW name AS select" statement (the text after the first
// top-level AS); the whole text when there is none.
std::string ViewSelectText(std::string_view createSql);

// `sql` without trailing blanks and semicolons.
std::string StripTrailingSemicolons(std::string_view sql);

// True when `text` holds nothing but blanks and comments ("-- ..." to the line end,
// "/* ... */", an unclosed one to the end): what may follow a statement's closing ";".
bool OnlyBlanksAndComments(std::string_view text);

// Offset of the first top-level (outside parentheses, quotes and comments) keyword `first`
// directly followed by the keyword `second` (when given), letters compared ignoring ASCII
// case; npos when there is none. FindTopLevelKeyword(sql, "ORDER", "BY") finds the ORDER BY
// clause, not a table named "Orders".
size_t FindTopLevelKeyword(std::string_view sql, std::string_view first,
                           std::string_view second = {});

}  // namespace bontaro::dao
