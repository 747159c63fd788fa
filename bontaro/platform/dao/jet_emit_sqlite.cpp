// SQLite output of the dialect translation; see jet_emit.h.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_emit.h"
#include "bontaro/platform/dao/jet_like.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/type_mapping.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro::dao::jet {

namespace {
bool IsWordByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u == '_' ||
         u == '$' || u >= 0x80;
}

// Appends `count` characters of `text` from `from` to `out`, apart by a blank from what `out`
// ends with where the two would otherwise run into one token: a literal written in place of a
// construct that stood right before a quote ("#1/1/2020#'x'" would become one string), or a "-"
// before a "-" (a comment).
void AppendText(std::string& out, const std::string& text, size_t from, size_t count) {
  if (count > 0 && !out.empty()) {
    const char a = out.back();
    const char b = text[from];
    if ((a == b && (a == '\'' || a == '"' || a == '`' || a == '-')) || (a == '/' && b == '*'))
      out.push_back(' ');
  }
  out.append(text, from, count);
}

// Before a literal written in place of a construct: a blank after a quote (one string would
// swallow the other) or a word ("X'...'" would be a blob).
void SeparateLiteral(std::string& out) {
  if (!out.empty() && (out.back() == '\'' || IsWordByte(out.back()))) out.push_back(' ');
}

void AppendQuotedText(std::string_view text, std::string& out) {
  SeparateLiteral(out);
  out.push_back('\'');
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The name `alias` (as written: plain, [bracketed], "quoted" or `quoted`) unquoted.
std::string_view Unquoted(std::string_view alias) {
  if (alias.size() >= 2 &&
      (alias[0] == '[' || alias[0] == '"' || alias[0] == '`' || alias[0] == '\''))
    return alias.substr(1, alias.size() - 2);
  return alias;
}

// LikePattern(pattern).ToSqliteLike(out, escaped) and its JetWildcards() without building the
// pattern, for the patterns most statements hold: ASCII without "#" or "[". False for the others
// (the caller then builds the pattern).
bool AsciiLikeToSqlite(std::string_view pattern, std::string& out, bool& escaped, bool& jet,
                       bool& sqliteLike) {
  jet = false;
  for (char c : pattern) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '#' || c == '[') return false;
    jet = jet || c == '*' || c == '?';
  }
  out.clear();
  escaped = false;
  sqliteLike = true;
  bool lastMany = false;  // the engine's "**" is one "any text"
  for (char c : pattern) {
    if (jet && c == '*') {
      if (!lastMany) out.push_back('%');
      lastMany = true;
      continue;
    }
    lastMany = false;
    if (jet && c == '?') {
      out.push_back('_');
      continue;
    }
    if (c == '\\' || (jet && (c == '%' || c == '_'))) {
      out.push_back('\\');
      escaped = true;
    }
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return true;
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
  // The translation is longer than the text (collations, function names): one allocation.
  out.reserve(statement.text.size() * 2 + 64);
  if (!statement.root.text.empty()) out += "CREATE TABLE " + statement.root.text + " AS ";
  WriteSpan(statement.root, out);
  st_ = nullptr;
  return out;
}

void SqliteEmitter::WriteSpan(const Node& node, std::string& out, Node::Kind skip) {
  const std::string& text = st_->text;
  size_t pos = node.begin;
  for (const Node& child : node.children) {
    AppendText(out, text, pos, child.begin - pos);
    if (skip == Node::kVerbatim || child.kind != skip) Write(child, out);
    pos = child.end;
  }
  AppendText(out, text, pos, node.end - pos);
}

void SqliteEmitter::Write(const Node& node, std::string& out) {
  // A definition stored in the file keeps SQLite's own Boolean values: it is read by SQLite.
  if (node.asValue && !st_->schema)
    WriteBooleanValue(node, out);
  else
    WriteBody(node, out);
}

