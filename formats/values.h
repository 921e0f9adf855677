// Field values as the export formats write them: one rule for every format,
// blanks as null, dates and times in ISO 8601, numbers exact.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/cells.h"
#include "formats/codepage.h"
#include "system/files.h"
#include "table/header.h"
#include "table/memo.h"

struct ExportField {
    int16_t type;
    uint8_t size;
    uint8_t width;  // bytes of the value in the record
    uint16_t position;
    uint16_t offset;  // of the value in the record
    std::string name;  // in UTF-8
    std::string key;   // jsonl: the JSON string of the name, made unique with _2, _3, ...
    std::string prefix;  // what goes before the field's cell in the format
    std::string column;  // SQL: the column's name, a quoted identifier
    std::string column_name;  // the same name unquoted
    MemoReader* memo;  // the table's memo file, for its memo and binary values
    bool blanks_counted = false;  // the field's blanks are counted as its rows are written
};

// The fields of the table, their names converted as its texts are, each
// with the prefix of its cells in form and its values in memo; false with
// the position of the first field of a type the program does not know.
bool plan_export_fields(const TableHeader& header, Format form, MemoReader& memo, TextConversion& text,
                        std::vector<ExportField>& fields, int& unknown);

// memo_not_found: the value's memo file is missing, or its place in it
// damaged; nothing of the cell was put.
enum class CellFault { none, memo_damaged, memo_not_found, blob_not_written, interrupted, database_failed, key_broken };

// Writes the cell of the field whose stored bytes begin at bytes, in record
// number record (from 1); put_record_cells is its one caller.
CellFault put_field_cell(Cells& c, const ExportField& field, const uint8_t* bytes, uint32_t record);

// What putting records met: with salvage, a memo value that cannot be found
// is null and counted; and the blanks of each field that counts them
// (note_row_blanks).
struct RecordTally {
    bool salvage = false;
    unsigned long lost_memo_values = 0;
    std::vector<unsigned long> blanks;  // of each field, for those whose blanks are counted
    std::vector<uint8_t> blank_now;     // of each such field: blank in the record just put; empty for no such field
};

// Puts the cells of the record whose stored bytes begin at bytes (record
// number record, from 1) into the row being put, each after its prefix.
CellFault put_record_cells(Cells& c, const std::vector<ExportField>& fields, const uint8_t* bytes, uint32_t record,
                           RecordTally& tally);

// Once the cells of a row of SQL or COPY are put, before it ends: which of
// the fields whose blanks are counted it wrote as NULL, read from the row's
// own text, so that the records' pass looks at no field for it.
void note_row_blanks(const Cells& c, const std::vector<ExportField>& fields, RecordTally& tally);

// put_iso_date and put_time (table/value_texts.h) write dates and times.
