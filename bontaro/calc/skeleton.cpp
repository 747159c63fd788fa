// Placeholder bodies until the operations land (interface skeleton).
#include "bontaro/calc/analyzer.h"
#include "bontaro/calc/formula.h"
#include "bontaro/datalayer/data_layer.h"

namespace bontaro {

// The Calculate methods of this class and FillIf have empty bodies here: a call returns normally
// and changes nothing. Leaving the parameters unnamed avoids unused-parameter warnings.
void clsAnalyzer::CalculateFields(const std::string&, const std::string&, const std::string&,
                                  const std::string&, const int32_t&, const bool&) {}
void clsAnalyzer::CalculateFieldAndValue1(const std::string&, const std::string&, const double&,
                                          const std::string&, const int32_t&, const bool&) {}
void clsAnalyzer::CalculateFormula(const std::string&, const std::string&, const int32_t&,
                                   const bool&, const bool&) {}
void clsAnalyzer::CalculateFieldAndValue2(const double&, const std::string&, const std::string&,
                                          const std::string&, const int32_t&, const bool&) {}
void clsAnalyzer::FillIf(const Variant&, const std::string&, const Variant&, const std::string&,
                         const Variant&, const std::optional<Variant>&, const bool&) {}
// The result is 0 for all arguments, without a look at any record.
int32_t clsAnalyzer::OccurrenceCount(const std::string&, const Variant&, const bool&) {
  return 0;
}
// The result comes straight from DataLayer::Create(), so nothing in it depends on the arguments.
std::shared_ptr<DataLayer> clsAnalyzer::Pivot(const std::string&, const std::string&, const bool&) {
  return DataLayer::Create();
}
std::shared_ptr<DataLayer> clsAnalyzer::PivotCountOnly(const std::string&) {
  return DataLayer::Create();
}
void clsAnalyzer::ReplaceField(const std::string&, const Variant&, const Variant&, const bool&,
                               const bool&, const bool&) {}
// As with Pivot, the result is what Create() gives; no value is put into the collection here.
std::shared_ptr<Collection<Variant>> clsAnalyzer::SingleOccurrence(const std::string&) {
  return Collection<Variant>::Create();
}

Formula::Formula() : parts_(PartList::Create()) {}
std::shared_ptr<Formula> Formula::Create() {
  return std::make_shared<Formula>();
}
// Returns 0 without reading the parts or setting an error, so this 0 is not a computed result.
double Formula::CalcFormula() {
  return 0;
}
// The token is not looked at: "+" gives "VL" just as "12" does.
std::string Formula::ClassifyToken(std::string_view) {
  return "VL";
}
// Returns false at once, before any marking or splitting, and sets no error state.
bool Formula::Tokenize() {
  return false;
}

}  // namespace bontaro
