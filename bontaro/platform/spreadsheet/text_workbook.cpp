/*
 * Turns delimited text into the cells of a new sheet, and writes the active sheet back out as
 * quoted text. A file is size-checked and loaded whole, then handed to ReadTextBuffer, which
 * settles the encoding, adds the sheet and lets ParseDelimited fill its store through
 * GeneralValue. Writing builds the complete output in memory before the file is touched. Unknown
 * formats, oversized input and failed reads or writes leave as exceptions.
 */
#include "bontaro/platform/spreadsheet/text_workbook.h"

#include <filesystem>
#include <fstream>

#include "bontaro/platform/spreadsheet/file_output.h"
#include "bontaro/platform/spreadsheet/text_fields.h"
#include "bontaro/platform/spreadsheet/workbook.h"
#include "bontaro/platform/spreadsheet/worksheet.h"
#include "bontaro/platform/spreadsheet/xl_error.h"
#include "bontaro/platform/spreadsheet/xlsx_reader.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro::xl {
namespace {

char DelimiterOf(int32_t format) {
  switch (format) {
    case 1:
      return '\t';
    case 2:
      return ',';
    case 3:
      return ' ';
    case 4:
      return ';';
    case 5:
      return 0;
    default:
      RaiseXlRuntime(5);
  }
}

// Fills `store` from delimited text: fields at `delim` (none when 0), "..." quoting that may
// span line breaks, lines ended by LF, CR or CR LF, a last line without an end kept.
void ParseDelimited(std::string_view text, char delim, CellStore& store) {
  const int64_t maxCells = XlsxLimits{}.maxCells;
  int64_t row = 1;
  int64_t col = 1;
  std::string field;
  bool lineOpen = false;  // something of the current line has been read
  auto emit = [&] {
    // The position is checked even for an empty field, so blank lines past the last row raise too.
    if (row > kMaxRows || col > kMaxColumns)
      RaiseXl("The text file does not fit into a worksheet (" + std::to_string(kMaxRows) +
              " rows, " + std::to_string(kMaxColumns) + " columns).");
    Variant v = GeneralValue(field);
    // Empty fields take up a column but are neither stored nor counted.
    if (!v.IsEmpty()) {
      if (store.Count() >= maxCells)
        RaiseXl("The text file holds more than " + std::to_string(maxCells) + " values.");
      store.Set(static_cast<int32_t>(row), static_cast<int32_t>(col), std::move(v));
    }
    field.clear();
  };
  size_t i = 0;
  bool fieldStart = true;
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted field only at the field's start; in ab"c it is an ordinary character.
    // Without a closing quote the field runs to the end of the text.
    if (fieldStart && c == '"') {
      lineOpen = true;
      fieldStart = false;
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        field += text[i];
      }
      continue;
    }
    if (c == '\r' || c == '\n') {
      emit();
      ++row;
      col = 1;
      lineOpen = false;
      fieldStart = true;
      // CR LF is one line end; taken as two it would add a blank row after each line.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    lineOpen = true;
    if (delim && c == delim) {
      emit();
      ++col;
      fieldStart = true;
      ++i;
      continue;
    }
    fieldStart = false;
    field += c;
    ++i;
  }
  // Text that ends with a line break has no open line left, so "a" plus LF fills one row and
  // starts no second.
  if (lineOpen) emit();
}

std::string StemOf(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  // A dot in first place is kept: "report.v2.csv" gives "report.v2", but ".csv" stays ".csv".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

void ReadTextBuffer(std::string text, int32_t format, const std::string& name,
                    const std::shared_ptr<Workbook>& wb) {
  // An unknown format raises here, before a sheet is added.
  const char delim = DelimiterOf(format);
  // The byte order mark goes first, or it would become part of the first cell.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (!IsValidUtf8(text)) text = Windows1252ToUtf8(text);
  auto ws = wb->AddWorksheet(SheetNameFrom(name));
  ParseDelimited(text, delim, ws->Store());
}

void ReadTextWorkbook(const std::string& path, int32_t format,
                      const std::shared_ptr<Workbook>& wb) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) RaiseXl("Cannot read '" + path + "': " + ec.message() + ".");
  if (size > static_cast<uintmax_t>(kMaxTextFileBytes))
    RaiseXl("'" + path + "' is larger than the 256 MiB a text file may have.");
  std::ifstream in(path, std::ios::binary);
  if (!in) RaiseXl("Cannot read '" + path + "'.");
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  // The file may have shrunk since its size was taken; only the bytes read are kept.
  text.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) RaiseXl("Cannot read '" + path + "'.");
  ReadTextBuffer(std::move(text), format, StemOf(path), wb);
}

void WriteTextWorkbook(const Workbook& wb, const std::string& path) {
  const auto ws = wb.ActiveSheet();
  std::string out;
  if (ws) {
    const CellBlock used = ws->Store().UsedBlock();
    // Rows and columns count from 1, not from the first used cell, so leading blank rows and
    // columns are kept.
    for (int32_t r = 1; r <= used.bottom; ++r) {
      for (int32_t c = 1; c <= used.right; ++c) {
        if (c > 1) out += ';';
        const std::string text = CStr(ws->Store().Get(r, c));
        if (text.find_first_of(";\"\r\n") == std::string::npos) {
          out += text;
          continue;
        }
        out += '"';
        for (char ch : text) {
          if (ch == '"') out += '"';
          out += ch;
        }
        out += '"';
      }
      out += "\r\n";
    }
  }
  WriteFileReplacing(path, [&](const std::string& tmp) {
    std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    // Buffered data may fail to reach the file until the close, so the stream is tested after it.
    if (!file) RaiseXl("Cannot write '" + path + "'.");
  });
}

}  // namespace bontaro::xl
