// clsImportManager and DataLayer.Import: the import objects handed out by a DataLayer.
#include "bontaro/io/import_manager.h"

#include <exception>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {

std::shared_ptr<clsImportManager> clsImportManager::Create() {
  return std::make_shared<clsImportManager>();
}

int32_t clsImportManager::AddCSVImport() {
  // The parent is held weakly, so lock() passes on a null parent once the DataLayer is gone.
  auto import = clsCSV::Create();
  import->ParentDataLayer(parent_.lock());
  imports_.Add(import);
  // The new Count is also the 1-based index of the import just added: the first call returns 1,
  // which CSVImport(1) accepts.
  return imports_.Count();
}

std::shared_ptr<clsCSV> clsImportManager::CSVImport(const int32_t& Index) const {
  if (Index == 0 || Index > imports_.Count()) return nullptr;
  return imports_.Item(Index);  // a negative index raises 9
}

std::shared_ptr<clsImportManager> DataLayer::Import() {
  if (loaded_) {
    ui::MsgBox("Sie können keinen Import starten, wenn das Recordset bereits gesetzt ist. ",
               ui::vbInformation | ui::vbOKOnly, "Bontaro DataLayer: Import");
    return nullptr;
  }
  try {
    // The manager is made once and kept, so later calls see the imports added earlier. It is
    // stored only after its parent is set; an exception before that leaves the member empty for
    // another try.
    if (!importManager_) {
      auto manager = clsImportManager::Create();
      manager->ParentDataLayer(shared_from_this());
      importManager_ = std::move(manager);
    }
    return importManager_;
  } catch (const std::exception& e) {
    ErrorStatus("Could not start Import class: " + DescriptionOf(e));
    return nullptr;
  }
}

}  // namespace bontaro
