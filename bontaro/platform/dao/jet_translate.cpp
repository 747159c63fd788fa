// The dialect translation: parse, then write for the target; see jet_translate.h.
#include "bontaro/platform/dao/jet_translate.h"

#include "bontaro/platform/dao/jet_emit.h"
#include "bontaro/platform/dao/jet_emit_pg.h"
#include "bontaro/platform/dao/jet_syntax.h"

namespace bontaro::dao {

std::string TranslateSql(std::string_view text, SqlDialect target, const NonTextColumn& nonText,
                         std::vector<std::string>* parameterNames,
                         const std::function<std::string(std::string_view)>& spelling,
                         const std::function<std::string(int32_t, int32_t, bool)>& columnType) {
  // Parsing comes before the choice of target, so a text that Parse refuses fails the same way for
  // either database.
  const jet::Statement statement = jet::Parse(text);
  switch (target) {
    case SqlDialect::kPostgreSQL: {
      jet::PgEmitter emitter(nonText);
      if (spelling) emitter.Spelling(spelling);
      if (columnType) emitter.ColumnTypes(columnType);
      std::string out = emitter.Emit(statement);
      // Reached only once Emit has returned: if Parse or Emit throws, the caller's vector keeps
      // its old contents.
      if (parameterNames) *parameterNames = emitter.Parameters();
      return out;
    }
    case SqlDialect::kSQLite:
    // Any other enum value also gets SQLite's SQL. This branch ignores `spelling` and `columnType`
    // and leaves `parameterNames` untouched, not cleared.
    default: {
      jet::SqliteEmitter emitter(nonText);
      return emitter.Emit(statement);
    }
  }
}

std::string SelectIntoTable(std::string_view text) {
  try {
    return jet::Parse(text).root.text;
  } catch (const std::exception&) {
    // An unreadable text looks the same to the caller as a statement without INTO; TranslateSql
    // lets the parse error through.
    return std::string();
  }
}

}  // namespace bontaro::dao
