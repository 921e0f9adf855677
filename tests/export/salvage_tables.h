// A table of many blocks for the tests of --salvage, and the damage they do to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/conversion.h"

namespace salvage_tables {

constexpr int records_per_block = 8;
constexpr int blocks = 28;
constexpr int records = records_per_block * blocks;
constexpr size_t data_start = 2048;
constexpr size_t block_size = 1024;
constexpr size_t record_size = 15;

// 224 records in 28 blocks of 8, chained out of the file's order: chain
// position p is block 1 + 11p mod 28.
inline TableSpec chained_table(bool in_file_order = false)
{
    TableSpec layout = mixed_table(records);
    layout.block_records.assign(blocks, records_per_block);
    for (int p = 0; p < blocks; ++p)
        layout.chain.push_back(static_cast<uint16_t>(in_file_order ? p + 1 : 1 + (11 * p) % blocks));
    return layout;
}

inline uint16_t block_of(const TableSpec& layout, int position)
{
    return layout.chain[static_cast<size_t>(position)];
}

inline size_t block_at(const TableSpec& layout, int position)
{
    return data_start + (block_of(layout, position) - 1u) * block_size;
}

inline void put16(TableSpec& layout, size_t offset, uint16_t value)
{
    layout.patches[offset] = static_cast<uint8_t>(value);
    layout.patches[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void link_next(TableSpec& layout, int position, uint16_t block)
{
    put16(layout, block_at(layout, position), block);
}

// A last-record offset whose records do not fit the block.
inline void unfit_header(TableSpec& layout, int position)
{
    put16(layout, block_at(layout, position) + 4, 0x7FFF);
}

inline void zero_header(TableSpec& layout, int position)
{
    for (size_t i = 0; i < 6; ++i)
        layout.patches[block_at(layout, position) + i] = 0;
}

// Block 29, outside the chain, holds the records of deleted ones, R900 on.
inline void add_free_block(TableSpec& layout)
{
    size_t at = data_start + blocks * block_size;
    put16(layout, at + 2, 7);
    put16(layout, at + 4, static_cast<uint16_t>((records_per_block - 1) * record_size));
    for (int r = 0; r < records_per_block; ++r) {
        Bytes bytes = record({alpha("R" + std::to_string(900 + r), 5), short_value(static_cast<int16_t>(900 + r)),
                              number(225.0)});
        for (size_t i = 0; i < bytes.size(); ++i)
            layout.patches[at + 6 + static_cast<size_t>(r) * record_size + i] = bytes[i];
    }
}

// The lines of the undamaged table's records in these chain positions, as
// the export writes them with these options.
inline std::string csv_of_positions(const std::vector<int>& positions, const std::vector<std::string>& options = {})
{
    TempDir dir;
    write_table(dir / "T.DB", chained_table());
    std::vector<std::string> args{"-q", "--no-header"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("T");
    RunResult run = run_export(dir.path, args);
    std::vector<std::string> lines;
    std::istringstream in(run.console);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    std::string text;
    for (int p : positions)
        for (int r = 0; r < records_per_block; ++r)
            text += lines[static_cast<size_t>(p * records_per_block + r)];
    return text;
}

inline std::vector<int> positions_but(std::initializer_list<std::pair<int, int>> lost_ranges)
{
    std::vector<int> kept;
    for (int p = 0; p < blocks; ++p) {
        bool lost = false;
        for (auto [first, last] : lost_ranges)
            lost = lost || (p >= first && p <= last);
        if (!lost)
            kept.push_back(p);
    }
    return kept;
}

}  // namespace salvage_tables
