// The parsed form of one statement of the engine's SQL dialect, independent of the SQL that
// is produced from it: a tree of spans over the original text. A node of kind kVerbatim (and
// every node where a target needs nothing special) stands for its text with its children
// replaced by their own output, so whatever a target does not rewrite is copied as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bontaro::dao::jet {

struct Node {
  enum Kind {
    kVerbatim,   // the text of the span, children replaced in place
    kDate,       // #...# literal: `number` holds the date serial
    kBoolean,    // True/False/Yes/No: `number` holds -1 or 0
    kNull,       // NULL
    kNumber,     // a number literal
    kString,     // a '...' literal: `text` holds its value
    kLike,       // children: operand, pattern; `negated` for NOT LIKE
    kConcat,     // children: the operands of a chain a & b & c
    kCompare,    // children[0] compared with the rest (=, <>, <, >, <=, >=, IN, BETWEEN); the
                 // comparison ignores letter case when texts meet (`text` is the operator)
    kCall,       // a function of the dialect: `text` its name upper-cased, children the arguments
    kOrderTerm,  // children[0] an ORDER BY or GROUP BY term, compared ignoring letter case
    kDistinctItem,  // children[0] an item of a SELECT DISTINCT list without alias; `text` the
                    // column name it keeps
    kDrop,       // a span that the translation leaves out (DISTINCTROW, TOP n, the * of DELETE *)
    kSelect,     // one SELECT: `text` the count of TOP n (empty without), `percent` for
                 // TOP n PERCENT; children include its parts
    kOrderBy,    // the ORDER BY clause of a SELECT (dropped where the row count is taken)
    kStatement,  // the whole statement; `text` holds the table of SELECT ... INTO, if any
    kInto,       // the INTO table clause of SELECT ... INTO (left out; see kStatement)
    kMod,        // children: a MOD b
    kIntDivide,  // children: a \ b
    kPower,      // children: a ^ b
  };
  Kind kind = kVerbatim;
  size_t begin = 0;
  size_t end = 0;
  std::vector<Node> children;
  std::string text;
  double number = 0;
  bool negated = false;
  bool percent = false;
  bool simple = false;    // one primary (a name, literal, call or parenthesis): needs no brackets
  bool caseless = false;  // kCompare: may compare texts, so letter case is to be ignored
};

// One statement parsed: its text and the root node (kStatement).
struct Statement {
  std::string text;
  Node root;
  bool schema = false;  // CREATE TABLE/INDEX/TRIGGER or ALTER: stored in the file
};

// Parses one statement. Text after the first complete statement (other than blanks, comments
// and one ";") is refused with 3142; a construct that cannot be read with 3075.
Statement Parse(std::string_view text);

}  // namespace bontaro::dao::jet
