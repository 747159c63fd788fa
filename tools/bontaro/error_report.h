// The one form in which every command reports errors of the component on standard error:
//
//   bontaro COMMAND: SUMMARY; the component reported:
//   1) the first entry, numbered as the component numbered it
//   2) ...
//
// SUMMARY says in plain English what failed; the lines after it are the component's own
// numbers and texts, cleaned of control characters. The command then exits with code 1.
#pragma once

#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace bontaro::tool {

// Writes "bontaro COMMAND: SUMMARY; the component reported:" and then `entries` (made by one
// of the functions below), each entry on its own line(s).
void ReportComponentErrors(std::ostream& err, std::string_view command, std::string_view summary,
                           std::string_view entries);

// The entries of an error list the component numbered itself (DataLayer.ErrorStatus,
// DBCompacter.ErrorStatus): one a line, numbers and texts as they are, without the line breaks
// before the first entry and without "\r".
std::string ErrorListEntries(std::string_view errorList);

// Texts the component keeps without numbers (the message boxes it showed), numbered from 1 in
// their order, as a numbered append to the error list would number them.
std::string NumberedEntries(const std::vector<std::string>& texts);

// A failure text kept without numbers (the table manager's ErrorStatus, whose failures each
// start a line): every non-empty line one entry, numbered from 1.
std::string TextEntries(std::string_view text);

// An error the component raised, as one entry: its error number, ") " and its description
// ("3024) Could not find file ..."); an exception without a number: its text numbered 1.
std::string RaisedErrorEntry(const std::exception& e);

}  // namespace bontaro::tool
