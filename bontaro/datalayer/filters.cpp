// DataLayer offline filters: Filter with its inverted operator and stacked filters,
// DeleteFilter, the filter history and its re-application after a reload.
//
// The first filter keeps the record objects it found as the saved records and gives the
// visible (filtered) recordset deep copies of the records that pass. Both sides are then
// independent, as a full copy taken before filtering would make them, but the work is
// proportional to the records that stay, and DeleteFilter hands back the untouched originals.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/cls_filter.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/filter_condition.h"
#include "bontaro/datalayer/record_prefetch.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {
namespace {

using RecordPtr = clsOfflineRecordset::RecordPtr;
using RecordList = clsOfflineRecordset::RecordList;

// The operator whose matches are removed so that exactly the matches of `op` stay: its
// negation (">" gives "<=", not "<", so that values equal to the compare value are removed
// by ">" and kept by ">="). Other texts pass unchanged and then never match, so nothing is
// removed.
std::string InvertOperator(const std::string& op) {
  if (op == "=") return "<>";
  if (op == "<>") return "=";
  if (op == ">") return "<=";
  if (op == "<") return ">=";
  if (op == ">=") return "<";
  if (op == "<=") return ">";
  return op;
}

// Gives copied fields the headers of their originals. The fields of a column share one
// header, so references are handed out in blocks per column instead of being counted one
// by one.
class HeaderCopier {
 public:
  void Copy(const clsOfflineField& from, clsOfflineField& to, size_t column) {
    if (column >= references_.size()) references_.resize(column + 1);
    auto& references = references_[column];
    if (!references || !from.SharesHeader(references->Header())) references.emplace(from.Header());
    to.Header(*references);
  }

 private:
  std::vector<std::optional<ColumnHeaderReferences>> references_;
};

// A deep copy of `source`: new fields with the same stored values, names, type codes,
// change and status marks, and the record's own marks.
RecordPtr CopyRecord(const clsOfflineRecord& source, HeaderCopier& headers) {
  const int32_t n = source.FieldCount();
  auto copy = clsOfflineRecord::CreateWithFields(n);
  for (int32_t j = 1; j <= n; ++j) {
    const clsOfflineField* from = source.FieldAt(j);
    clsOfflineField* to = copy->FieldAt(j);
    if (!from) RaiseRuntimeError(91);
    headers.Copy(*from, *to, static_cast<size_t>(j));
    Variant value = from->ValueRef();
    to->SetRawValue(std::move(value));
    to->HasChanged(from->HasChanged());
    if (from->IsStatusSet()) to->FieldStatus(from->Status());
  }
  copy->HasChanged(source.HasChanged());
  copy->NewlyAdded(source.NewlyAdded());
  return copy;
}

// Appends deep copies of the records of `source` whose `keep` flag is set to `target`. On a
// failure the message box of the filter undo is shown and the copy ends there, incomplete.
void CopyRecordset(const clsOfflineRecordset& source, const std::vector<char>& keep,
                   RecordList& target) {
  try {
    const auto& items = source.RecordCollection()->Items();
    std::vector<size_t> kept;
    for (size_t i = 0; i < items.size(); ++i) {
      if (keep[i]) kept.push_back(i);
    }
    target.Reserve(kept.size());
    HeaderCopier headers;
    // The kept records lie apart in memory: ask for each one's record, field list and fields
    // a few records ahead (see record_prefetch.h).
    constexpr size_t kRecordAhead = 8;
    constexpr size_t kFieldsAhead = 4;
    for (size_t k = 0; k < kept.size(); ++k) {
      if (k + kRecordAhead < kept.size()) __builtin_prefetch(items[kept[k + kRecordAhead]].get());
      if (k + kFieldsAhead < kept.size()) {
        if (const clsOfflineRecord* ahead = items[kept[k + kFieldsAhead]].get()) {
          const auto& fields = ahead->FieldListRef().Items();
          for (const auto& f : fields) __builtin_prefetch(f.get());
        }
      }
      const RecordPtr& record = items[kept[k]];
      if (!record) RaiseRuntimeError(91);
      target.Items().push_back(CopyRecord(*record, headers));
    }
  } catch (const std::exception& e) {
    ShowMessage("Fehler bei der Funktion 'CopyRecordset'. Das Originalrecordset hat " +
                    std::to_string(source.RecordCount()) +
                    " Datens\xC3\xA4tze.\r\nWahrscheinlich wurden zuviele Filteraktionen "
                    "ausgef\xC3\xBChrt. Schliessen Sie das Dialogfeld \r\noder starten Sie Ihr "
                    "Programm neu.\r\n\r\n" +
                    DescriptionOf(e),
                ui::vbCritical, "Fehler im Bontaro DataLayer");
  }
}

// Which records of `rs` stay when the matches of `condition` in `column` are removed. The
// removal by condition visits positions RecordCount down to 1 and stops at the first error;
// the records are tested here in list order (for the cache), and on errors the outcome of
// the backward visit is rebuilt: the error of the highest failing position is stored in
// `failure`, and that record and all before it stay.
std::vector<char> RecordsToKeep(const clsOfflineRecordset& rs, int32_t column,
                                const FilterCondition& condition, int32_t& removed,
                                std::exception_ptr& failure) {
  const auto& items = rs.RecordCollection()->Items();
  std::vector<char> keep(items.size(), 1);
  const size_t count = rs.RecordCount() < 0 ? 0 : static_cast<size_t>(rs.RecordCount());
  size_t failedAt = 0;  // 1-based position of the last failure, 0 for none
  for (size_t i = 0; i < count; ++i) {
    PrefetchColumn(items, i, column);
    try {
      const clsOfflineRecord* record = i < items.size() ? items[i].get() : nullptr;
      if (!record) RaiseRuntimeError(91);
      const clsOfflineField* field = record->FieldAt(column);
      if (!field) {
        record->Fields(column);  // leaves the FieldIndex error-list line
        RaiseRuntimeError(91);
      }
      if (condition.Match(field->ValueRef())) keep[i] = 0;
    } catch (...) {
      failure = std::current_exception();
      failedAt = i + 1;
    }
  }
  for (size_t i = 0; i < failedAt && i < keep.size(); ++i) keep[i] = 1;
  removed = 0;
  for (size_t i = 0; i < count && i < keep.size(); ++i) removed += keep[i] ? 0 : 1;
  return keep;
}

}  // namespace

