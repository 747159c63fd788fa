// DaoError: the engine's failures as automation errors with the engine's numbers, plus the
// standard descriptions of the numbers callers test.
#pragma once

#include <cstdint>
#include <string>

#include "bontaro/runtime/automation_error.h"

namespace bontaro::dao {

// Error numbers raised by the engine object model.
inline constexpr int32_t kErrObjectExists = 3012;     // "Object '<name>' already exists."
inline constexpr int32_t kErrNoCurrentRecord = 3021;  // "No current record."
inline constexpr int32_t kErrFileNotFound = 3024;     // "Could not find file '<path>'."
inline constexpr int32_t kErrReadOnly = 3027;  // "Cannot update. Database or object is read-only."
inline constexpr int32_t kErrWorkgroupMissing = 3028;
inline constexpr int32_t kErrBadAccount = 3029;  // "Not a valid account name or password."
inline constexpr int32_t kErrNoPermission = 3033;
inline constexpr int32_t kErrInvalidPath = 3044;
inline constexpr int32_t kErrFileInUse = 3045;  // "Could not use '<path>'; file already in use."
inline constexpr int32_t kErrCannotOpen = 3051;
inline constexpr int32_t kErrTooFewParameters = 3061;
inline constexpr int32_t kErrSyntax = 3075;
inline constexpr int32_t kErrNoUpdateMode = 3020;  // Update without AddNew or Edit
inline constexpr int32_t kErrDuplicateKey = 3022;
inline constexpr int32_t kErrInputTable = 3078;  // table or query not found
inline constexpr int32_t kErrNotUpdatableField =
    3113;  // "Cannot update '<field>'; field not updatable."
inline constexpr int32_t kErrFieldTooSmall = 3163;
inline constexpr int32_t kErrFieldCannotBeUpdated = 3164;  // auto-numbered column
inline constexpr int32_t kErrRecordDeleted = 3167;
inline constexpr int32_t kErrFieldDefinedTwice = 3191;
inline constexpr int32_t kErrDatabaseExists = 3204;
inline constexpr int32_t kErrLocked = 3218;
inline constexpr int32_t kErrInvalidName = 3125;  // "'<name>' is not a valid name. ..."
inline constexpr int32_t kErrInvalidOperation = 3219;
inline constexpr int32_t kErrItemNotFound = 3265;  // "Item not found in this collection."
inline constexpr int32_t kErrRequired = 3314;
inline constexpr int32_t kErrZeroLength = 3315;
inline constexpr int32_t kErrUnrecognizedFormat = 3343;  // "Unrecognized database format '<path>'."
inline constexpr int32_t kErrConversion = 3421;          // "Data type conversion error."
inline constexpr int32_t kErrNeedsSeeChanges = 3622;
inline constexpr int32_t kErrEngine = 3000;  // any other engine failure
// "Characters found after end of SQL statement.": a client's text holds a second statement.
inline constexpr int32_t kErrCharactersAfterEnd = 3142;

// An engine error: number, source ("DAO.Database", "DAO.Recordset", "DAO.Field", ...) and
// description.
class DaoError : public AutomationError {
 public:
  DaoError(int32_t number, std::string source, std::string description)
      : AutomationError(number, std::move(source), std::move(description)) {}
};

// The standard description of `number` for the numbers that need no argument
// (3020, 3021, 3027, 3029, 3163, 3164, 3167, 3191, 3204, 3218, 3219, 3265, 3421, ...).
std::string DaoErrorDescription(int32_t number);

// Raises DaoError `number` with `source` and the standard description.
[[noreturn]] void RaiseDao(int32_t number, const std::string& source);
// Raises DaoError `number` with `source` and a caller-built description.
[[noreturn]] void RaiseDao(int32_t number, const std::string& source,
                           const std::string& description);

// Descriptions that quote a name.
std::string ObjectExistsText(const std::string& name);        // 3012
std::string FileNotFoundText(const std::string& path);        // 3024
std::string UnrecognizedFormatText(const std::string& path);  // 3343
std::string InvalidNameText(const std::string& name);         // 3125
std::string NotUpdatableText(const std::string& field);       // 3113
// 3314 / 3315 with the column quoted as 'Table.Field'.
std::string RequiredText(const std::string& table, const std::string& field);
std::string ZeroLengthText(const std::string& table, const std::string& field);

}  // namespace bontaro::dao
