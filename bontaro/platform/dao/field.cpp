// Field properties and the Fields collection.
#include "bontaro/platform/dao/field.h"

#include <strings.h>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/recordset.h"
#include "bontaro/platform/dao/tabledef.h"
#include "bontaro/platform/dao/type_mapping.h"

namespace bontaro::dao {

namespace {
// A Field works as a column definition or as a live column of a recordset, and column_ >= 0 or a
// living recordset_ marks the second. Definition setters write to meta_ and raise once the field
// is appended or bound to a column, while values are read and written through the recordset, which
// is held weakly. Fields keeps the ordered list. For a table that is already stored it hands
// changes to the TableDef, and otherwise it edits the list and keeps the ordinals equal to the
// positions.
const char* kSource = "DAO.Field";

// The views need not end in a null, so the comparison is bounded by length. Checking the sizes
// first keeps "ID" from matching "IDX".
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

std::shared_ptr<Field> Field::Create() {
  auto f = std::make_shared<Field>();
  f->meta_.type = dbText;
  f->meta_.attributes = dbVariableField;
  f->meta_.allowZeroLength = false;
  f->meta_.writable = true;
  return f;
}

std::string Field::Name() const {
  return meta_.name;
}

void Field::Name(const std::string& value) {
  if (!recordset_.expired() || column_ >= 0) RaiseDao(kErrInvalidOperation, kSource);
  // A column without a name (or of blanks only) cannot be addressed again.
  if (value.find_first_not_of(' ') == std::string::npos)
    RaiseDao(kErrInvalidName, kSource, InvalidNameText(value));
  // For a stored table the rename goes through the table, which needs the old name from meta_, so
  // meta_ is not changed here.
  if (appended_) {
    auto table = table_.lock();
    if (table && table->IsStored()) {
      table->RenameColumn(meta_.name, value);
      return;
    }
  }
  meta_.name = value;
  // SourceField returns this value, so it has to follow the name.
  meta_.column = value;
}

// The result can differ from row to row, because some columns are typed by the current value. A
// missing or closed recordset, or a value that cannot be read, falls back to dbText or to the
// declared type instead of raising.
int32_t Field::Type() const {
  if (meta_.typeFromValue) {
    auto rs = recordset_.lock();
    if (rs && !rs->IsClosed()) {
      try {
        return TypeOfValue(rs->CurrentValue(column_));
      } catch (const DaoError&) {
        return dbText;
      }
    }
    return dbText;
  }
  if (meta_.type == dbLong || meta_.type == dbInteger || meta_.type == dbByte) {
    auto rs = recordset_.lock();
    if (rs && !rs->IsClosed()) {
      try {
        // An integer column reports dbBigInt while its current value is held as 64 bits.
        if (rs->CurrentValue(column_).VarType() == vbLongLong) return dbBigInt;
      } catch (const DaoError&) {
      }
    }
  }
  return meta_.type;
}

void Field::Type(const int32_t& value) {
  if (appended_ || column_ >= 0) RaiseDao(kErrInvalidOperation, kSource);
  meta_.type = value;
  meta_.attributes &= ~(dbFixedField | dbVariableField);
  const bool variable =
      value == dbText || value == dbMemo || value == dbBinary || value == dbLongBinary;
  meta_.attributes |= variable ? dbVariableField : dbFixedField;
  // Unless AllowZeroLength was set explicitly, the default follows the type: false for dbText and
  // dbMemo, true for others.
  if (!allowZeroLengthSet_) meta_.allowZeroLength = !(value == dbText || value == dbMemo);
}

int32_t Field::Size() const {
  if (meta_.type == dbText || meta_.type == dbBinary) return meta_.size;
  return FixedSizeOf(meta_.type);
}

void Field::Size(const int32_t& value) {
  if (appended_ || column_ >= 0) RaiseDao(kErrInvalidOperation, kSource);
  meta_.size = value;
  sizeSet_ = true;
}

int32_t Field::Attributes() const {
  int32_t a = meta_.attributes;
  if (meta_.autoIncrement) a |= dbAutoIncrField;
  // Updatability is worked out on each call from the recordset's present state; auto-numbered
  // columns never get the flag here.
  if (column_ >= 0 && meta_.writable && !meta_.autoIncrement) {
    auto rs = recordset_.lock();
    if (rs && rs->Updatable()) a |= dbUpdatableField;
  }
  return a;
}

void Field::Attributes(const int32_t& value) {
  if (appended_ || column_ >= 0) RaiseDao(kErrInvalidOperation, kSource);
  // dbUpdatableField is dropped because the getter computes it.
  meta_.attributes = value & ~dbUpdatableField;
  meta_.autoIncrement = (value & dbAutoIncrField) != 0;
}

bool Field::Required() const {
  return meta_.required;
}

void Field::Required(const bool& value) {
  if (appended_ || column_ >= 0) RaiseDao(kErrInvalidOperation, kSource);
  meta_.required = value;
}

bool Field::AllowZeroLength() const {
  return meta_.allowZeroLength;
}

void Field::AllowZeroLength(const bool& value) {
  if (appended_ || column_ >= 0) RaiseDao(kErrInvalidOperation, kSource);
  meta_.allowZeroLength = value;
  allowZeroLengthSet_ = true;
}

int16_t Field::OrdinalPosition() const {
  return ordinal_;
}

std::string Field::SourceTable() const {
  return meta_.table;
}
std::string Field::SourceField() const {
  return meta_.column;
}

Variant Field::Value() const {
  return ValueRef();
}

// Without a living recordset there is no value to refer to, so a field that is only a definition
// raises.
const Variant& Field::ValueRef() const {
  auto rs = recordset_.lock();
  if (!rs) RaiseDao(kErrInvalidOperation, kSource);
  return rs->CurrentValue(column_);
}

void Field::Value(const Variant& value) {
  auto rs = recordset_.lock();
  if (!rs) RaiseDao(kErrInvalidOperation, kSource);
  rs->AssignValue(column_, value);
}

// ---- Fields ----

std::shared_ptr<Field> Fields::Item(int32_t index) const {
  // The range check comes before the cast, since a negative index would turn into a huge size_t.
  if (index < 0 || index >= Count()) RaiseDao(kErrItemNotFound, "DAO.Fields");
  return items_[static_cast<size_t>(index)];
}

std::shared_ptr<Field> Fields::Item(std::string_view name) const {
  const int32_t i = IndexOf(name);
  if (i < 0) RaiseDao(kErrItemNotFound, "DAO.Fields");
  return items_[static_cast<size_t>(i)];
}

int32_t Fields::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameName(items_[i]->meta_.name, name)) return static_cast<int32_t>(i);
  return -1;
}

