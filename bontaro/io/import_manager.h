// clsImportManager: the import objects of one DataLayer (DataLayer.Import hands it out). Each
// AddCSVImport makes one clsCSV for the manager's ParentDataLayer.
#pragma once

#include <cstdint>
#include <memory>

#include "bontaro/io/csv_import.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"

namespace bontaro {

class DataLayer;

class clsImportManager : public Object {
 public:
  static std::shared_ptr<clsImportManager> Create();

  // The DataLayer to be filled; held weakly (the DataLayer owns its manager).
  std::shared_ptr<DataLayer> ParentDataLayer() const { return parent_.lock(); }
  void ParentDataLayer(const std::shared_ptr<DataLayer>& value) { parent_ = value; }

  // Creates a clsCSV with this manager's ParentDataLayer, appends it and returns the new Count.
  int32_t AddCSVImport();

  // Number of import objects.
  int32_t Count() const { return imports_.Count(); }

  // The import object at 1-based Index; no object for 0 or an Index beyond Count. A negative
  // Index raises 9 "Subscript out of range".
  std::shared_ptr<clsCSV> CSVImport(const int32_t& Index) const;

 private:
  std::weak_ptr<DataLayer> parent_;
  Collection<std::shared_ptr<clsCSV>> imports_;
};

}  // namespace bontaro
