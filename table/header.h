// The table header: the record size, block size, record count, and each
// field's descriptor and name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

enum FieldType : int16_t {
    ALPHA = 1,
    DATE = 2,
    SHORT = 3,
    DOLLAR = 5,
    NUMERIC = 6,
    // Paradox 4, 5 and 7 only; in a 3.x table these codes are undefined.
    LONG = 4,
    LOGICAL = 9,
    MEMO = 12,
    BLOB = 13,
    FMTMEMO = 14,
    OLE = 15,
    GRAPHIC = 16,
    TIME = 20,
    TIMESTAMP = 21,
    AUTOINC = 22,
    BCD = 23,
    BYTES = 24,
};

// The usual header is 2048 bytes, and data block 1 follows it.
constexpr int header_size = 2048;

struct TableHeader {
    const uint8_t* image;  // the header's bytes, kept for the whole run
    uint16_t record_size;
    int32_t block_size;  // 1024 times the block-size byte: 1 to 31 in 3.x tables, to 32 in later ones
    uint32_t record_count;
    int16_t field_count;
    uint32_t data_start;  // offset of data block 1
    uint64_t file_size;
    // Paradox 4, 5 and 7 (file versions 5 to 12) lay their header out
    // differently and store integers in a form of their own.
    bool later;
    uint8_t file_version;
    uint16_t code_page;
    uint32_t descriptors_at;
    uint32_t names_at;
    // The key of a password-protected table's cipher (table/cipher.h); 0 for a plain one.
    uint32_t key;
};

struct FieldDesc {
    int16_t type;   // a signed byte in the header, widened with its sign
    uint8_t size;   // the size byte; a BCD field's decimal places
    uint8_t width;  // bytes of the value in the record
};

enum class HeaderFault { none, invalid };

// A buffer for load_table_header, freed with its owner.
struct HeaderBytes {
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(header_size + 1));
    HeaderBytes() = default;
    HeaderBytes(const HeaderBytes&) = delete;
    HeaderBytes& operator=(const HeaderBytes&) = delete;
    ~HeaderBytes() { std::free(bytes); }
};

// Reads the header into buffer (header_size + 1 bytes, allocated with
// malloc; a longer header makes it grow, so the caller frees what buffer
// then holds) and checks that it describes a table this program can read.
HeaderFault load_table_header(FILE* table, uint8_t*& buffer, TableHeader& header);

// The same, where a header that does not ends the run with a message
// naming table_path.
TableHeader read_table_header(FILE* table, uint8_t*& buffer, const char* table_path);

FieldDesc field_desc(const TableHeader& header, int position);

// The type codes a table of that kind can have: five in a 3.x table, the
// later types too in a later one.
bool known_field_type(int16_t type, bool later);

// The name of position 0; each later name begins after the NUL of the one before.
const char* first_field_name(const TableHeader& header);

// The number of key fields, at 0x23 of every header: a keyed table's
// primary key is its first N fields.
unsigned key_fields(const TableHeader& header);

// The fields of the table's key: key_fields, where the file type at 0x04
// says the table is keyed, and at most its fields; else 0.
unsigned primary_key_fields(const TableHeader& header);

// The Paradox release that writes a file version: 3.0, 3.5, 4, 5 or 7.
const char* paradox_version(uint8_t file_version);

// A field type's name, as Paradox's own documents spell it.
const char* field_type_name(int16_t type);

uint16_t read_le16(const uint8_t* bytes);
uint32_t read_le32(const uint8_t* bytes);
