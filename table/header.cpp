#include "table/header.h"

#include <cstring>

#include "output/console.h"

namespace {

constexpr int record_size_offset = 0;
constexpr int block_size_offset = 5;
constexpr int record_count_offset = 6;
constexpr int field_count_offset = 33;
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

bool names_end_in_header(const TableHeader& header)
{
    int offset = names_offset(header.field_count);
    for (int i = 0; i < header.field_count; ++i) {
        if (offset >= header_size)
            return false;
        const void* nul = std::memchr(header.image + offset, 0, header_size - offset);
        if (nul == nullptr)
            return false;
        offset = static_cast<int>(static_cast<const uint8_t*>(nul) - header.image) + 1;
    }
    return true;
}

bool header_is_valid(const TableHeader& header)
{
    int8_t block_units = static_cast<int8_t>(header.image[block_size_offset]);
    return header.field_count >= 0 && block_units >= 1 && block_units <= 31 &&
           header.record_size != 0 && fields_fit_record(header) && names_end_in_header(header);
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

TableHeader read_table_header(FILE* table, uint8_t* image, const char* table_path)
{
    size_t got = std::fread(image, 1, header_size, table);
    image[header_size] = 0;

    TableHeader header;
    header.image = image;
    header.record_count = read_le32(image + record_count_offset);
    header.field_count = static_cast<int8_t>(image[field_count_offset]);
    header.block_size = static_cast<int16_t>(static_cast<int8_t>(image[block_size_offset]) * 1024);
    header.record_size = read_le16(image + record_size_offset);

    if (got != header_size || !header_is_valid(header))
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
