// PostgreSQL output of the dialect translation; see jet_emit_pg.h.
#include "bontaro/platform/dao/jet_emit_pg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_like.h"
#include "bontaro/platform/dao/type_mapping.h"

namespace bontaro::dao::jet {

namespace {

// Words of SQL that stay words; every other plain word is a name and is written quoted (so a
// name keeps its letter case). Window clauses are not among them: the dialect has none.
// clang-format off
constexpr std::string_view kSqlWords[] = {
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "BEGIN", "BETWEEN", "BIGINT", "BOOLEAN",
    "BY", "BYTEA", "CASCADE", "CASE", "CAST", "CHAR", "CHARACTER", "CHECK", "COLLATE", "COLUMN",
    "CONSTRAINT", "CREATE", "CROSS", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "DATE",
    "DECIMAL", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE",
    "EXCEPT", "EXISTS", "EXTRACT", "FALSE", "FIRST", "FLOAT", "FOR", "FOREIGN", "FROM", "FULL",
    "GROUP", "HAVING", "IF", "ILIKE", "IN", "INDEX", "INNER", "INSERT", "INT", "INTEGER",
    "INTERSECT", "INTERVAL", "INTO", "IS", "ISNULL", "JOIN", "KEY", "LAST", "LEFT", "LIKE",
    "LIMIT", "LOCALTIME", "LOCALTIMESTAMP", "NATURAL", "NOT", "NOTNULL", "NULL", "NULLS",
    "NUMERIC", "OFFSET", "ON", "OR", "ORDER", "OUTER", "PRECISION", "PRIMARY", "REAL",
    "RECURSIVE", "REFERENCES", "RESTRICT", "RETURNING", "RIGHT", "SELECT", "SET", "SMALLINT",
    "TABLE", "TEXT", "THEN", "TIME", "TIMESTAMP", "TRUE", "UNION", "UNIQUE", "UPDATE", "USING",
    "UUID", "VALUES", "VARCHAR", "VARYING", "VIEW", "WHEN", "WHERE", "WITH",
};
// clang-format on

bool IsSqlWord(std::string_view upper) {
  return std::find(std::begin(kSqlWords), std::end(kSqlWords), upper) != std::end(kSqlWords);
}

[[noreturn]] void Unsupported(const std::string& what) {
  throw DaoError(kErrEngine, "DAO.Database", what + " cannot be translated for the server.");
}

// A text literal of the server; backslashes in the E'' form, which reads them the same under
// any setting of standard_conforming_strings.
std::string QuoteText(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) Unsupported("A text with a zero character");
  const bool backslash = text.find('\\') != std::string_view::npos;
  std::string out = backslash ? "E'" : "'";
  for (char c : text) {
    if (c == '\'' || (backslash && c == '\\')) out.push_back(c);
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string QuoteName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) Unsupported("An empty name");
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool IsRegexSpecial(char c) {
  return std::string_view("[]\\^$.|?*+(){}").find(c) != std::string_view::npos;
}

// Date parts of DateAdd, DateDiff and DatePart the server functions know.
bool KnownInterval(std::string_view s) {
  static constexpr std::string_view kParts[] = {"yyyy", "q",  "m", "y", "d",
                                                "w",    "ww", "h", "n", "s"};
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(std::begin(kParts), std::end(kParts), lower) != std::end(kParts);
}

// A custom date pattern of Format as a to_char template; false for a pattern it cannot say.
bool DatePatternToChar(std::string_view p, std::string& out) {
  out.clear();
  bool afterHour = false;
  bool any = false;
  std::string literal;
  auto flush = [&] {
    if (literal.empty()) return;
    out += '"';
    for (char c : literal) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
    literal.clear();
  };
  for (size_t i = 0; i < p.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(p[i])));
    size_t run = 1;
    while (i + run < p.size() &&
           std::tolower(static_cast<unsigned char>(p[i + run])) == static_cast<unsigned char>(c))
      ++run;
    std::string part;
    if (c == 'y' && (run == 4 || run == 2)) {
      part = run == 4 ? "YYYY" : "YY";
    } else if (c == 'm' && run <= 4) {
      // m and mm right after an hour are minutes, as the engine reads "hh:mm".
      if (run <= 2 && afterHour)
        part = run == 2 ? "MI" : "FMMI";
      else
        part = run == 1 ? "FMMM" : run == 2 ? "MM" : run == 3 ? "Mon" : "FMMonth";
    } else if (c == 'd' && run <= 4) {
      part = run == 1 ? "FMDD" : run == 2 ? "DD" : run == 3 ? "Dy" : "FMDay";
    } else if (c == 'h' && run <= 2) {
      part = run == 2 ? "HH24" : "FMHH24";
    } else if (c == 'n' && run <= 2) {
      part = run == 2 ? "MI" : "FMMI";
    } else if (c == 's' && run <= 2) {
      part = run == 2 ? "SS" : "FMSS";
    } else if (c >= 'a' && c <= 'z') {
      return false;  // AM/PM, q, w, ww and other letters: not written by this translation
    } else {
      literal.append(p.substr(i, run));
      i += run;
      continue;
    }
    afterHour = c == 'h';
    flush();
    out += part;
    any = true;
    i += run;
  }
  flush();
  return any;
}

