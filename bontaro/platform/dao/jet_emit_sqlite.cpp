// SQLite output of the dialect translation; see jet_emit.h.
#include <cctype>
#include <cmath>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_emit.h"
#include "bontaro/platform/dao/jet_like.h"
#include "bontaro/platform/dao/type_mapping.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro::dao::jet {

namespace {
std::string QuoteText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

[[noreturn]] void NotInSchema(const std::string& what) {
  throw DaoError(kErrEngine, "DAO.Database",
                 what +
                     " cannot be stored in a table definition: other programs could not read "
                     "the database.");
}
}  // namespace

std::string SqliteEmitter::Emit(const Statement& statement) {
  st_ = &statement;
  std::string out;
  out.reserve(statement.text.size() + 32);
  if (!statement.root.text.empty()) out += "CREATE TABLE " + statement.root.text + " AS ";
  WriteSpan(statement.root, out);
  st_ = nullptr;
  return out;
}

void SqliteEmitter::WriteSpan(const Node& node, std::string& out, Node::Kind skip) {
  const std::string& text = st_->text;
  size_t pos = node.begin;
  for (const Node& child : node.children) {
    out.append(text, pos, child.begin - pos);
    if (skip == Node::kVerbatim || child.kind != skip) Write(child, out);
    pos = child.end;
  }
  out.append(text, pos, node.end - pos);
}

void SqliteEmitter::Write(const Node& node, std::string& out) {
  switch (node.kind) {
    case Node::kDrop:
    case Node::kInto:
      return;
    case Node::kDate:
      WriteDate(node, out);
      return;
    case Node::kBoolean:
      out += node.number != 0 ? "-1" : "0";
      return;
    case Node::kLike:
      WriteLike(node, out);
      return;
    case Node::kConcat:
      WriteConcat(node, out);
      return;
    case Node::kCompare: {
      bool numeric = false;
      for (const Node& operand : node.children) numeric = numeric || NonText(operand);
      if (!node.caseless || st_->schema || numeric) break;
      WriteCaseless(node.children[0], out);
      {
        // The rest of the comparison as written, its operands translated.
        const std::string& text = st_->text;
        size_t pos = node.children[0].end;
        for (size_t i = 1; i < node.children.size(); ++i) {
          out.append(text, pos, node.children[i].begin - pos);
          Write(node.children[i], out);
          pos = node.children[i].end;
        }
        out.append(text, pos, node.end - pos);
      }
      return;
    }
    case Node::kOrderTerm:
      if (st_->schema || NonText(node.children[0])) break;
      WriteCaseless(node.children[0], out);
      return;
    case Node::kDistinctItem:
      WriteCaseless(node.children[0], out);
      out += " AS " + QuoteName(node.text);
      return;
    case Node::kCall:
      WriteCall(node, out);
      return;
    case Node::kSelect:
      WriteSelect(node, out);
      return;
    case Node::kMod:
    case Node::kIntDivide:
    case Node::kPower:
      WriteArithmetic(node, out);
      return;
    default:
      break;
  }
  WriteSpan(node, out);
}

bool SqliteEmitter::NonText(const Node& node) const {
  return nonText_ && node.kind == Node::kVerbatim && node.children.empty() && !node.text.empty() &&
         nonText_(node.text);
}

void SqliteEmitter::WriteCaseless(const Node& node, std::string& out) {
  if (node.simple) {
    Write(node, out);
  } else {
    out.push_back('(');
    Write(node, out);
    out.push_back(')');
  }
  out += " COLLATE ";
  out += kTextCollation;
}

void SqliteEmitter::WriteDate(const Node& node, std::string& out) {
  // Dates are stored as ISO texts (DateToIso), so the literal compares correctly with them.
  // Written here without a formatted print for the dates of our era, which are most.
  const double serial = node.number;
  if (!(serial >= 0 && serial < 2958466)) {  // before 1899-12-30 or after 9999-12-31
    out += QuoteText(DateToIso(serial));
    return;
  }
  double day = std::trunc(serial);
  long long secs = std::llround((serial - day) * 86400.0);
  if (secs >= 86400) {
    secs -= 86400;
    day += 1;
  }
  int y, m, d, h, n, sec;
  SplitDate(day, y, m, d, h, n, sec);
  char buf[21];
  auto two = [&](int at, int v) {
    buf[at] = static_cast<char>('0' + v / 10);
    buf[at + 1] = static_cast<char>('0' + v % 10);
  };
  buf[0] = '\'';
  two(1, y / 100);
  two(3, y % 100);
  buf[5] = '-';
  two(6, m);
  buf[8] = '-';
  two(9, d);
  buf[11] = ' ';
  two(12, static_cast<int>(secs / 3600));
  buf[14] = ':';
  two(15, static_cast<int>(secs / 60 % 60));
  buf[17] = ':';
  two(18, static_cast<int>(secs % 60));
  out.append(buf, 20);
  out.push_back('\'');
}

