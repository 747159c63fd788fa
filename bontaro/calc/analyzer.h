// clsAnalyzer: calculations over a list of offline records, shared with the object that
// handed the analyzer out (DataLayer::Analyzer or an extract's Analyzer): field arithmetic,
// formula fields, conditional fill, replace, counting, distinct values and pivots.
//
// Field names become positions through the ParentDataLayer's column lookup; fields are then
// reached by position in each record and written through Value, without change marks.
// Messages go to the ParentDataLayer's ErrorStatus (the thread's error list); no member
// raises to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bontaro/calc/analyzer_parent.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class DataLayer;
class FormulaTemplate;

class clsAnalyzer : public Object {
 public:
  using RecordList = Collection<std::shared_ptr<clsOfflineRecord>>;

  // A new analyzer without data layer, parent or records; DataLayer::Analyzer and the
  // extracts set all three.
  static std::shared_ptr<clsAnalyzer> Create();

  // The data layer whose column lookup (FieldID) turns names into positions and whose
  // ErrorStatus receives the messages. Held weakly (the data layer keeps its last analyzer);
  // nullptr once it has gone.
  std::shared_ptr<DataLayer> ParentDataLayer() const { return parentDataLayer_.lock(); }
  void ParentDataLayer(const std::shared_ptr<DataLayer>& value) { parentDataLayer_ = value; }

  // The object that handed the analyzer out: the DataLayer or an extract (which implements
  // AnalyzerParent). Pivot sorts and walks the records through it. Held weakly.
  std::shared_ptr<Object> Parent() const { return parent_.lock(); }
  void Parent(const std::shared_ptr<Object>& value) { parent_ = value; }

  // Target = field op field, for every record (operators "+", "-", "*", "/", "^"). A name that
  // is not found, or another operator, gives one message and touches no record. Results are
  // doubles, rounded half to even to RoundToDigits decimals unless 99; GermanKeyboard reads
  // "," as the decimal point. A zero divisor gives 0 and a message per record.
  void CalculateFields(const std::string& SourceFieldName1, const std::string& strOperator,
                       const std::string& SourceFieldName2, const std::string& TargetFieldName,
                       const int32_t& RoundToDigits = 99, const bool& GermanKeyboard = false);
  // Target = field op dblvalue, for every record; as CalculateFields.
  void CalculateFieldAndValue1(const std::string& SourceFieldName, const std::string& strOperator,
                               const double& dblvalue, const std::string& TargetFieldName,
                               const int32_t& RoundToDigits = 99,
                               const bool& GermanKeyboard = false);
  // Target = the formula with every "<Field>" replaced by the text of the record's value, for
  // every record. WantHelp first shows the "Hilfe" box. An unknown target changes nothing; a
  // missing ">" or an unknown field reference stops at the first record (which gets 0); a
  // formula that fails to evaluate gives 0 for that record without a message.
  void CalculateFormula(const std::string& FormulaString, const std::string& TargetFieldName,
                        const int32_t& RoundToDigits = 99, const bool& WantHelp = false,
                        const bool& GermanKeyboard = false);
  // Target = dblvalue op field, for every record; as CalculateFields.
  void CalculateFieldAndValue2(const double& dblvalue, const std::string& strOperator,
                               const std::string& SourceFieldName,
                               const std::string& TargetFieldName,
                               const int32_t& RoundToDigits = 99,
                               const bool& GermanKeyboard = false);

  // For every record: when (value1 Operator value2) holds, FieldNameToFill gets the fill
  // value, otherwise the else value when one is given. Each of the four variants names a field
  // (when its text is a column name) or is a literal. Operators "=", ">", "<", "<>"; others
  // skip the record. Without NumericCompare values compare as values (a number is less than
  // any text); with it both read by the leading-number rule with "," as ".". Failures at a
  // record leave it unchanged and give one message at the end.
  void FillIf(const Variant& FieldNameOrValue1, const std::string& Operator,
              const Variant& FieldNameOrValue2, const std::string& FieldNameToFill,
              const Variant& FillWithFieldnameOrValue,
              const std::optional<Variant>& ElseFillWithFieldnameOrValue = std::nullopt,
              const bool& NumericCompare = false);

