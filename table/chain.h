// A look along a table's block chain, block headers only, for where it is
// damaged; and, for a damaged one, the blocks that can still be placed in
// the chain: those from block 1 up to the damage, then those that the
// links back reach from the chain's last block, which the header names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "table/header.h"

enum class ChainDamage {
    none,
    ends_early,  // the chain or the file ends before the header's records
    broken,      // a link or block header that no sound chain has
};

struct ChainPlan {
    ChainDamage damage;
    uint16_t last_sound_block;  // the last block read from block 1 on before the damage; 0 for none
    uint32_t records_before;    // of the blocks from block 1 up to the damage
    uint32_t records_after;     // of the blocks reached back from the chain's end
    // The blocks to read, each once, in chain order: those before the
    // damage, then those from the end; empty where there is no damage.
    std::vector<uint16_t> blocks;
};

// Looks along the chain of the table whose header was read from table;
// the stream's position is then anywhere.
ChainPlan plan_chain(FILE* table, const TableHeader& header);
