// TableDef: the definition of a table (fields and indexes); TableDefs: the tables of a
// database. A TableDef made by CreateTableDef is only a definition until TableDefs.Append
// creates the table; a stored one changes the database when fields or indexes are appended,
// deleted or renamed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/platform/dao/field.h"
#include "bontaro/platform/dao/index.h"
#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/runtime/object.h"

namespace bontaro::dao {

class Database;

class TableDef : public Object, public std::enable_shared_from_this<TableDef> {
 public:
  // A definition that belongs to no database yet (Database::CreateTableDef is the usual way).
  static std::shared_ptr<TableDef> Create(const std::string& name = "");

  // Table name; renaming a stored table renames it in the database (3012 when taken).
  std::string Name() const { return name_; }
  void Name(const std::string& value);
  // dbSystemObject for the engine's own tables, else 0.
  int32_t Attributes() const { return attributes_; }
  std::shared_ptr<dao::Fields> Fields() const { return fields_; }
  std::shared_ptr<dao::Indexes> Indexes() const { return indexes_; }
  // A new field definition (not yet appended). Size 0 means the type's default (text 255).
  // Attributes dbAutoIncrField on a dbLong field makes the auto-numbered key.
  std::shared_ptr<Field> CreateField(const std::string& name = "", int32_t type = dbText,
                                     int32_t size = 0);
  // A new index definition (not yet appended).
  std::shared_ptr<Index> CreateIndex(const std::string& name = "");
  // Number of rows of a stored table.
  int32_t RecordCount() const;

  // Internal: used by Fields / Indexes / TableDefs.
  bool IsStored() const { return stored_; }
  std::shared_ptr<Database> OwnerDatabase() const { return db_.lock(); }
  void AddColumn(const std::shared_ptr<Field>& field);
  void DropColumn(const std::string& name);
  void RenameColumn(const std::string& from, const std::string& to);
  void AddIndex(const std::shared_ptr<Index>& index);
  void DropIndex(const std::string& name);
  // Creates the table in `db` from this definition (TableDefs::Append).
  void CreateIn(const std::shared_ptr<Database>& db);
  // Reads a stored table's definition.
  static std::shared_ptr<TableDef> Load(const std::shared_ptr<Database>& db,
                                        const std::string& name);
  void Reload();

 private:
  TableDef() = default;
  void Wire();
  std::weak_ptr<Database> db_;
  std::string name_;
  int32_t attributes_ = 0;
  bool stored_ = false;
  std::shared_ptr<dao::Fields> fields_;
  std::shared_ptr<dao::Indexes> indexes_;
};

class TableDefs : public Object {
 public:
  explicit TableDefs(std::weak_ptr<Database> db) : db_(std::move(db)) {}
  // Number of tables (system tables included).
  int32_t Count() const;
  // 0-based, in the engine's order (by name) / by name (letter case ignored); 3265 when absent.
  std::shared_ptr<TableDef> Item(int32_t index) const;
  std::shared_ptr<TableDef> Item(std::string_view name) const;
  // Creates the table of a definition; 3012 when the name is taken (table or query), 3264
  // when it has no fields.
  void Append(const std::shared_ptr<TableDef>& table);
  // Drops the table `name`; 3265 when there is none.
  void Delete(const std::string& name);
  // The collection always reads the database, so Refresh has nothing to do.
  void Refresh() {}

 private:
  std::vector<std::string> Names() const;
  std::weak_ptr<Database> db_;
};

}  // namespace bontaro::dao
