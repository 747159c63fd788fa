// .xlsx packages built in memory for the reader's fuzz seeds and tests: a well-formed
// workbook from its parts, and the hostile packages the reader must refuse cleanly (zip
// bombs, entries that claim huge sizes, huge shared-string tables, deep XML, invalid UTF-8,
// entity expansion, paths that leave the package).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bontaro::fuzz {

struct PackagePart {
  std::string name;
  std::string bytes;
};

// The parts deflated into one zip archive (libzip).
std::string ZipParts(const std::vector<PackagePart>& parts);

// A one-sheet workbook: `sheetData` goes inside <sheetData>, `sharedStrings` (the <si> items)
// into xl/sharedStrings.xml when not empty, `definedNames` into <definedNames>.
std::vector<PackagePart> WorkbookParts(const std::string& sheetData,
                                       const std::string& sharedStrings = std::string(),
                                       const std::string& definedNames = std::string());

// Sets the uncompressed size that every header of entry `name` claims (local and central).
std::string WithClaimedSize(std::string zip, const std::string& name, uint32_t size);

// A one-sheet workbook whose xl/workbook.xml is `workbookXml` as it stands.
std::vector<PackagePart> WorkbookPartsWithBook(const std::string& workbookXml);

// The fuzz input as a package: input starting with "PK" is the package itself; otherwise
// its first byte chooses the part the rest becomes inside a valid package: 's' the content of
// <sheetData>, 't' the items of the shared-string table (the sheet names items 0 to 3), 'w'
// the whole xl/workbook.xml; any other byte: the input as it is.
std::string FuzzInputAsPackage(const std::string& input);

// The named seeds: a valid workbook and each hostile case.
std::vector<std::pair<std::string, std::string>> XlsxSeeds();

}  // namespace bontaro::fuzz
