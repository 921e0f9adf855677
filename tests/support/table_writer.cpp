#include "support/table_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "support/encipher.h"

void put_le16(Bytes& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void put_le32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

namespace {

// Gives the bytes in the host's order; stored_form takes them as least significant first, so the
// encoders built on both need a little-endian host.
Bytes native_bytes(const void* value, size_t size)
{
    Bytes bytes(size);
    std::memcpy(bytes.data(), value, size);
    return bytes;
}

std::vector<int> records_per_block(const TableSpec& layout, int record_size, int block_size)
{
    if (!layout.block_records.empty())
        return layout.block_records;
    // Six bytes go to the block's header: 54-byte records fit 1018 / 54 = 18 times in 1024 bytes.
    // The minimum of 1 below keeps the loop moving when a record is wider than the block or has
    // size 0.
    int capacity = record_size ? (block_size - 6) / record_size : 0;
    std::vector<int> counts;
    for (size_t left = layout.records.size(); left > 0;) {
        int count = static_cast<int>(std::min<size_t>(left, static_cast<size_t>(std::max(capacity, 1))));
        counts.push_back(count);
        left -= static_cast<size_t>(count);
    }
    return counts;
}

}  // namespace

Bytes stored_form(const Bytes& native)
{
    // The input must not be empty, as stored[0] is read. As shorts, 14 is reversed to 00 0E and
    // becomes 80 0E; -3 is reversed to FF FD and complemented to 00 02.
    Bytes stored(native.rbegin(), native.rend());
    if (stored[0] & 0x80) {
        for (uint8_t& byte : stored)
            byte = static_cast<uint8_t>(~byte);
    } else {
        stored[0] |= 0x80;
    }
    return stored;
}

Bytes alpha(const std::string& text, int size)
{
    Bytes bytes(static_cast<size_t>(size), 0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
    return bytes;
}

Bytes short_value(int16_t value) { return stored_form(native_bytes(&value, sizeof value)); }
Bytes date_value(int32_t day) { return stored_form(native_bytes(&day, sizeof day)); }
Bytes number(double value) { return stored_form(native_bytes(&value, sizeof value)); }
Bytes blank(int size) { return Bytes(static_cast<size_t>(size), 0); }

Bytes later_short(int16_t value)
{
    // Just the sign bit is flipped, unlike stored_form's complement of negatives: -3 is FFFD and
    // is stored as 7F FD.
    uint16_t bits = static_cast<uint16_t>(value) ^ 0x8000;
    return Bytes{static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
}

Bytes later_long(int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value) ^ 0x80000000;
    return Bytes{static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                 static_cast<uint8_t>(bits)};
}

Bytes logical(bool value) { return Bytes{static_cast<uint8_t>(value ? 0x81 : 0x80)}; }

Bytes bcd(const std::string& digits, int places, bool negative)
{
    // Pads to 32 digits, two to a byte after the leading one. "12345" with 2 places gives 82,
    // zeros, then 01 23 45; its negative is the complement, 7D, FFs, then FE DC BA.
    std::string all = std::string(32 - digits.size(), '0') + digits;
    Bytes bytes(17, 0);
    bytes[0] = static_cast<uint8_t>(0x80 | places);
    for (size_t i = 0; i < 32; ++i) {
        uint8_t nibble = static_cast<uint8_t>(all[i] - '0');
        bytes[1 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibble << 4 : nibble);
    }
    if (negative)
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(~byte);
    return bytes;
}

Bytes record(std::initializer_list<Bytes> fields)
{
    Bytes bytes;
    for (const Bytes& field : fields)
        bytes.insert(bytes.end(), field.begin(), field.end());
    return bytes;
}

namespace {

// Bytes a field takes in the record: a BCD field's size is its decimal places.
int stored_size(const FieldSpec& field, bool later)
{
    return later && field.type == 23 ? 17 : field.size;
}

// Offset of the first field name. Six fields without later_version give 171 + 36 = 207; two fields
// in version 12 give 120 + 12 + 4 + 261 = 397.
size_t names_start(const TableSpec& layout)
{
    size_t n = layout.fields.size();
    if (layout.later_version == 0)
        return 171 + 6 * n;
    return 120 + 6 * n + 4 + (layout.later_version >= 12 ? 261 : 79);
}

size_t names_end(const TableSpec& layout)
{
    size_t end = names_start(layout);
    for (const FieldSpec& field : layout.fields)
        end += field.name.size() + 1;
    return end;
}

void put_later_header(Bytes& table, const TableSpec& layout, uint16_t header_size)
{
    put_le16(table, 2, header_size);
    table[4] = layout.file_type;
    put_le16(table, 0x21, static_cast<uint16_t>(layout.fields.size()));
    put_le16(table, 0x23, layout.key_fields);
    table[0x39] = static_cast<uint8_t>(layout.later_version);
    if (layout.encryption != 0) {
        put_le32(table, 0x25, 0xFF00FF00);
        put_le32(table, 0x5C, layout.encryption);
    }
    put_le16(table, 0x6A, layout.code_page);
}

}  // namespace

Bytes build_table(const TableSpec& layout)
{
    bool later = layout.later_version != 0;
    int field_sizes = 0;
    for (const FieldSpec& field : layout.fields)
        field_sizes += stored_size(field, later);
    uint16_t record_size = layout.record_size.value_or(static_cast<uint16_t>(field_sizes));
    int block_size = layout.block_size_byte * 1024;

    std::vector<int> counts = records_per_block(layout, record_size, block_size);
    std::vector<uint16_t> chain = layout.chain;
    // A missing or short chain is extended by position: with none given and three counts it
    // becomes 1, 2, 3.
    for (size_t i = chain.size(); i < counts.size(); ++i)
        chain.push_back(static_cast<uint16_t>(i + 1));
    // The highest number, not the number of entries, sizes the file: chain {1, 3} still makes room
    // for block 2.
    int last_block = chain.empty() ? 0 : *std::max_element(chain.begin(), chain.end());

    size_t default_start = later ? std::max<size_t>(2048, names_end(layout)) : 2048;
    size_t data_start = layout.header_size.value_or(static_cast<uint16_t>(default_start));
    Bytes table(data_start + static_cast<size_t>(last_block) * static_cast<size_t>(block_size), 0);
    // A small header_size without blocks could leave the table shorter than the fixed offsets
    // written below; growing it keeps those writes in range.
    if (table.size() < names_start(layout))
        table.resize(names_start(layout), 0);
    put_le16(table, 0, record_size);
    table[5] = static_cast<uint8_t>(layout.block_size_byte);
    put_le32(table, 6, layout.record_count.value_or(static_cast<uint32_t>(layout.records.size())));
    table[33] = static_cast<uint8_t>(layout.fields.size());
    // The blocks in the file, and the chain's first and last block, as Paradox keeps them.
    put_le16(table, 0x0C, static_cast<uint16_t>(last_block));
    put_le16(table, 0x0E, chain.empty() ? 0 : chain.front());
    put_le16(table, 0x10, chain.empty() ? 0 : chain.back());
    if (later) {
        put_later_header(table, layout, static_cast<uint16_t>(data_start));
    } else {
        put_le32(table, 0x25, layout.encryption);
        if (layout.header_size) {
            put_le16(table, 2, *layout.header_size);
            table[0x39] = 3;
        }
    }
    size_t descriptors = later ? 120 : 88;
    size_t name_offset = names_start(layout);
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        table[descriptors + 2 * i] = static_cast<uint8_t>(layout.fields[i].type);
        table[descriptors + 1 + 2 * i] = static_cast<uint8_t>(layout.fields[i].size);
        const std::string& name = layout.fields[i].name;
        // Equality is refused too, because the name's closing zero must lie before the data. The
        // sample's names need a header of 250 bytes; 249 would throw.
        if (name_offset + name.size() >= data_start)
            throw std::runtime_error("field names do not fit the header");
        std::memcpy(table.data() + name_offset, name.data(), name.size());
        name_offset += name.size() + 1;
    }

    size_t next_record = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        size_t block = data_start + (chain[i] - 1u) * static_cast<size_t>(block_size);
        int count = i < counts.size() ? counts[i] : 0;
        // Next block, previous block and offset of the last record, with 0 for no neighbour. In
        // the sample, block 3 gets next 2, previous 1 and (5 - 1) * 54 = 216. A block without
        // records gets minus one record size, in 16 bits.
        put_le16(table, block, i + 1 < chain.size() ? chain[i + 1] : 0);
        put_le16(table, block + 2, i > 0 ? chain[i - 1] : 0);
        put_le16(table, block + 4, static_cast<uint16_t>((count - 1) * record_size));
        size_t at = block + 6;
        // next_record runs on from block to block, so records fill the blocks in chain order. A
        // count above the records left leaves zeros in their place.
        for (int r = 0; r < count && next_record < layout.records.size(); ++r) {
            const Bytes& bytes = layout.records[next_record++];
            if (at + bytes.size() > table.size())
                throw std::runtime_error("records do not fit the block");
            std::copy(bytes.begin(), bytes.end(), table.begin() + static_cast<long>(at));
            at += record_size;
        }
    }
    if (layout.encryption != 0)
        encipher_data_blocks(table, data_start, static_cast<size_t>(block_size), layout.encryption);
    // Coming last, a patch can change header bytes and enciphered ones alike, and one past the end
    // extends the file with zeros.
    for (const auto& [offset, byte] : layout.patches) {
        if (offset >= table.size())
            table.resize(offset + 1, 0);
        table[offset] = byte;
    }
    return table;
}

