#include "table/chain.h"

#include <algorithm>

#include "system/files.h"
#include "table/cipher.h"
#include "table/walk.h"

namespace {

constexpr int block_header_size = 6;
constexpr int last_block_at = 0x10;

struct BlockHead {
    uint16_t next;
    uint16_t previous;
    uint16_t records;
    uint16_t records_in_file;  // of those, the ones wholly in the file
};

enum class HeadRead { sound, not_in_file, not_fitting };

// The bytes of block k in the file from its header on, as the walk reads
// them: of a protected table, the whole pieces of the block.
uint64_t bytes_in_file(const TableHeader& header, uint64_t offset)
{
    uint64_t in_file = header.file_size - offset;
    if (header.key == 0)
        return in_file;
    uint64_t n = std::min<uint64_t>(in_file, static_cast<uint64_t>(header.block_size));
    return n - n % cipher_piece;
}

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

struct Step {
    uint16_t block;
    BlockHead head;
};

// Follows the links from block 1 as the record walk does, up to the
// header's record count or the damage it meets.
ChainDamage walk_forward(FILE* table, const TableHeader& header, std::vector<Step>& steps)
{
    std::vector<bool> entered(65536);
    uint32_t left = header.record_count;
    uint16_t block = 1;
    uint16_t previous = 0;
    while (left > 0) {
        if (entered[block])
            return ChainDamage::broken;
        entered[block] = true;
        BlockHead head;
        HeadRead read = read_block_head(table, header, block, head);
        if (read != HeadRead::sound)
            return read == HeadRead::not_in_file ? ChainDamage::ends_early : ChainDamage::broken;
        // A wrong key deciphers into noise, which does not link back.
        if (header.key != 0 && head.previous != previous)
            return ChainDamage::broken;
        steps.push_back(Step{block, head});
        if (head.records_in_file < head.records && head.records_in_file < left)
            return ChainDamage::ends_early;
        left -= std::min<uint32_t>(head.records, left);
        previous = block;
        block = head.next;
    }
    return ChainDamage::none;
}

// Whether the table keeps the links back that Paradox writes: a table
// written without them has no way back from the chain's end.
bool keeps_links_back(const std::vector<Step>& steps, const BlockHead* last)
{
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i].head.previous == steps[i - 1].block)
            return true;
    return last != nullptr && last->previous != 0;
}

// A block the links led to that does not link back to the block before
// it is no part of the chain there: the damage is the link into it.
bool cut_at_wrong_link_back(std::vector<Step>& steps)
{
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i].head.previous != steps[i - 1].block) {
            steps.resize(i);
            return true;
        }
    return false;
}

// Walks back from the chain's last block by the links to the block
// before, each block linking on to the one the walk came from, up to
// damage or a block already placed; gives them in chain order.
std::vector<Step> walk_back(FILE* table, const TableHeader& header, uint16_t last, std::vector<bool>& placed)
{
    std::vector<Step> steps;
    uint16_t expected_next = 0;
    for (uint16_t block = last; block != 0 && !placed[block];) {
        BlockHead head;
        if (read_block_head(table, header, block, head) != HeadRead::sound || head.next != expected_next)
            break;
        // Only the chain's last block may be cut off by the file's end.
        if (head.records_in_file < head.records && !steps.empty())
            break;
        placed[block] = true;
        steps.push_back(Step{block, head});
        expected_next = block;
        block = head.previous;
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

// Appends the steps' blocks to the plan; gives their records, of at most room.
uint32_t add_blocks(ChainPlan& plan, const std::vector<Step>& steps, uint32_t room)
{
    uint32_t records = 0;
    for (const Step& step : steps) {
        plan.blocks.push_back(step.block);
        records += std::min<uint32_t>(step.head.records_in_file, room - records);
    }
    return records;
}

}  // namespace

ChainPlan plan_chain(FILE* table, const TableHeader& header)
{
    ChainPlan plan{ChainDamage::none, 0, 0, 0, {}};
    std::vector<Step> forward;
    plan.damage = walk_forward(table, header, forward);
    if (plan.damage == ChainDamage::none)
        return plan;
    uint16_t last = read_le16(header.image + last_block_at);
    BlockHead last_head;
    bool last_sound = read_block_head(table, header, last, last_head) == HeadRead::sound && last_head.next == 0;
    if (keeps_links_back(forward, last_sound ? &last_head : nullptr) && cut_at_wrong_link_back(forward))
        plan.damage = ChainDamage::broken;
    std::vector<bool> placed(65536);
    for (const Step& step : forward)
        placed[step.block] = true;
    plan.last_sound_block = forward.empty() ? 0 : forward.back().block;
    plan.records_before = add_blocks(plan, forward, header.record_count);
    std::vector<Step> back = walk_back(table, header, last, placed);
    plan.records_after = add_blocks(plan, back, header.record_count - plan.records_before);
    return plan;
}
