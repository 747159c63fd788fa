/*
 * Registers the application factory, then creates the application by name. A failure of either
 * step is shown in a message box and comes back as nullptr, so callers must test the result.
 */
#include "bontaro/io/get_excel_app.h"

#include "bontaro/platform/spreadsheet/application.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/object_registry.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {

std::shared_ptr<xl::Application> GetExcelApp() {
  std::string description;
  try {
    xl::RegisterApplicationFactory();
    auto app = std::dynamic_pointer_cast<xl::Application>(CreateObject(xl::kApplicationProgId));
    // The cast gives null for an object of another class, which then takes the error path below.
    if (app) return app;
    description = RuntimeErrorDescription(438);  // an object of another kind
  } catch (const std::exception& e) {
    description = DescriptionOf(e);
  }
  ui::MsgBox("Fehler beim Erstellen des Objekts Excel.Application\r\nOriginalfehlermeldung: " +
                 description + "\r\n\r\nEventuell ist diese Software nicht korrekt installiert.",
             ui::vbCritical + ui::vbOKOnly, "Bontaro DataLayer: GetExcelApp");
  return nullptr;
}

}  // namespace bontaro
