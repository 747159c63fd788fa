// Tokenizer of the engine's SQL dialect (Jet style, a superset of what SQLite reads): string
// literals in single quotes, double-quoted and [bracketed] or `backquoted` names, #date#
// literals, numbers, parameters, operators; blanks and comments lie between tokens. Every
// token keeps its place in the text, so that a translation can copy what it leaves alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bontaro::dao::jet {

struct Token {
  enum Kind {
    kWord,       // keyword or plain name; `upper` holds it upper-cased (ASCII letters only)
    kName,       // [name], `name` or "name": `value` holds the name unquoted
    kString,     // 'text': `value` holds the text, doubled quotes undone
    kNumber,     // 12, 1.5, 2E-3, 0x1F
    kDate,       // #...#: `value` holds the text between the hashes
    kParameter,  // ?, ?1, :name, @name, $name
    kOperator,   // = <> != == < > <= >= + - * / \ & | || ^ % ~ ! << >> -> ->>
    kLeftParen,
    kRightParen,
    kComma,
    kDot,
    kSemicolon,
    kEnd,  // after the last token
  };
  Kind kind;
  size_t begin;            // offset of the first character
  size_t end;              // offset after the last character
  std::string_view upper;  // kWord: the word with ASCII letters upper-cased (in `upperText`)
  std::string value;
  bool keyword = false;       // a word that never starts an expression (SELECT, FROM, AND, ...)
  bool operatorWord = false;  // a word that continues an expression (AND, LIKE, IN, MOD, ...)

  bool Is(Kind k) const { return kind == k; }
  bool IsWord(std::string_view upperWord) const { return kind == kWord && upper == upperWord; }
  bool IsOp(std::string_view op) const;
};

// The tokens of `text`, ending with one kEnd token. `upperText` receives the text with ASCII
// letters upper-cased; the tokens' `upper` views point into it, so it must outlive them
// unchanged. An unclosed string, name, date literal or comment is refused with 3075 naming it.
std::vector<Token> Tokenize(std::string_view text, std::string& upperText);

}  // namespace bontaro::dao::jet
