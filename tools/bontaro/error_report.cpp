// Component errors in the tool's one reporting form.
#include "tools/bontaro/error_report.h"

#include <ostream>

#include "bontaro/runtime/automation_error.h"
#include "tools/bontaro/table_printer.h"

namespace bontaro::tool {
namespace {

// `text` without the line breaks at either end.
std::string_view TrimLineBreaks(std::string_view text) {
  // Both searches skip any mix of "\r" and "\n" at the ends, while breaks inside the text stay:
  // "\r\na\nb\n" becomes "a\nb". The result is a view into `text`, so it lasts only as long as the
  // caller's characters.
  const size_t first = text.find_first_not_of("\r\n");
  // Text made only of line breaks ends here as an empty view; with npos as its start, substr would
  // throw.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of("\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

void ReportComponentErrors(std::ostream& err, std::string_view command, std::string_view summary,
                           std::string_view entries) {
  err << "bontaro " << command << ": " << summary << "; the component reported:\n"
      << entries << "\n";
}

std::string ErrorListEntries(std::string_view errorList) {
  return CleanLines(TrimLineBreaks(errorList));
}

std::string NumberedEntries(const std::vector<std::string>& texts) {
  std::string entries;
  // The counter also decides the separator: it is still 0 at the first text, so no break comes
  // before it. {"a", "b"} gives "1) a\n2) b", and an empty vector gives an empty string.
  int number = 0;
  for (const std::string& text : texts) {
    if (number > 0) entries += '\n';
    entries += std::to_string(++number) + ") " + CleanLines(TrimLineBreaks(text));
  }
  return entries;
}

std::string TextEntries(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Trimming each piece also removes the "\r" of a "\r\n" break, so a blank line is empty here
    // and uses up no number: "a\r\n\r\nb" becomes "1) a\n2) b".
    const std::string_view line = TrimLineBreaks(text.substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    start = end + 1;
  }
  return NumberedEntries(lines);
}

std::string RaisedErrorEntry(const std::exception& e) {
  // The cast picks out the errors that carry a number of their own; any other exception falls
  // through to the plain numbering and gets 1.
  if (const auto* raised = dynamic_cast<const AutomationError*>(&e))
    return std::to_string(raised->Number()) + ") " +
           CleanLines(TrimLineBreaks(raised->Description()));
  return NumberedEntries({e.what()});
}

}  // namespace bontaro::tool