void write_file(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot create " + path);
    // fwrite is skipped for no bytes, whose data() may be null. fclose is tested first below, so
    // the file is closed after a failed write too and errors in flushing are noticed.
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
}

void write_table(const std::string& path, const TableSpec& layout)
{
    write_file(path, build_table(layout));
}

uint32_t MemoFile::add_single(const Bytes& value, bool graphic)
{
    size_t header = graphic ? 17 : 9;
    // Rounds up to whole blocks: after the 9-byte header, 4087 bytes fit one block and 4088 need
    // two.
    size_t blocks = (header + value.size() + 4095) / 4096;
    size_t offset = bytes.size();
    bytes.resize(offset + blocks * 4096, 0);
    uint32_t length = static_cast<uint32_t>(value.size() + (graphic ? 8 : 0));
    bytes[offset] = 2;
    put_le16(bytes, offset + 1, static_cast<uint16_t>(blocks));
    put_le32(bytes, offset + 3, length);
    put_le16(bytes, offset + 7, 1);
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(offset + header));
    // Blocks start at multiples of 4096, so the low byte is free; FF there tells this pointer from
    // a shared one, whose low byte is an entry index. The first value after block 0 gets 10FF.
    return static_cast<uint32_t>(offset) | 0xFF;
}

namespace {

// Units are 16 bytes. A 12-byte header and 64 entries of 5 bytes end at 332, so data starts at
// unit 21, offset 336, leaving 235 units.
constexpr size_t first_shared_unit = (12 + 5 * 64 + 15) / 16;  // data begins after the entry table

size_t units_of(const Bytes& value)
{
    // An empty value still takes one unit; 17 bytes take two.
    return std::max<size_t>(1, (value.size() + 15) / 16);
}

// Appends an empty shared block to the memo file; gives its offset.
size_t new_shared_block(Bytes& bytes)
{
    size_t offset = bytes.size();
    bytes.resize(offset + 4096, 0);
    bytes[offset] = 3;
    put_le16(bytes, offset + 1, 1);
    return offset;
}

// Puts value as entry index of the shared block at offset, from unit on; gives its pointer.
uint32_t put_shared_value(Bytes& bytes, size_t offset, size_t index, size_t unit, const Bytes& value)
{
    size_t units = units_of(value);
    if (16 * (unit + units) > 4096)
        throw std::runtime_error("values do not fit one shared block");
    size_t entry = offset + 12 + 5 * index;
    bytes[entry] = static_cast<uint8_t>(unit);
    bytes[entry + 1] = static_cast<uint8_t>(units);
    put_le16(bytes, entry + 2, 1);
    // Bytes used in the last unit, from which the length can be worked out: 40 bytes take 3 units
    // and use 40 - 32 = 8 of the last.
    bytes[entry + 4] = static_cast<uint8_t>(value.size() - (units - 1) * 16);
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(offset + 16 * unit));
    return static_cast<uint32_t>(offset) | static_cast<uint32_t>(index);
}

}  // namespace

