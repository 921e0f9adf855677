// The cells of memo and binary values: texts from the memo file, blobs in
// files of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/database.h"
#include "formats/values.h"
#include "table/memo.h"

// Writes the value, from its first piece on (from the memo file, or the n
// bytes), into a file of its own and puts the file's path as the cell.
CellFault put_blob_file(Cells& c, const ExportField& field, uint32_t record, MemoValue* value, const uint8_t* bytes, size_t n);

// The cell of a memo field's value, read from the memo file.
CellFault put_memo_cell(Cells& c, const ExportField& field, const uint8_t* bytes, uint32_t record);

// Writes the large binary values of the row inserted last into the
// database table, from the memo file, in pieces.
CellFault write_large_blobs(Cells& c, Database& db, const std::vector<ExportField>& fields, const std::string& table);

// Puts the binary values' files of the table in place, now that it is
// complete; false, failed_blob_path naming the one that failed and none of
// the rest put in place, when that fails.
bool place_blob_files(Cells& c);

// Removes the binary values' files of a table that is not complete.
void drop_blob_files(Cells& c);
