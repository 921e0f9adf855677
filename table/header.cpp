#include "table/header.h"

#include <cstdlib>
#include <cstring>

#include "system/files.h"
#include "system/process.h"

namespace {

// Offsets in the header of every version.
enum HeaderOffset : int {
    record_size_offset = 0,
    stated_header_size_offset = 2,  // where data block 1 begins
    file_type_offset = 4,           // 0 keyed, 2 not; other values are index files
    block_size_offset = 5,          // in units of 1024 bytes
    record_count_offset = 6,
    field_count_offset = 0x21,      // a signed byte in 3.x tables, 16 bits later
    encryption_offset = 0x25,
    file_version_offset = 0x39,     // 3 and 4 for Paradox 3.x, 5 to 12 later
    descriptors_offset = 88,
};

// Offsets that only Paradox 4 and later tables have.
enum LaterHeaderOffset : int {
    later_encryption_offset = 0x5C,
    code_page_offset = 0x6A,
    later_descriptors_offset = 120,
};

// After the descriptors: a 4-byte table-name pointer, a 4-byte pointer per
// field, then the table name (79 bytes, or 261 from Paradox 7 on).
uint32_t names_offset(uint32_t descriptors, int field_count, int table_name_size)
{
    return descriptors + 6 * static_cast<uint32_t>(field_count) + 4 + static_cast<uint32_t>(table_name_size);
}

// Width of the stored value of each numeric type of a 3.x table; a field
// smaller than this would make the value run into the next field.
int stored_width(int16_t type)
{
    switch (type) {
    case DATE: return 4;
    case SHORT: return 2;
    case DOLLAR:
    case NUMERIC: return 8;
    default: return 0;
    }
}

// Bytes a field of a later table takes in the record, or 0 for a type or
// size that such a table cannot have.
int later_stored_width(int16_t type, uint8_t size)
{
    auto fixed = [size](int width) { return size == width ? width : 0; };
    switch (type) {
    case ALPHA:
    case BYTES: return size;
    case SHORT: return fixed(2);
    case DATE:
    case LONG:
    case TIME:
    case AUTOINC: return fixed(4);
    case DOLLAR:
    case NUMERIC:
    case TIMESTAMP: return fixed(8);
    case LOGICAL: return fixed(1);
    case MEMO:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC: return size >= 10 ? size : 0;
    case BCD: return size <= 32 ? 17 : 0;
    default: return 0;
    }
}

bool fields_fit_record(const TableHeader& header)
{
    if (header.field_count == 0)
        return true;
    uint32_t total = 0;
    for (int i = 0; i < header.field_count; ++i) {
        FieldDesc desc = field_desc(header, i);
        if ((header.later && desc.width == 0) || desc.size < stored_width(desc.type))
            return false;
        total += desc.width;
    }
    return total == header.record_size;
}

// The descriptors and every name, with its NUL, lie below offset end.
bool names_end_below(const TableHeader& header, uint32_t end)
{
    uint32_t offset = header.names_at;
    if (header.field_count < 0 || offset > end)
        return false;
    for (int i = 0; i < header.field_count; ++i) {
        if (offset >= end)
            return false;
        const void* nul = std::memchr(header.image + offset, 0, end - offset);
        if (nul == nullptr)
            return false;
        offset = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - header.image) + 1;
    }
    return true;
}

int block_units(const TableHeader& header)
{
    return static_cast<int8_t>(header.image[block_size_offset]);
}

bool header_is_valid(const TableHeader& header)
{
    return header.field_count >= 0 && block_units(header) >= 1 && block_units(header) <= 31 &&
           header.record_size != 0 && fields_fit_record(header) && names_end_below(header, header.data_start);
}

uint16_t stated_header_size(const TableHeader& header)
{
    return read_le16(header.image + stated_header_size_offset);
}

