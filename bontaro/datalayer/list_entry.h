// The entry text of one record in a client list box, shared by DataLayer::FillCBO /
// FillCollection and clsExtract::FillCBO.
#pragma once

#include <functional>
#include <string>

namespace bontaro::detail {

// strFieldname's value; when strFurtherField2 is named, its value after ", " (bolUse1Comma2)
// or " ", alone when the first is ""; when strFurtherField3 is named, ", " or " " and its
// value; then 96 blanks and strIDFieldName's value. `valueText` reads a named value as text.
std::string ComposeListEntry(const std::function<std::string(const std::string&)>& valueText,
                             const std::string& strFieldname, const std::string& strIDFieldName,
                             const std::string& strFurtherField2,
                             const std::string& strFurtherField3, bool bolUse1Comma2,
                             bool bolUse2Comma3);

}  // namespace bontaro::detail