// A number pattern of Format ("0", "0.00", "#,##0.00", "0%") as a to_char template.
bool NumberPatternToChar(std::string_view p, std::string& out, bool& percent) {
  percent = !p.empty() && p.back() == '%';
  if (percent) p.remove_suffix(1);
  const size_t dot = p.find('.');
  std::string_view whole = p.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? "" : p.substr(dot + 1);
  if (whole.empty() || whole.find_first_not_of("#0,") != std::string_view::npos ||
      frac.find_first_not_of("0") != std::string_view::npos || whole.back() != '0')
    return false;
  const bool grouped = whole.find(',') != std::string_view::npos;
  int zeros = 0;
  for (char c : whole) zeros += c == '0';
  // Room for 18 digits, grouped as the pattern says, the pattern's zeros at the right.
  std::string digits;
  for (int k = 18; k >= 1; --k) {
    digits += k <= zeros ? '0' : '9';
    if (grouped && k > 1 && (k - 1) % 3 == 0) digits += ',';
  }
  out = "FM" + digits;
  if (!frac.empty()) out += "." + std::string(frac);
  return true;
}

// The text between two tokens: blanks kept, a comment as one blank (the server nests comments,
// the tokenizer does not); nothing after a blank already written where a span was left out.
void AppendGap(std::string_view gap, std::string& out) {
  if (gap.empty()) return;
  const bool blank = gap.find_first_not_of(" \t\r\n") == std::string_view::npos;
  const bool afterBlank = !out.empty() && (out.back() == ' ' || out.back() == '\n');
  if (afterBlank) return;
  out.append(blank ? gap : std::string_view(" "));
}

// True for digits with at most one ".", and an exponent: what the server reads as a number.
bool PlainNumber(std::string_view s) {
  size_t i = 0, digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') ++i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == start) return false;
  }
  return i == s.size();
}

// A literal after a word gets a blank first: "ELSE" and E'..' would read as the name ELSEE.
void AppendLiteral(const std::string& literal, std::string& out) {
  if (!out.empty()) {
    const unsigned char last = static_cast<unsigned char>(out.back());
    if (std::isalnum(last) || last == '_' || last >= 0x80) out.push_back(' ');
  }
  out += literal;
}

}  // namespace

std::string LikeToPgRegex(std::string_view p) {
  const bool jet = UsesJetWildcards(p);
  std::string out = "^";
  for (size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (jet && c == '[') {
      const size_t close = p.find(']', i + 1);
      if (close != std::string_view::npos) {
        std::string_view body = p.substr(i + 1, close - i - 1);
        const bool negated = !body.empty() && body[0] == '!';
        if (negated) body.remove_prefix(1);
        if (!body.empty()) {
          out += negated ? "[^" : "[";
          for (char b : body) {
            if (b == '\\' || b == '^' || b == '[') out += '\\';
            out += b;
          }
          out += ']';
        }
        i = close;
        continue;
      }
    }
    if (jet && c == '*') {
      out += ".*";
    } else if (jet && c == '?') {
      out += '.';
    } else if (jet && c == '#') {
      out += "[0-9]";
    } else if (!jet && c == '%') {
      out += ".*";
    } else if (!jet && c == '_') {
      out += '.';
    } else {
      if (IsRegexSpecial(c)) out += '\\';
      out += c;
    }
  }
  out += '$';
  return out;
}

std::string PgEmitter::Emit(const Statement& statement) {
  st_ = &statement;
  text_ = TokenText{};
  tokens_ = Tokenize(statement.text, text_);
  parameters_.clear();
  PlanTableDefinition();
  replacedTo_ = 0;
  std::string out;
  out.reserve(statement.text.size() + 64);
  if (!statement.root.text.empty()) {
    // SELECT ... INTO name: the INTO clause is left out of the query and names the new table.
    const Node* into = nullptr;
    std::vector<const Node*> todo{&statement.root};
    while (!todo.empty() && !into) {
      const Node* n = todo.back();
      todo.pop_back();
      for (const Node& c : n->children) {
        if (c.kind == Node::kInto) into = &c;
        todo.push_back(&c);
      }
    }
    if (!into) Unsupported("SELECT ... INTO");
    auto it = std::lower_bound(tokens_.begin(), tokens_.end(), into->begin,
                               [](const Token& t, size_t at) { return t.begin < at; });
    out += "CREATE TABLE ";
    WriteTokens(it->end, into->end, out);  // after the word INTO
    out += " AS ";
  }
  WriteSpan(statement.root, out);
  while (!out.empty() &&
         (out.back() == ' ' || out.back() == '\n' || out.back() == '\t' || out.back() == '\r'))
    out.pop_back();
  st_ = nullptr;
  return out;
}

