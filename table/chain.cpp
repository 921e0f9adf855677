#include "table/chain.h"

#include <algorithm>

#include "system/files.h"
#include "table/links.h"
#include "table/walk.h"

namespace {

constexpr int last_block_at = 0x10;

struct Step {
    uint16_t block;
    BlockHead head;
};

// Follows the links from block 1 as the record walk does, up to the
// header's record count or the damage it meets.
ChainDamage walk_forward(FILE* table, const TableHeader& header, std::vector<Step>& steps)
{
    std::vector<bool> entered(65536);
    LinksBack links = links_back_from_end(table, header);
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
        if (!links_back_to(links, header, previous, head.previous))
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
    std::vector<bool> placed(65536);
    for (const Step& step : forward)
        placed[step.block] = true;
    plan.last_sound_block = forward.empty() ? 0 : forward.back().block;
    plan.records_before = add_blocks(plan, forward, header.record_count);
    std::vector<Step> back = walk_back(table, header, last, placed);
    plan.records_after = add_blocks(plan, back, header.record_count - plan.records_before);
    return plan;
}
