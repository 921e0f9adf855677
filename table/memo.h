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
#include <vector>

#include "system/files.h"

// Where the bytes of one value are: in the field itself, or in the memo file.
struct MemoValue {
    const uint8_t* inline_bytes;  // the field's own bytes, or nullptr
    uint64_t offset;              // in the memo file
    uint32_t length;              // bytes of the value; 0 for a blank one
};

// The memo file's path beside the table at table_path, its extension made
// .MB, as messages name it.
std::string memo_path(const char* table_path);

// Opens the memo file of the table at table_path, found without regard to
// case as the table is, and gives its identity (not known when there is
// none). Called before any output is created or emptied, so that the memo
// file read is one that was there before the run, never one of its outputs.
// The names of the table's directory, where given, spare reading it.
FileId open_memo_file(const char* table_path, const std::vector<std::string>* directory_names = nullptr);

// The key of the table's cipher, which its memo file has too (0 for a
// plain table); given once the table's header is read, before any value.
void use_memo_key(uint32_t key);

// Closes the memo file opened last, if any.
void close_memo_file();

// Finds the value of a field of the type and size whose bytes stand in
// field; false when it needs a memo file that is missing, or its pointer,
// block or length is damaged, or it runs past its block or the file's end.
bool find_memo_value(const uint8_t* field, int16_t type, uint8_t size, MemoValue& value);

// Copies the next n bytes of the value (from its start on) to bytes, and
// moves on; false when the memo file cannot give them.
bool read_memo_bytes(MemoValue& value, uint8_t* bytes, size_t n);