void SqliteEmitter::WriteBooleanValue(const Node& node, std::string& out) {
  out += "(-(";
  WriteBody(node, out);
  out += "))";
}

void SqliteEmitter::WriteBody(const Node& node, std::string& out) {
  switch (node.kind) {
    case Node::kDrop:
    case Node::kInto:
      return;
    case Node::kDate:
      WriteDate(node, out);
      return;
    case Node::kBoolean:
      if (!out.empty() && out.back() == '-') out.push_back(' ');  // "--1" would be a comment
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
          AppendText(out, text, pos, node.children[i].begin - pos);
          Write(node.children[i], out);
          pos = node.children[i].end;
        }
        AppendText(out, text, pos, node.end - pos);
      }
      return;
    }
    case Node::kOrderTerm:
      if (st_->schema || NonText(node.children[0])) break;
      WriteCaseless(node.children[0], out);
      return;
    case Node::kDistinctItem:
      WriteCaseless(node.children[0], out);
      out += " AS ";
      out += sqlite::QuoteIdentifier(node.text);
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
    AppendQuotedText(DateToIso(serial), out);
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
  SeparateLiteral(out);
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
    std::string like;
    bool escaped = false;
    bool jetWildcards = false;
    bool sqliteLike = false;
    if (!AsciiLikeToSqlite(pattern.text, like, escaped, jetWildcards, sqliteLike)) {
      const LikePattern compiled(pattern.text);
      jetWildcards = compiled.JetWildcards();
      sqliteLike = compiled.ToSqliteLike(like, escaped);
    }
    if (!jetWildcards && sqliteLike && !escaped) {
      WriteSpan(node, out);  // already SQLite's LIKE, ASCII only: kept as written
      return;
    }
    if (sqliteLike) {
      // SQLite's own LIKE says the same (it ignores the case of ASCII letters) and is fastest.
      if (node.negated) out += "NOT (";
      Write(value, out);
      out += " LIKE ";
      AppendQuotedText(like, out);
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

void SqliteEmitter::WriteOrderTerms(const Node& select, const Node& order, std::string& out) {
  const std::string& text = st_->text;
  const SelectShape& shape = st_->selects[static_cast<size_t>(select.shape)];
  // The expression of select list item `item`, compared as an ORDER BY term compares it.
  auto writeItem = [&](size_t item) {
    const int child = item < shape.itemChild.size() ? shape.itemChild[item] : -1;
    if (child < 0)
      throw DaoError(kErrEngine, "DAO.Database",
                     "TOP with an ORDER BY column number that names no expression of the "
                     "select list is not supported.");
    const Node* e = &select.children[static_cast<size_t>(child)];
    // A DISTINCT list item is written with its name; its expression is its child.
    if (e->kind == Node::kDistinctItem || e->kind == Node::kOrderTerm) e = &e->children[0];
    if (st_->schema || NonText(*e))
      Write(*e, out);
    else
      WriteCaseless(*e, out);
  };
  size_t pos = order.children.empty() ? order.end : order.children[0].begin;
  for (const Node& term : order.children) {
    AppendText(out, text, pos, term.begin - pos);
    pos = term.end;
    if (term.kind == Node::kNumber) {
      // ORDER BY 2: the second item of the list.
      const std::string_view digits(text.data() + term.begin, term.end - term.begin);
      size_t item = 0;
      bool ordinal = !digits.empty();
      for (char c : digits) {
        ordinal = ordinal && c >= '0' && c <= '9' && item < 100000;
        item = item * 10 + static_cast<size_t>(c - '0');
      }
      if (ordinal && item >= 1) {
        writeItem(item - 1);
        continue;
      }
    }
    if (term.kind == Node::kOrderTerm) {
      // ORDER BY an alias of the list: that item's expression.
      const Node& e = term.children[0];
      const std::string_view written(text.data() + e.begin, e.end - e.begin);
      bool found = false;
      if (e.kind == Node::kVerbatim && e.children.empty() && !e.text.empty()) {
        for (size_t i = 0; i < shape.alias.size() && !found; ++i) {
          const std::string& alias = shape.alias[i];
          if (alias.empty()) continue;
          if (EqualsIgnoringAsciiCase(written, alias) ||
              (Unquoted(written).size() + 2 == written.size() &&
               EqualsIgnoringAsciiCase(Unquoted(written), Unquoted(alias)))) {
            writeItem(i);
            found = true;
          }
        }
      }
      if (found) continue;
    }
    Write(term, out);
  }
  AppendText(out, text, pos, order.end - pos);
}

void SqliteEmitter::WriteSelect(const Node& node, std::string& out) {
  if (node.text.empty()) {
    WriteSpan(node, out);
    return;
  }
  const Node* order = nullptr;
  for (const Node& child : node.children)
    if (child.kind == Node::kOrderBy) order = &child;
  // (With DISTINCT the rows to rank are the distinct ones: that keeps the plain count below.)
  if (order && node.shape >= 0 && !st_->selects[static_cast<size_t>(node.shape)].distinct) {
    // TOP n with ORDER BY takes the rows ranked n or better: all rows equal to the n-th on the
    // ORDER BY terms too, as the engine does. Their count is taken by a window function over
    // the query's FROM ... part, written once and used twice; TOP n PERCENT ranks against the
    // share of the row count, rounded up.
    const SelectShape& shape = st_->selects[static_cast<size_t>(node.shape)];
    const std::string& text = st_->text;
    const size_t fromBegin = std::min(shape.fromBegin, order->begin);
    size_t pos = node.begin;
    size_t k = 0;
    for (; k < node.children.size() && node.children[k].end <= fromBegin; ++k) {
      AppendText(out, text, pos, node.children[k].begin - pos);
      Write(node.children[k], out);
      pos = node.children[k].end;
    }
    AppendText(out, text, pos, fromBegin - pos);
    std::string from;
    pos = fromBegin;
    for (; k < node.children.size() && &node.children[k] != order; ++k) {
      AppendText(from, text, pos, node.children[k].begin - pos);
      Write(node.children[k], from);
      pos = node.children[k].end;
    }
    AppendText(from, text, pos, order->begin - pos);
    out += from;
    pos = order->begin;
    for (; k < node.children.size(); ++k) {
      AppendText(out, text, pos, node.children[k].begin - pos);
      Write(node.children[k], out);
      pos = node.children[k].end;
    }
    AppendText(out, text, pos, node.end - pos);
    out += " LIMIT (SELECT COUNT(*) FROM (SELECT RANK() OVER (ORDER BY ";
    WriteOrderTerms(node, *order, out);
    out += ") AS bontaro_rank";
    if (node.percent) out += ", COUNT(*) OVER () AS bontaro_rows";
    out += ' ';
    out += from;
    out += ") WHERE bontaro_rank <= ";
    if (node.percent) {
      out += "CAST(bontaro_rows * ";
      out += node.text;
      out += " / 100.0 + 0.999999999 AS INTEGER))";
    } else {
      out += node.text;
      out += ')';
    }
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
  const size_t start = out.size();
  size_t orderBegin = 0, orderEnd = 0;  // where the ORDER BY lies in `out`
  size_t pos = node.begin;
  for (const Node& child : node.children) {
    AppendText(out, text, pos, child.begin - pos);
    if (child.kind == Node::kOrderBy) orderBegin = out.size();
    Write(child, out);
    if (child.kind == Node::kOrderBy) orderEnd = out.size();
    pos = child.end;
  }
  AppendText(out, text, pos, node.end - pos);
  std::string inner(out, start);
  if (orderEnd > orderBegin) inner.erase(orderBegin - start, orderEnd - orderBegin);
  out += " LIMIT (SELECT CAST(COUNT(*) * ";
  out += node.text;
  out += " / 100.0 + 0.999999999 AS INTEGER) FROM (";
  out += inner;
  out += "))";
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
