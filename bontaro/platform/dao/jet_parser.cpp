// Parser of the engine's SQL dialect: a statement becomes a tree of spans (jet_syntax.h).
// It reads just enough of the grammar to find the constructs that differ from SQLite's
// (literals, operators, functions, TOP, DISTINCTROW, DELETE *, SELECT ... INTO) and the
// places where texts are compared; everything else is kept as a sequence of expressions and
// words, so statements it has no rule for (DDL, PRAGMA, WITH, ...) pass through as written.
#include <algorithm>
#include <array>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_lexer.h"
#include "bontaro/platform/dao/jet_syntax.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro::dao::jet {

namespace {

// Sequence, Select, Expression and Primary each count one level, so a pair of parentheses costs
// three: "SELECT ((x))" may have 65 pairs around the name, and the 66th is refused.
constexpr int kMaxDepth = 200;  // nesting beyond this is refused, never a stack overflow

bool IsKeyword(const Token& t) {
  return t.kind == Token::kWord && t.keyword;
}

// A function of the dialect: its name, the numbers of arguments it takes, and whether the
// call is left to SQLite's function of the same name at other counts.
struct FunctionRule {
  std::string_view name;
  int minArgs;
  int maxArgs;  // -1: any number
  bool sqliteOtherwise;
};
// Names are upper-case and without "$". With the last field true, other counts go to SQLite: INSTR
// with three arguments is the dialect's, with two it is SQLite's.
constexpr FunctionRule kFunctions[] = {
    {"IIF", 3, 3, false},     {"NZ", 1, 2, false},       {"LEN", 1, 1, false},
    {"LEFT", 2, 2, false},    {"RIGHT", 2, 2, false},    {"MID", 2, 3, false},
    {"INSTR", 3, 4, true},    {"UCASE", 1, 1, false},    {"LCASE", 1, 1, false},
    {"VAL", 1, 1, false},     {"STR", 1, 1, false},      {"CSTR", 1, 1, false},
    {"CINT", 1, 1, false},    {"CLNG", 1, 1, false},     {"CDBL", 1, 1, false},
    {"CDATE", 1, 1, false},   {"CBOOL", 1, 1, false},    {"INT", 1, 1, false},
    {"FIX", 1, 1, false},     {"SGN", 1, 1, false},      {"ROUND", 1, 2, false},
    {"SQR", 1, 1, false},     {"NOW", 0, 0, false},      {"DATE", 0, 0, true},
    {"TIME", 0, 0, true},     {"YEAR", 1, 1, false},     {"MONTH", 1, 1, false},
    {"DAY", 1, 1, false},     {"HOUR", 1, 1, false},     {"MINUTE", 1, 1, false},
    {"SECOND", 1, 1, false},  {"WEEKDAY", 1, 2, false},  {"DATESERIAL", 3, 3, false},
    {"DATEADD", 3, 3, false}, {"DATEDIFF", 3, 5, false}, {"DATEPART", 2, 4, false},
    {"FORMAT", 1, 2, false},  {"SWITCH", 2, -1, false},  {"CHOOSE", 2, -1, false},
    {"TRIM", 1, 1, true},     {"LTRIM", 1, 1, true},     {"RTRIM", 1, 1, true},
};

// Expects the upper-cased word from the lexer; one trailing "$" is dropped, so LEFT$ finds LEFT.
// Null means that the dialect has no such function.
const FunctionRule* FindFunction(std::string_view upper) {
  if (!upper.empty() && upper.back() == '$') upper.remove_suffix(1);  // Left$, Mid$, ...
  for (const auto& f : kFunctions)
    if (f.name == upper) return &f;
  return nullptr;
}

// `at` may be the end of the text, which gives an empty excerpt; anything larger makes substr
// throw instead.
[[noreturn]] void SyntaxError(const std::string& what, std::string_view text, size_t at) {
  std::string excerpt(text.substr(at, 60));
  throw DaoError(kErrSyntax, "DAO.Database", what + " in query expression '" + excerpt + "'.");
}

// Reads an unsigned number from `s` at `i`; false without digits.
bool Number(std::string_view s, size_t& i, int& value, size_t maxDigits = 4) {
  // With at most four digits the value stays within 9999 and cannot overflow. Further digits are
  // left at `i`, where the caller finds them in place of a separator and refuses the literal.
  const size_t start = i;
  value = 0;
  while (i < s.size() && i - start < maxDigits && s[i] >= '0' && s[i] <= '9')
    value = value * 10 + (s[i++] - '0');
  return i > start;
}

void SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// The serial of a #...# literal: month first (as the engine reads them whatever the regional
// settings: #12/31/2025#, #12-31-2025#), ISO dates (#2025-12-31#), each with an optional
// time h:mm[:ss] [AM|PM]; a time alone is day 0.
bool ParseDateLiteral(std::string_view s, double& serial) {
  size_t i = 0;
  SkipBlanks(s, i);
  int a = 0, b = 0, c = 0;
  double day = 0;
  bool hasDate = false;
  const size_t start = i;
  // A number followed by a separator begins a date. Otherwise `i` goes back to the start and the
  // same digits are read again as the hour.
  if (Number(s, i, a) && i < s.size() && (s[i] == '/' || s[i] == '-' || s[i] == '.')) {
    const char sep = s[i++];
    if (!Number(s, i, b)) return false;
    int year = 0, month = 0, dayOfMonth = 0;
    // The second separator must equal the first. After "12/31-2025" the "-" is left over, the time
    // part finds no number there, and the literal is refused.
    if (i < s.size() && s[i] == sep) {
      ++i;
      if (!Number(s, i, c)) return false;
      // A first number above 31 can be neither month nor day, so it is taken as the year.
      if (i - start >= 4 && a > 31) {  // yyyy-mm-dd
        year = a, month = b, dayOfMonth = c;
      } else {  // mm/dd/yyyy
        // Years below 30 fall in the 2000s and 30 to 99 in the 1900s: 29 gives 2029, 30 gives
        // 1930.
        month = a, dayOfMonth = b, year = c < 100 ? (c < 30 ? 2000 + c : 1900 + c) : c;
      }
    } else {  // mm/dd of the current year
      int y, mo, d, h, mi, se;
      // The year is fixed when the statement is parsed, so the same text parsed in another year
      // gives another date, and 2/29 is accepted just in leap years.
      SplitDate(Now(), y, mo, d, h, mi, se);
      year = y, month = a, dayOfMonth = b;
    }
    if (month < 1 || month > 12 || dayOfMonth < 1 || year < 100 || year > 9999) return false;
    day = DateSerial(year, month, dayOfMonth);
    int y2, m2, d2, h2, n2, s2;
    // Splitting the serial again exposes a day that the month does not have, since month or day
    // then comes back different.
    SplitDate(day, y2, m2, d2, h2, n2, s2);
    if (m2 != month || d2 != dayOfMonth) return false;  // 2/30 is no date
    hasDate = true;
    SkipBlanks(s, i);
  } else {
    i = start;
  }
  double time = 0;
  if (i < s.size()) {
    int h = 0, m = 0, sec = 0;
    if (!Number(s, i, h, 2) || i >= s.size() || s[i] != ':') return false;
    ++i;
    if (!Number(s, i, m, 2)) return false;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!Number(s, i, sec, 2)) return false;
    }
    SkipBlanks(s, i);
    // The letter at `i` is judged by looking for an "M" behind it; other text at this place is
    // left over and refused by the final length check.
    if (i + 1 < s.size() && (s[i + 1] == 'M' || s[i + 1] == 'm')) {
      const char ap = static_cast<char>(s[i] | 0x20);
      if ((ap != 'a' && ap != 'p') || h < 1 || h > 12) return false;
      // 12 AM is hour 0 and 12 PM stays 12; the other PM hours gain 12, so 6:30 PM becomes 18:30.
      if (ap == 'a' && h == 12) h = 0;
      if (ap == 'p' && h != 12) h += 12;
      i += 2;
      SkipBlanks(s, i);
    }
    if (h > 23 || m > 59 || sec > 59) return false;
    // The time is a fraction of a day: 18:30 is 66600 seconds of 86400, about 0.7708.
    time = (h * 3600 + m * 60 + sec) / 86400.0;
  } else if (!hasDate) {
    // Nothing but blanks between the hashes is no date.
    return false;
  }
  if (i != s.size()) return false;
  // In serials before day 0 the fraction counts away from zero: day -2 at 6:00 is -2.25, not
  // -1.75.
  serial = day >= 0 ? day + time : day - time;
  return true;
}

