// The record walk: the stored bytes of every record of a table, in
// block-chain order, handed out in runs of those read ahead at once.
#pragma once

#include <cstdint>
#include <cstdio>

#include "table/header.h"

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
};

// Starts a walk over the records of the table whose header was read from table.
void begin_walk(RecordWalk& walk, FILE* table, const TableHeader& header);

// The next records: how many there are at hand (at least one, at most the
// records left), with their bytes one record size apart from bytes (a table
// without fields has no bytes for them). 0 when every record was handed
// out, or when the chain or the file ended first, which end then tells.
uint32_t next_records(RecordWalk& walk, const uint8_t*& bytes, WalkEnd& end);

// The first n records of those handed out last were taken.
void take_records(RecordWalk& walk, uint32_t n);
