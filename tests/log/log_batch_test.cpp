// clsLog::WriteLogEntries against real files: a batch leaves exactly the bytes of the same
// entries written one by one, and loses and reports entries as single writes would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "bontaro/log/cls_log.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/regional_settings.h"
#include "log_folder_test.h"
#include "temp_folder.h"

namespace bontaro {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;

// The ACTION part of a session file, with the times (which change from run to run) replaced.
std::string Actions(const std::string& bytes) {
  const size_t start = bytes.find("<LOGDATA>\r\n");
  const size_t end = bytes.find("</LOGDATA>");
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  // Without both tags there is nothing to cut out, and the whole text is returned so that the
  // comparison shows what the file held.
  if (start == std::string::npos || end == std::string::npos) return bytes;
  const std::string open = "<ActionTime>";
  std::string out;
  size_t from = start;
  // When no further time is found, find returns npos, the largest size_t value, so the comparison
  // with end also stops the loop.
  for (size_t at = bytes.find(open, from); at < end; at = bytes.find(open, from)) {
    out.append(bytes, from, at + open.size() - from);
    out += 'T';
    // Continues at the closing tag, so the time itself is skipped and the tag is copied with the
    // next piece.
    from = bytes.find('<', at + open.size());
  }
  out.append(bytes, from, end - from);
  return out;
}

class LogBatchTest : public LogFolderTest {
 protected:
  // Entries that take every path of the writer: plain ASCII, escaping, code page letters,
  // characters outside the code page, invalid UTF-8, control characters, markup, no type.
  static std::vector<LogEntry> Entries() {
    // The broken values are a lone lead byte, C3, before an ordinary letter and a euro sign cut
    // off after two of its three bytes. Single and batched writes must treat them alike.
    return {
        {"UPDATE ID=7", "SELECT * FROM t", "", "amount", "1", "2"},
        {"UPDATE ID=8", "SELECT * FROM t WHERE a<>'€'", "", "Name", "A & B <x>", "Müller ✓"},
        {"", "SELECT 1", "          <Name>Zoë &amp; Co</Name>\r\n", "", "", ""},
        {"NEWRECORD ID=\"5\"", "q", "", "", "", ""},
        {"UPDATE ID=9", "q", "", "f\tg", std::string("bad \xC3") + "x\x01y", "\xE2\x82"},
        {"DELETE_inDB", "q", "          <a>1</a>\r\n          <b>\xC3\xA4</b>\r\n", "", "", ""},
    };
  }
};

TEST_F(LogBatchTest, BatchWritesTheBytesOfSingleWrites) {
  const std::vector<LogEntry> entries = Entries();
  auto single = clsLog::Create();
  for (auto e : entries)
    single->WriteLogEntry(e.actionType, e.queryString, e.deletedRecordInfo, e.fieldName, e.oldValue,
                          e.newValue);
  single->CloseSession();
  auto batch = clsLog::Create();
  batch->WriteLogEntries(entries);
  batch->CloseSession();

  // If both logs shared a file, the comparison below would compare it with itself and prove
  // nothing.
  ASSERT_NE(single->FilePath(), batch->FilePath());
  const std::string one = Actions(ReadBytes(single->FilePath()));
  const std::string all = Actions(ReadBytes(batch->FilePath()));
  EXPECT_EQ(all, one);
  // These fixed texts catch a mistake that both ways of writing have in common.
  EXPECT_NE(all.find("<ACTION TYPE=\"UNKNOWN\">"), std::string::npos);
  EXPECT_NE(all.find("<OldValue>A &amp; B &lt;x&gt;</OldValue>"), std::string::npos);
  EXPECT_NE(all.find("<NewValue>M\xFCller &#10003;</NewValue>"), std::string::npos);
  EXPECT_EQ(ErrorList(), "");
}

TEST_F(LogBatchTest, FlushedBatchWritesTheSameBytesAndCountsTheWrittenEntries) {
  const std::vector<LogEntry> entries = Entries();
  auto plain = clsLog::Create();
  EXPECT_EQ(plain->WriteLogEntries(entries), entries.size());
  plain->CloseSession();
  auto flushed = clsLog::Create();
  EXPECT_EQ(flushed->WriteLogEntries(entries, clsLog::Flush::kDisk), entries.size());
  // The second batch goes into the same open session and replaces the entries' own query texts
  // with q, which is why the files are compared only up to the first batch.
  EXPECT_EQ(flushed->WriteLogEntries(entries, "q", clsLog::Flush::kDisk),
            entries.size());  // the folder once
  // An empty batch counts as zero written entries even when a flush is asked for.
  EXPECT_EQ(flushed->WriteLogEntries({}, clsLog::Flush::kDisk), 0u);
  flushed->CloseSession();
  const std::string twice = Actions(ReadBytes(flushed->FilePath()));
  const std::string once = Actions(ReadBytes(plain->FilePath()));
  // Both texts are cut before the closing LOGDATA tag, so the single batch must be an exact
  // beginning of the longer file.
  EXPECT_TRUE(twice.starts_with(once));
  EXPECT_EQ(ErrorList(), "");

  State().logFolder = folder_.path() + "/missing";
  auto lost = clsLog::Create();
  // The result counts entries that reached the file, so a missing folder gives 0 and the losses
  // appear in the error list.
  EXPECT_EQ(lost->WriteLogEntries(entries, clsLog::Flush::kDisk), 0u);
  EXPECT_NE(ErrorList(), "");
}

TEST_F(LogBatchTest, EntriesWrittenBehindGiveTheBytesOfBatchesAndAreCountedByTheNextWait) {
  const std::vector<LogEntry> entries = Entries();
  auto batch = clsLog::Create();
  // Five batches match the five handed to the other log below: two behind, one direct, then two
  // more behind.
  for (int k = 0; k < 5; ++k) batch->WriteLogEntries(entries, "q");
  batch->CloseSession();
  auto behind = clsLog::Create();
  behind->WriteLogEntriesBehind(std::vector<LogEntry>(entries), "q");
  behind->WriteLogEntriesBehind(std::vector<LogEntry>(entries), "q");
  // A direct write first waits for the entries still under way and adds them to its own count: two
  // batches behind plus this one, 18 entries in all.
  EXPECT_EQ(behind->WriteLogEntries(entries, "q", clsLog::Flush::kDisk), 3 * entries.size());
  behind->WriteLogEntriesBehind(std::vector<LogEntry>(entries), "q");
  EXPECT_EQ(behind->FinishBehind(), entries.size());
  // Entries are counted once, so a second wait with nothing new in between returns 0.
  EXPECT_EQ(behind->FinishBehind(), 0u);
  behind->WriteLogEntriesBehind(std::vector<LogEntry>(entries), "q");
  behind->CloseSession();  // waits for them too
  const std::string expected = Actions(ReadBytes(batch->FilePath()));
  const std::string written = Actions(ReadBytes(behind->FilePath()));
  EXPECT_TRUE(written == expected);  // five batches each, in order
  EXPECT_EQ(ErrorList(), "");
}

TEST_F(LogBatchTest, EntriesWrittenBehindIntoAMissingFolderAreReportedAsABatchWould) {
  State().logFolder = folder_.path() + "/missing";
  auto batch = clsLog::Create();
  batch->WriteLogEntries(Entries(), "q");
  const std::string batchErrors = ErrorList();
  // Clears the list and restarts its numbering; otherwise the second log's errors would follow the
  // first log's and the texts could not match.
  AppendError("");
  auto behind = clsLog::Create();
  behind->WriteLogEntriesBehind(Entries(), "q");
  // The errors are read only after this wait, when the entries handed over have been dealt with.
  EXPECT_EQ(behind->FinishBehind(), 0u);
  EXPECT_EQ(ErrorList(), batchErrors);
}

TEST_F(LogBatchTest, LargeBatchKeepsOrderAndEveryEntry) {
  // More bytes than one write of the batch takes, so it is written in several parts.
  std::vector<LogEntry> entries;
  // The query alone is 322 bytes, so 5000 entries give more than 1.6 million bytes before tags and
  // values are added.
  const std::string query = "SELECT * FROM t WHERE " + std::string(300, 'x');
  for (int i = 0; i < 5000; ++i)
    entries.push_back({"UPDATE ID=" + std::to_string(i), query, "", "n", std::to_string(i),
                       i % 7 == 0 ? "ä & ö" : std::to_string(i + 1)});
  auto single = clsLog::Create();
  for (auto e : entries)
    single->WriteLogEntry(e.actionType, e.queryString, e.deletedRecordInfo, e.fieldName, e.oldValue,
                          e.newValue);
  auto batch = clsLog::Create();
  batch->WriteLogEntries(entries);
  batch->WriteLogEntries({});  // nothing to write: no change
  // One entry after the large and the empty batch shows that later writes continue at the right
  // place.
  batch->WriteLogEntry("LAST", "q", "", "", "", "");
  single->WriteLogEntry("LAST", "q", "", "", "", "");
  single->CloseSession();
  batch->CloseSession();
  const std::string all = Actions(ReadBytes(batch->FilePath()));
  // Guards the test itself: if the entries became shorter, the batch might fit into one write and
  // the splitting would go untested.
  EXPECT_GT(all.size(), size_t{2} << 20);
  EXPECT_EQ(all, Actions(ReadBytes(single->FilePath())));
}

TEST_F(LogBatchTest, ReusedBatchesWriteOnlyTheirOwnEntries) {
  // A batch handed over comes back (later) with the memory of an earlier one: entries made
  // in it, changed afterwards or dropped must give exactly the bytes of the same entries
  // written from a list, nothing of what the memory held before.
  std::vector<LogEntry> expected;
  auto behind = clsLog::Create();
  LogBatch batch;
  for (int round = 0; round < 6; ++round) {
    const std::string n = std::to_string(round);
    for (int i = 0; i < 300; ++i) {
      const std::string id = "UPDATE ID=" + n + "_" + std::to_string(i);
      // The run of v is 7, 21 and 12 letters long in rounds 1, 3 and 5, and the even rounds use a
      // single w instead. Short values thus follow longer ones in reused memory, where leftovers
      // would show.
      const std::string longer = std::string(static_cast<size_t>(round * 7 % 23), 'v') + n;
      // Add returns the entry's position, which SetOldValue needs later. It takes the field name,
      // old and new value before the deleted-record text, while LogEntry has the query and
      // deleted-record text in front of them.
      const size_t at = batch.Add(id, "f" + n, "", round % 2 ? longer : "w", i == 5 ? "<i>" : "");
      LogEntry& e = expected.emplace_back();
      e = {id, "q", i == 5 ? "<i>" : "", "f" + n, "", round % 2 ? longer : "w"};
      if (i % 50 == 0) {
        // Changes the old value of every 50th entry after it was added, going from empty to
        // filled, without disturbing the entries around it.
        batch.SetOldValue(at, "old ä " + n);
        e.oldValue = "old ä " + n;
      }
    }
    batch.Add("DROPPED", "x", "y", "z");
    // Removes the entry just added, so its type and values must not turn up in the file.
    batch.Truncate(batch.size() - 1);  // a failing record's entry
    behind->WriteLogEntriesBehind(batch, "q");
    // Handing the batch over leaves it empty, so the next round starts at position 0 with whatever
    // memory it was given.
    EXPECT_TRUE(batch.empty());
  }
  behind->CloseSession();
  auto list = clsLog::Create();
  list->WriteLogEntries(expected);
  list->CloseSession();
  EXPECT_EQ(Actions(ReadBytes(behind->FilePath())), Actions(ReadBytes(list->FilePath())));
  EXPECT_EQ(ErrorList(), "");
}

TEST_F(LogBatchTest, FailingFolderReportsEveryLostEntryAsSingleWritesDo) {
  const std::string missing = folder_.path() + "/missing";
  State().logFolder = missing;
  auto batch = clsLog::Create();
  batch->WriteLogEntries(Entries());
  const std::string batchErrors = ErrorList();
  AppendError("");
  auto single = clsLog::Create();
  for (auto e : Entries())
    single->WriteLogEntry(e.actionType, e.queryString, e.deletedRecordInfo, e.fieldName, e.oldValue,
                          e.newValue);
  EXPECT_EQ(batchErrors, ErrorList());
  // One error for opening the session and one for each of the six entries makes seven; a batch
  // that reported its loss only once would stop at two.
  EXPECT_NE(batchErrors.find("\r\n7) Path not found"), std::string::npos) << batchErrors;
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(LogBatchTest, DisabledLoggingWritesAndReportsNothing) {
  State().loggingDisabled = true;
  // A missing folder would add errors as soon as the log touched it, so the empty list below shows
  // that the switch is checked first.
  State().logFolder = folder_.path() + "/missing";
  auto log = clsLog::Create();
  log->WriteLogEntries(Entries());
  EXPECT_EQ(log->SessionID(), "");
  EXPECT_EQ(ErrorList(), "");
  EXPECT_TRUE(fs::is_empty(folder_.path()));
}

}  // namespace
}  // namespace bontaro