// One object reads one statement. Run drives Sequence, which hands SELECTs to Select and operands
// to Expression; these call Sequence again for whatever stands in parentheses. All share the token
// position `i_`, and the nodes they return hold offsets into the source text.
class Parser {
 public:
  // Keeps a view of `text`, so the caller's memory must last until Run has returned.
  explicit Parser(std::string_view text) : text_(text), t_(Tokenize(text, upper_)) {}

  Statement Run() {
    Statement st;
    st.text = std::string(text_);
    Node root;
    root.kind = Node::kStatement;
    root.begin = 0;
    root.end = text_.size();
    if (t_[0].IsWord("PRAGMA") || IsTrigger()) {
      // Kept as written below, where a #...# would hide from SQLite what it holds.
      for (const Token& t : t_)
        if (t.Is(Token::kDate))
          SyntaxError("Date literal in a statement kept as written", text_, t.begin);
    }
    if (t_[0].IsWord("PRAGMA")) {
      // Settings of the connection: kept as written.
      while (!Peek().Is(Token::kEnd) && !Peek().Is(Token::kSemicolon)) Next();
    } else if (IsTrigger()) {
      // Kept as written: its body holds statements of its own, up to the END of its BEGIN.
      while (!Peek().Is(Token::kEnd) && !Peek().Is(Token::kSemicolon) && !Peek().IsWord("BEGIN"))
        Next();
      // The body's statements end with ";"; the END that starts a statement closes it (as
      // SQLite's own sqlite3_complete reads a trigger).
      if (Peek().IsWord("BEGIN")) {
        Next();
        bool closed = false;
        // Starts false, and a ";" sets it for the following token. The END of a CASE inside the
        // body follows an expression rather than a ";", so it does not close the trigger.
        bool statementStart = false;
        while (!Peek().Is(Token::kEnd)) {
          const Token& t = Next();
          if (statementStart && t.IsWord("END")) {
            closed = true;
            break;
          }
          statementStart = t.Is(Token::kSemicolon);
        }
        if (!closed) SyntaxError("CREATE TRIGGER without END", text_, 0);
      }
    } else {
      Sequence(root, nullptr, {});
    }
    // Sequence stops at a ")" that it did not open; at this level there is no opener, so it is an
    // error.
    if (Peek().Is(Token::kRightParen)) SyntaxError("Extra ) ", text_, Peek().begin);
    if (Peek().Is(Token::kSemicolon)) Next();  // kept in the text with what follows it
    // One ";" may end the statement. Comments after it yield no tokens and are accepted, but a
    // second statement is refused.
    if (!Peek().Is(Token::kEnd)) RaiseDao(kErrCharactersAfterEnd, "DAO.Database");
    // The target of SELECT ... INTO as written, or empty when the statement has none.
    root.text = into_;
    st.root = std::move(root);
    // A table, index or trigger definition is stored in the file: it must never need this
    // component's collation or functions.
    st.schema = (t_[0].IsWord("CREATE") && !t_[1].IsWord("VIEW") &&
                 !(t_.size() > 2 && t_[2].IsWord("VIEW"))) ||
                t_[0].IsWord("ALTER");
    return st;
  }

