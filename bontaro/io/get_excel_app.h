// GetExcelApp: the spreadsheet application for the bridge, created by its programmatic name.
#pragma once

#include <memory>

namespace bontaro {
namespace xl {
class Application;
}  // namespace xl

// A new spreadsheet application created by the name "Excel.Application" through the object
// registry (the library's application unless a client registered its own, which must be an
// xl::Application). When creation fails: a critical-error box titled "Bontaro DataLayer:
// GetExcelApp" (shown even when messages are suppressed) and nullptr.
std::shared_ptr<xl::Application> GetExcelApp();

}  // namespace bontaro
