// The error that "raised to the caller" means: number, source and description.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace bontaro {

class AutomationError : public std::runtime_error {
 public:
  AutomationError(int32_t number, std::string source, std::string description);
  int32_t Number() const { return number_; }
  const std::string& Source() const { return source_; }
  const std::string& Description() const { return description_; }

 private:
  int32_t number_;
  std::string source_;
  std::string description_;
};

// Plain English description of a runtime error number ("Subscript out of range" for 9);
// "Application-defined or object-defined error" for numbers outside the table.
std::string RuntimeErrorDescription(int32_t number);

// Raises runtime error `number` with its table description.
[[noreturn]] void RaiseRuntimeError(int32_t number, const std::string& source = "bontaro");

// Raises an error with a caller-given source and description.
[[noreturn]] void RaiseError(int32_t number, const std::string& source,
                             const std::string& description);

// The description of any exception, as it goes into the error list.
std::string DescriptionOf(const std::exception& e);

}  // namespace bontaro
