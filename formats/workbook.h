// Tables written as sheets of an Excel workbook (.xlsx) through
// libxlsxwriter in its constant-memory mode: each row goes out as it comes,
// each value as its type (numbers, dates, times, booleans, texts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/cells.h"
#include "formats/values.h"

struct Workbook;

// What a table's sheet could not hold as it is.
struct SheetNotices {
    unsigned long cut_texts = 0;    // texts past 32,767 characters, cut there
    unsigned long long_decimals = 0;  // BCD values of more than 15 digits, written as their text
    unsigned long nul_characters = 0;  // U+0000, which a cell cannot hold, left out
    unsigned sheets = 0;            // the sheets the table took: more than one past 1,048,575 rows
};

// Whether this build writes workbooks.
bool workbook_supported();

// Begins a workbook to be written at path once closed; null where that
// failed, error saying why.
Workbook* open_workbook(const std::string& path, std::string& error);

// Begins the sheet of a table: named by name (cut to 31 characters, without
// []:*?/\, unique in the workbook), its first row the field names in bold,
// frozen, the columns as wide as their fields' texts; rows_a_sheet rows of
// records a sheet before the table goes on in the next.
bool begin_sheet(Workbook& book, const std::string& name, const std::vector<ExportField>& fields,
                 uint32_t rows_a_sheet);

// Writes the row whose cells are gathered (Format::database) into the sheet.
bool put_sheet_row(Workbook& book, const Cells& cells, const std::vector<ExportField>& fields);

// Ends the sheet, its filter over its rows; what it could not hold.
SheetNotices end_sheet(Workbook& book);

// Writes the workbook at its path and frees it; false where that failed,
// error saying why.
bool close_workbook(Workbook* book, std::string& error);
