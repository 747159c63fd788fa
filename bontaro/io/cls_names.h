// clsNames: the defined names of the workbook of an ExcelTools (its Parent). Keeps no state
// but the Parent, which it does not keep alive. While the Parent is set, nothing is raised:
// failures go to the Parent's ErrorStatus or give an empty result, as each member says.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class ExcelTools;

class clsNames : public Object {
 public:
  static std::shared_ptr<clsNames> Create() { return std::make_shared<clsNames>(); }

  // The ExcelTools whose workbook is read (nullptr when unset or gone).
  std::shared_ptr<ExcelTools> Parent() const { return parent_.lock(); }
  void Parent(const std::shared_ptr<ExcelTools>& value) { parent_ = value; }

  // The names' Name texts by position 1 to Count. With no names: the Parent's ErrorStatus :=
  // "Es wurden keine Namen gefunden in diesem Workbook!" and nullptr. Failures are ignored.
  std::shared_ptr<Collection<std::string>> List();

  // The reference text (RefersTo) of the name; "" when anything fails.
  std::string SourceRange(const std::string& strName);

  // The range the name refers to, as a Variant holding the range object. On failure the
  // Parent's ErrorStatus := "Name <name> hat einen Fehler verursacht. Bitte prüfen Sie den
  // Bezug!" + CR LF + description, and Empty. Without a Parent: 91.
  Variant ValueOfName(const std::string& strName);

  // The number of defined names; 0 when anything fails.
  int32_t Count();

 private:
  std::weak_ptr<ExcelTools> parent_;
};

}  // namespace bontaro
