// Memo and binary values (MEMO, BLOB, FMTMEMO, OLE, GRAPHIC) of Paradox 4
// and later tables. A field of size n holds the value's first n - 10 bytes,
// then a 32-bit pointer into the memo file, the 32-bit length and a 16-bit
// modification number, little-endian. A value longer than n - 10 bytes is
// in the memo file beside the table (the .MB of the same name), in blocks
// of 4,096 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "system/files.h"
#include "table/cipher.h"

// Where the bytes of one value are: in the field itself, or in the memo file.
struct MemoValue {
    const uint8_t* inline_bytes;  // the field's own bytes, or nullptr
    uint64_t offset;              // in the memo file
    uint32_t length;              // bytes of the value; 0 for a blank one
};

// The memo file being read: its stream, its key, and the last few of its
// 4 KiB blocks. A shared block serves many values while the blocks of long
// values are read past it, and no read needs a seek to a place already at
// hand; a protected table's block is deciphered as it is read.
struct MemoReader {
    static constexpr size_t held_blocks = 8;
    struct HeldBlock {
        uint64_t at;        // the block's offset; UINT64_MAX for none
        uint64_t last_use;  // when it was last read from
        uint8_t bytes[4096];
    };
    FILE* file = nullptr;
    uint64_t size = 0;  // the bytes that can be read: of a protected table's, its whole pieces
    uint32_t key = 0;
    MemoCipher cipher;  // of a protected table's memo file
    std::vector<HeldBlock> held;
    uint64_t uses = 0;
    uint64_t stream_at = UINT64_MAX;  // the stream's position; not known
    std::vector<char> stream_buffer;
};

// The memo file's path beside the table at table_path, its extension made
// .MB, as messages name it.
std::string memo_path(const char* table_path);

// Opens the memo file of the table at table_path, found without regard to
// case as the table is, and gives its identity (not known when there is
// none). Called before any output is created or emptied, so that the memo
// file read is one that was there before the run, never one of its outputs.
// The names of the table's directory, where given, spare reading it.
FileId open_memo_file(MemoReader& memo, const char* table_path,
                      const std::vector<std::string>* directory_names = nullptr);

// Opens the memo file at path, found without regard to case.
FileId open_memo_file_at(MemoReader& memo, const std::string& path);

// The key of the table's cipher, which its memo file has too (0 for a
// plain table); given once the table's header is read, before any value.
void use_memo_key(MemoReader& memo, uint32_t key);

// Closes the memo file, if one is open.
void close_memo_file(MemoReader& memo);

// Finds the value of a field of the type and size whose bytes stand in
// field; false when it needs a memo file that is missing, or its pointer,
// block or length is damaged, or it runs past its block or the file's end.
bool find_memo_value(MemoReader& memo, const uint8_t* field, int16_t type, uint8_t size, MemoValue& value);

// Copies the next n bytes of the value (from its start on) to bytes, and
// moves on; false when the memo file cannot give them.
bool read_memo_bytes(MemoReader& memo, MemoValue& value, uint8_t* bytes, size_t n);
