// Standard descriptions of the engine's error numbers and the raise helpers.
#include "bontaro/platform/dao/dao_error.h"

namespace bontaro::dao {

// Turns engine error numbers into message texts and throws them as DaoError. The two-argument
// RaiseDao takes its text from the switch here, while the three-argument one carries a text its
// caller has built. The remaining functions only build texts that quote a table, field, path or
// object name; they throw nothing, so the caller must pair each with its number, as
// Database::CreateQueryDef does with ObjectExistsText and kErrObjectExists.
std::string DaoErrorDescription(int32_t number) {
  switch (number) {
    case 3020:
      return "Update or CancelUpdate without AddNew or Edit.";
    case 3021:
      return "No current record.";
    case 3022:
      return "The changes you requested to the table were not successful because they would "
             "create duplicate values in the index, primary key, or relationship. Change the "
             "data in the field or fields that contain duplicate data, remove the index, or "
             "redefine the index to permit duplicate entries and try again.";
    case 3027:
      return "Cannot update. Database or object is read-only.";
    case 3028:
      return "Cannot start your application. The workgroup information file is missing or "
             "opened exclusively by another user.";
    case 3029:
      return "Not a valid account name or password.";
    case 3034:
      return "You tried to commit or rollback a transaction without first beginning a "
             "transaction.";
    case 3142:
      return "Characters found after end of SQL statement.";
    case 3163:
      return "The field is too small to accept the amount of data you attempted to add. Try "
             "inserting or pasting less data.";
    case 3164:
      return "Field cannot be updated.";
    case 3167:
      return "Record is deleted.";
    case 3191:
      return "Cannot define field more than once.";
    case 3204:
      return "Database already exists.";
    case 3218:
      return "Could not update; currently locked.";
    case 3219:
      return "Invalid operation.";
    case 3264:
      return "No field defined--cannot append TableDef or Index.";
    case 3265:
      return "Item not found in this collection.";
    case 3420:
      return "Object invalid or no longer set.";
    case 3421:
      return "Data type conversion error.";
    // A number without a case still gets a text instead of failing: 3012 gives "Reserved error
    // (3012); there is no message for this error." Numbers whose message quotes a name therefore
    // need the overload that takes a description.
    default:
      return "Reserved error (" + std::to_string(number) + "); there is no message for this error.";
  }
}

// Never returns, and callers rely on that: Database::Backend dereferences its pointer right after
// the check that calls this.
void RaiseDao(int32_t number, const std::string& source) {
  throw DaoError(number, source, DaoErrorDescription(number));
}

// Uses the description as given, without a lookup, so it also serves numbers the switch lacks,
// such as the 3065 raised by Database::Execute.
void RaiseDao(int32_t number, const std::string& source, const std::string& description) {
  throw DaoError(number, source, description);
}

std::string ObjectExistsText(const std::string& name) {
  return "Object '" + name + "' already exists.";
}

std::string FileNotFoundText(const std::string& path) {
  return "Could not find file '" + path + "'.";
}

// The name goes in unchanged, so an empty one shows as '' at the start of the message.
std::string InvalidNameText(const std::string& name) {
  return "'" + name +
         "' is not a valid name. Make sure that it does not include invalid characters or "
         "punctuation and that it is not too long.";
}

std::string UnrecognizedFormatText(const std::string& path) {
  return "Unrecognized database format '" + path + "'.";
}

std::string NotUpdatableText(const std::string& field) {
  return "Cannot update '" + field + "'; field not updatable.";
}

// One pair of quotes spans both names: "Orders" and "Total" give 'Orders.Total'.
std::string RequiredText(const std::string& table, const std::string& field) {
  return "The field '" + table + "." + field +
         "' cannot contain a Null value because the Required property for this field is set "
         "to True. Enter a value in this field.";
}

std::string ZeroLengthText(const std::string& table, const std::string& field) {
  return "Field '" + table + "." + field + "' cannot be a zero-length string.";
}

}  // namespace bontaro::dao