 private:
  // Handed just to the Sequence that reads the SELECT's own clauses. Sequences inside parentheses
  // get null instead, so the FROM of a subquery does not end the outer list.
  struct SelectContext {
    Node* node;
    bool inList = true;  // between SELECT and FROM
    // While the list is being read, each item that starts an expression then goes through
    // DistinctItem.
    bool distinct = false;
    // Makes Into refuse an INTO inside a subquery.
    bool nested = false;
  };
  // Counts a level for as long as the guard lives, so the count also drops on early returns. When
  // the constructor throws, its destructor does not run, which does no harm because the parser
  // ends with the exception.
  struct Depth {
    explicit Depth(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxDepth) SyntaxError("Expression too deeply nested", p_.text_, 0);
    }
    ~Depth() { --p_.depth_; }
    Parser& p_;
  };

  bool IsTrigger() const {
    // CREATE [TEMP | TEMPORARY] TRIGGER, as SQLite reads it.
    if (!t_[0].IsWord("CREATE") || t_.size() < 3) return false;
    if (t_[1].IsWord("TRIGGER")) return true;
    return (t_[1].IsWord("TEMP") || t_[1].IsWord("TEMPORARY")) && t_[2].IsWord("TRIGGER");
  }

  // Looking beyond the last token yields kEnd, so callers can look several tokens ahead without
  // checking the length.
  const Token& Peek(size_t k = 0) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
  // Stays on kEnd once there. The reference remains valid after the step because `t_` is not
  // changed after construction; Primary and NameOrCall rely on this.
  const Token& Next() {
    const Token& t = t_[i_];
    if (i_ + 1 < t_.size()) ++i_;
    return t;
  }
  // The end of the last token read, not the start of the next, so blanks and comments behind a
  // construct stay outside its span.
  size_t LastEnd() const { return i_ == 0 ? 0 : t_[i_ - 1].end; }

  // `simple` marks a span that holds together as one operand. Parentheses, calls, CASE and signed
  // numbers set it too; Binary does not.
  static Node Leaf(Node::Kind kind, const Token& t) {
    Node n;
    n.kind = kind;
    n.begin = t.begin;
    n.end = t.end;
    n.simple = true;
    return n;
  }
  // Marks source text to be left out of the translation, such as DISTINCTROW, the TOP clause or
  // the star of DELETE.
  static Node Drop(size_t begin, size_t end) {
    Node n;
    n.kind = Node::kDrop;
    n.begin = begin;
    n.end = end;
    return n;
  }

  // NOT and CASE pass as ordinary words because neither carries kKeyword; "*" does not pass, so
  // SELECT * and COUNT(*) are copied by Sequence.
  bool StartsExpression(const Token& t) const {
    switch (t.kind) {
      case Token::kName:
      case Token::kString:
      case Token::kNumber:
      case Token::kDate:
      case Token::kParameter:
      case Token::kLeftParen:
        return true;
      case Token::kOperator:
        return t.value == "-" || t.value == "+" || t.value == "~";
      case Token::kWord:
        // LEFT and RIGHT are join words, or functions when called (t is always Peek()).
        if ((t.upper == "LEFT" || t.upper == "RIGHT") && Peek(1).Is(Token::kLeftParen)) return true;
        return !IsKeyword(t);
      default:
        return false;
    }
  }

  static bool IsStop(const Token& t, std::initializer_list<std::string_view> stops) {
    if (t.kind != Token::kWord) return false;
    for (auto s : stops)
      if (t.upper == s) return true;
    return false;
  }

  // Reads tokens into `parent` until the end, a ";", an unmatched ")" or a word of `stops`.
  void Sequence(Node& parent, SelectContext* select,
                std::initializer_list<std::string_view> stops) {
    // Each branch below reads at least one token or throws, so the loop ends. The order of the
    // tests matters: PARTITION is no keyword and would be taken for a column name if the BY test
    // came after StartsExpression.
    Depth guard(*this);
    for (;;) {
      const Token& t = Peek();
      if (t.Is(Token::kEnd) || t.Is(Token::kSemicolon) || t.Is(Token::kRightParen)) return;
      // Comes before the ORDER BY test, so Select gets back its own ORDER BY and makes a kOrderBy
      // node of it. The ORDER BY of a window in parentheses has no stop words and is read as plain
      // terms below.
      if (IsStop(t, stops)) return;
      if (t.IsWord("SELECT")) {
        // The outermost Sequence runs at depth 1, so a SELECT met there is not nested, while one
        // in parentheses is.
        parent.children.push_back(Select(select != nullptr || depth_ > 1));
        continue;
      }
      if (t.IsWord("DELETE")) {
        Next();
        DeleteStar(parent);
        continue;
      }
      if ((t.IsWord("GROUP") || t.IsWord("ORDER") || t.IsWord("PARTITION")) &&
          Peek(1).IsWord("BY")) {
        Next();
        Next();
        Terms(parent);
        continue;
      }
      if (t.IsWord("SET")) {
        Next();
        Assignments(parent);
        continue;
      }
      // From here on, items are no longer wrapped for DISTINCT and INTO loses its special meaning.
      // FROM itself is copied at the end of the loop.
      if (select && t.IsWord("FROM")) select->inList = false;
      if (select && select->inList && t.IsWord("INTO")) {
        Into(parent, *select);
        continue;
      }
      if (select && select->inList && select->distinct && StartsExpression(t)) {
        DistinctItem(parent);
        continue;
      }
      if (StartsExpression(t)) {
        parent.children.push_back(Expression(0));
        continue;
      }
      if (t.Is(Token::kLeftParen)) {
        parent.children.push_back(Expression(0));
        continue;
      }
      Next();  // a keyword or punctuation, copied as written
    }
  }

  Node Select(bool nested) {
    Depth guard(*this);
    Node sel;
    sel.kind = Node::kSelect;
    sel.begin = Next().begin;  // SELECT
    SelectContext ctx{&sel};
    ctx.nested = nested;
    if (Peek().IsWord("DISTINCTROW")) {
      sel.children.push_back(Drop(Peek().begin, Peek().end));
      Next();
    } else if (Peek().IsWord("DISTINCT")) {
      ctx.distinct = true;
      Next();
    } else if (Peek().IsWord("ALL")) {
      Next();
    }
    if (Peek().IsWord("TOP")) {
      const size_t from = Next().begin;
      if (!Peek().Is(Token::kNumber)) SyntaxError("Syntax error in TOP clause", text_, from);
      // The row count as written. From here on, a non-empty `text` means that this SELECT has a
      // TOP clause.
      sel.text = Next().value;
      if (Peek().IsWord("PERCENT")) {
        // Its rows are counted over the query written a second time: one inside another would
        // double the text at every level.
        if (percentOpen_ > 0)
          throw DaoError(kErrEngine, "DAO.Database",
                         "TOP n PERCENT is not supported inside a query with TOP n PERCENT.");
        sel.percent = true;
        Next();
      }
      // Covers everything from TOP through the number or PERCENT in one piece.
      sel.children.push_back(Drop(from, LastEnd()));
    }
    // Counts the PERCENT queries that are still open, and takes the count back on leaving, by
    // exception too. Made after the check above, so a query does not block itself, and two such
    // subqueries side by side are accepted.
    struct PercentScope {
      PercentScope(int& open, bool on) : open_(open), on_(on) { open_ += on_ ? 1 : 0; }
      ~PercentScope() { open_ -= on_ ? 1 : 0; }
      int& open_;
      bool on_;
    } scope(percentOpen_, sel.percent);
    for (;;) {
      // Returns at a stop word or at the end of the select. ORDER BY and LIMIT are handled here
      // and the reading goes on; a set operator ends this SELECT and is left to the caller, which
      // then meets the next SELECT.
      Sequence(sel, &ctx, {"UNION", "INTERSECT", "EXCEPT", "ORDER", "LIMIT"});
      if (Peek().IsWord("ORDER") && Peek(1).IsWord("BY")) {
        Node order;
        order.kind = Node::kOrderBy;
        order.begin = Next().begin;
        Next();
        Terms(order);
        order.end = LastEnd();
        sel.children.push_back(std::move(order));
        continue;
      }
      if (Peek().IsWord("LIMIT")) {
        if (!sel.text.empty()) SyntaxError("TOP together with LIMIT", text_, Peek().begin);
        // LIMIT itself is copied; its numbers are read by the next round of Sequence.
        Next();
        continue;
      }
      break;
    }
    sel.end = LastEnd();
    if (!sel.text.empty() &&
        (Peek().IsWord("UNION") || Peek().IsWord("INTERSECT") || Peek().IsWord("EXCEPT")))
      throw DaoError(kErrEngine, "DAO.Database",
                     "TOP is not supported in a query combined with UNION, INTERSECT or EXCEPT.");
    return sel;
  }

  // The "*" or "t.*" of "DELETE * FROM t" is left out.
  void DeleteStar(Node& parent) {
    // DELETE has already been read. Without a star nothing is added, and the statement goes on as
    // written.
    if (Peek().IsOp("*")) {
      parent.children.push_back(Drop(Peek().begin, Peek().end));
      Next();
      return;
    }
    // FROM is excluded because it is a word too; "DELETE t.* FROM t" drops the three tokens of
    // "t.*".
    if ((Peek().Is(Token::kWord) || Peek().Is(Token::kName)) && !Peek().IsWord("FROM") &&
        Peek(1).Is(Token::kDot) && Peek(2).IsOp("*")) {
      const size_t from = Peek().begin;
      Next();
      Next();
      Next();
      parent.children.push_back(Drop(from, LastEnd()));
    }
  }

  void Into(Node& parent, SelectContext& select) {
    const size_t from = Next().begin;  // INTO
    // A filled `into_` means that an INTO was already read, so a second one in the same statement
    // is refused as well.
    if (select.nested || !into_.empty())
      SyntaxError("SELECT ... INTO only as a statement of its own", text_, from);
    const size_t nameBegin = Peek().begin;
    if (!Peek().Is(Token::kWord) && !Peek().Is(Token::kName))
      SyntaxError("Syntax error in INTO clause", text_, from);
    Next();
    while (Peek().Is(Token::kDot) && (Peek(1).Is(Token::kWord) || Peek(1).Is(Token::kName))) {
      Next();
      Next();
    }
    // Copied from the source with its brackets and dots, so [My Table] stays quoted.
    into_ = std::string(text_.substr(nameBegin, LastEnd() - nameBegin));
    Node n;
    n.kind = Node::kInto;
    n.begin = from;
    n.end = LastEnd();
    parent.children.push_back(std::move(n));
  }

  // "name = value, ..." of UPDATE ... SET: assignments, not comparisons.
  void Assignments(Node& parent) {
    // The target name and its "=" are consumed here, so Expression sees just the value. In "SET a
    // = b = c" the first "=" assigns and the second is a comparison.
    for (;;) {
      if (Peek().Is(Token::kWord) && !IsKeyword(Peek())) {
        Next();
      } else if (Peek().Is(Token::kName)) {
        Next();
      } else {
        return;
      }
      while (Peek().Is(Token::kDot) && (Peek(1).Is(Token::kWord) || Peek(1).Is(Token::kName))) {
        Next();
        Next();
      }
      // A form that is no plain assignment is left at the current token, and Sequence carries on
      // from there.
      if (!Peek().IsOp("=")) return;
      Next();
      parent.children.push_back(Expression(0));
      if (!Peek().Is(Token::kComma)) return;
      Next();
    }
  }

  // Comma-separated terms of ORDER BY / GROUP BY, each compared ignoring letter case.
  void Terms(Node& parent) {
    for (;;) {
      if (!StartsExpression(Peek()) && !Peek().Is(Token::kLeftParen)) return;
      Node e = Expression(0);
      // These constants have no letter case, so they are not wrapped; the 2 of ORDER BY 2, which
      // SQLite reads as a column position, thus stays a bare number.
      if (e.kind == Node::kNumber || e.kind == Node::kDate || e.kind == Node::kBoolean ||
          e.kind == Node::kNull) {
        parent.children.push_back(std::move(e));
      } else {
        Node term;
        term.kind = Node::kOrderTerm;
        term.begin = e.begin;
        // The term ends with its expression, before ASC or DESC, so those words stay behind
        // whatever is made of the term.
        term.end = e.end;
        term.children.push_back(std::move(e));
        parent.children.push_back(std::move(term));
      }
      while (IsStop(Peek(), {"ASC", "DESC", "NULLS", "FIRST", "LAST"})) Next();
      if (!Peek().Is(Token::kComma)) return;
      Next();
    }
  }

  // Reads one item of a SELECT DISTINCT list together with its alias. The comma after it is copied
  // by Sequence.
  void DistinctItem(Node& parent) {
    Node e = Expression(0);
    const bool aliased = Peek().IsWord("AS") || Peek().Is(Token::kName) ||
                         (Peek().Is(Token::kWord) && !IsKeyword(Peek()));
    Node item;
    item.begin = e.begin;
    item.end = e.end;
    // A plain column name without alias is marked separately and carries its name: for "t.[First
    // Name]" the text is First Name. These tests must come before `e` is moved into the children.
    if (!aliased && e.kind == Node::kVerbatim && e.children.empty() && !e.text.empty()) {
      item.kind = Node::kDistinctItem;
      item.text = e.text;
    } else {
      item.kind = Node::kOrderTerm;
    }
    item.children.push_back(std::move(e));
    parent.children.push_back(std::move(item));
    // The alias is consumed here; otherwise Sequence would take it for another item of the list
    // and wrap it too.
    if (Peek().IsWord("AS")) Next();
    if (aliased &&
        (Peek().Is(Token::kName) || Peek().Is(Token::kWord) || Peek().Is(Token::kString)))
      Next();
  }

  // ---- expressions ----

  enum Prec {
    // A larger number binds tighter. "&" lies below "+", so a & b + 1 is a & (b + 1); Mod and "\"
    // lie below "*", so 10 Mod 3 * 2 is 10 Mod (3 * 2).
    kOr = 1,
    kAnd = 2,
    kNot = 3,
    kCompare = 4,
    kConcat = 5,
    kAdd = 6,
    kModulo = 7,
    kIntDiv = 8,
    kMul = 9,
    kUnary = 10,
    kPow = 11
  };

  // The operator gets no node of its own: its text is what lies between the spans of the two
  // children, which are kept in source order.
  static Node Binary(Node::Kind kind, Node lhs, Node rhs) {
    Node n;
    n.kind = kind;
    n.begin = lhs.begin;
    n.end = rhs.end;
    n.children.reserve(2);
    n.children.push_back(std::move(lhs));
    n.children.push_back(std::move(rhs));
    return n;
  }
  // String literals are not among these, because they are texts whose letter case must be ignored.
  static bool IsConstant(const Node& n) {
    return n.kind == Node::kNumber || n.kind == Node::kDate || n.kind == Node::kBoolean ||
           n.kind == Node::kNull;
  }

  // Precedence climbing: an operator weaker than `minPrec` is left to the caller, and right
  // operands are read one level higher, which groups from the left. In 8 - 3 - 2 the right side is
  // read at 7 and stops at the second "-", which gives (8 - 3) - 2.
  Node Expression(int minPrec) {
    Depth guard(*this);
    Node lhs = Primary();
    for (;;) {
      const Token& t = Peek();
      if (t.kind != Token::kOperator && !(t.kind == Token::kWord && t.operatorWord)) break;
      bool negated = false;
      size_t look = 0;
      // NOT is an infix word just before these operators. Elsewhere, as in the NOT NULL of a
      // column definition, it matches no branch below and ends the expression.
      if (t.IsWord("NOT") &&
          (Peek(1).IsWord("LIKE") || Peek(1).IsWord("ALIKE") || Peek(1).IsWord("IN") ||
           Peek(1).IsWord("BETWEEN") || Peek(1).IsWord("GLOB") || Peek(1).IsWord("REGEXP") ||
           Peek(1).IsWord("MATCH"))) {
        negated = true;
        look = 1;
      }
      const Token& op = Peek(look);
      if (op.IsWord("OR") || op.IsWord("XOR") || op.IsWord("EQV") || op.IsWord("IMP")) {
        if (kOr < minPrec) break;
        Next();
        lhs = Binary(Node::kVerbatim, std::move(lhs), Expression(kOr + 1));
      } else if (op.IsWord("AND")) {
        if (kAnd < minPrec) break;
        Next();
        lhs = Binary(Node::kVerbatim, std::move(lhs), Expression(kAnd + 1));
      } else if (op.IsOp("=") || op.IsOp("<>") || op.IsOp("!=") || op.IsOp("==") || op.IsOp("<") ||
                 op.IsOp(">") || op.IsOp("<=") || op.IsOp(">=")) {
        if (kCompare < minPrec) break;
        Next();
        Node rhs = Expression(kCompare + 1);
        // Must be worked out before both nodes are moved. Name = 'abc' is caseless; Price = 5 is
        // not, since a number takes part.
        const bool caseless = !IsConstant(lhs) && !IsConstant(rhs);
        lhs = Binary(Node::kCompare, std::move(lhs), std::move(rhs));
        lhs.caseless = caseless;
      } else if (op.IsWord("LIKE") || op.IsWord("ALIKE")) {
        if (kCompare < minPrec) break;
        // Reads one token, or two when NOT stands in front.
        for (size_t k = 0; k <= look; ++k) Next();
        Node pattern = Expression(kCompare + 1);
        if (Peek().IsWord("ESCAPE")) {
          // SQLite's own form: kept as written.
          Next();
          Node esc = Expression(kCompare + 1);
          Node n = Binary(Node::kVerbatim, std::move(lhs), std::move(pattern));
          // Binary ended the span at the pattern; it must reach over the escape character, which
          // becomes the third child.
          n.end = esc.end;
          n.children.push_back(std::move(esc));
          lhs = std::move(n);
        } else {
          lhs = Binary(Node::kLike, std::move(lhs), std::move(pattern));
          lhs.negated = negated;
        }
      } else if (op.IsWord("IN")) {
        if (kCompare < minPrec) break;
        for (size_t k = 0; k <= look; ++k) Next();
        // Primary reads the parenthesised list or subquery, or a bare table name. The right side
        // is not examined, so the left side alone decides on `caseless`.
        Node rhs = Primary();
        const bool caseless = !IsConstant(lhs);
        lhs = Binary(Node::kCompare, std::move(lhs), std::move(rhs));
        lhs.caseless = caseless;
      } else if (op.IsWord("BETWEEN")) {
        if (kCompare < minPrec) break;
        for (size_t k = 0; k <= look; ++k) Next();
        // Both bounds are read above the level of AND. In x BETWEEN 1 AND 5 AND y, the first AND
        // separates the bounds and the second is left for the loop.
        Node low = Expression(kConcat);
        if (!Peek().IsWord("AND")) SyntaxError("Between operator without And", text_, lhs.begin);
        Next();
        Node high = Expression(kConcat);
        const bool caseless = !IsConstant(lhs) && !IsConstant(low) && !IsConstant(high);
        // A range is a comparison with three children: the value, the lower and the upper bound.
        Node n = Binary(Node::kCompare, std::move(lhs), std::move(low));
        n.end = high.end;
        n.children.push_back(std::move(high));
        n.caseless = caseless;
        lhs = std::move(n);
      } else if (op.IsWord("IS")) {
        if (kCompare < minPrec) break;
        Next();
        // NOT and DISTINCT FROM are just stepped over; they remain in the text between the two
        // operands.
        if (Peek().IsWord("NOT")) Next();
        if (Peek().IsWord("DISTINCT") && Peek(1).IsWord("FROM")) {
          Next();
          Next();
        }
        lhs = Binary(Node::kVerbatim, std::move(lhs), Expression(kCompare + 1));
      } else if (op.IsWord("ISNULL") || op.IsWord("NOTNULL")) {
        if (kCompare < minPrec) break;
        Next();
        lhs.end = LastEnd();
        lhs.simple = false;
        Node wrap;
        wrap.begin = lhs.begin;
        wrap.end = LastEnd();
        wrap.children.push_back(std::move(lhs));
        lhs = std::move(wrap);
      } else if (op.IsWord("GLOB") || op.IsWord("REGEXP") || op.IsWord("MATCH")) {
        if (kCompare < minPrec) break;
        for (size_t k = 0; k <= look; ++k) Next();
        lhs = Binary(Node::kVerbatim, std::move(lhs), Expression(kCompare + 1));
      } else if (op.IsOp("&")) {
        if (kConcat < minPrec) break;
        Next();
        Node rhs = Expression(kConcat + 1);
        // A chain is kept flat: a & b & c is one node with three children, not two nested ones.
        if (lhs.kind == Node::kConcat) {
          lhs.end = rhs.end;
          lhs.children.push_back(std::move(rhs));
        } else {
          lhs = Binary(Node::kConcat, std::move(lhs), std::move(rhs));
        }
      } else if (op.IsOp("||")) {
        if (kConcat < minPrec) break;
        Next();
        lhs = Binary(Node::kVerbatim, std::move(lhs), Expression(kConcat + 1));
      } else if (op.IsOp("+") || op.IsOp("-")) {
        if (kAdd < minPrec) break;
        Next();
        lhs = Binary(Node::kVerbatim, std::move(lhs), Expression(kAdd + 1));
      } else if (op.IsWord("MOD")) {
        if (kModulo < minPrec) break;
        Next();
        lhs = Binary(Node::kMod, std::move(lhs), Expression(kModulo + 1));
      } else if (op.IsOp("\\")) {
        if (kIntDiv < minPrec) break;
        Next();
        lhs = Binary(Node::kIntDivide, std::move(lhs), Expression(kIntDiv + 1));
      } else if (op.IsOp("*") || op.IsOp("/") || op.IsOp("%") || op.IsOp("<<") || op.IsOp(">>") ||
                 op.IsOp("|") || op.IsOp("->") || op.IsOp("->>")) {
        if (kMul < minPrec) break;
        Next();
        lhs = Binary(Node::kVerbatim, std::move(lhs), Expression(kMul + 1));
      } else if (op.IsOp("^")) {
        if (kPow < minPrec) break;
        Next();
        // Powers group from the left as well: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, which is 64.
        lhs = Binary(Node::kPower, std::move(lhs), Expression(kPow + 1));
      } else if (op.IsWord("COLLATE")) {
        // Has no precedence test, since it binds to the operand just read: in a = b COLLATE NOCASE
        // it is still inside the right operand and wraps b alone.
        Next();
        if (Peek().Is(Token::kWord) || Peek().Is(Token::kName)) Next();
        Node wrap;
        wrap.begin = lhs.begin;
        wrap.end = LastEnd();
        wrap.children.push_back(std::move(lhs));
        lhs = std::move(wrap);
      } else {
        break;
      }
    }
    return lhs;
  }

  // Reads one operand and moves past it, or throws; this is what makes the loops of Expression and
  // Sequence advance.
  Node Primary() {
    Depth guard(*this);
    const Token& t = Peek();
    switch (t.kind) {
      case Token::kNumber:
        Next();
        return Leaf(Node::kNumber, t);
      case Token::kString: {
        Next();
        Node n = Leaf(Node::kString, t);
        n.text = t.value;
        return n;
      }
      case Token::kDate: {
        Next();
        Node n = Leaf(Node::kDate, t);
        // The serial goes into `number`; the span still covers the literal with its hashes.
        if (!ParseDateLiteral(t.value, n.number))
          SyntaxError("Syntax error in date", text_, t.begin);
        return n;
      }
      case Token::kParameter:
        Next();
        return Leaf(Node::kVerbatim, t);
      case Token::kLeftParen: {
        Node n;
        n.begin = Next().begin;
        // One path serves a plain expression, a list of values and a subquery, because Sequence
        // copies commas and recognises SELECT.
        Sequence(n, nullptr, {});
        if (!Peek().Is(Token::kRightParen)) SyntaxError("Missing )", text_, n.begin);
        n.end = Next().end;
        n.simple = true;
        return n;
      }
      case Token::kOperator:
        if (t.value == "-" || t.value == "+" || t.value == "~") {
          Node n;
          n.begin = Next().begin;
          // Read at the level of unary signs, which lies below "^": -2 ^ 2 is -(2 ^ 2), while -2 *
          // 3 is (-2) * 3.
          Node operand = Expression(kUnary);
          n.end = operand.end;
          if (operand.kind == Node::kNumber) {  // -1: a number literal as a whole
            n.kind = Node::kNumber;
            n.simple = true;
            return n;
          }
          n.children.push_back(std::move(operand));
          return n;
        }
        break;
      case Token::kWord:
      case Token::kName:
        return NameOrCall();
      default:
        break;
    }
    SyntaxError("Syntax error (missing operator)", text_, t.begin);
  }

  // Reads whatever begins with a word or a name: constants, NOT, CASE, EXISTS, column names and
  // calls. Bracketed names skip the special words, so [Yes] is a column.
  Node NameOrCall() {
    const Token& first = Next();
    if (first.kind == Token::kWord) {
      // Before a dot or a parenthesis, TRUE, YES, FALSE and NO are names of a table or function
      // rather than constants.
      const bool qualifiedNext = Peek().Is(Token::kDot) || Peek().Is(Token::kLeftParen);
      if (first.upper == "NULL") return Leaf(Node::kNull, first);
      if (!qualifiedNext && (first.upper == "TRUE" || first.upper == "YES")) {
        Node n = Leaf(Node::kBoolean, first);
        n.number = -1;
        return n;
      }
      if (!qualifiedNext && (first.upper == "FALSE" || first.upper == "NO")) {
        Node n = Leaf(Node::kBoolean, first);
        n.number = 0;
        return n;
      }
      if (first.upper == "NOT") {
        Node n;
        n.begin = first.begin;
        // Comparisons bind tighter than NOT, and AND does not: NOT a = b AND c is (NOT (a = b))
        // AND c.
        Node operand = Expression(kNot);
        n.end = operand.end;
        n.children.push_back(std::move(operand));
        return n;
      }
      if (first.upper == "CASE") {
        Node n;
        n.begin = first.begin;
        // WHEN, THEN and ELSE are copied as keywords. A CASE inside this one reads its own END, so
        // the stop found here belongs to this one.
        Sequence(n, nullptr, {"END"});
        if (!Peek().IsWord("END")) SyntaxError("CASE without END", text_, first.begin);
        n.end = Next().end;
        n.simple = true;
        return n;
      }
      if (first.upper == "EXISTS" && Peek().Is(Token::kLeftParen)) {
        Node n;
        n.begin = first.begin;
        Node sub = Primary();
        n.end = sub.end;
        n.children.push_back(std::move(sub));
        n.simple = true;
        return n;
      }
    }
    Node n = Leaf(Node::kVerbatim, first);
    // The bare name without brackets or quotes; for a dotted name the loop below replaces it with
    // the last part.
    n.text = first.kind == Token::kName
                 ? first.value
                 : std::string(text_.substr(first.begin, first.end - first.begin));
    bool qualified = false;
    while (Peek().Is(Token::kDot)) {
      Next();
      qualified = true;
      if (Peek().Is(Token::kWord) || Peek().Is(Token::kName)) {
        const Token& part = Next();
        n.text = part.kind == Token::kName
                     ? part.value
                     : std::string(text_.substr(part.begin, part.end - part.begin));
      } else if (Peek().IsOp("*")) {
        Next();
        // "t.*" names no single column, so it carries no name.
        n.text.clear();
      } else {
        SyntaxError("Syntax error in name", text_, first.begin);
      }
    }
    n.end = LastEnd();
    if (!Peek().Is(Token::kLeftParen)) return n;
    // A call.
    const FunctionRule* rule =
        !qualified && first.kind == Token::kWord ? FindFunction(first.upper) : nullptr;
    Node call;
    call.begin = first.begin;
    call.simple = true;
    const size_t open = Next().begin;
    if (!rule) {
      // Arguments of a function outside the table are read as a sequence, which allows COUNT(*)
      // and COUNT(DISTINCT x).
      Sequence(call, nullptr, {});
      if (!Peek().Is(Token::kRightParen)) SyntaxError("Missing )", text_, open);
      call.end = Next().end;
      return call;
    }
    std::vector<Node> args;
    if (!Peek().Is(Token::kRightParen)) {
      for (;;) {
        args.push_back(Expression(0));
        if (Peek().Is(Token::kComma)) {
          Next();
          continue;
        }
        break;
      }
    }
    if (!Peek().Is(Token::kRightParen))
      SyntaxError("Syntax error in function call", text_, first.begin);
    call.end = Next().end;
    // With the count accepted by the rule the call is the dialect's; date('now') has one argument
    // where the rule wants none, so it stays SQLite's and just its arguments are translated.
    const int count = static_cast<int>(args.size());
    const bool fits = count >= rule->minArgs && (rule->maxArgs < 0 || count <= rule->maxArgs);
    if (!fits) {
      if (rule->sqliteOtherwise) {
        call.children = std::move(args);
        return call;  // SQLite's function of that name
      }
      SyntaxError("Wrong number of arguments used with function", text_, first.begin);
    }
    call.kind = Node::kCall;
    // Takes the name from the table, so left$( and LEFT( both give LEFT.
    call.text = std::string(rule->name);
    call.children = std::move(args);
    return call;
  }

  std::string_view text_;
  std::string upper_;  // before t_: the tokens' upper-case views point into it
  std::vector<Token> t_;
  size_t i_ = 0;
  int depth_ = 0;
  int percentOpen_ = 0;  // TOP n PERCENT selects being read
  // Filled by Into and not cleared again; Run hands it to the root node.
  std::string into_;
};

}  // namespace

// The parser lives just for this call; the statement takes its own copy of the text. Errors reach
// the caller as DaoError.
Statement Parse(std::string_view text) {
  return Parser(text).Run();
}

}  // namespace bontaro::dao::jet
