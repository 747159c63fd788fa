// Type mapping between the engine's type codes and SQLite: declared column types written for
// each code, codes read back from declared types (other programs' files by SQLite's affinity
// rules), and the storage form of values (Dates as ISO text, Booleans as -1 / 0).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "bontaro/platform/dao/column_meta.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::dao {

// Declared type for a type code and size: BOOLEAN, BYTE, SHORT, LONG, CURRENCY, SINGLE,
// DOUBLE, DATETIME, BINARY(n), TEXT(n), LONGBINARY, LONGTEXT (memo), GUID, BIGINT.
std::string DeclaredTypeFor(int32_t type, int32_t size);

// Type code and size read from a declared type (empty: typeFromValue). Integer types other
// than LONG read as Long columns that take 64-bit values (wideInteger).
void ApplyDeclaredType(std::string_view declared, ColumnMeta& meta);

// Byte size reported for fixed-size types (Boolean 1, Long 4, ...), 0 for others.
int32_t FixedSizeOf(int32_t type);

// Reads column `col` of the current row of `stmt` as a Variant of the column's type.
Variant ReadValue(sqlite3_stmt* stmt, int col, const ColumnMeta& meta);

// Type code of a value (for columns without declared type).
int32_t TypeOfValue(const Variant& value);

// ISO text "yyyy-mm-dd hh:mm:ss" of a date serial, and the serial of such a text (also
// "yyyy-mm-dd", a "T" separator, fractional seconds and a trailing "Z"); False when not ISO.
std::string DateToIso(double serial);
bool IsoToDate(std::string_view text, double& serial);

}  // namespace bontaro::dao
