/*
 * Throws AutomationError with the spreadsheet's source, using either the fixed number 1004 or a
 * runtime number's standard description.
 */
#include "bontaro/platform/spreadsheet/xl_error.h"

#include "bontaro/runtime/automation_error.h"

namespace bontaro::xl {

void RaiseXl(const std::string& description) {
  throw AutomationError(kXlError, kXlSource, description);
}

void RaiseXlRuntime(int32_t number) {
  throw AutomationError(number, kXlSource, RuntimeErrorDescription(number));
}

}  // namespace bontaro::xl
