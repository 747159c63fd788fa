/*
 * Holds a workbook's names and turns their reference texts into ranges on demand. Add checks a
 * name's spelling and replaces an entry of the same name, while AddLoaded appends without either
 * step. Lookups compare upper-cased names, so letter case never separates two of them. Names and
 * their list hold the workbook weakly, and only RefersToRange needs it to be alive.
 */
#include "bontaro/platform/spreadsheet/defined_names.h"

#include <cctype>

#include "bontaro/platform/spreadsheet/cell_address.h"
#include "bontaro/platform/spreadsheet/range.h"
#include "bontaro/platform/spreadsheet/workbook.h"
#include "bontaro/platform/spreadsheet/worksheet.h"
#include "bontaro/platform/spreadsheet/xl_error.h"
#include "bontaro/runtime/text.h"

namespace bontaro::xl {
namespace {

// Bytes from 0x80 up belong to multi-byte UTF-8 characters and all pass, so letters outside ASCII
// are accepted. Digits and '.' pass only after the first position.
bool NameCharacter(unsigned char c, bool first) {
  if (c >= 0x80 || std::isalpha(c) || c == '_' || c == '\\') return true;
  return !first && (std::isdigit(c) || c == '.');
}

// True for a name that Add accepts (the part after "Sheet!" for a sheet's own name).
bool ValidDefinedName(const std::string& full) {
  std::string name = full;
  // Splits at the last '!', so "Sheet1!Total" is checked as the sheet name "Sheet1" and the name
  // "Total".
  if (const size_t bang = full.rfind('!'); bang != std::string::npos) {
    if (!ValidSheetName(full.substr(0, bang))) return false;
    name = full.substr(bang + 1);
  }
  if (name.empty() || Len(name) > 255) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (!NameCharacter(static_cast<unsigned char>(name[i]), i == 0)) return false;
  // "A1", "XFD100", "R1C1"-like names would be read as references.
  if (ParseBlock(name)) return false;
  const std::string upper = UCase(name);
  return upper != "R" && upper != "C";
}

}  // namespace

DefinedName::DefinedName(std::weak_ptr<Workbook> workbook, std::string name, std::string refersTo)
    : workbook_(std::move(workbook)), name_(std::move(name)), refersTo_(std::move(refersTo)) {
  // Keeps the rule that the text starts with "=": "5" becomes "=5" and an empty text becomes "=".
  // The empty test must come first, as it guards the access to the first character.
  if (refersTo_.empty() || refersTo_[0] != '=') refersTo_.insert(refersTo_.begin(), '=');
}

std::shared_ptr<Range> DefinedName::RefersToRange() const {
  const auto wb = workbook_.lock();
  if (!wb) RaiseXlRuntime(91);
  const auto address = ParseSheetAddress(refersTo_);
  // A reference without a sheet is refused too, since nothing here says which sheet it would mean.
  if (!address || address->sheet.empty())
    RaiseXl("The name '" + name_ + "' refers to " + refersTo_ + ", which is no cell range.");
  // The sheet is looked up by name on each call, so the result follows the sheets the workbook
  // holds at that moment.
  for (int32_t i = 1; i <= wb->WorksheetCount(); ++i) {
    auto ws = wb->Worksheets(i);
    if (UCase(ws->Name()) == UCase(address->sheet)) return Range::Create(ws, address->block);
  }
  RaiseXl("The name '" + name_ + "' refers to the sheet '" + address->sheet +
          "', which the workbook does not hold.");
}

std::shared_ptr<DefinedName> Names::Item(int32_t index) const {
  if (index < 1 || index > Count()) RaiseXlRuntime(9);
  return items_[static_cast<size_t>(index - 1)];
}

std::shared_ptr<DefinedName> Names::Item(const std::string& name) const {
  const std::string key = UCase(name);
  for (const auto& n : items_)
    if (UCase(n->Name()) == key) return n;
  RaiseXl("The workbook has no name '" + name + "'.");
}

std::shared_ptr<DefinedName> Names::Add(const std::string& name, const std::string& refersTo) {
  if (!ValidDefinedName(name)) RaiseXl("'" + name + "' is not a valid name.");
  auto n = std::make_shared<DefinedName>(workbook_, name, refersTo);
  const std::string key = UCase(name);
  for (auto& existing : items_) {
    if (UCase(existing->Name()) == key) {
      // The new object takes the old one's position, so indexes stay the same. A caller still
      // holding the old object keeps its old reference text.
      existing = n;
      return n;
    }
  }
  items_.push_back(n);
  return n;
}

void Names::AddLoaded(const std::string& name, const std::string& refersTo) {
  items_.push_back(std::make_shared<DefinedName>(workbook_, name, refersTo));
}

void Names::Delete(const std::string& name) {
  const std::string key = UCase(name);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (UCase((*it)->Name()) == key) {
      // Erasing invalidates the iterator, so the loop must end here. Later names move down by one
      // index.
      items_.erase(it);
      return;
    }
  }
  RaiseXl("The workbook has no name '" + name + "'.");
}

}  // namespace bontaro::xl
