// Memo and binary values (MEMO, BLOB, FMTMEMO, OLE, GRAPHIC) of Paradox 4
// and later tables. A field of size n holds the value's first n - 10 bytes,
// then a 32-bit pointer into the memo file, the 32-bit length and a 16-bit
// modification number, little-endian. A value longer than n - 10 bytes is
// in the memo file beside the table (the .MB of the same name), in blocks
// of 4,096 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the bytes of one value are: in the field itself, or in the memo file.
struct MemoValue {
    const uint8_t* inline_bytes;  // the field's own bytes, or nullptr
    uint64_t offset;              // in the memo file
    uint32_t length;              // bytes of the value; 0 for a blank one
};

// Starts the memo reading of a conversion of the table at table_path (a
// .DB path) of record_count records; the memo file is opened only when a
// value needs it.
void begin_memo_reading(const char* table_path, uint32_t record_count);

// The number of the record being converted, counted from 1, for the message.
extern uint32_t memo_record_number;

// Finds the value of a field of the type and size whose bytes stand in field.
// A value that needs a missing memo file, or whose pointer, block or length
// is damaged, ends the run after the complete records before it.
MemoValue find_memo_value(const uint8_t* field, int16_t type, uint8_t size);

// Copies the next n bytes of the value (from its start on) to bytes, and
// moves on; damage ends the run as above.
void read_memo_bytes(MemoValue& value, uint8_t* bytes, size_t n);
