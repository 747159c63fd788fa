// The rows a Save is about to update, read before its record loop; see saving_prefetch.h.
#include "bontaro/datalayer/saving_prefetch.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "bontaro/platform/dao/row_writer.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/schema/sql_identifier.h"

namespace bontaro {

namespace {
// A whole-number value as a 64-bit integer; False for every other kind of value.
bool WholeNumber(const Variant& v, int64_t& out) {
  switch (v.VarType()) {
    case vbByte:
      out = v.AsByte();
      return true;
    case vbInteger:
      out = v.AsInteger();
      return true;
    case vbLong:
      out = v.AsLong();
      return true;
    case vbLongLong:
      out = v.AsLongLong();
      return true;
    default:
      return false;
  }
}
}  // namespace

bool SavePrefetch::KeyOf(const Variant& id, int64_t& key) {
  if (WholeNumber(id, key)) return true;
  try {
    const double d = CDbl(id);
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
    const auto whole = static_cast<long long>(d);
    if (static_cast<double>(whole) != d) return false;
    key = whole;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool SavePrefetch::Load(dao::RowWriter& writer, const std::string& view, std::vector<int64_t> ids) {
  rows_.clear();
  index_.clear();
  idColumn_ = -1;
  try {
    const int32_t idColumn = writer.IndexOf("ID");
    if (idColumn < 0 || ids.empty() || writer.WritesMayReachOtherRows()) return false;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    // One statement for every chunk: a short last chunk repeats its last id.
    const size_t chunk = std::min(kChunk, ids.size());
    std::string sql = "SELECT * FROM " + QuoteIdentifier(view) + " WHERE ID IN (";
    for (size_t i = 1; i <= chunk; ++i) sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
    sql += ")";

    const size_t width = static_cast<size_t>(writer.ColumnCount());
    rows_.reserve(ids.size() * width);
    index_.reserve(ids.size());
    std::vector<Variant> params(chunk);
    for (size_t start = 0; start < ids.size(); start += chunk) {
      for (size_t i = 0; i < chunk; ++i)
        params[i] = Variant(static_cast<long long>(ids[std::min(start + i, ids.size() - 1)]));
      const size_t first = rows_.size();
      const size_t read = writer.ReadRows(sql, params, rows_);
      for (size_t r = 0; r < read; ++r) {
        const size_t offset = first + r * width;
        int64_t key = 0;
        if (!WholeNumber(rows_[offset + static_cast<size_t>(idColumn)], key) ||
            !index_.emplace(key, offset).second) {
          rows_.clear();
          index_.clear();
          return false;
        }
      }
    }
    idColumn_ = idColumn;
    return true;
  } catch (const std::exception&) {
    rows_.clear();
    index_.clear();
    return false;
  }
}

const Variant* SavePrefetch::Find(int64_t key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : &rows_[it->second];
}

void SavePrefetch::Forget(int64_t key) {
  index_.erase(key);
}

}  // namespace bontaro