// Blocks from offset 2048, as Paradox 3.5 writes them: the header is
// complete in the file, its names end below 2048, and the file is a whole
// number of blocks. A file cut short inside a block is still read this way
// unless the header says otherwise.
bool usual_layout_fits(const TableHeader& header)
{
    return header.file_size >= header_size && names_end_below(header, header_size) &&
           (header.file_size - header_size) % static_cast<uint64_t>(header.block_size) == 0;
}

// Paradox 3.0 often writes a compact header, with the data blocks right
// after the names (a header size below 2048, and no padding), and a table
// of many fields has a header longer than 2048 bytes. Its stated size is
// believed only where the usual layout does not fit.
bool may_have_stated_header(const TableHeader& header)
{
    uint16_t stated = stated_header_size(header);
    uint8_t version = header.image[file_version_offset];
    return stated != header_size && (version == 3 || version == 4) && header.file_size >= stated &&
           block_units(header) >= 1 && block_units(header) <= 31 && !usual_layout_fits(header);
}

// Paradox 4, 5 and 7 tables, keyed or not, whose descriptors at 120 give
// known types whose widths add up to the record size.
bool may_be_later_table(const TableHeader& header)
{
    uint8_t version = header.image[file_version_offset];
    uint8_t file_type = header.image[file_type_offset];
    return version >= 5 && version <= 12 && (file_type == 0 || file_type == 2) && header.field_count >= 1 &&
           header.field_count <= 255 && block_units(header) >= 1 && block_units(header) <= 32 &&
           header.file_size >= stated_header_size(header) && header.record_size != 0 && fields_fit_record(header);
}

// The key is at 0x25; in the later layouts 0xFF00FF00 there says it is at 0x5C.
uint32_t cipher_key(const TableHeader& header)
{
    uint32_t word = read_le32(header.image + encryption_offset);
    if (header.later && word == 0xFF00FF00)
        word = read_le32(header.image + later_encryption_offset);
    return word;
}

// Makes the header's first end bytes available, reading on from held;
// false when the file ends first.
bool hold_header_bytes(FILE* table, uint8_t*& buffer, size_t& held, size_t end)
{
    if (end <= held)
        return true;
    uint8_t* longer = static_cast<uint8_t*>(std::realloc(buffer, end + 1));
    if (longer == nullptr)
        fail("Not enough memory for header buffer.\n");
    buffer = longer;
    if (!read_bytes(table, buffer + held, end - held))
        return false;
    buffer[end] = 0;
    held = end;
    return true;
}

TableHeader usual_header(const uint8_t* image, uint64_t file_size)
{
    TableHeader header;
    header.image = image;
    header.record_count = read_le32(image + record_count_offset);
    header.field_count = static_cast<int8_t>(image[field_count_offset]);
    header.block_size = static_cast<int8_t>(image[block_size_offset]) * 1024;
    header.record_size = read_le16(image + record_size_offset);
    header.data_start = header_size;
    header.file_size = file_size;
    header.later = false;
    header.file_version = image[file_version_offset];
    header.code_page = 0;
    header.descriptors_at = descriptors_offset;
    header.names_at = names_offset(descriptors_offset, header.field_count, 79);
    header.key = read_le32(image + encryption_offset);
    return header;
}

TableHeader later_header(const TableHeader& usual)
{
    TableHeader header = usual;
    header.later = true;
    header.field_count = static_cast<int16_t>(read_le16(usual.image + field_count_offset));
    header.data_start = stated_header_size(usual);
    header.code_page = read_le16(usual.image + code_page_offset);
    header.descriptors_at = later_descriptors_offset;
    header.names_at = names_offset(later_descriptors_offset, header.field_count, header.file_version == 12 ? 261 : 79);
    header.key = cipher_key(header);
    return header;
}

// A later table holds at most 255 fields; the low byte of a larger count
// must not pass for the field count of a 3.x table. Only a table whose
// descriptors at 120 check out for that count is such a table: a 3.x
// table's version byte and the byte after its field count are not read.
bool states_too_many_fields(const TableHeader& header)
{
    TableHeader later = later_header(header);
    uint16_t count = read_le16(header.image + field_count_offset);
    uint8_t version = header.file_version;
    return version >= 5 && version <= 12 && count > 255 && later.descriptors_at + 2u * count <= header_size &&
           fields_fit_record(later);
}

