// Shared fuzz helpers: process temp folder, failure report, silent message boxes.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "bontaro/ui/message_box.h"
#include "bontaro/ui/message_buttons.h"

namespace bontaro::fuzz {
namespace {

struct TempFolder {
  TempFolder() {
    // A relative or unset TMPDIR falls back to /tmp: "work" is ignored, "/work" is used.
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && base[0] == '/' ? base : "/tmp") + "/bontaro-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable string; afterwards it
    // holds the real path.
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed clean-up from throwing out of a destructor.
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

const std::string& ProcessTempFolder() {
  static TempFolder folder;
  return folder.path;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  // abort runs no static destructors, so a temporary folder already created stays behind.
  std::abort();
}

void SilenceMessageBoxes() {
  ui::SetMessageBoxHandler([](const std::string&, int32_t buttons, const std::string&) {
    return ui::SafeDefaultAnswer(buttons);
  });
}

}  // namespace bontaro::fuzz
