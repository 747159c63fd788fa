// clsAnalyzer: object, references and lookups. The operations live in their own files.
#include "bontaro/calc/analyzer.h"

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/component_state.h"

namespace bontaro {

std::shared_ptr<clsAnalyzer> clsAnalyzer::Create() {
  return std::make_shared<clsAnalyzer>();
}

int32_t clsAnalyzer::ColumnOf(const std::string& name) const {
  auto layer = ParentDataLayer();
  // FieldID is asked only for names the layer has confirmed; a data layer that has gone also gives
  // 0.
  if (!layer || !layer->CheckContainsFieldName(name)) return 0;
  return layer->FieldID(name);
}

void clsAnalyzer::Report(const std::string& text) const {
  if (auto layer = ParentDataLayer()) {
    layer->ErrorStatus(text);
  } else {
    AppendError(text);
  }
}

std::shared_ptr<AnalyzerParent> clsAnalyzer::CursorParent() const {
  auto parent = Parent();
  if (!parent) return nullptr;
  // An extract implements the interface itself. The returned pointer shares ownership of the
  // parent while pointing at its AnalyzerParent part, so the extract stays alive as long as the
  // cursor is held.
  if (auto* own = dynamic_cast<AnalyzerParent*>(parent.get()))
    return std::shared_ptr<AnalyzerParent>(parent, own);
  // A DataLayer gets a new adapter on each call; any other parent gives nullptr.
  if (auto layer = std::dynamic_pointer_cast<DataLayer>(parent))
    return std::make_shared<DataLayerAnalyzerParent>(layer);
  return nullptr;
}

}  // namespace bontaro
