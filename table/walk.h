// The record walk: the stored bytes of every record of a table, in
// block-chain order, handed out in runs of those read ahead at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "table/header.h"
#include "table/links.h"

enum class WalkEnd { going, chain_ends, chain_damaged };

struct RecordWalk {
    FILE* table;
    const TableHeader* header;
    uint16_t next_block;  // 0: the chain has ended
    uint16_t block_records_left;
    uint16_t block_records_in_file;  // of those, the ones wholly in the file
    uint16_t records_read_ahead;     // of those, the ones already read, from next_record on
    const uint8_t* next_record;
    uint64_t position;  // of the table stream; unknown before the first block
    uint32_t records_left;  // of the header's record count
    uint16_t previous_block;  // the block the chain came from, 0 before the first
    LinksBack links_back;
    // The blocks to read in their order, in place of the chain's links; null to follow the links.
    const std::vector<uint16_t>* planned_blocks;
    size_t planned_entered;
    std::vector<uint8_t> record_bytes;    // the records read ahead, or a deciphered block
    std::vector<uint8_t> entered_blocks;  // a bit a block number, to find a chain that loops
};

// File offset of block k, k from 1.
uint64_t block_offset(const TableHeader& header, uint16_t k);

// Starts a walk over the records of the table whose header was read from
// table: along the chain's links, or where blocks is given, through those
// blocks in that order, each as far as its records are in the file. Along
// the links, a block that does not link back is damage where links_checked
// (links.h); a protected table's always is.
void begin_walk(RecordWalk& walk, FILE* table, const TableHeader& header, bool links_checked,
                const std::vector<uint16_t>* blocks = nullptr);

// The next records: how many there are at hand (at least one, at most the
// records left), with their bytes one record size apart from bytes (a table
// without fields has no bytes for them). 0 when every record was handed
// out, or when the chain or the file ended first, which end then tells; a
// walk through given blocks ends going after the last of them.
uint32_t next_records(RecordWalk& walk, const uint8_t*& bytes, WalkEnd& end);

// The first n records of those handed out last were taken.
void take_records(RecordWalk& walk, uint32_t n);