void PgEmitter::WriteSpan(const Node& node, std::string& out) {
  size_t pos = node.begin;
  for (const Node& child : node.children) {
    WriteTokens(pos, child.begin, out);
    // A child inside a span written differently (the size of TEXT(10)) is written with it.
    if (child.end > replacedTo_) Write(child, out);
    pos = std::max(child.end, replacedTo_);
  }
  WriteTokens(pos, node.end, out);
}

void PgEmitter::WriteTokens(size_t from, size_t to, std::string& out) {
  const std::string& text = st_->text;
  auto it = std::lower_bound(tokens_.begin(), tokens_.end(), from,
                             [](const Token& t, size_t at) { return t.begin < at; });
  size_t pos = from;
  for (; it != tokens_.end() && it->kind != Token::kEnd && it->end <= to; ++it) {
    const Token& t = *it;
    // Between tokens: blanks kept, a comment becomes one blank.
    AppendGap(std::string_view(text.data() + pos, t.begin - pos), out);
    pos = t.end;
    if (const auto r = replace_.find(t.begin); r != replace_.end()) {
      // A word left out takes the blank before it along.
      if (r->second.second.empty() && !out.empty() && out.back() == ' ') out.pop_back();
      out += r->second.second;
      while ((it + 1)->kind != Token::kEnd && (it + 1)->end <= r->second.first) ++it;
      pos = replacedTo_ = it->end;
      continue;
    }
    switch (t.kind) {
      case Token::kWord: {
        const bool call =
            (it + 1) != tokens_.end() && (it + 1)->kind == Token::kLeftParen && !NamesTable(it);
        if (call && t.upper == "INSTR") {
          out += "strpos";  // the two-argument form: SQLite's instr, letter case kept
        } else if (call && text.find('$', t.begin) < t.end) {
          Unsupported("The function " + text.substr(t.begin, t.end - t.begin));
        } else if (t.keyword || t.operatorWord || IsSqlWord(t.upper) || call) {
          out.append(text, t.begin, t.end - t.begin);
        } else {
          out += Name(std::string_view(text).substr(t.begin, t.end - t.begin));
        }
        break;
      }
      case Token::kName:
        out += Name(t.value);
        break;
      case Token::kString:
        AppendLiteral(QuoteText(t.value), out);
        break;
      case Token::kNumber: {
        std::string_view num(text.data() + t.begin, t.end - t.begin);
        if (num.size() > 2 && num[0] == '0' && (num[1] == 'x' || num[1] == 'X')) {
          // The server reads no hexadecimal literals before version 16.
          errno = 0;
          char* end = nullptr;
          const std::string digits(num.substr(2));
          const unsigned long long v = std::strtoull(digits.c_str(), &end, 16);
          if (errno != 0 || *end != '\0' || v > 0x7fffffffffffffffULL)
            Unsupported("The number " + std::string(num));
          out += std::to_string(v);
        } else {
          if (!PlainNumber(num)) Unsupported("The number " + std::string(num));
          out.append(num);
        }
        break;
      }
      case Token::kParameter: {
        std::string name = t.value == "?" ? std::string() : Upper(t.value.substr(1));
        size_t number = 0;
        if (t.value.size() > 1 && t.value[0] == '?') {
          const std::string digits(t.value.substr(1));
          number = std::strtoul(digits.c_str(), nullptr, 10);  // ?NNN
          if (number == 0 || number > 65535) Unsupported("The parameter " + std::string(t.value));
          if (parameters_.size() < number) parameters_.resize(number);
        } else if (!name.empty()) {
          auto found = std::find(parameters_.begin(), parameters_.end(), name);
          number = static_cast<size_t>(found - parameters_.begin()) + 1;
          if (found == parameters_.end()) parameters_.push_back(name);
        } else {
          parameters_.emplace_back();
          number = parameters_.size();
        }
        out += "$" + std::to_string(number);
        break;
      }
      case Token::kOperator: {
        // The operators both engines read alike; the dialect's own (&, \\, ^, Mod) are nodes.
        static constexpr std::string_view kKept[] = {
            "=", "<>", "!=", "<",  ">", "<=", ">=", "+",  "-",  "*",
            "/", "%",  "|",  "||", "~", "<<", ">>", "->", "->>"};
        const std::string_view op(text.data() + t.begin, t.end - t.begin);
        if (op == "==")
          out += "=";
        else if (std::find(std::begin(kKept), std::end(kKept), op) != std::end(kKept))
          out.append(op);
        else
          Unsupported("The operator " + std::string(op));
        break;
      }
      case Token::kDate:
        Unsupported("A date literal here");
      case Token::kSemicolon:
        break;  // the statement is complete without it
      case Token::kLeftParen:
      case Token::kRightParen:
      case Token::kComma:
      case Token::kDot:
        out.append(text, t.begin, t.end - t.begin);
        break;
      default:
        Unsupported("The text " + text.substr(t.begin, t.end - t.begin));
    }
  }
  AppendGap(std::string_view(text.data() + pos, to > pos ? to - pos : 0), out);
}

