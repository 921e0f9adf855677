#include "table/walk.h"

#include <cstring>

#include "system/files.h"
#include "table/cipher.h"
#include "table/copy.h"

namespace {

constexpr int block_header_size = 6;
constexpr uint64_t unknown_position = UINT64_MAX;

enum class BlockEntry { entered, empty, chain_ends, chain_damaged };

// Marks the block entered; gives whether it was before, which a chain that loops shows.
bool mark_entered(RecordWalk& walk, uint16_t block)
{
    uint8_t bit = static_cast<uint8_t>(1u << (block % 8));
    bool before = walk.entered_blocks[block / 8] & bit;
    walk.entered_blocks[block / 8] |= bit;
    return before;
}

// The next block usually follows the last one in the file, past the unused
// end of that block: reading on over those bytes, into the record buffer
// whose records were all taken, costs less than a seek.
bool go_to(RecordWalk& walk, uint64_t offset)
{
    uint64_t gap = offset - walk.position;
    if (walk.position != unknown_position && offset >= walk.position && gap <= 32768) {
        if (!read_bytes(walk.table, walk.record_bytes.data(), static_cast<size_t>(gap)))
            return false;
    } else if (!seek_to(walk.table, offset)) {
        return false;
    }
    walk.position = offset;
    return true;
}

// The stored bytes of the next records of the block are read as one run of
// up to read_run bytes (or one record, if longer); of a protected table, the
// whole block deciphered.
constexpr size_t read_run = 4096;

// Reads the block at offset, in the file from there on, into record_bytes
// and deciphers it; gives the bytes readable, the whole pieces. Its header
// is then there, its records from block_header_size on.
uint64_t read_enciphered_block(RecordWalk& walk, uint64_t offset)
{
    const TableHeader& header = *walk.header;
    uint64_t in_file = header.file_size - offset;
    size_t n = in_file < uint64_t(header.block_size) ? static_cast<size_t>(in_file) : size_t(header.block_size);
    n -= n % cipher_piece;
    if (n == 0 || !go_to(walk, offset) || !read_bytes(walk.table, walk.record_bytes.data(), n)) {
        walk.position = unknown_position;
        return 0;
    }
    walk.position += n;
    decipher_block(walk.record_bytes.data(), n, header.key, walk.next_block);
    return n;
}

BlockEntry enter_block(RecordWalk& walk)
{
    const TableHeader& header = *walk.header;
    bool planned = walk.planned_blocks != nullptr;
    if (planned)
        walk.next_block = (*walk.planned_blocks)[walk.planned_entered++];
    uint64_t offset = block_offset(header, walk.next_block);
    if (walk.next_block == 0 || offset >= header.file_size)
        return BlockEntry::chain_ends;
    if (!planned && mark_entered(walk, walk.next_block))
        return BlockEntry::chain_damaged;
    uint8_t block_header[block_header_size];
    // The bytes of the block in the file from its header on.
    uint64_t bytes_left = header.file_size - offset;
    if (header.key != 0) {
        bytes_left = read_enciphered_block(walk, offset);
        if (bytes_left == 0)
            return BlockEntry::chain_ends;
        std::memcpy(block_header, walk.record_bytes.data(), block_header_size);
    } else if (offset + block_header_size > header.file_size || !go_to(walk, offset) ||
               !read_bytes(walk.table, block_header, block_header_size)) {
        walk.position = unknown_position;
        return BlockEntry::chain_ends;
    } else {
        walk.position += block_header_size;
    }

    if (!planned && !links_back_to(walk.links_back, header, walk.previous_block, read_le16(block_header + 2)))
        return BlockEntry::chain_damaged;
    walk.previous_block = walk.next_block;

    uint16_t record_size = header.record_size;
    uint16_t last_record_offset = read_le16(block_header + 4);
    walk.next_block = read_le16(block_header);
    walk.block_records_left = static_cast<uint16_t>(static_cast<uint16_t>(last_record_offset + record_size) / record_size);
    if (block_header_size + uint64_t{walk.block_records_left} * record_size > uint64_t(header.block_size))
        return BlockEntry::chain_damaged;

    uint64_t complete = (bytes_left - block_header_size) / record_size;
    walk.block_records_in_file = complete < walk.block_records_left ? static_cast<uint16_t>(complete) : walk.block_records_left;
    // A deciphered block holds its records at hand.
    walk.records_read_ahead = header.key != 0 && header.field_count > 0 ? walk.block_records_in_file : 0;
    walk.next_record = walk.record_bytes.data() + block_header_size;
    return walk.block_records_left == 0 ? BlockEntry::empty : BlockEntry::entered;
}

// Reads ahead as many of the block's remaining complete records as fit one run.
bool read_records(RecordWalk& walk)
{
    size_t record_size = walk.header->record_size;
    size_t fit = read_run / record_size;
    size_t count = fit == 0 ? 1 : fit < walk.block_records_in_file ? fit : walk.block_records_in_file;
    if (!read_bytes(walk.table, walk.record_bytes.data(), count * record_size))
        return false;
    walk.position += count * record_size;
    walk.records_read_ahead = static_cast<uint16_t>(count);
    walk.next_record = walk.record_bytes.data();
    return true;
}

// The records at hand before the walk reads again: the ones read ahead,
// or in a table without fields the block's records in the file. With none
// read ahead, reads on first; 0 when there are none or that fails.
uint16_t records_at_hand(RecordWalk& walk)
{
    if (walk.header->field_count == 0)
        return walk.block_records_in_file;
    if (walk.records_read_ahead == 0 && walk.block_records_in_file != 0 && !read_records(walk))
        return 0;
    return walk.records_read_ahead;
}

// Whether a walk through given blocks has entered the last of them.
bool plan_done(const RecordWalk& walk)
{
    return walk.planned_blocks != nullptr && walk.planned_entered == walk.planned_blocks->size();
}

// Leaves the rest of a given block that is not in the file, or that could
// not be read, for the next block.
void leave_block(RecordWalk& walk)
{
    walk.block_records_left = 0;
    walk.block_records_in_file = 0;
    walk.records_read_ahead = 0;
    walk.position = unknown_position;
}

}  // namespace

