// Failures of the spreadsheet application: an AutomationError with the application's source,
// a number (1004 for the application's own failures, the runtime's numbers for bad arguments)
// and a plain description.
#pragma once

#include <cstdint>
#include <string>

namespace bontaro::xl {

// The source that every failure of the spreadsheet application carries.
inline constexpr const char* kXlSource = "Bontaro Spreadsheet";
// The application's own error number ("application-defined or object-defined error").
inline constexpr int32_t kXlError = 1004;

// Raises kXlError with `description`.
[[noreturn]] void RaiseXl(const std::string& description);
// Raises a runtime error number with its standard description and the application's source.
[[noreturn]] void RaiseXlRuntime(int32_t number);

}  // namespace bontaro::xl