void PgEmitter::PlanTableDefinition() {
  replace_.clear();
  const std::vector<Token>& t = tokens_;
  if (t.size() < 4) return;
  auto keep = [&](size_t k) { replace_[t[k].begin] = {t[k].end, std::string(t[k].upper)}; };
  // The comma or closing parenthesis that ends the item starting at `i`.
  auto itemEnd = [&](size_t i) {
    int depth = 0;
    for (; t[i].kind != Token::kEnd; ++i) {
      if (t[i].kind == Token::kLeftParen) {
        ++depth;
      } else if (t[i].kind == Token::kRightParen) {
        if (depth-- == 0) break;
      } else if (t[i].kind == Token::kComma && depth == 0) {
        break;
      }
    }
    return i;
  };
  // The token after the name (perhaps qualified) at `i`.
  auto afterName = [&](size_t i) {
    while (t[i].kind != Token::kEnd && t[i + 1].kind == Token::kDot) i += 2;
    return t[i].kind == Token::kEnd ? i : i + 1;
  };
  if (t[0].IsWord("CREATE")) {
    size_t i = 1;
    if (t[i].IsWord("TEMP") || t[i].IsWord("TEMPORARY")) ++i;
    if (!t[i].IsWord("TABLE")) return;
    ++i;
    if (t[i].IsWord("IF") && t[i + 1].IsWord("NOT") && t[i + 2].IsWord("EXISTS")) i += 3;
    i = afterName(i);
    if (t[i].kind != Token::kLeftParen) return;  // CREATE TABLE ... AS
    for (++i; t[i].kind != Token::kEnd; ++i) {
      const size_t end = itemEnd(i);
      static constexpr std::string_view kTableConstraints[] = {"CONSTRAINT", "PRIMARY", "UNIQUE",
                                                               "CHECK", "FOREIGN"};
      const bool constraint = t[i].kind == Token::kWord &&
                              std::find(std::begin(kTableConstraints), std::end(kTableConstraints),
                                        t[i].upper) != std::end(kTableConstraints);
      if (!constraint) PlanColumn(i + 1, end, "");
      if (t[end].kind != Token::kComma) break;
      i = end;
    }
    return;
  }
  if (!t[0].IsWord("ALTER") || !t[1].IsWord("TABLE")) return;
  size_t i = afterName(2);
  if (t[i].IsWord("RENAME")) {
    // RENAME TO new, RENAME [COLUMN] old TO new: RENAME and TO are words, not names.
    keep(i);
    size_t j = t[i + 1].IsWord("COLUMN") ? i + 2 : i + 1;
    if (t[j].IsWord("TO"))
      keep(j);
    else if (t[j].kind != Token::kEnd && t[j + 1].IsWord("TO"))
      keep(j + 1);
    return;
  }
  const bool add = t[i].IsWord("ADD");
  if (!add && !t[i].IsWord("ALTER")) return;
  if (t[i + 1].IsWord("COLUMN")) ++i;
  ++i;  // the column's name
  if (t[i].kind == Token::kEnd || t[i].IsWord("CONSTRAINT") || t[i].IsWord("PRIMARY") ||
      t[i].IsWord("UNIQUE") || t[i].IsWord("CHECK") || t[i].IsWord("FOREIGN"))
    return;
  // The server changes a column's type with ALTER COLUMN name TYPE type; SET, DROP and TYPE
  // are its own forms already.
  if (!add && (t[i + 1].IsWord("SET") || t[i + 1].IsWord("DROP") || t[i + 1].IsWord("TYPE")))
    return;
  PlanColumn(i + 1, itemEnd(i + 1), add ? "" : "TYPE ");
}

void PgEmitter::PlanColumn(size_t at, size_t stop, const std::string& prefix) {
  const std::vector<Token>& t = tokens_;
  if (!columnType_ || at >= stop || t[at].kind != Token::kWord) return;
  // A column without a type (SQLite reads them): nothing to write.
  static constexpr std::string_view kNotAType[] = {"NOT",        "NULL",       "PRIMARY",
                                                   "DEFAULT",    "UNIQUE",     "CHECK",
                                                   "REFERENCES", "CONSTRAINT", "COLLATE"};
  if (std::find(std::begin(kNotAType), std::end(kNotAType), t[at].upper) != std::end(kNotAType))
    return;
  size_t last = at;
  std::string declared(t[at].upper);
  while (last + 1 < stop && (t[last + 1].IsWord("PRECISION") || t[last + 1].IsWord("VARYING")))
    declared += " " + std::string(t[++last].upper);
  bool autoIncrement = declared == "COUNTER" || declared == "AUTOINCREMENT";
  if (last + 1 < stop && t[last + 1].kind == Token::kLeftParen) {
    size_t close = last + 1;
    while (close < stop && t[close].kind != Token::kRightParen) ++close;
    if (close == stop) return;
    // The size of TEXT(n); the seed and step of COUNTER(1, 1) are the server's to choose.
    if (!autoIncrement)
      declared += st_->text.substr(t[last + 1].begin, t[close].end - t[last + 1].begin);
    last = close;
  }
  for (size_t k = last + 1; k < stop; ++k)
    if (t[k].IsWord("AUTOINCREMENT")) {
      autoIncrement = true;
      replace_[t[k].begin] = {t[k].end, std::string()};
    }
  ColumnMeta meta;
  ApplyDeclaredType(declared, meta);
  const int32_t type = autoIncrement && meta.type != dbBigInt ? dbLong : meta.type;
  replace_[t[at].begin] = {t[last].end, prefix + columnType_(type, meta.size, autoIncrement)};
}

