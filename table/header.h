// The table header: the first 2048 bytes of a table file.
#pragma once

#include <cstdint>
#include <cstdio>

enum FieldType : int16_t {
    ALPHA = 1,
    DATE = 2,
    SHORT = 3,
    DOLLAR = 5,
    NUMERIC = 6,
};

constexpr int header_size = 2048;

struct TableHeader {
    const uint8_t* image;  // header_size bytes, kept for the whole run
    uint16_t record_size;
    int16_t block_size;
    uint32_t record_count;
    int16_t field_count;
};

struct FieldDesc {
    int16_t type;  // a signed byte in the header, widened with its sign
    uint8_t size;
};

// Reads the header into image (header_size + 1 bytes) and checks that it
// describes a table this program can read; a header that does not ends the
// run with a message naming table_path.
TableHeader read_table_header(FILE* table, uint8_t* image, const char* table_path);

FieldDesc field_desc(const TableHeader& header, int position);

// The name of position 0; each later name begins after the NUL of the one before.
const char* first_field_name(const TableHeader& header);

uint16_t read_le16(const uint8_t* bytes);
uint32_t read_le32(const uint8_t* bytes);
