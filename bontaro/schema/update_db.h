// clsUpdateDB: numbered update actions applied once per database. Each applied action is
// recorded in a bookkeeping table ("sys_bontarodatalayer" unless another name is given); an
// action whose number is not greater than the highest recorded number is skipped. Structural
// changes go through the Parent table manager; the bookkeeping rows through a DataLayer of the
// object's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class clsTableManager;
class DataLayer;

// The default bookkeeping table.
inline constexpr const char* kUpdateTableName = "sys_bontarodatalayer";

// Action codes of an update action.
inline constexpr int32_t kActionCreateTable = 1;
inline constexpr int32_t kActionDeleteTable = 2;
inline constexpr int32_t kActionAppendField = 3;
inline constexpr int32_t kActionRemoveField = 4;
inline constexpr int32_t kActionSetIndex = 5;

class clsUpdateDB : public Object {
 public:
  static std::shared_ptr<clsUpdateDB> Create();

  // The table manager that carries out the actions. Held weakly: the update object never keeps
  // its manager alive; nullptr once the manager is gone.
  std::shared_ptr<clsTableManager> Parent() const { return parent_.lock(); }
  void Parent(const std::shared_ptr<clsTableManager>& value) { parent_ = value; }

  // Appends the encoded action "number;action;Option1;Option2;Option3". Nothing is validated
  // and the database is not touched; an option must not contain ";". Always Empty.
  Variant AppendUpdateAction(ByRef<int32_t> UpdateNumber, ByRef<int32_t> Action,
                             ByRef<std::string> Option1, ByRef<std::string> Option2 = std::string(),
                             ByRef<std::string> Option3 = std::string());

  // Applies, in list order, every action whose number is greater than the highest number
  // recorded in the bookkeeping table (created with its first row when missing), recording each
  // one right after it succeeded. The first failing action shows "Fehler im Database-Update" and
  // stops the run. An empty name is written back as "sys_bontarodatalayer". Failures of the
  // bookkeeping DataLayer while reading or recording are raised. Always Empty.
  Variant UpdateDatabase(ByRef<std::string> AlternativeUpdateTableName = std::string());

  // The encoded actions, in the order they were appended.
  const std::vector<std::string>& Actions() const { return actions_; }

 private:
  clsUpdateDB() = default;
  // Creates table `table` through Parent when it is missing and gives it its first row when it
  // is empty. False (after a message box) on any failure.
  bool PrepareUpdateTable(std::string table);
  // A new DataLayer connected to the open database (with the remembered workgroup when there
  // is one); nullptr after a message box when that fails.
  std::shared_ptr<DataLayer> OpenWorkDataLayer();
  // Carries out one encoded action through Parent; False (mostly after a message box) when it
  // fails.
  bool RunUpdateAction(const std::string& entry);

  std::weak_ptr<clsTableManager> parent_;
  std::vector<std::string> actions_;
};

}  // namespace bontaro