bool PgEmitter::NamesTable(std::vector<Token>::const_iterator word) const {
  // "INTO t (", "TABLE t (", "REFERENCES t (", "VIEW v (" and CREATE INDEX's "ON t (": a name
  // with its column list, not a call.
  if (word == tokens_.begin()) return false;
  const Token& prev = *(word - 1);
  if (prev.IsWord("INTO") || prev.IsWord("TABLE") || prev.IsWord("REFERENCES") ||
      prev.IsWord("VIEW"))
    return true;
  return tokens_[0].IsWord("CREATE") && (prev.IsWord("ON") || prev.IsWord("EXISTS"));
}

bool PgEmitter::NonText(const Node& node) const {
  return nonText_ && node.kind == Node::kVerbatim && node.children.empty() && !node.text.empty() &&
         nonText_(node.text);
}

bool PgEmitter::TextName(const Node& node) const {
  if (!nonText_ || node.kind != Node::kVerbatim || !node.children.empty() || node.text.empty())
    return false;
  // A name, not a parameter or an expression in brackets.
  auto it = std::lower_bound(tokens_.begin(), tokens_.end(), node.begin,
                             [](const Token& t, size_t at) { return t.begin < at; });
  if (it == tokens_.end() || (it->kind != Token::kWord && it->kind != Token::kName)) return false;
  return !nonText_(node.text);
}

bool PgEmitter::SurelyText(const Node& node) const {
  if (node.kind == Node::kString || node.kind == Node::kConcat) return true;
  if (node.kind != Node::kCall) return false;
  static constexpr std::string_view kTextFunctions[] = {
      "UCASE", "LCASE", "LEFT", "RIGHT", "MID", "TRIM", "LTRIM", "RTRIM", "CSTR", "FORMAT", "STR"};
  return std::find(std::begin(kTextFunctions), std::end(kTextFunctions), node.text) !=
         std::end(kTextFunctions);
}

void PgEmitter::WriteCollated(const Node& node, std::string& out) {
  if (GroupCollated(node)) {
    Write(node, out);  // collated already, the same way as in the GROUP BY
    return;
  }
  // In brackets as a whole: the server reads COLLATE only in a full expression (not as the
  // bounds of BETWEEN, say).
  out += "((";
  Write(node, out);
  out += ") COLLATE \"";
  out += kPgTextCollation;
  out += "\")";
}

std::string PgEmitter::Arg(const Node& node) {
  std::string s;
  Write(node, s);
  return s;
}

std::string PgEmitter::Name(std::string_view name) const {
  return QuoteName(spelling_ ? spelling_(name) : std::string(name));
}

std::string PgEmitter::Condition(const Node& node) {
  if (!node.predicate) return Arg(node);
  std::string s;
  WriteBody(node, s);
  return s;
}

void PgEmitter::Write(const Node& node, std::string& out) {
  // A definition stored in the database keeps the server's own Boolean values.
  if (node.asValue && !st_->schema)
    WriteBooleanValue(node, out);
  else
    WriteBody(node, out);
}

void PgEmitter::WriteBooleanValue(const Node& node, std::string& out) {
  out += "(-(";
  WriteBody(node, out);
  out += ")::integer)";
}

void PgEmitter::WriteBody(const Node& node, std::string& out) {
  switch (node.kind) {
    case Node::kDrop:
    case Node::kInto:
      return;
    case Node::kDate:
      // The server's columns for dates are timestamp (without time zone).
      out += "TIMESTAMP '" + DateToIso(node.number) + "'";
      return;
    case Node::kBoolean:
      // Yes/No columns are boolean on the server.
      out += node.number != 0 ? "TRUE" : "FALSE";
      return;
    case Node::kNull:
      out += "NULL";
      return;
    case Node::kString:
      AppendLiteral(QuoteText(node.text), out);
      return;
    case Node::kLike:
      WriteLike(node, out);
      return;
    case Node::kConcat:
      // concat() reads Null as empty text, as & does.
      if (st_->schema) Unsupported("The & operator in a table definition");
      out += "concat(";
      for (size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0) out += ", ";
        Write(node.children[i], out);
      }
      out += ")";
      return;
    case Node::kCompare:
      WriteCompare(node, out);
      return;
    case Node::kOrderBy:
      WriteOrderBy(node, out);
      return;
    case Node::kOrderTerm: {
      // ORDER BY ignores letter case; GROUP BY does for the text columns it names (see
      // WriteSelect); other terms (expressions, PARTITION BY) as the server compares.
      const Node& term = node.children[0];
      if (inOrderBy_ && !st_->schema && (SurelyText(term) || TextName(term)))
        WriteCollated(term, out);
      else
        Write(term, out);
      return;
    }
    case Node::kDistinctItem: {
      const Node& item = node.children[0];
      if (TextName(item)) {
        WriteCollated(item, out);
        out += " AS " + QuoteName(node.text);
      } else {
        Write(item, out);
      }
      return;
    }
    case Node::kCall:
      WriteCall(node, out);
      return;
    case Node::kSelect:
      WriteSelect(node, out);
      return;
    case Node::kMod:
      out += "(CAST(" + Arg(node.children[0]) + " AS bigint) % CAST(" + Arg(node.children[1]) +
             " AS bigint))";
      return;
    case Node::kIntDivide:
      out += "(CAST(" + Arg(node.children[0]) + " AS bigint) / CAST(" + Arg(node.children[1]) +
             " AS bigint))";
      return;
    case Node::kPower:
      out += "power(" + Arg(node.children[0]) + ", " + Arg(node.children[1]) + ")";
      return;
    default:
      if (GroupCollated(node)) {
        // As text: the server matches a collated varchar column of the select list with the
        // same in GROUP BY only so.
        out += "(CAST(";
        WriteSpan(node, out);
        out += " AS text) COLLATE \"";
        out += kPgTextCollation;
        out += "\")";
        return;
      }
      WriteSpan(node, out);
      return;
  }
}

