// Test helpers for the runtime suite: a scoped regional preset and the number of the error
// that a call raises.
#pragma once

#include <functional>
#include <string>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro::testing {

// Switches this thread's regional settings to a preset; restores the previous ones on exit.
class RegionalScope {
 public:
  explicit RegionalScope(const std::string& preset) : saved_(CurrentRegionalSettings()) {
    SetRegionalSettings(RegionalSettings::Preset(preset));
  }
  ~RegionalScope() { SetRegionalSettings(saved_); }
  RegionalScope(const RegionalScope&) = delete;
  RegionalScope& operator=(const RegionalScope&) = delete;

 private:
  RegionalSettings saved_;
};

// The number of the AutomationError that `call` raises; 0 when it returns normally.
inline int RaisedNumber(const std::function<void()>& call) {
  try {
    call();
  } catch (const AutomationError& e) {
    return e.Number();
  }
  return 0;
}

}  // namespace bontaro::testing
