#include "table/memo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/files.h"
#include "driver/process.h"
#include "output/record_text.h"
#include "table/header.h"

uint32_t memo_record_number = 0;

namespace {

constexpr int single_value_block = 2;  // one value over one or more blocks
constexpr int shared_block = 3;        // up to 64 small values
constexpr uint8_t single_value_index = 0xFF;
constexpr int single_header_size = 9;  // type, block count, length, modification number
constexpr int graphic_header_extra = 8;
constexpr int shared_header_size = 12;
constexpr int shared_entries = 64;

std::string memo_file_path;
FILE* memo_file = nullptr;
uint64_t memo_file_size = 0;
uint32_t record_count = 0;

[[noreturn]] void memo_damaged()
{
    abandon_record_text();
    fail("\nMemo file %s is missing or damaged at record %lu of %lu.\n", memo_file_path.c_str(),
         static_cast<unsigned long>(memo_record_number), static_cast<unsigned long>(record_count));
}

void open_memo_file()
{
    if (memo_file != nullptr)
        return;
    memo_file = open_table(memo_file_path);
    if (memo_file == nullptr)
        memo_damaged();
    memo_file_size = file_size(memo_file);
}

// Reads n bytes at offset, all inside the memo file.
void read_at(uint64_t offset, uint8_t* bytes, size_t n)
{
    if (offset > memo_file_size || n > memo_file_size - offset ||
        !seek_to(memo_file, offset) || !read_bytes(memo_file, bytes, n))
        memo_damaged();
}

// A value in a block of its own: the block's length must be the record's.
MemoValue single_value(uint64_t block, uint32_t length, int16_t type)
{
    uint8_t header[single_header_size];
    read_at(block, header, sizeof header);
    if (read_le32(header + 3) != length)
        memo_damaged();
    if (type == GRAPHIC) {
        if (length < graphic_header_extra)
            memo_damaged();
        return MemoValue{nullptr, block + single_header_size + graphic_header_extra, length - graphic_header_extra};
    }
    return MemoValue{nullptr, block + single_header_size, length};
}

// A value in a block shared with others: entry index of its table says where.
MemoValue shared_value(uint64_t block, uint8_t index, uint32_t length)
{
    if (index >= shared_entries)
        memo_damaged();
    uint8_t entry[5];
    read_at(block + shared_header_size + 5u * index, entry, sizeof entry);
    uint32_t units = entry[1];
    if (units == 0 || (units - 1) * 16 + entry[4] != length)
        memo_damaged();
    return MemoValue{nullptr, block + 16u * entry[0], length};
}

}  // namespace

void begin_memo_reading(const char* table_path, uint32_t count)
{
    record_count = count;
    if (memo_file != nullptr)
        std::fclose(memo_file);
    memo_file = nullptr;
    // The table path always ends in the .DB it was given.
    memo_file_path = table_path;
    memo_file_path.replace(memo_file_path.size() - 3, 3, ".MB");
    memo_record_number = 0;
}

MemoValue find_memo_value(const uint8_t* field, int16_t type, uint8_t size)
{
    const uint8_t* tail = field + size - 10;
    uint32_t pointer = read_le32(tail);
    uint32_t length = read_le32(tail + 4);
    if (length <= uint32_t{size} - 10u)
        return MemoValue{field, 0, length};

    open_memo_file();
    uint64_t block = pointer & 0xFFFFFF00u;
    uint8_t index = static_cast<uint8_t>(pointer);
    uint8_t block_type;
    read_at(block, &block_type, 1);
    MemoValue value;
    if (block_type == single_value_block && index == single_value_index)
        value = single_value(block, length, type);
    else if (block_type == shared_block && index != single_value_index)
        value = shared_value(block, index, length);
    else
        memo_damaged();
    if (value.offset > memo_file_size || value.length > memo_file_size - value.offset)
        memo_damaged();
    return value;
}

void read_memo_bytes(MemoValue& value, uint8_t* bytes, size_t n)
{
    if (value.inline_bytes != nullptr) {
        std::memcpy(bytes, value.inline_bytes, n);
        value.inline_bytes += n;
    } else {
        read_at(value.offset, bytes, n);
        value.offset += n;
    }
    value.length -= static_cast<uint32_t>(n);
}