bool PgEmitter::GroupCollated(const Node& node) const {
  return !groupNames_.empty() && groupNames_.count(node.text) > 0 && TextName(node);
}

void PgEmitter::CollectGroupNames(const Node& select) {
  // The select's own words (not those of a query inside it) between its children: the terms
  // after GROUP BY, up to the next child that is no term.
  const auto wordIn = [&](size_t from, size_t to, std::string_view upper) {
    auto it = std::lower_bound(tokens_.begin(), tokens_.end(), from,
                               [](const Token& t, size_t at) { return t.begin < at; });
    for (; it != tokens_.end() && it->end <= to; ++it)
      if (it->IsWord(upper)) return true;
    return false;
  };
  bool grouping = false;
  size_t pos = select.begin;
  for (const Node& child : select.children) {
    if (wordIn(pos, child.begin, "GROUP")) grouping = true;
    if (grouping && (wordIn(pos, child.begin, "HAVING") || wordIn(pos, child.begin, "UNION") ||
                     wordIn(pos, child.begin, "INTERSECT") || wordIn(pos, child.begin, "EXCEPT") ||
                     wordIn(pos, child.begin, "WINDOW")))
      grouping = false;
    if (grouping && child.kind == Node::kOrderTerm) {
      const Node& term = child.children[0];
      if (TextName(term)) groupNames_.insert(term.text);
    } else if (grouping && child.kind != Node::kOrderTerm) {
      grouping = false;
    }
    pos = child.end;
  }
}

void PgEmitter::WriteOrderBy(const Node& node, std::string& out) {
  // The engine sorts Null before every value; the server after, unless told.
  const bool was = inOrderBy_;
  inOrderBy_ = true;
  size_t pos = node.begin;
  for (const Node& term : node.children) {
    WriteTokens(pos, term.begin, out);
    Write(term, out);
    pos = term.end;
    auto it = std::lower_bound(tokens_.begin(), tokens_.end(), pos,
                               [](const Token& t, size_t at) { return t.begin < at; });
    bool descending = false;
    if (it != tokens_.end() && it->end <= node.end && (it->IsWord("ASC") || it->IsWord("DESC"))) {
      descending = it->IsWord("DESC");
      WriteTokens(pos, it->end, out);
      pos = it->end;
      ++it;
    }
    if (it == tokens_.end() || !it->IsWord("NULLS"))
      out += descending ? " NULLS LAST" : " NULLS FIRST";
  }
  WriteTokens(pos, node.end, out);
  inOrderBy_ = was;
}

void PgEmitter::WriteCompare(const Node& node, std::string& out) {
  bool numeric = false;
  bool text = false;
  for (const Node& operand : node.children) {
    numeric = numeric || NonText(operand);
    text = text || SurelyText(operand) || TextName(operand);
  }
  const bool collate = node.caseless && !st_->schema && !numeric && text;
  // An IN list: its text literals are compared with the collation too.
  const bool list = node.children.size() == 2 && node.text.empty() &&
                    node.children[1].kind == Node::kVerbatim && !node.children[1].children.empty();
  size_t pos = node.begin;
  for (size_t i = 0; i < node.children.size(); ++i) {
    const Node& operand = node.children[i];
    WriteTokens(pos, operand.begin, out);
    if (collate && (SurelyText(operand) || TextName(operand))) {
      WriteCollated(operand, out);
    } else if (!numeric && !st_->schema && i == 1 && list && operand.simple) {
      size_t at = operand.begin;
      bool strings = false;
      for (const Node& c : operand.children) strings = strings || c.kind == Node::kString;
      if (!strings) {
        Write(operand, out);
      } else {
        for (const Node& c : operand.children) {
          WriteTokens(at, c.begin, out);
          if (c.kind == Node::kString)
            WriteCollated(c, out);
          else
            Write(c, out);
          at = c.end;
        }
        WriteTokens(at, operand.end, out);
      }
    } else {
      Write(operand, out);
    }
    pos = operand.end;
  }
  WriteTokens(pos, node.end, out);
}