uint64_t block_offset(const TableHeader& header, uint16_t k)
{
    uint16_t index = static_cast<uint16_t>(k - 1);
    return uint64_t{index} * static_cast<uint64_t>(header.block_size) + header.data_start;
}

void begin_walk(RecordWalk& walk, FILE* table, const TableHeader& header, bool links_checked,
                const std::vector<uint16_t>* blocks)
{
    bool read_end = links_checked && blocks == nullptr && header.key == 0;
    walk.links_back = read_end ? links_back_from_end(table, header) : LinksBack::ignored;
    walk.table = table;
    walk.header = &header;
    walk.next_block = 1;
    walk.block_records_left = 0;
    walk.block_records_in_file = 0;
    walk.records_read_ahead = 0;
    // A block's bytes, and the slack that lets a record's last field be copied as one fixed-size run.
    walk.record_bytes.assign(65535 + copy_slack, 0);
    walk.next_record = walk.record_bytes.data();
    walk.position = unknown_position;
    walk.records_left = header.record_count;
    walk.previous_block = 0;
    walk.planned_blocks = blocks;
    walk.planned_entered = 0;
    walk.entered_blocks.assign(65536 / 8, 0);
}

uint32_t next_records(RecordWalk& walk, const uint8_t*& bytes, WalkEnd& end)
{
    end = WalkEnd::going;
    if (walk.records_left == 0)
        return 0;
    for (;;) {
        while (walk.block_records_left == 0) {
            if (plan_done(walk))
                return 0;
            BlockEntry entry = enter_block(walk);
            if (walk.planned_blocks != nullptr && entry != BlockEntry::entered)
                leave_block(walk);
            else if (entry == BlockEntry::chain_ends || entry == BlockEntry::chain_damaged) {
                end = entry == BlockEntry::chain_ends ? WalkEnd::chain_ends : WalkEnd::chain_damaged;
                return 0;
            }
        }
        uint32_t run = records_at_hand(walk);
        if (run != 0) {
            bytes = walk.next_record;
            return run < walk.records_left ? run : walk.records_left;
        }
        if (walk.planned_blocks == nullptr) {
            end = WalkEnd::chain_ends;
            return 0;
        }
        leave_block(walk);
    }
}

void take_records(RecordWalk& walk, uint32_t n)
{
    // Records without fields take no bytes of the stream.
    if (walk.header->field_count > 0) {
        walk.next_record += size_t{n} * walk.header->record_size;
        walk.records_read_ahead = static_cast<uint16_t>(walk.records_read_ahead - n);
    }
    walk.block_records_in_file = static_cast<uint16_t>(walk.block_records_in_file - n);
    walk.block_records_left = static_cast<uint16_t>(walk.block_records_left - n);
    walk.records_left -= n;
}
