#include "table/links.h"

#include <algorithm>

#include "system/files.h"
#include "table/cipher.h"
#include "table/walk.h"

namespace {

constexpr int block_header_size = 6;
constexpr int last_block_at = 0x10;

// The bytes of the block at offset in the file from its header on, as the
// walk reads them: of a protected table, the whole pieces of the block.
uint64_t bytes_in_file(const TableHeader& header, uint64_t offset)
{
    uint64_t in_file = header.file_size - offset;
    if (header.key == 0)
        return in_file;
    uint64_t n = std::min<uint64_t>(in_file, static_cast<uint64_t>(header.block_size));
    return n - n % cipher_piece;
}

}  // namespace

HeadRead read_block_head(FILE* table, const TableHeader& header, uint16_t block, BlockHead& head)
{
    uint64_t offset = block_offset(header, block);
    if (block == 0 || offset >= header.file_size)
        return HeadRead::not_in_file;
    uint64_t in_file = bytes_in_file(header, offset);
    uint8_t bytes[cipher_piece];
    size_t n = header.key != 0 ? cipher_piece : block_header_size;
    if (in_file < n || !seek_to(table, offset) || !read_bytes(table, bytes, n))
        return HeadRead::not_in_file;
    if (header.key != 0)
        decipher_block(bytes, n, header.key, block);
    uint16_t record_size = header.record_size;
    head.next = read_le16(bytes);
    head.previous = read_le16(bytes + 2);
    head.records = static_cast<uint16_t>(static_cast<uint16_t>(read_le16(bytes + 4) + record_size) / record_size);
    if (block_header_size + uint64_t{head.records} * record_size > uint64_t(header.block_size))
        return HeadRead::not_fitting;
    uint64_t complete = (in_file - block_header_size) / record_size;
    head.records_in_file = complete < head.records ? static_cast<uint16_t>(complete) : head.records;
    return HeadRead::sound;
}

LinksBack links_back_from_end(FILE* table, const TableHeader& header)
{
    BlockHead last;
    uint16_t block = read_le16(header.image + last_block_at);
    if (read_block_head(table, header, block, last) == HeadRead::sound && last.next == 0 && last.previous != 0)
        return LinksBack::kept;
    return LinksBack::unknown;
}

bool links_back_to(LinksBack& links, const TableHeader& header, uint16_t came_from, uint16_t previous)
{
    if (header.key != 0)
        return previous == came_from;
    if (links == LinksBack::ignored || links == LinksBack::not_kept || came_from == 0)
        return true;
    if (links == LinksBack::unknown && previous == 0)
        links = LinksBack::not_kept;
    else if (links == LinksBack::unknown && previous == came_from)
        links = LinksBack::kept;
    return links == LinksBack::not_kept || previous == came_from;
}
