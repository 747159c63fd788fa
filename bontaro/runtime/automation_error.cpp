/*
 * Builds and throws the runtime's numbered errors and reads their text back. RaiseRuntimeError
 * takes the description from the fixed table in RuntimeErrorDescription, while RaiseError carries
 * the caller's own text; both throw an AutomationError by value. DescriptionOf is the receiving
 * end, giving one text for any standard exception.
 */
#include "bontaro/runtime/automation_error.h"

#include <utility>

namespace bontaro {

// The base class is initialised first and copies the description, so it must not be moved from
// there; the move into description_ comes last.
AutomationError::AutomationError(int32_t number, std::string source, std::string description)
    : std::runtime_error(description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

// The order of the cases has no effect. Numbers without a case, among them 0, negative ones and
// 1004, get the general text at the end, so the function never fails on an unknown number.
std::string RuntimeErrorDescription(int32_t number) {
  switch (number) {
    case 3:
      return "Return without GoSub";
    case 5:
      return "Invalid procedure call or argument";
    case 6:
      return "Overflow";
    case 7:
      return "Out of memory";
    case 9:
      return "Subscript out of range";
    case 10:
      return "This array is fixed or temporarily locked";
    case 11:
      return "Division by zero";
    case 13:
      return "Type mismatch";
    case 20:
      return "Resume without error";
    case 17:
      return "Can't perform requested operation";
    case 28:
      return "Out of stack space";
    case 35:
      return "Sub or Function not defined";
    case 48:
      return "Error in loading DLL";
    case 51:
      return "Internal error";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File not found";
    case 54:
      return "Bad file mode";
    case 55:
      return "File already open";
    case 57:
      return "Device I/O error";
    case 58:
      return "File already exists";
    case 61:
      return "Disk full";
    case 62:
      return "Input past end of file";
    case 67:
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 70:
      return "Permission denied";
    case 71:
      return "Disk not ready";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    case 91:
      return "Object variable or With block variable not set";
    case 92:
      return "For loop not initialized";
    case 93:
      return "Invalid pattern string";
    case 94:
      return "Invalid use of Null";
    case 321:
      return "Invalid file format";
    case 380:
      return "Invalid property value";
    case 423:
      return "Property or method not found";
    case 424:
      return "Object required";
    case 429:
      return "ActiveX component can't create object";
    case 438:
      return "Object doesn't support this property or method";
    case 440:
      return "Automation error";
    case 445:
      return "Object doesn't support this action";
    case 449:
      return "Argument not optional";
    case 450:
      return "Wrong number of arguments or invalid property assignment";
    case 457:
      return "This key is already associated with an element of this collection";
    default:
      return "Application-defined or object-defined error";
  }
}

// Must leave by throwing, as it is declared noreturn: Collection::Check relies on that, and Item
// indexes its vector right after the check. Item(0) thus ends here with 9 and "Subscript out of
// range".
void RaiseRuntimeError(int32_t number, const std::string& source) {
  throw AutomationError(number, source, RuntimeErrorDescription(number));
}

// The number is not looked up, so the description is kept exactly as given, even when it is empty
// or the table has another text for that number.
void RaiseError(int32_t number, const std::string& source, const std::string& description) {
  throw AutomationError(number, source, description);
}

std::string DescriptionOf(const std::exception& e) {
  // The pointer form of the cast yields null for other exception types instead of throwing, and
  // those fall through to what().
  if (auto* a = dynamic_cast<const AutomationError*>(&e)) return a->Description();
  return e.what();
}

}  // namespace bontaro
