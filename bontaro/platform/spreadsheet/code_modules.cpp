/*
 * Collects macro text in modules and numbers the modules of a project. Both ways of adding code
 * end in Append, which keeps separately added pieces on separate lines. The component list shares
 * ownership of a module with the caller of Add, so code added later through the returned pointer
 * is also seen through Item.
 */
#include "bontaro/platform/spreadsheet/code_modules.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bontaro/platform/spreadsheet/xl_error.h"

namespace bontaro::xl {

void CodeModule::AddFromFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) RaiseXlRuntime(53);
  // On failure file_size returns the largest uintmax_t value, so ec must be tested before the
  // size, or the wrong error would be raised.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) RaiseXl("Cannot read the code file '" + path + "'.");
  if (size > static_cast<uintmax_t>(kMaxCodeFileBytes))
    RaiseXl("The code file '" + path + "' is larger than 16 MiB.");
  std::ifstream in(path, std::ios::binary);
  if (!in) RaiseXl("Cannot read the code file '" + path + "'.");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) RaiseXl("Cannot read the code file '" + path + "'.");
  Append(text);
}

void CodeModule::AddFromString(const std::string& code) {
  Append(code);
}

void CodeModule::Append(const std::string& code) {
  if (code.empty()) return;
  // Adding "a" and then "b" gives "a\r\nb", not "ab".
  if (!text_.empty() && text_.back() != '\n') text_ += "\r\n";
  text_ += code;
}

int32_t CodeModule::CountOfLines() const {
  if (text_.empty()) return 0;
  int32_t lines = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    // A "\r\n" pair counts once, at its '\n'; a lone '\r' counts by itself. "a\r\nb" has one line
    // end and an unfinished last line, so 2 lines.
    if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n')))
      ++lines;
  }
  const char last = text_.back();
  return last == '\n' || last == '\r' ? lines : lines + 1;
}

std::shared_ptr<VBComponent> VBComponents::Add(int32_t type) {
  if (type != vbext_ct_StdModule && type != vbext_ct_ClassModule) RaiseXlRuntime(5);
  const std::string stem = type == vbext_ct_StdModule ? "Module" : "Class";
  int32_t number = 1;
  // Finds the lowest free number for this stem: with Module1 and Module2 present the result is
  // Module3, while the first class is still Class1.
  for (bool taken = true; taken; ++number) {
    taken = false;
    for (const auto& c : items_)
      if (c->Name() == stem + std::to_string(number)) taken = true;
    if (!taken) break;
  }
  auto c = std::make_shared<VBComponent>(stem + std::to_string(number), type);
  items_.push_back(c);
  return c;
}

std::shared_ptr<VBComponent> VBComponents::Item(int32_t index) const {
  if (index < 1 || index > Count()) RaiseXlRuntime(9);
  return items_[static_cast<size_t>(index - 1)];
}

}  // namespace bontaro::xl