void PgEmitter::WriteLike(const Node& node, std::string& out) {
  if (st_->schema) Unsupported("Like in a table definition");
  const Node& value = node.children[0];
  const Node& pattern = node.children[1];
  // The value as text with a deterministic collation (the server's regular expressions refuse
  // the text collation); ~* ignores letter case, umlauts too.
  out += node.negated ? "NOT (CAST(" : "(CAST(";
  Write(value, out);
  out += " AS text) COLLATE \"bontaro_match\" ~* ";
  if (pattern.kind == Node::kString) {
    out += QuoteText(LikeToPgRegex(pattern.text));
  } else {
    out += "bontaro_like_regex(CAST(";
    Write(pattern, out);
    out += " AS text))";
  }
  out += ")";
}

void PgEmitter::WriteFormat(const Node& node, std::string& out) {
  const std::string value = Arg(node.children[0]);
  if (node.children.size() == 1) {
    out += "bontaro_cstr(" + value + ")";
    return;
  }
  const Node& pattern = node.children[1];
  if (pattern.kind != Node::kString) Unsupported("Format with a pattern that is not a literal");
  std::string p = pattern.text;
  std::string lower = p;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string tmpl;
  bool percent = false;
  if (lower == "fixed") p = "0.00";
  if (lower == "standard") p = "#,##0.00";
  if (lower == "percent") p = "0.00%";
  if (lower == "yes/no" || lower == "true/false" || lower == "on/off") {
    const std::string yes = lower == "yes/no" ? "Yes" : lower == "true/false" ? "True" : "On";
    const std::string no = lower == "yes/no" ? "No" : lower == "true/false" ? "False" : "Off";
    out += "(CASE WHEN bontaro_cbool(" + value + ") THEN '" + yes + "' ELSE '" + no + "' END)";
    return;
  }
  if (NumberPatternToChar(p, tmpl, percent)) {
    const std::string number = "to_char(CAST(" + value + " AS numeric)" +
                               (percent ? " * 100" : "") + ", " + QuoteText(tmpl) + ")";
    out += percent ? "(" + number + " || '%')" : number;
    return;
  }
  if (DatePatternToChar(p, tmpl)) {
    out += "to_char(bontaro_cdate(" + value + "), " + QuoteText(tmpl) + ")";
    return;
  }
  Unsupported("Format with the pattern '" + pattern.text + "'");
}

