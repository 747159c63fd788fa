// Numeric codes of the database engine's object model: field types, recordset types and
// options, field attributes and the database creation constants.
#pragma once

#include <cstdint>

namespace bontaro::dao {

// Field type codes.
inline constexpr int32_t dbBoolean = 1;
inline constexpr int32_t dbByte = 2;
inline constexpr int32_t dbInteger = 3;
inline constexpr int32_t dbLong = 4;
inline constexpr int32_t dbCurrency = 5;
inline constexpr int32_t dbSingle = 6;
inline constexpr int32_t dbDouble = 7;
inline constexpr int32_t dbDate = 8;
inline constexpr int32_t dbBinary = 9;
inline constexpr int32_t dbText = 10;
inline constexpr int32_t dbLongBinary = 11;
inline constexpr int32_t dbMemo = 12;
inline constexpr int32_t dbGUID = 15;
inline constexpr int32_t dbBigInt = 16;

// Recordset types.
inline constexpr int32_t dbOpenTable = 1;
inline constexpr int32_t dbOpenDynaset = 2;
inline constexpr int32_t dbOpenSnapshot = 4;
inline constexpr int32_t dbOpenForwardOnly = 8;

// Recordset options (only dbReadOnly changes behaviour; the others are accepted).
inline constexpr int32_t dbDenyWrite = 1;
inline constexpr int32_t dbReadOnly = 4;
inline constexpr int32_t dbAppendOnly = 8;
inline constexpr int32_t dbFailOnError = 128;
inline constexpr int32_t dbSeeChanges = 512;

// Field attributes.
inline constexpr int32_t dbFixedField = 1;
inline constexpr int32_t dbVariableField = 2;
inline constexpr int32_t dbAutoIncrField = 16;
inline constexpr int32_t dbUpdatableField = 32;

// TableDef attributes.
inline constexpr int32_t dbSystemObject = static_cast<int32_t>(0x80000002u);

// Edit modes of a recordset.
inline constexpr int32_t dbEditNone = 0;
inline constexpr int32_t dbEditInProgress = 1;
inline constexpr int32_t dbEditAdd = 2;

// Database creation: the general locale text and the version-4.0 file option.
inline constexpr const char* dbLangGeneral = ";LANGID=0x0409;CP=1252;COUNTRY=0";
inline constexpr int32_t dbVersion40 = 64;

// Default size of a text field created without a size.
inline constexpr int32_t kDefaultTextSize = 255;

}  // namespace bontaro::dao