  // Number of records whose field equals SearchValue: as values with MatchCase, otherwise as
  // trimmed lower-case texts. An unknown field gives 0; nothing is reported.
  int32_t OccurrenceCount(const std::string& FieldName, const Variant& SearchValue,
                          const bool& MatchCase = false);

  // A new DataLayer with a virtual table "Pivot" (columns ID, the criteria field unless it is
  // a value field, then the value fields): one row per distinct criteria text in ascending
  // sort order, each value field summed by the leading-number rule. Sorts the Parent by the
  // criteria field and leaves its cursor on the last record. Up to 100 value fields, up to
  // the first empty entry of the ";" list. The identifier column is "ID" unless a field of
  // the data is named so (blanks and case aside): then the first free of ID_1, ID_2, ...
  // Never raises; a failure gives one message.
  std::shared_ptr<DataLayer> Pivot(const std::string& ValueFieldsDividedBySemicolon,
                                   const std::string& CriteriaField,
                                   const bool& WithProgressBar = false);
  // A new DataLayer with a virtual table "Pivot" (ID, the criteria field, Count): one row per
  // value of SingleOccurrence with its OccurrenceCount (case ignored). Leaves the Parent alone.
  // A criteria field named like "ID" or "Count" keeps that name; the own column becomes ID_1
  // or Count_1 instead.
  std::shared_ptr<DataLayer> PivotCountOnly(const std::string& CriteriaField);

  // The records the analyzer reads and writes: the owner's own list (shared, not copied).
  void RecordCollection(const std::shared_ptr<RecordList>& value) { records_ = value; }

  // Replaces SourceValue by TargetValue in the field of every record: as values, or (with
  // StringCompare, MatchCase or PartOnly) as trimmed texts, case ignored unless MatchCase;
  // PartOnly also replaces inside the text (case included). Found values are written as text.
  // A failure stops at that record with one message.
  void ReplaceField(const std::string& FieldName, const Variant& SourceValue,
                    const Variant& TargetValue, const bool& StringCompare, const bool& MatchCase,
                    const bool& PartOnly);

  // The distinct values of the field, ascending by value comparison (numbers before texts,
  // texts by character codes), each once; empty for an unknown field. Nothing is reported.
  std::shared_ptr<Collection<Variant>> SingleOccurrence(const std::string& FieldName);

  // Library access: the record list (nullptr before RecordCollection).
  const std::shared_ptr<RecordList>& Records() const { return records_; }

 private:
  // The field references of a formula: each "<name>" with the column FieldID gives for it.
  struct FormulaReferences {
    std::vector<std::string> patterns;  // "<name>", in the order they were found
    std::vector<int32_t> positions;     // 0 for a name that is not a column
  };
  // Collects the references; False (and the missing-bracket message) for a "<" without ">".
  bool CollectReferences(const std::string& formula, FormulaReferences& refs);
  // The two-operand calculation shared by the field calculations.
  double Calc(const Variant& a, const std::string& strOperator, const Variant& b,
              int32_t RoundToDigits, bool GermanKeyboard);
  // One record's formula value; sets stopFlag when a field reference cannot be read. `shape`
  // (when given) evaluates the prepared formula without building its text.
  double CalcFormulaField(const clsOfflineRecord& record, const std::string& formula,
                          const FormulaReferences& refs, FormulaTemplate* shape,
                          std::vector<std::string>& texts, int32_t RoundToDigits, bool& stopFlag,
                          bool GermanKeyboard);
  // The shared loop of CalculateFields, CalculateFieldAndValue1 and CalculateFieldAndValue2.
  void CalculateBinary(const char* member, const char* notFoundMember, const std::string* field1,
                       const double* value1, const std::string& strOperator,
                       const std::string* field2, const double* value2,
                       const std::string& TargetFieldName, int32_t RoundToDigits,
                       bool GermanKeyboard);
  // Column position of a name through ParentDataLayer, 0 when unknown, leaving no line.
  int32_t ColumnOf(const std::string& name) const;
  // Appends a numbered line to the error list (through ParentDataLayer when it lives).
  void Report(const std::string& text) const;
  // The parent's cursor interface (the extract itself, or an adapter for a DataLayer).
  std::shared_ptr<AnalyzerParent> CursorParent() const;

  std::weak_ptr<DataLayer> parentDataLayer_;
  std::weak_ptr<Object> parent_;
  std::shared_ptr<RecordList> records_;
};

}  // namespace bontaro
