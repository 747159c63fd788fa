// PostgreSQL output of the dialect translation: SQL for a server database from a parsed
// statement (jet_syntax.h). Names are written only as quoted identifiers, literals in the
// server's own forms, parameters as $n, comments left out (the server nests them, SQLite does
// not). The dialect's functions become server built-ins or the bontaro_* SQL functions that
// pg_sql_support.h installs in each database; texts are compared with the collation
// "bontaro_text" installed there too (letter case ignored, accents not).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/platform/dao/jet_lexer.h"
#include "bontaro/platform/dao/jet_syntax.h"

namespace bontaro::dao::jet {

// The collation of the server database that compares texts ignoring letter case.
inline constexpr const char* kPgTextCollation = "bontaro_text";

class PgEmitter {
 public:
  // `nonText` (optional) names the columns that hold no texts. Without it a comparison of two
  // names is written as it is (the server refuses a collation on a number); with it, every
  // other name is taken for a text and compared ignoring letter case.
  explicit PgEmitter(std::function<bool(std::string_view)> nonText = {})
      : nonText_(std::move(nonText)) {}

  // `spelling` (optional) gives the stored spelling of a table or column name written in
  // another letter case: names are quoted, and the server tells letter cases apart in them.
  void Spelling(std::function<std::string(std::string_view)> spelling) {
    spelling_ = std::move(spelling);
  }

  // `columnType` (optional) writes the server's column type of a type code (the backend's
  // ColumnTypeSql): with it, the column types of CREATE TABLE and ALTER TABLE ... ADD / ALTER
  // COLUMN are read as the engine reads declared types and written in the server's forms, an
  // AUTOINCREMENT or COUNTER column as the server's auto-numbered one.
  using ColumnTypeFn = std::function<std::string(int32_t type, int32_t size, bool autoIncrement)>;
  void ColumnTypes(ColumnTypeFn columnType) { columnType_ = std::move(columnType); }

  // The statement in the server's SQL. Raises 3000 for a construct it cannot write.
  std::string Emit(const Statement& statement);

  // The parameters in the order of their numbers $1, $2, ...: the name of a :name, @name or
  // $name parameter, empty for "?".
  const std::vector<std::string>& Parameters() const { return parameters_; }

 private:
  void Write(const Node& node, std::string& out);
  // A predicate used as a value (`asValue`): the engine's Boolean -1 or 0 (Null stays Null),
  // as an integer.
  void WriteBooleanValue(const Node& node, std::string& out);
  // `node` itself, without the Boolean value form of WriteBooleanValue.
  void WriteBody(const Node& node, std::string& out);
  void WriteSpan(const Node& node, std::string& out);
  // The raw text between `from` and `to`, token by token in the server's forms.
  void WriteTokens(size_t from, size_t to, std::string& out);
  void WriteCompare(const Node& node, std::string& out);
  void WriteOrderBy(const Node& node, std::string& out);
  void WriteLike(const Node& node, std::string& out);
  void WriteCall(const Node& node, std::string& out);
  void WriteFormat(const Node& node, std::string& out);
  void WriteSelect(const Node& node, std::string& out);
  void WriteSelectBody(const Node& node, std::string& out);
  // Gathers the text columns that `select` groups by into `groupNames_`.
  void CollectGroupNames(const Node& select);
  // True when `node` is a name of `groupNames_`: written with the text collation.
  bool GroupCollated(const Node& node) const;
  void WriteNumber(const Node& node, std::string& out);
  // `node` with the text collation, all in brackets.
  void WriteCollated(const Node& node, std::string& out);
  std::string Arg(const Node& node);
  // `node` as the condition of a CASE: a predicate as the server's boolean itself.
  std::string Condition(const Node& node);
  // Fills `replace_` for a table definition: column types in the server's forms, the words of
  // ALTER TABLE ... RENAME kept as words.
  void PlanTableDefinition();
  // Plans the column definition whose type starts at token `at` (ending before `stop`);
  // `prefix` goes before the type (ALTER COLUMN's "TYPE ").
  void PlanColumn(size_t at, size_t stop, const std::string& prefix);
  // True when the word at `word`, followed by "(", is a table's name with its column list.
  bool NamesTable(std::vector<Token>::const_iterator word) const;

  // True when `node` surely yields a text (a string literal, &, a text function).
  bool SurelyText(const Node& node) const;
  // True when `node` is a name that `nonText_` names.
  bool NonText(const Node& node) const;
  // True when `node` is a name taken for a text (only with `nonText_`).
  bool TextName(const Node& node) const;

  const Statement* st_ = nullptr;
  std::vector<Token> tokens_;
  TokenText text_;  // what the tokens' views point into, besides the statement's text
  std::vector<std::string> parameters_;
  bool inOrderBy_ = false;
  std::set<std::string> groupNames_;  // text columns of the GROUP BY of the select being written
  std::function<bool(std::string_view)> nonText_;
  std::function<std::string(std::string_view)> spelling_;
  ColumnTypeFn columnType_;
  // Token spans written differently: the offset of the first token's start -> the offset of
  // the last token's end and the text written instead.
  std::map<size_t, std::pair<size_t, std::string>> replace_;
  size_t replacedTo_ = 0;  // the end of the last span of `replace_` written
  std::string Name(std::string_view name) const;
};

// The Like pattern of the dialect as an anchored regular expression of the server (its ~*
// operator): "*", "?", "#", "[a-c]", "[!a-c]", or, in a pattern without any of them, SQL's
// "%" and "_"; every other character literal.
std::string LikeToPgRegex(std::string_view pattern);

}  // namespace bontaro::dao::jet
