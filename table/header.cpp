#include "table/header.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "output/console.h"

namespace {

constexpr int record_size_offset = 0;
constexpr int stated_header_size_offset = 2;
constexpr int block_size_offset = 5;
constexpr int record_count_offset = 6;
constexpr int field_count_offset = 33;
constexpr int file_version_offset = 0x39;
constexpr int descriptors_offset = 88;

int names_offset(int field_count) { return 171 + 6 * field_count; }

// Width of the stored value of each numeric type; a field smaller than
// this would make the value run into the next field.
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

bool fields_fit_record(const TableHeader& header)
{
    if (header.field_count == 0)
        return true;
    uint32_t total = 0;
    for (int i = 0; i < header.field_count; ++i) {
        FieldDesc desc = field_desc(header, i);
        if (desc.size < stored_width(desc.type))
            return false;
        total += desc.size;
    }
    return total == header.record_size;
}

// The descriptors and every name, with its NUL, lie below offset end.
bool names_end_below(const TableHeader& header, uint32_t end)
{
    uint32_t offset = static_cast<uint32_t>(names_offset(header.field_count));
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

bool block_size_is_valid(const TableHeader& header)
{
    int8_t block_units = static_cast<int8_t>(header.image[block_size_offset]);
    return block_units >= 1 && block_units <= 31;
}

bool header_is_valid(const TableHeader& header)
{
    return header.field_count >= 0 && block_size_is_valid(header) && header.record_size != 0 &&
           fields_fit_record(header) && names_end_below(header, header.data_start);
}

uint64_t table_file_size(FILE* table)
{
    struct stat status;
    if (fstat(fileno(table), &status) != 0)
        return 0;
    return static_cast<uint64_t>(status.st_size);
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
    uint16_t stated = read_le16(header.image + stated_header_size_offset);
    uint8_t version = header.image[file_version_offset];
    return stated != header_size && (version == 3 || version == 4) && header.file_size >= stated &&
           block_size_is_valid(header) && !usual_layout_fits(header);
}

// Reads the header's bytes from 2048 up to its stated size.
void read_long_header(FILE* table, uint8_t*& buffer, uint16_t stated, const char* table_path)
{
    uint8_t* longer = static_cast<uint8_t*>(std::realloc(buffer, size_t{stated} + 1));
    if (longer == nullptr)
        fail("Not enough memory for header buffer.\n");
    buffer = longer;
    size_t rest = size_t{stated} - header_size;
    if (std::fread(buffer + header_size, 1, rest, table) != rest)
        fail("Invalid table header in %s\n", table_path);
    buffer[stated] = 0;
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

TableHeader read_table_header(FILE* table, uint8_t*& buffer, const char* table_path)
{
    // A short file's missing header bytes read as zero.
    size_t got = std::fread(buffer, 1, header_size, table);
    std::memset(buffer + got, 0, header_size + 1 - got);

    TableHeader header;
    header.image = buffer;
    header.record_count = read_le32(buffer + record_count_offset);
    header.field_count = static_cast<int8_t>(buffer[field_count_offset]);
    header.block_size = static_cast<int16_t>(static_cast<int8_t>(buffer[block_size_offset]) * 1024);
    header.record_size = read_le16(buffer + record_size_offset);
    header.data_start = header_size;
    header.file_size = table_file_size(table);

    if (may_have_stated_header(header)) {
        uint16_t stated = read_le16(buffer + stated_header_size_offset);
        if (stated > header_size) {
            read_long_header(table, buffer, stated, table_path);
            header.image = buffer;
        }
        if (names_end_below(header, stated))
            header.data_start = stated;
    }
    if (header.file_size < header.data_start || !header_is_valid(header))
        fail("Invalid table header in %s\n", table_path);
    return header;
}

FieldDesc field_desc(const TableHeader& header, int position)
{
    const uint8_t* desc = header.image + descriptors_offset + 2 * position;
    return FieldDesc{static_cast<int8_t>(desc[0]), desc[1]};
}

const char* first_field_name(const TableHeader& header)
{
    return reinterpret_cast<const char*>(header.image + names_offset(header.field_count));
}
