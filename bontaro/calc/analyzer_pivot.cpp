// clsAnalyzer pivots: Pivot sums value fields per criteria text into a new DataLayer, walking
// the parent's records after sorting them; PivotCountOnly counts per distinct value.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bontaro/calc/analyzer.h"
#include "bontaro/calc/value_reading.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/core/sorting.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/record_prefetch.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"
#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/progress_window.h"

namespace bontaro {
namespace {

constexpr int kMaxValueFields = 100;
const char* const kPivotFailure = "Analyzer.Pivot: Fehler bei Aufbereitung: ";

// Entries 1, 2, ... of a ";" list up to the first empty one, at most 100.
std::vector<std::string> ValueFieldList(const std::string& list) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < kMaxValueFields) {
    const size_t end = list.find(';', start);
    std::string entry = list.substr(start, end == std::string::npos ? end : end - start);
    if (entry.empty()) break;
    fields.push_back(std::move(entry));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

// The column names that CreateNewVirtualOfflineTable reads from `list`: "," taken as ";",
// each part trimmed, up to the first empty one; as keys of the DataLayer's name rule.
std::vector<std::string> ColumnKeys(const std::string& list) {
  std::vector<std::string> keys;
  size_t start = 0;
  for (;;) {
    const size_t end = list.find_first_of(";,", start);
    const std::string_view part =
        std::string_view(list).substr(start, end == std::string::npos ? end : end - start);
    if (Trim(part).empty()) break;
    keys.push_back(FieldNameKey(part));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return keys;
}

// The name of one of the result's own columns ("ID", "Count"): `base`, or, when a field of
// the data takes that name, the first of base_1, base_2, ... that none takes. A field named
// like an own column would otherwise share the lookup by name with it, and its values would
// land in the wrong column.
std::string OwnColumnName(const std::string& base, const std::string& dataColumns) {
  const std::vector<std::string> taken = ColumnKeys(dataColumns);
  std::string name = base;
  for (int n = 1; std::find(taken.begin(), taken.end(), FieldNameKey(name)) != taken.end(); ++n)
    name = base + "_" + std::to_string(n);
  return name;
}

// One row of the result: its criteria text, its record and the running sums of its columns.
struct Group {
  std::string text;
  std::shared_ptr<clsOfflineRecord> record;
  int32_t row = 0;            // position in the result when it was added
  std::vector<Variant> sums;  // one per summed column (see Pivot)
};

// The last failure of statements that are skipped.
struct Failures {
  std::string description;
  bool failed = false;
  void Note(const std::exception& e) {
    description = DescriptionOf(e);
    failed = true;
  }
};

// Gives every row of `result` a new identifier in its own column `idColumn`. The thread's auto
// GUID column (which every DataLayer's new records fill) becomes "ID" as usual; a renamed own
// column does not stay named there, since other tables may hold a data field of that name.
void FillIdentifiers(DataLayer& result, const std::string& idColumn, Failures& failures) {
  const std::string autoGuidColumn = State().autoGuidColumn;
  try {
    result.SetAutoGuidColumn(idColumn, true);
  } catch (const std::exception& e) {
    failures.Note(e);
  }
  if (idColumn != "ID") State().autoGuidColumn = autoGuidColumn;
}

}  // namespace

std::shared_ptr<DataLayer> clsAnalyzer::Pivot(const std::string& ValueFieldsDividedBySemicolon,
                                              const std::string& CriteriaField,
                                              const bool& WithProgressBar) {
  Failures failures;
  const std::vector<std::string> valueFields = ValueFieldList(ValueFieldsDividedBySemicolon);
  std::shared_ptr<AnalyzerParent> parent;
  try {
    parent = CursorParent();
    if (!parent) RaiseRuntimeError(91);
    bool asc = true;
    bool desc = false;
    bool numbers = false;
    parent->SortRecordset(CriteriaField, asc, desc, numbers, WithProgressBar);
  } catch (const std::exception& e) {
    failures.Note(e);
  }

  auto result = DataLayer::Create();
  const bool criteriaIsValue =
      std::find(valueFields.begin(), valueFields.end(), CriteriaField) != valueFields.end();
  const std::string dataColumns = criteriaIsValue
                                      ? ValueFieldsDividedBySemicolon
                                      : CriteriaField + ";" + ValueFieldsDividedBySemicolon;
  const std::string idColumn = OwnColumnName("ID", dataColumns);
  try {
    std::string table = "Pivot";
    std::string columns = idColumn + ";" + dataColumns;
    result->CreateNewVirtualOfflineTable(table, columns);
  } catch (const std::exception& e) {
    failures.Note(e);
  }

  // Summed columns: value fields whose name the result's rows know, by the cursor's name rule;
  // value fields that name the same column add into the same sum, in list order. A value field
  // without a column is written through the result's members on every record, as it fails.
  std::vector<std::string> columnKeys;  // one per summed column
  std::vector<int> slotOf;              // per value field: its summed column, or -1
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> groupOf;
  bool columnsKnown = false;
  const auto knowColumns = [&](const clsOfflineRecord& row) {
    std::vector<std::string> rowKeys;
    for (const auto& field : row.FieldListRef().Items())
      rowKeys.push_back(field ? FieldNameKey(field->DescriptionView()) : std::string());
    for (const auto& v : valueFields) {
      const std::string key = FieldNameKey(v);
      if (std::find(rowKeys.begin(), rowKeys.end(), key) == rowKeys.end()) {
        slotOf.push_back(-1);
        continue;
      }
      auto it = std::find(columnKeys.begin(), columnKeys.end(), key);
      if (it == columnKeys.end()) {
        columnKeys.push_back(key);
        slotOf.push_back(static_cast<int>(columnKeys.size() - 1));
      } else {
        slotOf.push_back(static_cast<int>(it - columnKeys.begin()));
      }
    }
    columnsKnown = true;
  };
  const auto columnName = [&](size_t slot) {
    for (size_t j = 0; j < valueFields.size(); ++j)
      if (slotOf[j] == static_cast<int>(slot)) return valueFields[j];
    return std::string();
  };
  // A new row for `text`: added, its criteria written, its sums starting from what its
  // columns hold then (empty, or the criteria text where the criteria is a value field).
  const auto newGroup = [&](const std::string& text) -> size_t {
    result->AddNew();
    result->SetFieldValue(CriteriaField, Variant(text));
    Group group;
    group.text = text;
    group.row = result->ActualPosition();
    auto recordset = result->GetOfflineRecordset();
    group.record = recordset ? recordset->Records(group.row) : nullptr;
    if (!columnsKnown && group.record) knowColumns(*group.record);
    for (size_t s = 0; s < columnKeys.size(); ++s)
      group.sums.push_back(result->FieldValue(columnName(s)));
    groups.push_back(std::move(group));
    groupOf.emplace(text, groups.size() - 1);
    return groups.size() - 1;
  };

  std::shared_ptr<ui::frmProgress> progress;
  int32_t count = 0;
  try {
    if (!parent) RaiseRuntimeError(91);
    count = parent->RecordCount();
    // One finder for the criteria field (first) and the value fields.
    std::vector<std::string> names{CriteriaField};
    names.insert(names.end(), valueFields.begin(), valueFields.end());
    NamedFieldsFinder finder(names);
    std::vector<const clsOfflineField*> found;
    std::vector<Variant> values(valueFields.size());
    bool haveGroup = false;
    bool walkedDirectly = false;  // the last record was read without moving the cursor
    size_t current = 0;
    for (int32_t p = 1; p <= count; ++p) {
      ui::DoEvents();
      if (WithProgressBar) {
        try {
          if (!progress) progress = ui::ProgressWindow();
          int32_t at = p;
          int32_t total = count;
          std::string caption = "Pivotieren....";
          progress->SetProgress(at, total, caption);
          if (!progress->Visible()) progress->Show();
        } catch (const std::exception& e) {
          failures.Note(e);
        }
      }
      // The record the cursor shows at p: straight from the parent's list when it hands it
      // out, otherwise through its cursor.
      const AnalyzerParent::RecordList* list = parent->CursorRecordList();
      std::string text;
      try {
        walkedDirectly =
            list && p <= list->Count() && list->Items()[static_cast<size_t>(p - 1)] != nullptr;
        if (walkedDirectly) {
          // Sorted records lie scattered: ask for the fields of the records ahead.
          PrefetchColumn(list->Items(), static_cast<size_t>(p - 1), finder.FirstColumn());
          PrefetchColumn(list->Items(), static_cast<size_t>(p - 1), finder.LastColumn());
          const clsOfflineRecord& record = *list->Items()[static_cast<size_t>(p - 1)];
          finder.Find(record, found);
          const Variant crit = found[0] ? found[0]->Value() : Variant();
          text = crit.IsString() ? std::string(crit.AsString()) : CStr(crit);
          for (size_t j = 0; j < valueFields.size(); ++j)
            values[j] = found[j + 1] ? found[j + 1]->Value() : Variant();
        } else {
          parent->MoveSpecific(p);
          text = CStr(parent->FieldValue(CriteriaField));
          for (size_t j = 0; j < valueFields.size(); ++j)
            values[j] = parent->FieldValue(valueFields[j]);
        }
      } catch (const std::exception& e) {
        failures.Note(e);
        continue;
      }
      if (!haveGroup ? !text.empty() : text != groups[current].text) {
        auto it = groupOf.find(text);
        current = it != groupOf.end() ? it->second : newGroup(text);
        haveGroup = true;
      }
      if (!haveGroup) {
        // No row yet (empty criteria texts sort first): these records are added to no row.
        failures.Note(AutomationError(91, "bontaro", RuntimeErrorDescription(91)));
        continue;
      }
      Group& group = groups[current];
      for (size_t j = 0; j < valueFields.size(); ++j) {
        try {
          const double x = LeadingNumberOfValue(values[j]);
          if (slotOf.empty() || slotOf[j] < 0) {
            // No such column in the result: the result's own members say so.
            result->MoveSpecific(group.row);
            result->SetFieldValue(valueFields[j],
                                  VariantAdd(result->FieldValue(valueFields[j]), Variant(x)));
          } else {
            Variant& sum = group.sums[static_cast<size_t>(slotOf[j])];
            sum = VariantAdd(sum, Variant(x));
          }
        } catch (const std::exception& e) {
          failures.Note(e);
        }
      }
    }
    if (walkedDirectly) parent->MoveSpecific(count);
  } catch (const std::exception& e) {
    failures.Note(e);
  }

  // The sums go into their rows; then the rows are put in sort order, criteria texts that
  // fold alike ordered by their exact text, so that each text has one row.
  try {
    for (const Group& group : groups) {
      result->MoveSpecific(group.row);
      for (size_t s = 0; s < columnKeys.size(); ++s)
        result->SetFieldValue(columnName(s), group.sums[s]);
    }
    auto recordset = result->GetOfflineRecordset();
    if (recordset && static_cast<size_t>(recordset->RecordCount()) == groups.size()) {
      std::vector<std::pair<std::string, size_t>> order;
      order.reserve(groups.size());
      for (size_t g = 0; g < groups.size(); ++g)
        order.emplace_back(FoldedSortKey(groups[g].text), g);
      std::stable_sort(order.begin(), order.end(), [&](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first < y.first;
        return groups[x.second].text < groups[y.second].text;
      });
      auto& records = recordset->RecordListRef().Items();
      for (size_t k = 0; k < order.size(); ++k) records[k] = groups[order[k].second].record;
    }
  } catch (const std::exception& e) {
    failures.Note(e);
  }
  FillIdentifiers(*result, idColumn, failures);
  if (failures.failed) Report(kPivotFailure + failures.description);
  if (WithProgressBar) {
    try {
      ui::ProgressWindow()->Unload();
    } catch (const std::exception&) {
      // Closing the window has nothing to report.
    }
  }
  return result;
}

std::shared_ptr<DataLayer> clsAnalyzer::PivotCountOnly(const std::string& CriteriaField) {
  Failures failures;
  auto result = DataLayer::Create();
  const std::string idColumn = OwnColumnName("ID", CriteriaField);
  const std::string countColumn = OwnColumnName("Count", CriteriaField);
  try {
    std::string table = "Pivot";
    std::string columns = idColumn + ";" + CriteriaField + ";" + countColumn;
    result->CreateNewVirtualOfflineTable(table, columns);
  } catch (const std::exception& e) {
    failures.Note(e);
  }
  try {
    auto values = SingleOccurrence(CriteriaField);
    // OccurrenceCount without MatchCase compares trimmed lower-case texts: one pass counts
    // every key, and each distinct value takes the count of its key.
    std::unordered_map<std::string, int32_t> counts;
    const int32_t position = ColumnOf(CriteriaField);
    if (position > 0 && records_) {
      for (const auto& record : records_->Items()) {
        try {
          const clsOfflineField* field = record->FieldAt(position);
          if (!field) continue;
          ++counts[LCase(Trim(CStr(field->Value())))];
        } catch (const std::exception&) {
          // A value that cannot be read is not counted.
        }
      }
    }
    for (const auto& value : values->Items()) {
      try {
        result->AddNew();
        result->SetFieldValue(CriteriaField, value);
        int32_t n = 0;
        try {
          auto it = counts.find(LCase(Trim(CStr(value))));
          if (it != counts.end()) n = it->second;
        } catch (const std::exception&) {
          n = 0;
        }
        result->SetFieldValue(countColumn, Variant(n));
      } catch (const std::exception& e) {
        failures.Note(e);
      }
    }
  } catch (const std::exception& e) {
    failures.Note(e);
  }
  FillIdentifiers(*result, idColumn, failures);
  if (failures.failed) Report(kPivotFailure + failures.description);
  return result;
}

}  // namespace bontaro
