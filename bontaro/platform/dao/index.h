// Index: a named index of a table definition with its fields, Primary and Unique; Indexes:
// the 0-based collection of a table's indexes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/platform/dao/field.h"
#include "bontaro/runtime/object.h"

namespace bontaro::dao {

class TableDef;

class Index : public Object, public std::enable_shared_from_this<Index> {
 public:
  static std::shared_ptr<Index> Create();

  std::string Name() const { return name_; }
  void Name(const std::string& value);
  // The indexed fields, in order. Append Field objects (Index::CreateField makes them).
  std::shared_ptr<dao::Fields> Fields() const { return fields_; }
  // Sets the fields from a text of names separated by ";" (a leading "+" or "-" is dropped).
  void Fields(const std::string& names);
  // A field object naming an indexed column.
  std::shared_ptr<Field> CreateField(const std::string& name = "");
  // Primary key of the table. On a table that is already stored, SQLite cannot add a primary
  // key: the index is created as a unique index and Primary reads back False.
  bool Primary() const { return primary_; }
  void Primary(const bool& value);
  // Unique values (implied by Primary).
  bool Unique() const { return unique_ || primary_; }
  void Unique(const bool& value);

 private:
  friend class TableDef;
  friend class Indexes;
  std::string name_;
  std::shared_ptr<dao::Fields> fields_ = std::make_shared<dao::Fields>(dao::Fields::Owner::Index);
  bool primary_ = false;
  bool unique_ = false;
  bool appended_ = false;
  std::string sqlName_;  // name in SQLite once stored
};

class Indexes : public Object {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // 0-based / by name (letter case ignored); 3265 when absent.
  std::shared_ptr<Index> Item(int32_t index) const;
  std::shared_ptr<Index> Item(std::string_view name) const;
  // Adds an index; on a stored table it is created at once. 3012 when the name is taken,
  // 3265 for a field the table does not have.
  void Append(const std::shared_ptr<Index>& index);
  // Drops the index `name` (3265 when absent).
  void Delete(const std::string& name);
  void Refresh();

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  friend class TableDef;
  std::weak_ptr<TableDef> table_;
  std::vector<std::shared_ptr<Index>> items_;
};

}  // namespace bontaro::dao