void Fields::Append(const std::shared_ptr<Field>& field) {
  if (!field) RaiseRuntimeError(91);
  if (owner_ == Owner::Recordset) RaiseDao(kErrInvalidOperation, "DAO.Fields");
  if (field->meta_.name.empty()) RaiseDao(3264, "DAO.Fields");
  // Names compare without regard to case, so "id" is refused after "ID".
  if (IndexOf(field->meta_.name) >= 0) RaiseDao(kErrFieldDefinedTwice, "DAO.Fields");
  if (owner_ == Owner::TableDef) {
    auto table = table_.lock();
    if (table && table->IsStored()) {
      table->AddColumn(field);  // re-reads the stored fields
      return;
    }
    field->table_ = table_;
    // From here on the setters for type, size and the like refuse changes.
    field->appended_ = true;
    field->meta_.table = table ? table->Name() : std::string();
  }
  field->ordinal_ = static_cast<int16_t>(items_.size());
  items_.push_back(field);
}

void Fields::Delete(const std::string& name) {
  const int32_t i = IndexOf(name);
  if (i < 0) RaiseDao(kErrItemNotFound, "DAO.Fields");
  if (owner_ == Owner::Recordset) RaiseDao(kErrInvalidOperation, "DAO.Fields");
  if (owner_ == Owner::TableDef) {
    auto table = table_.lock();
    if (table && table->IsStored()) {
      // Passes the name as the list spells it, which may differ in case from the caller's.
      table->DropColumn(items_[static_cast<size_t>(i)]->meta_.name);
      return;
    }
  }
  // The removed field can be edited again by whoever still holds it.
  items_[static_cast<size_t>(i)]->appended_ = false;
  items_.erase(items_.begin() + i);
  // Closes the gap: after deleting position 1 of three, the field at 2 becomes 1.
  for (size_t k = 0; k < items_.size(); ++k) items_[k]->ordinal_ = static_cast<int16_t>(k);
}

void Fields::Refresh() {
  if (owner_ != Owner::TableDef) return;
  auto table = table_.lock();
  if (table && table->IsStored()) table->Reload();
}

}  // namespace bontaro::dao
