// A data block's header as the chain's readers check it, and the rule for
// the links back that Paradox keeps: each block names the block before it
// in the chain, so a link forward into a block that names another one (a
// freed block, or a header of noise) is damage, not a step of the chain.
#pragma once

#include <cstdint>
#include <cstdio>

#include "table/header.h"

struct BlockHead {
    uint16_t next;
    uint16_t previous;
    uint16_t records;
    uint16_t records_in_file;  // of those, the ones wholly in the file
};

enum class HeadRead { sound, not_in_file, not_fitting };

// Reads the header of block k as the record walk reads it: of a protected
// table, deciphered from the block's first piece.
HeadRead read_block_head(FILE* table, const TableHeader& header, uint16_t block, BlockHead& head);

// ignored: the links are followed as they are, links back unread.
enum class LinksBack : uint8_t { ignored, unknown, kept, not_kept };

// What the chain's last block, which the header names, tells before a
// walk: a table whose last block links back keeps the links. The stream's
// position is then anywhere.
LinksBack links_back_from_end(FILE* table, const TableHeader& header);

// Whether a block whose link back is previous, entered from came_from (0
// for the chain's first block), is part of the chain. Where it is not yet
// known, the first block after the first tells whether the table keeps
// links back (the block before) or none (0). A protected table's blocks
// always link back: a wrong key deciphers into noise.
bool links_back_to(LinksBack& links, const TableHeader& header, uint16_t came_from, uint16_t previous);
