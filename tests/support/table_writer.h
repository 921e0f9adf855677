// Writes table files from a description, for tests, samples and benchmarks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/encipher.h"

using Bytes = std::vector<uint8_t>;

struct FieldSpec {
    int type;  // stored as a signed byte
    int size;
    std::string name;
};

struct TableSpec {
    std::vector<FieldSpec> fields;
    std::vector<Bytes> records;  // each record's stored bytes
    int block_size_byte = 1;
    // Records in each block of the chain, in chain order; empty: fill every block.
    std::vector<int> block_records;
    // Block numbers in chain order; empty: 1, 2, 3, ... Blocks not named stay zero.
    std::vector<uint16_t> chain;
    std::optional<uint32_t> record_count;  // default: the number of records
    std::optional<uint16_t> record_size;   // default: the sum of the field sizes
    std::map<size_t, uint8_t> patches;     // bytes written over the finished file
    // Paradox 3.0's compact layout: this header size at offset 2 and file
    // version 3, data block 1 right there, and the file not padded to 2048.
    // For a later table, its header size (default 2048, or past the names).
    std::optional<uint16_t> header_size;
    // File version 5 to 12: the layout of Paradox 4, 5 and 7.
    int later_version = 0;
    uint8_t file_type = 2;  // 0 keyed, 2 not
    uint16_t key_fields = 0;  // at 0x23: the first N fields are the key
    uint16_t code_page = 437;
    // The key of a protected table: at 0x25, or at 0x5C behind 0xFF00FF00
    // from version 5 on; its data blocks are enciphered with it before the
    // patches are written.
    uint32_t encryption = 0;
};

Bytes build_table(const TableSpec& layout);

// Little-endian words written over bytes at offset.
void put_le16(Bytes& bytes, size_t offset, uint16_t value);
void put_le32(Bytes& bytes, size_t offset, uint32_t value);
void write_table(const std::string& path, const TableSpec& layout);
void write_file(const std::string& path, const Bytes& bytes);

// Stored forms of field values.
Bytes alpha(const std::string& text, int size);
Bytes short_value(int16_t value);
Bytes date_value(int32_t day);
Bytes number(double value);
Bytes blank(int size);
Bytes record(std::initializer_list<Bytes> fields);

// Stored form of a native value given least significant byte first.
Bytes stored_form(const Bytes& native);

// Stored forms of the values of later tables.
Bytes later_short(int16_t value);
Bytes later_long(int32_t value);  // LONG, AUTOINC, DATE, TIME
Bytes logical(bool value);
Bytes bcd(const std::string& digits, int places, bool negative);  // digits without point, at most 32

// A memo file (.MB) being made; block 0, its header, comes first.
struct MemoFile {
    Bytes bytes = Bytes(4096, 0);
    // A value in blocks of its own; a GRAPHIC's block has 8 more header
    // bytes, which its length counts. Gives the value's pointer.
    uint32_t add_single(const Bytes& value, bool graphic = false);
    // Values sharing one block; gives their pointers.
    std::vector<uint32_t> add_shared(const std::vector<Bytes>& values);
    // A value put into the shared block being filled, as Paradox fills
    // them: a new one at the file's end when there is none or it is full.
    uint32_t add_to_shared(const Bytes& value);
    size_t filling = SIZE_MAX;  // offset of the shared block being filled
    size_t filled_entries = 0;
    size_t next_unit = 0;
};

// A memo or binary field of the size for a value: its first size - 10
// bytes, then the pointer, the length (the value's, or length) and a
// modification number.
Bytes memo_field(int size, const Bytes& value, uint32_t pointer, std::optional<uint32_t> length = {});
Bytes text_bytes(const std::string& text);

// Upper-case hexadecimal of bytes, as the binary values are written.
std::string hex(const Bytes& bytes);

// Lower-case hexadecimal of the bytes of a text, as PostgreSQL and SQLite show blobs.
std::string lower_hex(const std::string& bytes);
// n bytes counting up in steps of 7 from start.
Bytes counting_bytes(size_t n, int start);
