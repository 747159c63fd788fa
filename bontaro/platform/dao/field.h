// Field: one column of a recordset (with the current row's value), of a table definition or
// of an index; Fields: the 0-based collection of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/platform/dao/column_meta.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::dao {

class Recordset;
class TableDef;
class Index;

class Field : public Object, public std::enable_shared_from_this<Field> {
 public:
  // A free-standing field definition (text type, default size); TableDef::CreateField and
  // Index::CreateField are the usual makers.
  static std::shared_ptr<Field> Create();

  // Column name. Renaming a field of a stored table renames the column in the database;
  // renaming a recordset column raises 3219.
  std::string Name() const;
  void Name(const std::string& value);
  // Type code (dbBoolean ... dbBigInt). A column without declared type reports the type of
  // its current value; an integer column whose current value needs 64 bits reports dbBigInt.
  // Settable only before the field is appended (3219 afterwards).
  int32_t Type() const;
  void Type(const int32_t& value);
  // Maximum length of a text / binary field (0 = no limit; fixed-size types report their
  // byte size). Settable only before appending.
  int32_t Size() const;
  void Size(const int32_t& value);
  // dbFixedField / dbVariableField / dbAutoIncrField (16) / dbUpdatableField (32 when the
  // recordset can write the column). Settable only before appending.
  int32_t Attributes() const;
  void Attributes(const int32_t& value);
  // Null refused (3314). Settable only before appending.
  bool Required() const;
  void Required(const bool& value);
  // "" allowed for text / memo; refused with 3315 when False. Fields made by CreateField
  // start False for text and memo (as the engine does); columns made by SQL start True.
  bool AllowZeroLength() const;
  void AllowZeroLength(const bool& value);
  // 0-based position in its table or result.
  int16_t OrdinalPosition() const;
  // Origin table and column of a recordset column (empty for an expression); the table's
  // name for a table field.
  std::string SourceTable() const;
  std::string SourceField() const;

  // The current row's value (while editing: the edit buffer's). 3021 with no current row,
  // 3219 for a field that belongs to no recordset.
  Variant Value() const;
  // Assigns into the edit buffer, converted to the column's type. Raises 3020 outside
  // AddNew/Edit, 3164 for an auto-numbered column, 3113 for a column the recordset cannot
  // write, 3421 for a value that cannot be converted, 3163 for a too-long text, 3314 for
  // Null in a required column, 3315 for "" where zero length is not allowed.
  void Value(const Variant& value);
  // The current value without copying (valid until the recordset moves or changes).
  const Variant& ValueRef() const;

  // A Field's default value is its Value.
  bool HasDefaultValue() const override { return true; }
  Variant DefaultValue() const override { return Value(); }

  // Internal: the column description (for the object model's own classes).
  const ColumnMeta& Meta() const { return meta_; }
  ColumnMeta& MutableMeta() { return meta_; }

 private:
  friend class Recordset;
  friend class TableDef;
  friend class Fields;
  friend class Index;

  ColumnMeta meta_;
  int16_t ordinal_ = 0;
  std::weak_ptr<Recordset> recordset_;  // set for recordset columns
  int32_t column_ = -1;                 // column position in that recordset
  std::weak_ptr<TableDef> table_;       // set once appended to a table definition
  bool appended_ = false;               // belongs to a stored table
  bool sizeSet_ = false;
  bool allowZeroLengthSet_ = false;
};

class Fields : public Object {
 public:
  enum class Owner { Free, Recordset, TableDef, Index };
  explicit Fields(Owner owner = Owner::Free) : owner_(owner) {}

  // Number of fields.
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The field at 0-based `index`; 3265 when out of range.
  std::shared_ptr<Field> Item(int32_t index) const;
  // The field named `name` (letter case ignored); 3265 when there is none.
  std::shared_ptr<Field> Item(std::string_view name) const;
  // 0-based position of `name`, -1 when absent.
  int32_t IndexOf(std::string_view name) const;
  // Appends a field definition: 3191 when the name is taken, 3219 on a recordset's fields.
  // On a stored table the column is added to the database at once.
  void Append(const std::shared_ptr<Field>& field);
  // Removes the field `name` (3265 when absent); on a stored table the column is dropped.
  void Delete(const std::string& name);
  // Re-reads a stored table's fields from the database (no-op otherwise).
  void Refresh();

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  friend class Recordset;
  friend class TableDef;
  friend class Index;
  Owner owner_;
  std::weak_ptr<TableDef> table_;
  std::vector<std::shared_ptr<Field>> items_;
};

}  // namespace bontaro::dao
