// The defined names of a workbook: a name, the reference text it stands for ("=Sheet1!$A$1"),
// and the range that reference points to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/runtime/object.h"

namespace bontaro::xl {

class Range;
class Workbook;

// One defined name (the application's Name object).
class DefinedName : public Object {
 public:
  DefinedName(std::weak_ptr<Workbook> workbook, std::string name, std::string refersTo);

  // The name as defined; a name that belongs to one sheet reads "Sheet!Name".
  const std::string& Name() const { return name_; }
  // The reference text, always with a leading "=" ("=Sheet1!$A$1:$B$3", "=5").
  const std::string& RefersTo() const { return refersTo_; }
  // The range the reference points to. 1004 when the reference is no cell block of a sheet
  // of this workbook (a constant, a formula, a sheet that does not exist, "#REF!").
  std::shared_ptr<Range> RefersToRange() const;

 private:
  std::weak_ptr<Workbook> workbook_;
  std::string name_;
  std::string refersTo_;
};

class Names : public Object {
 public:
  explicit Names(std::weak_ptr<Workbook> workbook) : workbook_(std::move(workbook)) {}

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // By position from 1 (9 outside 1..Count) ...
  std::shared_ptr<DefinedName> Item(int32_t index) const;
  // ... or by name, letter case ignored (1004 when there is no such name).
  std::shared_ptr<DefinedName> Item(const std::string& name) const;
  // Defines (or redefines) `name` as `refersTo` ("=" added when missing). The name must start
  // with a letter, "_" or "\" and hold only letters, digits, "_", "." and "\", optionally
  // behind "Sheet!" for a sheet's own name; it must not look like a cell address. 1004
  // otherwise.
  std::shared_ptr<DefinedName> Add(const std::string& name, const std::string& refersTo);
  // Adds a name read from a file as it stands there (the reader checked its text).
  void AddLoaded(const std::string& name, const std::string& refersTo);
  // Removes a name (1004 when there is none).
  void Delete(const std::string& name);

 private:
  std::weak_ptr<Workbook> workbook_;
  std::vector<std::shared_ptr<DefinedName>> items_;
};

}  // namespace bontaro::xl
