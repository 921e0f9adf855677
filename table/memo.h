// Memo and binary values (MEMO, BLOB, FMTMEMO, OLE, GRAPHIC) of Paradox 4
// and later tables. A field of size n holds the value's first n - 10 bytes,
// then a 32-bit pointer into the memo file, the 32-bit length and a 16-bit
// modification number, little-endian. A value longer than n - 10 bytes is
// in the memo file beside the table (the .MB of the same name), in blocks
// of 4,096 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/files.h"

// Where the bytes of one value are: in the field itself, or in the memo file.
struct MemoValue {
    const uint8_t* inline_bytes;  // the field's own bytes, or nullptr
    uint64_t offset;              // in the memo file
    uint32_t length;              // bytes of the value; 0 for a blank one
};

// The memo file's path beside the table at table_path (a .DB path), as messages name it.
std::string memo_path(const char* table_path);

// Opens the memo file of the table at table_path, found without regard to
// case as the table is, and gives its identity (not known when there is
// none). Called before any output is created or emptied, so that the memo
// file read is one that was there before the run, never one of its outputs.
FileId open_memo_file(const char* table_path);

// Starts the memo reading of a conversion of the table at table_path of
// record_count records, from the memo file opened last.
void begin_memo_reading(const char* table_path, uint32_t record_count);

// The number of the record being converted, counted from 1, for the message.
extern uint32_t memo_record_number;

// Finds the value of a field of the type and size whose bytes stand in field.
// A value that needs a missing memo file, or whose pointer, block or length
// is damaged, ends the run after the complete records before it.
MemoValue find_memo_value(const uint8_t* field, int16_t type, uint8_t size);

// Copies the next n bytes of the value (from its start on) to bytes, and
// moves on; damage ends the run as above, and so does a signal that asked
// the run to stop, as between records.
void read_memo_bytes(MemoValue& value, uint8_t* bytes, size_t n);
