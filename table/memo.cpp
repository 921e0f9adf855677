#include "table/memo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "system/files.h"
#include "system/paths.h"
#include "table/cipher.h"
#include "table/header.h"

namespace {

constexpr int single_value_block = 2;  // one value over one or more blocks
constexpr int shared_block = 3;        // up to 64 small values
constexpr uint8_t single_value_index = 0xFF;
constexpr int single_header_size = 9;  // type, block count, length, modification number
constexpr int graphic_header_extra = 8;
constexpr uint64_t memo_block_size = 4096;
static_assert(sizeof MemoReader::HeldBlock::bytes == memo_block_size);
constexpr int shared_header_size = 12;
constexpr int shared_entries = 64;
constexpr int shared_entry_size = 5;
// A shared block's values lie past its header and entry table, in 16-byte units.
constexpr uint32_t shared_unit = 16;
constexpr uint32_t shared_data_start = shared_header_size + shared_entries * shared_entry_size;

void forget_held_blocks(MemoReader& memo)
{
    for (MemoReader::HeldBlock& block : memo.held)
        block.at = UINT64_MAX;
}

// The block at offset at, read into the one used longest ago unless held.
const uint8_t* block_at(MemoReader& memo, uint64_t at)
{
    MemoReader::HeldBlock* oldest = &memo.held[0];
    for (MemoReader::HeldBlock& block : memo.held) {
        if (block.at == at) {
            block.last_use = ++memo.uses;
            return block.bytes;
        }
        if (block.last_use < oldest->last_use)
            oldest = &block;
    }
    uint64_t left = memo.size - at;
    size_t n = left < memo_block_size ? static_cast<size_t>(left) : memo_block_size;
    oldest->at = UINT64_MAX;
    if (memo.stream_at != at && !seek_to(memo.file, at)) {
        memo.stream_at = UINT64_MAX;
        return nullptr;
    }
    memo.stream_at = UINT64_MAX;
    if (!read_bytes(memo.file, oldest->bytes, n))
        return nullptr;
    memo.stream_at = at + n;
    if (memo.key != 0)
        decipher_memo(oldest->bytes, n, memo.cipher);
    oldest->at = at;
    oldest->last_use = ++memo.uses;
    return oldest->bytes;
}

// Reads n bytes at offset, all inside the memo file.
bool read_at(MemoReader& memo, uint64_t offset, uint8_t* bytes, size_t n)
{
    if (offset > memo.size || n > memo.size - offset)
        return false;
    while (n != 0) {
        uint64_t block = offset - offset % memo_block_size;
        const uint8_t* held_bytes = block_at(memo, block);
        if (held_bytes == nullptr)
            return false;
        size_t within = static_cast<size_t>(offset - block);
        size_t count = n < memo_block_size - within ? n : static_cast<size_t>(memo_block_size - within);
        std::memcpy(bytes, held_bytes + within, count);
        bytes += count;
        offset += count;
        n -= count;
    }
    return true;
}

// A value in a block of its own: the block's length must be the record's,
// and the value must end inside the blocks the block counts.
bool single_value(MemoReader& memo, uint64_t block, uint32_t length, int16_t type, MemoValue& value)
{
    uint8_t header[single_header_size];
    if (!read_at(memo, block, header, sizeof header))
        return false;
    uint64_t blocks = read_le16(header + 1);
    if (read_le32(header + 3) != length || single_header_size + uint64_t{length} > blocks * memo_block_size)
        return false;
    if (type == GRAPHIC) {
        if (length < graphic_header_extra)
            return false;
        value = MemoValue{nullptr, block + single_header_size + graphic_header_extra, length - graphic_header_extra};
    } else {
        value = MemoValue{nullptr, block + single_header_size, length};
    }
    return true;
}

// A value in a block shared with others: entry index of its table says
// where, past the table and inside the block. The entry's last unit holds
// 1 to 16 of its bytes.
bool shared_value(MemoReader& memo, uint64_t block, uint8_t index, uint32_t length, MemoValue& value)
{
    uint8_t entry[shared_entry_size];
    if (index >= shared_entries ||
        !read_at(memo, block + shared_header_size + uint32_t{shared_entry_size} * index, entry, sizeof entry))
        return false;
    uint32_t start = shared_unit * entry[0];
    uint32_t units = entry[1];
    uint32_t in_last_unit = entry[4];
    if (units == 0 || in_last_unit == 0 || in_last_unit > shared_unit ||
        (units - 1) * shared_unit + in_last_unit != length || start < shared_data_start ||
        start + uint64_t{length} > memo_block_size)
        return false;
    value = MemoValue{nullptr, block + start, length};
    return true;
}

}  // namespace

