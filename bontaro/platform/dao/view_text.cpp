// Stored text of saved queries; see view_text.h.
#include "bontaro/platform/dao/view_text.h"

#include "bontaro/platform/dao/sql_scan.h"

namespace bontaro::dao {

namespace {
// ViewText writes these two markers around the hex digits, then one blank and the translation.
// OriginalOfView compares the opening byte for byte, trailing blank included, so a changed marker
// would no longer match views already stored.
constexpr std::string_view kOpen = "/* bontaro original: ";
constexpr std::string_view kClose = " */";
constexpr char kHex[] = "0123456789abcdef";

// Accepts lowercase digits only, the form kHex writes; -1 makes OriginalOfView return the body
// unchanged.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::string ViewText(std::string_view original, std::string_view translated) {
  const std::string written = StripTrailingSemicolons(original);
  if (written == translated) return std::string(translated);
  std::string out(kOpen);
  // The unsigned type keeps both indexes within 0 to 15 for bytes from 0x80 up. "S" (0x53) becomes
  // "53".
  for (unsigned char c : written) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  out += kClose;
  out += " ";
  out += translated;
  return out;
}

std::string OriginalOfView(std::string_view body) {
  if (body.substr(0, kOpen.size()) != kOpen) return std::string(body);
  const size_t close = body.find(kClose, kOpen.size());
  if (close == std::string_view::npos) return std::string(body);
  const std::string_view hex = body.substr(kOpen.size(), close - kOpen.size());
  if (hex.size() % 2 != 0) return std::string(body);
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::string(body);
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

}  // namespace bontaro::dao
