// The output stage of the dialect translation: SQL for a target engine from a parsed
// statement (jet_syntax.h). The SQLite emitter writes what SQLite reads, using the collation
// and functions that jet_functions.h registers on every connection; another engine gets an
// emitter of its own that overrides the forms it writes differently.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bontaro/platform/dao/jet_syntax.h"

namespace bontaro::dao::jet {

// The collation registered on every connection: texts compared ignoring letter case.
inline constexpr const char* kTextCollation = "BONTARO_TEXT";

class SqliteEmitter {
 public:
  // `nonText` (optional) names the columns that hold no texts: their comparisons are written
  // without the collation, so SQLite can still use their indexes.
  explicit SqliteEmitter(std::function<bool(std::string_view)> nonText = {})
      : nonText_(std::move(nonText)) {}
  virtual ~SqliteEmitter() = default;
  // The statement in the target's SQL. Raises 3000 for a construct the target cannot hold
  // (a function of the dialect inside a table definition).
  std::string Emit(const Statement& statement);

 protected:
  void Write(const Node& node, std::string& out);
  // The span of `node` with its children written in place; `skip` children of that kind are
  // left out.
  void WriteSpan(const Node& node, std::string& out, Node::Kind skip = Node::kVerbatim);
  // `node` compared ignoring letter case.
  virtual void WriteCaseless(const Node& node, std::string& out);
  virtual void WriteDate(const Node& node, std::string& out);
  virtual void WriteLike(const Node& node, std::string& out);
  virtual void WriteConcat(const Node& node, std::string& out);
  virtual void WriteCall(const Node& node, std::string& out);
  virtual void WriteSelect(const Node& node, std::string& out);
  virtual void WriteArithmetic(const Node& node, std::string& out);

  // True when `node` is a column that holds no texts.
  bool NonText(const Node& node) const;

  const Statement* st_ = nullptr;
  std::function<bool(std::string_view)> nonText_;
};

}  // namespace bontaro::dao::jet