std::vector<uint32_t> MemoFile::add_shared(const std::vector<Bytes>& values)
{
    // Opens a new block and leaves filling alone, so add_to_shared later goes on with its own
    // block.
    size_t offset = new_shared_block(bytes);
    size_t unit = first_shared_unit;
    std::vector<uint32_t> pointers;
    for (size_t i = 0; i < values.size(); ++i) {
        pointers.push_back(put_shared_value(bytes, offset, i, unit, values[i]));
        unit += units_of(values[i]);
    }
    return pointers;
}

uint32_t MemoFile::add_to_shared(const Bytes& value)
{
    size_t units = units_of(value);
    // A value over 235 * 16 = 3760 bytes opens a new block as well, and put_shared_value then
    // throws.
    if (filling == SIZE_MAX || filled_entries == 64 || 16 * (next_unit + units) > 4096) {
        filling = new_shared_block(bytes);
        filled_entries = 0;
        next_unit = first_shared_unit;
    }
    uint32_t pointer = put_shared_value(bytes, filling, filled_entries++, next_unit, value);
    next_unit += units;
    return pointer;
}

Bytes memo_field(int size, const Bytes& value, uint32_t pointer, std::optional<uint32_t> length)
{
    Bytes field(static_cast<size_t>(size), 0);
    // The size must be at least 10, or this wraps. Size 12 leaves 2 bytes of the value, then the
    // pointer at 2, the length at 6 and the number at 10.
    size_t leading = static_cast<size_t>(size) - 10;
    std::copy(value.begin(), value.begin() + static_cast<long>(std::min(leading, value.size())), field.begin());
    put_le32(field, leading, pointer);
    put_le32(field, leading + 4, length.value_or(static_cast<uint32_t>(value.size())));
    put_le16(field, leading + 8, 1);
    return field;
}

Bytes text_bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

namespace {

std::string hex_digits(const uint8_t* bytes, size_t n, const char* digits)
{
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

std::string hex(const Bytes& bytes)
{
    return hex_digits(bytes.data(), bytes.size(), "0123456789ABCDEF");
}

std::string lower_hex(const std::string& bytes)
{
    return hex_digits(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "0123456789abcdef");
}

Bytes counting_bytes(size_t n, int start)
{
    Bytes bytes(n);
    // The sum wraps at 256: from 250 the bytes are 250, 1, 8.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<size_t>(start) + 7 * i);
    return bytes;
}
