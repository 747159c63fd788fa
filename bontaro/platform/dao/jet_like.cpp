// Like pattern matching of the engine's dialect; see jet_like.h.
#include "bontaro/platform/dao/jet_like.h"

#include <utf8proc.h>

namespace bontaro::dao::jet {

// ASCII letters are folded without calling utf8proc. Pattern and text must both pass through here,
// since MatchFrom compares the code points as they are.
char32_t FoldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

void FoldedCodePoints(std::string_view s, std::vector<char32_t>& out) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(FoldCase(b));
      ++i;
      continue;
    }
    utf8proc_int32_t c = -1;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                    static_cast<utf8proc_ssize_t>(s.size() - i), &c);
    if (n <= 0 || c < 0) {
      out.push_back(0xDC00 + b);  // an invalid byte: a character of its own, never a letter
      ++i;
    } else {
      out.push_back(FoldCase(static_cast<char32_t>(c)));
      i += static_cast<size_t>(n);
    }
  }
}

// One such character decides for the whole pattern: in "50%*" the star makes "%" an ordinary
// character.
bool UsesJetWildcards(std::string_view p) {
  return p.find_first_of("*?#[") != std::string_view::npos;
}

LikePattern::LikePattern(std::string_view pattern) : jet_(UsesJetWildcards(pattern)) {
  std::vector<char32_t> cps;
  FoldedCodePoints(pattern, cps);
  for (size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (!jet_) {
      items_.push_back({c == '%' ? kMany : c == '_' ? kOne : kChar, c, {}, false});
      continue;
    }
    if (c == '*') {
      // Neighbouring stars mean the same as one, so "a**b" is stored like "a*b".
      if (items_.empty() || items_.back().kind != kMany) items_.push_back({kMany, 0, {}, false});
    } else if (c == '?') {
      items_.push_back({kOne, 0, {}, false});
    } else if (c == '#') {
      items_.push_back({kDigit, 0, {}, false});
    } else if (c == '[') {
      size_t close = i + 1;
      while (close < cps.size() && cps[close] != ']') ++close;
      if (close >= cps.size()) {
        items_.push_back({kChar, c, {}, false});
        continue;
      }
      Item item{kClass, 0, {}, false};
      size_t k = i + 1;
      if (k < close && cps[k] == '!') {
        item.negated = true;
        ++k;
      }
      for (; k < close; ++k) {
        // A range needs a character on both sides of the hyphen inside the brackets. "[a-c]" gives
        // the range a to c; in "[a-]" the hyphen is last and stands for itself.
        if (k + 2 < close && cps[k + 1] == '-') {
          item.ranges.emplace_back(cps[k], cps[k + 2]);
          k += 2;
        } else {
          item.ranges.emplace_back(cps[k], cps[k]);
        }
      }
      // "[*]" and the like: one character that is no wildcard.
      if (!item.negated && item.ranges.size() == 1 && item.ranges[0].first == item.ranges[0].second)
        items_.push_back({kChar, item.ranges[0].first, {}, false});
      else
        items_.push_back(std::move(item));
      // Leaves `i` on the "]", which the loop's own increment then passes.
      i = close;
    } else {
      items_.push_back({kChar, c, {}, false});
    }
  }
}

bool LikePattern::Matches(std::string_view text) const {
  // The buffer is kept per thread to spare an allocation for each text; it must be cleared first
  // because FoldedCodePoints appends.
  thread_local std::vector<char32_t> cps;
  cps.clear();
  FoldedCodePoints(text, cps);
  return MatchFrom(cps);
}

bool LikePattern::MatchFrom(const std::vector<char32_t>& t) const {
  // Greedy matching with a return to the last "any text": linear for one wildcard, at most
  // pattern length times text length otherwise; no recursion.
  size_t p = 0, s = 0;
  // `starP` is the last wildcard met and `starS` the text position where its match ends so far.
  // For "a*bc" against "abxbc", "b" fits at 1 but "x" is not "c"; the wildcard then grows to cover
  // "bx", and "bc" fits at 3.
  size_t starP = std::string::npos, starS = 0;
  auto one = [&](const Item& it, char32_t c) {
    switch (it.kind) {
      case kChar:
        return it.ch == c;
      case kOne:
        return true;
      case kDigit:
        return c >= '0' && c <= '9';
      case kClass: {
        bool in = false;
        for (const auto& [lo, hi] : it.ranges) in = in || (c >= lo && c <= hi);
        return in != it.negated;
      }
      // Reached by no call below, because kMany is handled before `one` is asked.
      default:
        return false;
    }
  };
  while (s < t.size()) {
    if (p < items_.size() && items_[p].kind == kMany) {
      starP = p++;
      starS = s;
    } else if (p < items_.size() && one(items_[p], t[s])) {
      ++p;
      ++s;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < items_.size() && items_[p].kind == kMany) ++p;
  // Text and pattern must be used up together, so an empty pattern matches just the empty text.
  return p == items_.size();
}

// The output is built from folded characters, which changes nothing for a LIKE that ignores ASCII
// case. On false, `out` may hold the part written so far and must not be used.
bool LikePattern::ToSqliteLike(std::string& out, bool& escaped) const {
  out.clear();
  escaped = false;
  for (const Item& it : items_) {
    switch (it.kind) {
      case kMany:
        out.push_back('%');
        break;
      case kOne:
        out.push_back('_');
        break;
      case kChar:
        if (it.ch >= 0x80) return false;
        // Characters that LIKE would read specially get a backslash, and so does the backslash
        // itself: "50%*" becomes "50\%%" with `escaped` set.
        if (it.ch == '%' || it.ch == '_' || it.ch == '\\') {
          out.push_back('\\');
          escaped = true;
        }
        out.push_back(static_cast<char>(it.ch));
        break;
      // kDigit and kClass have no counterpart in SQLite's LIKE.
      default:
        return false;
    }
  }
  return true;
}

}  // namespace bontaro::dao::jet
