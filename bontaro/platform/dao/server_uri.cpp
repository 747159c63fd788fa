// Server URIs: recognising them and keeping their passwords out of displayed text.
#include "bontaro/platform/dao/server_uri.h"

#include <cctype>

namespace bontaro::dao {

namespace {
// Lowers the letters of s alone, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

size_t SchemeLength(std::string_view uri) {
  if (StartsWithNoCase(uri, "postgresql://")) return 13;
  if (StartsWithNoCase(uri, "postgres://")) return 11;
  return 0;
}

std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Needs two hex digits after the sign: p%40ss becomes p@ss, while a stray % is kept as it
    // stands.
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Where the authority's password lies ([begin, end) after "user:"), or npos.
void AuthorityPassword(std::string_view uri, size_t& begin, size_t& end) {
  begin = end = std::string_view::npos;
  const size_t start = SchemeLength(uri);
  size_t stop = uri.find_first_of("/?#", start);
  if (stop == std::string_view::npos) stop = uri.size();
  const size_t at = uri.rfind('@', stop);
  if (at == std::string_view::npos || at < start) return;
  const size_t colon = uri.find(':', start);
  // A first colon past the @ belongs to the port, as in u@host:5432.
  if (colon == std::string_view::npos || colon > at) return;
  begin = colon + 1;
  end = at;
}
}  // namespace

bool IsServerUri(std::string_view location) {
  return SchemeLength(location) != 0;
}

std::string RedactedUri(std::string_view uri) {
  std::string out(uri);
  size_t b = 0, e = 0;
  AuthorityPassword(out, b, e);
  if (b != std::string::npos) out.erase(b - 1, e - b + 1);  // drops ":password"
  const size_t q = out.find('?');
  if (q == std::string::npos) return out;
  std::string query;
  size_t pos = q + 1;
  // With <= an empty query still makes one pass; amp + 1 then exceeds the size and ends the loop.
  // param points into out, so out must stay unchanged until the loop is over.
  while (pos <= out.size()) {
    size_t amp = out.find('&', pos);
    if (amp == std::string::npos) amp = out.size();
    const std::string_view param(out.data() + pos, amp - pos);
    if (!StartsWithNoCase(param, "password=")) {
      if (!query.empty()) query += '&';
      query += param;
    }
    pos = amp + 1;
  }
  out.erase(q);
  // ?password=x&a=1 becomes ?a=1; with the password as sole parameter the question mark goes too.
  if (!query.empty()) out += "?" + query;
  return out;
}

std::string UriPassword(std::string_view uri) {
  size_t b = 0, e = 0;
  AuthorityPassword(uri, b, e);
  // The authority wins over the query. Decoding comes after the split, so an escaped @ or & is not
  // taken for a separator.
  if (b != std::string_view::npos) return PercentDecoded(uri.substr(b, e - b));
  const size_t q = uri.find('?');
  if (q == std::string_view::npos) return {};
  size_t pos = q + 1;
  while (pos <= uri.size()) {
    size_t amp = uri.find('&', pos);
    if (amp == std::string_view::npos) amp = uri.size();
    const std::string_view param = uri.substr(pos, amp - pos);
    if (StartsWithNoCase(param, "password=")) return PercentDecoded(param.substr(9));
    pos = amp + 1;
  }
  return {};
}

}  // namespace bontaro::dao