void PgEmitter::WriteCall(const Node& node, std::string& out) {
  if (st_->schema) Unsupported("The function " + node.text + " in a table definition");
  const std::string& f = node.text;
  const auto& a = node.children;
  const size_t n = a.size();
  auto text = [&](size_t i) { return "CAST(" + Arg(a[i]) + " AS text)"; };
  auto integer = [&](size_t i) { return "CAST(" + Arg(a[i]) + " AS integer)"; };
  auto stamp = [&](size_t i) { return "bontaro_cdate(" + Arg(a[i]) + ")"; };
  auto interval = [&](size_t i) {
    if (a[i].kind == Node::kString && !KnownInterval(a[i].text))
      Unsupported("The date part '" + a[i].text + "'");
    return text(i);
  };
  if (f == "IIF") {
    out += "(CASE WHEN " + Condition(a[0]) + " THEN " + Arg(a[1]) + " ELSE " + Arg(a[2]) + " END)";
  } else if (f == "NZ") {
    out +=
        n == 2 ? "COALESCE(" + Arg(a[0]) + ", " + Arg(a[1]) + ")" : "bontaro_nz(" + Arg(a[0]) + ")";
  } else if (f == "LEN") {
    out += "length(" + text(0) + ")";
  } else if (f == "LEFT" || f == "RIGHT") {
    out += (f == "LEFT" ? "left(" : "right(") + text(0) + ", " + integer(1) + ")";
  } else if (f == "MID") {
    out += "substr(" + text(0) + ", " + integer(1) + (n == 3 ? ", " + integer(2) : "") + ")";
  } else if (f == "INSTR") {
    out += "bontaro_instr(" + integer(0) + ", " + text(1) + ", " + text(2) +
           (n == 4 ? ", " + integer(3) : ", 0") + ")";
  } else if (f == "UCASE" || f == "LCASE") {
    out += (f == "UCASE" ? "upper(" : "lower(") + text(0) + ")";
  } else if (f == "TRIM" || f == "LTRIM" || f == "RTRIM") {
    out += (f == "TRIM" ? "btrim(" : f == "LTRIM" ? "ltrim(" : "rtrim(") + text(0) + ", ' ')";
  } else if (f == "VAL") {
    out += "bontaro_val(" + text(0) + ")";
  } else if (f == "STR") {
    out += "bontaro_str(CAST(" + Arg(a[0]) + " AS double precision))";
  } else if (f == "CSTR") {
    out += "bontaro_cstr(" + Arg(a[0]) + ")";
  } else if (f == "CINT" || f == "CLNG") {
    out += "CAST(bontaro_round(CAST(" + Arg(a[0]) + " AS numeric), 0) AS " +
           (f == "CINT" ? "smallint)" : "integer)");
  } else if (f == "CDBL") {
    out += "CAST(" + Arg(a[0]) + " AS double precision)";
  } else if (f == "CDATE") {
    out += stamp(0);
  } else if (f == "CBOOL") {
    out += "bontaro_cbool(" + Arg(a[0]) + ")";
  } else if (f == "INT" || f == "FIX") {
    out += (f == "INT" ? "floor(" : "trunc(") + Arg(a[0]) + ")";
  } else if (f == "SGN") {
    out += "CAST(sign(" + Arg(a[0]) + ") AS integer)";
  } else if (f == "ROUND") {
    out += "bontaro_round(" + Arg(a[0]) + ", " + (n == 2 ? integer(1) : "0") + ")";
  } else if (f == "SQR") {
    out += "sqrt(" + Arg(a[0]) + ")";
  } else if (f == "NOW") {
    out += "LOCALTIMESTAMP(0)";
  } else if (f == "DATE") {
    out += "CAST(CURRENT_DATE AS timestamp)";
  } else if (f == "TIME") {
    out += "(TIMESTAMP '1899-12-30 00:00:00' + LOCALTIME(0))";
  } else if (f == "YEAR" || f == "MONTH" || f == "DAY" || f == "HOUR" || f == "MINUTE") {
    out += "CAST(EXTRACT(" + f + " FROM " + stamp(0) + ") AS integer)";
  } else if (f == "SECOND") {
    out += "CAST(floor(EXTRACT(SECOND FROM " + stamp(0) + ")) AS integer)";
  } else if (f == "WEEKDAY") {
    out += "bontaro_weekday(" + stamp(0) + ", " + (n == 2 ? integer(1) : "1") + ")";
  } else if (f == "DATESERIAL") {
    out += "bontaro_dateserial(" + integer(0) + ", " + integer(1) + ", " + integer(2) + ")";
  } else if (f == "DATEADD") {
    out += "bontaro_dateadd(" + interval(0) + ", CAST(" + Arg(a[1]) + " AS double precision), " +
           stamp(2) + ")";
  } else if (f == "DATEDIFF") {
    // The fifth argument (first week of the year) changes no count of DateDiff.
    out += "bontaro_datediff(" + interval(0) + ", " + stamp(1) + ", " + stamp(2) + ", " +
           (n >= 4 ? integer(3) : "1") + ")";
  } else if (f == "DATEPART") {
    if (n == 4) Unsupported("DatePart with a first week of the year");
    out += "bontaro_datepart(" + interval(0) + ", " + stamp(1) + ", " +
           (n >= 3 ? integer(2) : "1") + ")";
  } else if (f == "FORMAT") {
    WriteFormat(node, out);
  } else if (f == "SWITCH") {
    if (n % 2 != 0) Unsupported("Switch with an odd number of arguments");
    out += "(CASE";
    for (size_t i = 0; i < n; i += 2) out += " WHEN " + Condition(a[i]) + " THEN " + Arg(a[i + 1]);
    out += " END)";
  } else if (f == "CHOOSE") {
    out += "(CASE " + integer(0);
    for (size_t i = 1; i < n; ++i) out += " WHEN " + std::to_string(i) + " THEN " + Arg(a[i]);
    out += " END)";
  } else {
    Unsupported("The function " + f);
  }
}

void PgEmitter::WriteSelect(const Node& node, std::string& out) {
  // A text column of GROUP BY is compared ignoring letter case wherever the query names it, so
  // that the select list, HAVING and ORDER BY still match the grouping.
  std::set<std::string> outer;
  outer.swap(groupNames_);
  CollectGroupNames(node);
  WriteSelectBody(node, out);
  groupNames_.swap(outer);
}

void PgEmitter::WriteSelectBody(const Node& node, std::string& out) {
  if (node.text.empty()) {
    WriteSpan(node, out);
    return;
  }
  bool ordered = false;
  for (const Node& child : node.children) ordered = ordered || child.kind == Node::kOrderBy;
  std::string count = node.text;
  if (count.find_first_not_of("0123456789") != std::string::npos)
    Unsupported("TOP " + count);  // TOP takes a whole number
  if (node.percent) {
    // The share of the rows, rounded up, counted over the same query without its ORDER BY.
    std::string inner;
    size_t pos = node.begin;
    for (const Node& child : node.children) {
      WriteTokens(pos, child.begin, inner);
      if (child.kind != Node::kOrderBy) Write(child, inner);
      pos = child.end;
    }
    WriteTokens(pos, node.end, inner);
    count = "(SELECT CAST(ceil(COUNT(*) * " + node.text + " / 100.0) AS bigint) FROM (" + inner +
            ") AS bontaro_top)";
  }
  WriteSpan(node, out);
  // The engine's TOP keeps the rows that tie with the last one in the sort order.
  if (ordered)
    out += " FETCH FIRST " + count + " ROWS WITH TIES";
  else
    out += " LIMIT " + count;
}

}  // namespace bontaro::dao::jet
