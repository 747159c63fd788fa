/*
 * Reads the defined names of the parent's workbook: how many there are, their texts, and the
 * reference text or range of a single one. NamesOf fetches the names object afresh for each use
 * and raises 91 when the parent or its workbook is missing. The public methods catch such errors
 * and return an empty result instead, except that ValueOfName lets a missing parent reach the
 * caller.
 */
#include "bontaro/io/cls_names.h"

#include "bontaro/io/excel_tools.h"
#include "bontaro/platform/spreadsheet/defined_names.h"
#include "bontaro/platform/spreadsheet/range.h"
#include "bontaro/platform/spreadsheet/workbook.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro {
namespace {

// The defined names of the parent's workbook; 91 when there is no parent or workbook.
std::shared_ptr<xl::Names> NamesOf(const std::shared_ptr<ExcelTools>& parent) {
  if (!parent) RaiseRuntimeError(91);
  const auto wb = parent->WBObject();
  if (!wb) RaiseRuntimeError(91);
  return wb->Names();
}

}  // namespace

int32_t clsNames::Count() {
  try {
    return NamesOf(Parent())->Count();
  } catch (const std::exception&) {
    return 0;
  }
}

std::shared_ptr<Collection<std::string>> clsNames::List() {
  try {
    // Count turns its own failures into 0, so this branch also covers a missing parent, when
    // nothing is reported.
    if (Count() == 0) {
      if (auto parent = Parent())
        parent->ErrorStatus("Es wurden keine Namen gefunden in diesem Workbook!");
      return nullptr;
    }
    const auto names = NamesOf(Parent());
    auto list = Collection<std::string>::Create();
    for (int32_t i = 1; i <= names->Count(); ++i) list->Add(names->Item(i)->Name());
    return list;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::string clsNames::SourceRange(const std::string& strName) {
  try {
    return NamesOf(Parent())->Item(strName)->RefersTo();
  } catch (const std::exception&) {
    return "";
  }
}

Variant clsNames::ValueOfName(const std::string& strName) {
  const auto parent = Parent();
  // Raised outside the try so that it reaches the caller; past this point the handler can rely on
  // a parent to report to.
  if (!parent) RaiseRuntimeError(91);
  try {
    return Variant(NamesOf(parent)->Item(strName)->RefersToRange());
  } catch (const std::exception& e) {
    parent->ErrorStatus("Name " + strName +
                        " hat einen Fehler verursacht. Bitte prüfen Sie den Bezug!\r\n" +
                        DescriptionOf(e));
    return Variant();
  }
}

}  // namespace bontaro
