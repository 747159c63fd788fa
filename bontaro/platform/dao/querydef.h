// QueryDef: a query of a database, unsaved (empty name) or saved (stored as a VIEW), with
// parameters bound by name. Parameters are written in the SQL as :name, @name or $name;
// Parameters("name"), Parameters(":name") and Parameters("[name]") all find the same one.
// A view cannot hold parameters, so a saved query with parameters is refused by the engine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::dao {

class Database;
class Recordset;

class Parameter : public Object {
 public:
  // Name without its prefix character.
  std::string Name() const { return name_; }
  // Value bound when the query runs; Null until set.
  Variant Value() const { return value_; }
  void Value(const Variant& value) {
    value_ = value;
    set_ = true;
  }
  // True once a value was assigned (a query with unassigned parameters raises 3061).
  bool IsSet() const { return set_; }
  bool HasDefaultValue() const override { return true; }
  Variant DefaultValue() const override { return value_; }

 private:
  friend class QueryDef;
  std::string name_;
  std::string spelled_;  // as written in the SQL (":id")
  Variant value_ = Variant::Null();
  bool set_ = false;
};

class QueryDef : public Object, public std::enable_shared_from_this<QueryDef> {
 public:
  // Name; empty for an unsaved query.
  std::string Name() const { return name_; }
  // SQL text as written, in the engine's dialect. Setting it on a saved query replaces the
  // stored view (which holds the translation).
  std::string SQL() const { return sql_; }
  void SQL(const std::string& value);
  // The parameters the SQL names, in order of appearance.
  int32_t ParameterCount() const { return static_cast<int32_t>(params_.size()); }
  // Parameter by 0-based position / by name (3265 when absent).
  std::shared_ptr<Parameter> Parameters(int32_t index) const;
  std::shared_ptr<Parameter> Parameters(std::string_view name) const;

  // Runs the query and returns its rows: type dbOpenDynaset (2), dbOpenSnapshot (4) or
  // dbOpenTable (1, treated as dynaset); options 0, dbSeeChanges (512) and the others are
  // accepted, dbReadOnly (4) makes the recordset read-only. Engine errors are raised.
  std::shared_ptr<Recordset> OpenRecordset(int32_t type = dbOpenDynaset, int32_t options = 0);
  // Runs an action query; RecordsAffected gives the changed row count.
  void Execute(int32_t options = 0);
  int32_t RecordsAffected() const { return recordsAffected_; }
  // Releases the query object (a saved query stays saved).
  void Close();

  // Internal: made by Database::CreateQueryDef and QueryDefs.
  static std::shared_ptr<QueryDef> Make(const std::shared_ptr<Database>& db,
                                        const std::string& name, const std::string& sql);

 private:
  QueryDef() = default;
  void ReadParameters();
  std::weak_ptr<Database> db_;
  std::string name_;
  std::string sql_;         // as the client wrote it
  std::string translated_;  // what SQLite runs (jet_translate.h)
  std::vector<std::shared_ptr<Parameter>> params_;
  std::vector<std::string> serverParameters_;  // a server database's $1, $2, ... by name
  int32_t recordsAffected_ = 0;
  bool closed_ = false;
};

// The saved queries of a database, read from its views.
class QueryDefs : public Object {
 public:
  int32_t Count() const;
  // 0-based / by name (letter case ignored); 3265 when absent.
  std::shared_ptr<QueryDef> Item(int32_t index) const;
  std::shared_ptr<QueryDef> Item(std::string_view name) const;
  // Stores an unsaved query object that has a name (3012 when the name is taken).
  void Append(const std::shared_ptr<QueryDef>& query);
  // Drops the view `name`; 3265 when there is none.
  void Delete(const std::string& name);
  void Refresh() {}

  explicit QueryDefs(std::weak_ptr<Database> db) : db_(std::move(db)) {}

 private:
  std::vector<std::string> Names() const;
  std::weak_ptr<Database> db_;
};

}  // namespace bontaro::dao