void SqliteEmitter::WriteLike(const Node& node, std::string& out) {
  const Node& value = node.children[0];
  const Node& pattern = node.children[1];
  if (pattern.kind == Node::kString) {
    const LikePattern compiled(pattern.text);
    std::string like;
    bool escaped = false;
    if (!compiled.JetWildcards() && compiled.ToSqliteLike(like, escaped) && !escaped) {
      WriteSpan(node, out);  // already SQLite's LIKE, ASCII only: kept as written
      return;
    }
    if (compiled.ToSqliteLike(like, escaped)) {
      // SQLite's own LIKE says the same (it ignores the case of ASCII letters) and is fastest.
      if (node.negated) out += "NOT (";
      Write(value, out);
      out += " LIKE " + QuoteText(like);
      if (escaped) out += " ESCAPE '\\'";
      if (node.negated) out += ")";
      return;
    }
  }
  if (st_->schema) NotInSchema("This Like pattern");
  if (node.negated) out += "NOT ";
  out += "bontaro_like(";
  Write(value, out);
  out += ", ";
  Write(pattern, out);
  out += ")";
}

void SqliteEmitter::WriteConcat(const Node& node, std::string& out) {
  if (st_->schema) NotInSchema("The & operator");
  out += "bontaro_concat(";
  for (size_t i = 0; i < node.children.size(); ++i) {
    if (i > 0) out += ", ";
    Write(node.children[i], out);
  }
  out += ")";
}

void SqliteEmitter::WriteCall(const Node& node, std::string& out) {
  if (st_->schema) NotInSchema("The function " + node.text);
  out += "bontaro_";
  for (char c : node.text)
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  out.push_back('(');
  for (size_t i = 0; i < node.children.size(); ++i) {
    if (i > 0) out += ", ";
    Write(node.children[i], out);
  }
  out.push_back(')');
}

void SqliteEmitter::WriteSelect(const Node& node, std::string& out) {
  if (node.text.empty()) {
    WriteSpan(node, out);
    return;
  }
  if (!node.percent) {
    WriteSpan(node, out);
    out += " LIMIT " + node.text;
    return;
  }
  // TOP n PERCENT: the share of the rows, rounded up, counted over the same query without its
  // ORDER BY. Each part is written once and used for both, so nested ones cost no more.
  const std::string& text = st_->text;
  std::string all, inner;
  size_t pos = node.begin;
  for (const Node& child : node.children) {
    std::string part(text, pos, child.begin - pos);
    all += part;
    inner += part;
    part.clear();
    Write(child, part);
    all += part;
    if (child.kind != Node::kOrderBy) inner += part;
    pos = child.end;
  }
  const std::string tail(text, pos, node.end - pos);
  out += all + tail;
  out += " LIMIT (SELECT CAST(COUNT(*) * " + node.text +
         " / 100.0 + 0.999999999 AS INTEGER) FROM (" + inner + tail + "))";
}

void SqliteEmitter::WriteArithmetic(const Node& node, std::string& out) {
  std::string a, b;
  Write(node.children[0], a);
  Write(node.children[1], b);
  switch (node.kind) {
    case Node::kMod:
      out += "((" + a + ") % (" + b + "))";
      break;
    case Node::kIntDivide:
      out += "(CAST(ROUND(" + a + ") AS INTEGER) / CAST(ROUND(" + b + ") AS INTEGER))";
      break;
    default:
      if (st_->schema) NotInSchema("The ^ operator");
      out += "bontaro_power(" + a + ", " + b + ")";
      break;
  }
}

}  // namespace bontaro::dao::jet