Variant DataLayer::Filter(const std::string& strFieldname, std::string strOperator,
                          Variant varCompareValue, const bool& bolAdditionalFilter,
                          const bool& bolNoAddCollection) {
  if (!bolNoAddCollection) {
    // A missing history is the one failure Filter recovers from: it starts a new one.
    if (!filterHistory_) filterHistory_ = Collection<std::shared_ptr<clsFilter>>::Create();
    auto entry = clsFilter::Create();
    entry->strFieldname(strFieldname);
    entry->strOperator(strOperator);
    entry->varCompareValue(varCompareValue);
    entry->bolAdditionalFilter(bolAdditionalFilter);
    filterHistory_->Add(std::move(entry));
  }
  const std::string inverted = InvertOperator(strOperator);
  try {
    if (!bolAdditionalFilter && filterActive_) DeleteFilter();
    MoveFirst();
    const int32_t column = FieldID(strFieldname);
    if (column == 0) {
      ErrorStatus("Filter: Fieldname '" + strFieldname + "' not found");
      return Variant();
    }
    if (!recordset_) RaiseRuntimeError(91);

    const FilterCondition condition(varCompareValue, inverted);
    int32_t removed = 0;
    std::exception_ptr failure;
    const std::vector<char> keep = RecordsToKeep(*recordset_, column, condition, removed, failure);
    const int32_t remaining = recordset_->RecordCount() - removed;

    if (!filterActive_) {
      // The first filter, or an additional one while none is active: the records found are
      // saved as they are, so DeleteFilter can always bring them back.
      auto saved = clsOfflineRecordset::Create();
      saved->OverwriteRecordCollection(recordset_->RecordCollection());
      saved->SetRecordCount(recordset_->RecordCount());
      saved->RecordsetIsReadOnly(recordset_->RecordsetIsReadOnly());
      saved->Tag(recordset_->Tag());
      saved->Parent(recordset_->Parent());
      auto copies = RecordList::Create();
      CopyRecordset(*recordset_, keep, *copies);
      recordset_->OverwriteRecordCollection(copies);
      if (copies->Count() == static_cast<int32_t>(keep.size()) - removed) {
        recordset_->SetRecordCount(remaining);
      }
      savedRecordset_ = std::move(saved);
      filterActive_ = true;
    } else {
      // Narrowing an active filter: the visible records are copies already.
      auto& items = recordset_->RecordListRef().Items();
      size_t out = 0;
      for (size_t i = 0; i < items.size(); ++i) {
        if (keep[i]) items[out++] = std::move(items[i]);
      }
      items.resize(out);
      recordset_->SetRecordCount(remaining);
    }
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    ErrorStatus("Filter: " + DescriptionOf(e));
  }
  return Variant();
}

Variant DataLayer::DeleteFilter() {
  if (!filterActive_) return Variant();
  if (savedRecordset_) recordset_ = std::move(savedRecordset_);
  savedRecordset_.reset();
  filterActive_ = false;
  return Variant();
}

void DataLayer::ReapplyFilterHistory() {
  if (!filterHistory_) return;
  // A copy of the list: re-applied filters are not recorded, but the list stays untouched
  // even if a client's code ran in between.
  const std::vector<std::shared_ptr<clsFilter>> history = filterHistory_->Items();
  for (const auto& f : history) {
    if (!f) continue;
    Filter(f->strFieldname(), f->strOperator(), f->varCompareValue(), f->bolAdditionalFilter(),
           true);
  }
}

}  // namespace bontaro
