// Session file names built from cleaned parts only.
#include "bontaro/log/session_file_name.h"

#include "bontaro/log/text_helpers.h"

namespace bontaro {

namespace {

// CleanText keeps control characters other than CR and LF; they are dropped as well so the
// name is an ordinary file name.
std::string FileNamePart(const std::string& s) {
  std::string out;
  for (char c : CleanText(s)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) out += c;
  }
  return out;
}

}  // namespace

std::string SessionFileName(const std::string& sessionId, const std::string& computer,
                            const std::string& user, const std::string& dateTime) {
  return FileNamePart(sessionId) + "_" + FileNamePart(computer) + "_" + FileNamePart(user) + "_" +
         FileNamePart(dateTime) + ".xml";
}

}  // namespace bontaro