std::string memo_path(const char* table_path)
{
    return with_extension(table_path, ".MB");
}

namespace {

FileId begin_memo_file(MemoReader& memo)
{
    if (memo.file == nullptr)
        return FileId{false, false, 0, 0};
    // Blocks are mostly read in the file's order: the stream reads on 64 KiB at a time.
    memo.stream_buffer.resize(1 << 16);
    use_buffer(memo.file, memo.stream_buffer.data(), memo.stream_buffer.size());
    memo.size = file_size(memo.file);
    memo.key = 0;
    memo.held.resize(MemoReader::held_blocks);
    forget_held_blocks(memo);
    memo.stream_at = UINT64_MAX;
    return stream_file_id(memo.file);
}

}  // namespace

FileId open_memo_file(MemoReader& memo, const char* table_path, const std::vector<std::string>* directory_names)
{
    close_memo_file(memo);
    std::string path = memo_path(table_path);
    memo.file = directory_names ? open_table_among(path, *directory_names) : open_table(path);
    return begin_memo_file(memo);
}

FileId open_memo_file_at(MemoReader& memo, const std::string& path)
{
    close_memo_file(memo);
    memo.file = open_table(path);
    return begin_memo_file(memo);
}

void use_memo_key(MemoReader& memo, uint32_t key)
{
    memo.key = key;
    if (key != 0)
        memo.cipher = memo_cipher(key);
    forget_held_blocks(memo);
    if (memo.file != nullptr && key != 0)
        memo.size -= memo.size % cipher_piece;
}

void close_memo_file(MemoReader& memo)
{
    if (memo.file != nullptr)
        close_file(memo.file);
    memo.file = nullptr;
}

bool find_memo_value(MemoReader& memo, const uint8_t* field, int16_t type, uint8_t size, MemoValue& value)
{
    const uint8_t* tail = field + size - 10;
    uint32_t pointer = read_le32(tail);
    uint32_t length = read_le32(tail + 4);
    if (length <= uint32_t{size} - 10u) {
        value = MemoValue{field, 0, length};
        return true;
    }
    if (memo.file == nullptr)
        return false;
    uint64_t block = pointer & 0xFFFFFF00u;
    uint8_t index = static_cast<uint8_t>(pointer);
    uint8_t block_type;
    if (!read_at(memo, block, &block_type, 1))
        return false;
    bool found = false;
    if (block_type == single_value_block && index == single_value_index)
        found = single_value(memo, block, length, type, value);
    else if (block_type == shared_block && index != single_value_index)
        found = shared_value(memo, block, index, length, value);
    return found && value.offset <= memo.size && value.length <= memo.size - value.offset;
}

bool read_memo_bytes(MemoReader& memo, MemoValue& value, uint8_t* bytes, size_t n)
{
    if (value.inline_bytes != nullptr) {
        std::memcpy(bytes, value.inline_bytes, n);
        value.inline_bytes += n;
    } else {
        if (!read_at(memo, value.offset, bytes, n))
            return false;
        value.offset += n;
    }
    value.length -= static_cast<uint32_t>(n);
    return true;
}
