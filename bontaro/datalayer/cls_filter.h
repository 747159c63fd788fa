// clsFilter: the record of one DataLayer::Filter call (column, operator, compare value and
// whether it was added to an active filter), kept in the DataLayer's filter history so that a
// reload can apply the same filters again.
#pragma once

#include <memory>
#include <string>

#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class clsFilter : public Object {
 public:
  // A new record with empty texts, an empty compare value and bolAdditionalFilter False.
  static std::shared_ptr<clsFilter> Create();

  // The column name as passed to Filter.
  std::string strFieldname() const { return fieldname_; }
  void strFieldname(const std::string& value) { fieldname_ = value; }
  // The operator as passed to Filter (not inverted).
  std::string strOperator() const { return operator_; }
  void strOperator(const std::string& value) { operator_ = value; }
  // The compare value as passed to Filter.
  Variant varCompareValue() const { return compareValue_; }
  void varCompareValue(const Variant& value) { compareValue_ = value; }
  // Whether the filter was added to an active one.
  bool bolAdditionalFilter() const { return additional_; }
  void bolAdditionalFilter(const bool& value) { additional_ = value; }

 private:
  std::string fieldname_;
  std::string operator_;
  Variant compareValue_;
  bool additional_ = false;
};

}  // namespace bontaro
