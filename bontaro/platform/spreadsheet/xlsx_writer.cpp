/*
 * Turns a workbook in memory into an .xlsx file through libxlsxwriter. WriteXlsx opens a library
 * workbook on the temporary path it is handed, WriteSheets fills it sheet by sheet and then adds
 * the defined names, and closing it writes the package. Each failure, from a bad cell value to a
 * library error code, becomes a raised error that names the place, so one unstorable value ends
 * the whole save.
 */
#include "bontaro/platform/spreadsheet/xlsx_writer.h"

#include <cmath>
#include <cstdio>

#include <xlsxwriter.h>

#include "bontaro/platform/spreadsheet/file_output.h"
#include "bontaro/platform/spreadsheet/text_fields.h"
#include "bontaro/platform/spreadsheet/workbook.h"
#include "bontaro/platform/spreadsheet/worksheet.h"
#include "bontaro/platform/spreadsheet/xl_error.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::xl {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A text as the package carries it: characters XML cannot hold (control characters, and CR,
// which XML reads as LF) in the "_xHHHH_" escape form, and the "_" of anything that reads
// like an escape ("_x" and four hex digits) escaped itself ("_x005F_"), so every text reads
// back exactly, whatever follows it.
std::string PackageText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because the bytes of a multi-byte UTF-8 character could be negative as plain char
    // and would then pass the test for control characters below.
    const auto c = static_cast<unsigned char>(text[i]);
    // Only the underscore is replaced here; the "x" and the digits follow as ordinary characters.
    // The text "_x000D_" becomes "_x005F_x000D_", while a real CR becomes "_x000D_", so the two
    // stay apart.
    if (c == '_' && i + 5 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
        IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5])) {
      out += "_x005F_";
    } else if (c < 0x20 && c != '\t' && c != '\n') {
      // Seven characters and the closing NUL fill this exactly.
      char escape[8];
      std::snprintf(escape, sizeof escape, "_x%04X_", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void Check(lxw_error err, const std::string& what) {
  if (err != LXW_NO_ERROR) RaiseXl(what + ": " + lxw_strerror(err) + ".");
}

// Writes every sheet into the open libxlsxwriter workbook.
void WriteSheets(const Workbook& wb, lxw_workbook* out) {
  // The formats belong to the library workbook, which frees them when it is closed.
  lxw_format* dateFormat = workbook_add_format(out);
  format_set_num_format(dateFormat, "yyyy-mm-dd");
  lxw_format* dateTimeFormat = workbook_add_format(out);
  format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
  lxw_format* timeFormat = workbook_add_format(out);
  format_set_num_format(timeFormat, "hh:mm:ss");
  const auto active = wb.ActiveSheet();
  for (int32_t i = 1; i <= wb.WorksheetCount(); ++i) {
    const auto ws = wb.Worksheets(i);
    lxw_worksheet* sheet = workbook_add_worksheet(out, ws->Name().c_str());
    if (!sheet) RaiseXl("The sheet name '" + ws->Name() + "' cannot be written.");
    if (ws == active) worksheet_activate(sheet);
    ws->Store().ForEach([&](int32_t row, int32_t col, const Variant& v) {
      const auto r = static_cast<lxw_row_t>(row - 1);
      const auto c = static_cast<lxw_col_t>(col - 1);
      // The store counts rows and columns from 1, libxlsxwriter from 0: row 3, column 2 is written
      // at (2, 1) but reported as B3.
      const std::string where = ws->Name() + "!" + ColumnLetters(col) + std::to_string(row);
      if (v.IsString()) {
        if (!IsValidUtf8(v.AsString())) RaiseXl("The text in " + where + " is not valid UTF-8.");
        if (v.AsString().find('\0') != std::string_view::npos)
          RaiseXl("The text in " + where + " holds a NUL character, which a workbook file " +
                  "cannot store.");
        Check(worksheet_write_string(sheet, r, c, PackageText(v.AsString()).c_str(), nullptr),
              "Cannot write the text in " + where);
      } else if (v.IsBoolean()) {
        Check(worksheet_write_boolean(sheet, r, c, v.AsBoolean() ? 1 : 0, nullptr),
              "Cannot write " + where);
      } else if (v.IsDateValue()) {
        const double serial = v.AsDate();
        // The format alone marks the number as a date: 45000 gets the date format, 0.25 the time
        // format (06:00:00) and 45000.25 both parts.
        lxw_format* f = serial == std::floor(serial)  ? dateFormat
                        : (serial >= 0 && serial < 1) ? timeFormat
                                                      : dateTimeFormat;
        Check(worksheet_write_number(sheet, r, c, serial, f), "Cannot write " + where);
      } else if (v.IsNumber()) {
        Check(worksheet_write_number(sheet, r, c, v.NumberAsDouble(), nullptr),
              "Cannot write " + where);
      } else {
        RaiseXl("The value in " + where + " cannot be stored in a workbook file.");
      }
    });
  }
  // Names follow the sheets, since libxlsxwriter looks up the sheet of a local name such as
  // Sheet1!Total among those already added.
  const auto names = wb.Names();
  for (int32_t i = 1; i <= names->Count(); ++i) {
    const auto n = names->Item(i);
    Check(workbook_define_name(out, n->Name().c_str(), n->RefersTo().c_str()),
          "Cannot write the name '" + n->Name() + "'");
  }
}

}  // namespace

void WriteXlsx(const Workbook& wb, const std::string& path) {
  WriteFileReplacing(path, [&](const std::string& tmp) {
    lxw_workbook* out = workbook_new(tmp.c_str());
    if (!out) RaiseXl("Cannot create '" + path + "'.");
    try {
      // Tested here because libxlsxwriter would add an empty sheet of its own on closing.
      if (wb.WorksheetCount() == 0) RaiseXl("A workbook without sheets cannot be saved.");
      WriteSheets(wb, out);
    } catch (...) {
      workbook_close(out);  // frees it; the partial file is removed by WriteFileReplacing
      throw;
    }
    // Outside the try block on purpose: workbook_close frees the workbook even when it fails, so
    // the handler above must not close it again.
    Check(workbook_close(out), "Cannot write '" + path + "'");
  });
}

}  // namespace bontaro::xl