// Whether data block 1 of a 3.x table reads as a plain first block: no
// block before it, and a last record within the block. Enciphered bytes
// pass that about once in many millions; a table that was never protected
// may hold anything in the word at 0x25, which is then no key.
bool first_block_is_plain(FILE* table, const TableHeader& header)
{
    constexpr int block_header_size = 6;
    uint8_t block[block_header_size];
    if (header.data_start + uint64_t{block_header_size} > header.file_size || !seek_to(table, header.data_start) ||
        !read_bytes(table, block, sizeof block))
        return false;
    uint16_t previous = read_le16(block + 2);
    auto used = static_cast<uint16_t>(read_le16(block + 4) + header.record_size);
    return previous == 0 && used % header.record_size == 0 &&
           block_header_size + uint64_t{used} <= static_cast<uint64_t>(header.block_size);
}

}  // namespace

uint16_t read_le16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t read_le32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

HeaderFault load_table_header(FILE* table, uint8_t*& buffer, TableHeader& result)
{
    // A short file's missing header bytes read as zero.
    size_t held = read_up_to(table, buffer, header_size);
    std::memset(buffer + held, 0, header_size + 1 - held);
    held = header_size;

    TableHeader header = usual_header(buffer, file_size(table));
    TableHeader later = later_header(header);
    uint16_t stated = stated_header_size(header);
    if (may_be_later_table(later)) {
        if (!hold_header_bytes(table, buffer, held, stated))
            return HeaderFault::invalid;
        later.image = header.image = buffer;
        if (names_end_below(later, stated)) {
            result = later;
            return HeaderFault::none;
        }
    }
    if (may_have_stated_header(header)) {
        if (!hold_header_bytes(table, buffer, held, stated))
            return HeaderFault::invalid;
        header.image = buffer;
        if (names_end_below(header, stated))
            header.data_start = stated;
    }
    result = header;
    if (header.file_size < header.data_start || !header_is_valid(header) || states_too_many_fields(header))
        return HeaderFault::invalid;
    if (result.key != 0 && first_block_is_plain(table, result))
        result.key = 0;
    return HeaderFault::none;
}

TableHeader read_table_header(FILE* table, uint8_t*& buffer, const char* table_path)
{
    TableHeader header;
    HeaderFault fault = load_table_header(table, buffer, header);
    if (fault == HeaderFault::invalid)
        fail("Invalid table header in %s\n", table_path);
    return header;
}

bool known_field_type(int16_t type, bool later)
{
    switch (type) {
    case ALPHA:
    case DATE:
    case SHORT:
    case DOLLAR:
    case NUMERIC: return true;
    case LONG:
    case LOGICAL:
    case MEMO:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC:
    case TIME:
    case TIMESTAMP:
    case AUTOINC:
    case BCD:
    case BYTES: return later;
    default: return false;
    }
}

FieldDesc field_desc(const TableHeader& header, int position)
{
    const uint8_t* desc = header.image + header.descriptors_at + 2 * position;
    int16_t type = static_cast<int8_t>(desc[0]);
    uint8_t size = desc[1];
    int width = header.later ? later_stored_width(type, size) : size;
    return FieldDesc{type, size, static_cast<uint8_t>(width)};
}

const char* first_field_name(const TableHeader& header)
{
    return reinterpret_cast<const char*>(header.image + header.names_at);
}

unsigned key_fields(const TableHeader& header)
{
    return read_le16(header.image + 0x23);
}

unsigned primary_key_fields(const TableHeader& header)
{
    constexpr uint8_t keyed_table = 0;
    if (header.image[0x04] != keyed_table)
        return 0;
    unsigned keys = key_fields(header);
    unsigned fields = header.field_count > 0 ? static_cast<unsigned>(header.field_count) : 0;
    return keys < fields ? keys : fields;
}
