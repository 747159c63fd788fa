// Index definitions and the Indexes collection of a table.
#include "bontaro/platform/dao/index.h"

#include <strings.h>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/tabledef.h"

namespace bontaro::dao {

namespace {
// Holds index definitions and keeps a table's collection of them. An Index can be changed until
// appended_ is set; after that its setters raise kErrInvalidOperation. When the owning table is
// stored, Indexes hands additions, drops and re-reads to that TableDef; otherwise it edits its own
// list alone. Names match regardless of letter case throughout.
bool SameName(std::string_view a, std::string_view b) {
  // The sizes must match first: strncasecmp sees only a.size() characters, so "Key" would
  // otherwise equal "KeyId".
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

std::shared_ptr<Index> Index::Create() {
  return std::make_shared<Index>();
}

void Index::Name(const std::string& value) {
  if (appended_) RaiseDao(kErrInvalidOperation, "DAO.Index");
  name_ = value;
}

void Index::Fields(const std::string& names) {
  if (appended_) RaiseDao(kErrInvalidOperation, "DAO.Index");
  // Cleared in place, so callers already holding the collection from Fields() see the new names.
  fields_->items_.clear();
  size_t start = 0;
  // With <=, a text ending in ";" gets one last empty part, which is skipped. "+A; -B" yields A,
  // then B; an empty text leaves no fields, which Indexes::Append refuses.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    std::string part = names.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) part.erase(0, 1);
    if (!part.empty()) fields_->Append(CreateField(part));
    start = end + 1;
  }
}

std::shared_ptr<Field> Index::CreateField(const std::string& name) {
  auto f = Field::Create();
  f->MutableMeta().name = name;
  f->MutableMeta().column = name;
  return f;
}

void Index::Primary(const bool& value) {
  if (appended_) RaiseDao(kErrInvalidOperation, "DAO.Index");
  primary_ = value;
}

void Index::Unique(const bool& value) {
  if (appended_) RaiseDao(kErrInvalidOperation, "DAO.Index");
  unique_ = value;
}

std::shared_ptr<Index> Indexes::Item(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseDao(kErrItemNotFound, "DAO.Indexes");
  return items_[static_cast<size_t>(index)];
}

std::shared_ptr<Index> Indexes::Item(std::string_view name) const {
  for (const auto& ix : items_)
    if (SameName(ix->name_, name)) return ix;
  RaiseDao(kErrItemNotFound, "DAO.Indexes");
}

void Indexes::Append(const std::shared_ptr<Index>& index) {
  if (!index) RaiseRuntimeError(91);
  if (index->name_.empty() || index->fields_->Count() == 0) RaiseDao(3264, "DAO.Indexes");
  for (const auto& ix : items_)
    if (SameName(ix->name_, index->name_))
      throw DaoError(kErrObjectExists, "DAO.Indexes", ObjectExistsText(index->name_));
  // An expired or unset table locks to null, and the index then just joins the list.
  auto table = table_.lock();
  if (table && table->IsStored()) {
    table->AddIndex(index);  // re-reads the stored indexes
    return;
  }
  items_.push_back(index);
}

void Indexes::Delete(const std::string& name) {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!SameName(items_[i]->name_, name)) continue;
    auto table = table_.lock();
    if (table && table->IsStored()) {
      // Passes the index's own spelling of the name, not the caller's.
      table->DropIndex(items_[i]->name_);
      return;
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  RaiseDao(kErrItemNotFound, "DAO.Indexes");
}

void Indexes::Refresh() {
  auto table = table_.lock();
  if (table && table->IsStored()) table->Reload();
}

}  // namespace bontaro::dao
