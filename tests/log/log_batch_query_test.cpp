// clsLog::WriteLogEntries with one query text for the whole batch: the same bytes as the
// entries carrying that text each.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "bontaro/log/cls_log.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/regional_settings.h"
#include "temp_folder.h"

namespace bontaro {
namespace {

// The LOGDATA part of a session file, with the action times (which differ between runs)
// blanked.
std::string ActionsOf(const std::string& path) {
  // Binary mode keeps the CR LF pairs and the code page bytes as they are in the file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  const size_t start = bytes.find("<LOGDATA>");
  const size_t end = bytes.find("</LOGDATA>");
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  // The expectations above do not stop the function, so a file without these tags is returned
  // whole rather than cut at an invalid position.
  if (start == std::string::npos || end == std::string::npos) return bytes;
  static const std::regex time("<ActionTime>[^<]*</ActionTime>");
  return std::regex_replace(bytes.substr(start, end - start), time, "<ActionTime/>");
}

TEST(LogBatchQueryTest, SharedQueryTextWritesTheBytesOfOnePerEntry) {
  test::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  // The component state is shared by the whole process; the folder and the logging switch are put
  // back from this copy at the end.
  const ComponentState saved = State();
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  State().logFolder = folder.path();
  State().loggingDisabled = false;
  // An empty text clears the error list, so the final check sees only errors from this test.
  AppendError("");

  const std::string query = "SELECT * FROM t WHERE a <> '\xE2\x82\xAC' & b < 3";
  std::vector<LogEntry> own = {
      {"NEWRECORD ID=5", query, "", "", "", ""},
      {"UPDATE ID=5", query, "", "Name", "A & B", "M\xC3\xBCller"},
      {"DELETE_inDB", query, "          <a>1</a>\r\n", "", "", ""},
  };
  std::vector<LogEntry> shared = own;
  // A different text in every entry shows that the shared query wins; if an entry's own text were
  // used, it would appear in the second file.
  for (auto& e : shared) e.queryString = "not this one";

  auto first = clsLog::Create();
  first->WriteLogEntries(own);
  first->CloseSession();
  auto second = clsLog::Create();
  second->WriteLogEntries(shared, query);
  second->CloseSession();

  const std::string expected = ActionsOf(first->FilePath());
  EXPECT_EQ(ActionsOf(second->FilePath()), expected);
  // Both files come from the same writer and could be wrong in the same way, so one query line is
  // also checked against fixed text with its escapes and the euro byte.
  EXPECT_NE(expected.find("<QueryString>SELECT * FROM t WHERE a &lt;&gt; '\x80' &amp; b &lt; "
                          "3</QueryString>"),
            std::string::npos);
  EXPECT_EQ(ErrorList(), "");

  State().logFolder = saved.logFolder;
  State().loggingDisabled = saved.loggingDisabled;
  SetRegionalSettings(RegionalSettings::Preset("ISO"));
  AppendError("");
}

}  // namespace
}  // namespace bontaro
