// The cells of the export formats: csv (RFC 4180), tsv (text/tab-separated-
// values, with backslash escapes), JSON Lines, SQL and the rows of
// PostgreSQL's COPY, gathered in a buffer that goes to the output a run at
// a time; or, for a database, the values of a row gathered to be bound to
// a statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "system/files.h"

// copy: the rows of PostgreSQL's COPY in its text format.
enum class Format { csv, tsv, jsonl, sql, database, copy };
enum class Dialect { sqlite, postgresql };

struct ExportSettings {
    Format format = Format::csv;
    Dialect dialect = Dialect::sqlite;  // sql
    bool header_row = true;
    bool exact_money = false;  // DOLLAR's every digit, not rounded to 15 as Paradox shows amounts
    std::string null_text;  // csv and tsv
    char delimiter = ',';   // csv
    uint32_t rows_a_sheet = 1048575;  // xlsx: records a sheet, below its header row (Excel's 1,048,576 rows)
};

// A binary value's file, written but not yet put in place.
struct PendingBlob {
    OutputFile file;
    std::string path;
};

// Where binary values go as files of their own, or nowhere (directory empty).
struct BlobFiles {
    std::string directory;
    std::string base;  // the table's base name
    std::vector<PendingBlob> pending;  // the table's files, put in place once it is complete
};

// Set once from the command line, before any table; never changed while one is read.
extern ExportSettings export_settings;

// The cells of one output being written: its buffer, stream or database row,
// the format's escapes, the table's text conversion and what it met
// (formats/cell_buffer.h). Each output has its own.
struct Cells;

// Takes a run of the output's bytes; false where that failed.
using CellWriter = bool (*)(void* context, const char* bytes, size_t n);

// Starts the output of a table's cells in form into out, or through
// write with its context where it is given.
void begin_cells(Cells& c, Format form, FILE* out, CellWriter write = nullptr, void* context = nullptr);

// Writes what is gathered; false when a write to the output failed, now or before.
bool flush_cells(Cells& c);

// Drops the row being put, or what of it has not gone out yet, and writes
// out the rows before it; false when a write failed.
bool flush_complete_rows(Cells& c);

// Text that goes to the output as it is, such as a statement of SQL.
void put_verbatim(Cells& c, const std::string& text);

// A row of cells, and the cells of a row in field order, each after its
// prefix: what goes before it in the format (cell_prefix).
void begin_row(Cells& c);
void end_row(Cells& c);
// Drops the row being put where none of it has gone to the output; else
// in SQL ends its statement, which then fails.
void abandon_row(Cells& c);
void begin_cell(Cells& c, const std::string& prefix);

// The text before a cell: the separator, and in jsonl the cell's key, the
// JSON text of a field name with its quotes.
std::string cell_prefix(Format form, const std::string& key, bool first);

void put_null(Cells& c);
// Numbers as they are in every format. Each text put this way has
// short_text bytes readable.
void put_bare(Cells& c, const char* text, size_t n);
void put_logical(Cells& c, bool value);
// A decimal's text; number is false where it holds digits above 9, which
// no number has (jsonl and PostgreSQL's NUMERIC take it as no number).
void put_decimal_cell(Cells& c, const char* text, size_t n, bool number);
// A text of ASCII characters that need no escape (dates, times, hexadecimal).
void put_plain_text(Cells& c, const char* text, size_t n);
constexpr size_t short_text = 16;

// A text from the table, in pieces of its stored bytes, converted from the
// table's code page. In csv, quoted is whether its text holds the
// delimiter, a quotation mark, CR or LF (as holds_csv_specials tells of its
// stored bytes, through the code page).
void begin_text(Cells& c, bool quoted);
void put_text_bytes(Cells& c, const uint8_t* bytes, size_t n, bool last);
void end_text(Cells& c);
bool holds_csv_specials(const Cells& c, const uint8_t* bytes, size_t n);

// A short text from the table (n up to 255, 8 bytes readable past it) as
// one cell: at once where every byte is printable ASCII that the format
// writes as it is, else through begin_text.
void put_short_text(Cells& c, const uint8_t* bytes, size_t n);

// A text already in UTF-8 (field names), escaped as the format needs.
void put_utf8_text(Cells& c, const std::string& text);

// The JSON string of a UTF-8 text, quotes included.
std::string json_string(const std::string& text);

// Binary values: hexadecimal in csv and tsv, base64 in jsonl, in pieces
// of any length.
void begin_binary(Cells& c);
void put_binary_bytes(Cells& c, const uint8_t* bytes, size_t n);
void end_binary(Cells& c);


// The cells of a row for a database, once end_row has put the last one.
// A large blob goes in as zeros of its length, its bytes written into the
// row after it is inserted: integer is then its offset in the memo file.
enum class CellKind { null, integer, real, text, blob, large_blob };
struct GatheredCell {
    CellKind kind;
    int64_t integer;
    double real;
    size_t offset;  // of a text or blob in gathered_bytes
    size_t length;
};
void put_integer_cell(Cells& c, int64_t value);
void put_real_cell(Cells& c, double value);
void put_large_blob_cell(Cells& c, uint64_t memo_offset, uint32_t length);
const std::vector<GatheredCell>& gathered_cells(const Cells& c);
const char* gathered_bytes(const Cells& c);
