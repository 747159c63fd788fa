// Session logs as aligned tables.
#include "tools/bontaro/session_log_table.h"

#include <ostream>

#include "tools/bontaro/table_printer.h"

namespace bontaro::tool {

// Writes a session's head line, one table row per logged action, and then the entry count and any
// error text. CellText is applied to each value on its own, before the separators are put between
// them.
void PrintSessionLog(const SessionLog& log, std::ostream& out) {
  out << "session " << CellText(log.sessionId) << ", " << CellText(log.sessionTime) << ", database "
      << CellText(log.database) << ", user " << CellText(log.declaredUser) << " ("
      << CellText(log.systemUser) << " on " << CellText(log.computerName) << ")\n";
  Table table;
  table.header = {"time", "type", "id", "field", "change"};
  table.rightAligned = {false, false, true, false, false};
  for (const LogAction& a : log.actions) {
    std::string change;
    if (a.Kind() == "UPDATE") {
      change = CellText(a.oldValue) + " \u2192 " + CellText(a.newValue);
    } else {
      // Two removed fields, id 7 and name Bolt, give "id=7; name=Bolt". An entry of another type
      // with no removed fields leaves the cell empty.
      for (const auto& [name, value] : a.deleted) {
        if (!change.empty()) change += "; ";
        change += CellText(name) + "=" + CellText(value);
      }
    }
    table.rows.push_back(
        {CellText(a.time), CellText(a.Kind()), CellText(a.Id()), CellText(a.field), change});
  }
  // An empty log gets a plain line instead of a bare table header.
  if (table.rows.empty()) {
    out << "(no entries)\n";
  } else {
    PrintTable(out, table);
    out << "(" << table.rows.size() << (table.rows.size() == 1 ? " entry)\n" : " entries)\n");
  }
  if (!log.errorInfo.empty()) out << "errors of the session: " << CellText(log.errorInfo) << "\n";
}

}  // namespace bontaro::tool
