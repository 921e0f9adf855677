// --salvage: a damaged table gives every record that can still be placed
// in its block chain, in chain order, each once, and says what was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "export/salvage_tables.h"
#include "support/conversion.h"
#include "support/encipher.h"

namespace {

using namespace salvage_tables;

// Builds the one line the run must write to its error output. The first count is of records read
// up to the damage; the kept count adds those reached from the far end, so it is never smaller.
// With 48 before and 168 kept the line ends "168 records (48 before the damage, 120 from the end
// of the chain), 56 lost".
std::string salvaged(const char* damage, int before, int kept)
{
    std::string text = "dbscribe-export: T.DB: " + std::string(damage) + " after " + std::to_string(before) + " of 224 records; salvaged ";
    std::string parts = std::to_string(kept) + " records (" + std::to_string(before) + " before the damage, " +
                        std::to_string(kept - before) + " from the end of the chain)";
    // With nothing lost the wording changes to "all" and the lost count is left out instead of
    // being written as 0.
    if (kept == records)
        return text + "all " + parts + "\n";
    return text + parts + ", " + std::to_string(records - kept) + " lost\n";
}

struct DamageCase {
    const char* what;
    std::function<void(TableSpec&)> damage;
    // A position is a block's place in the chain, counted from 0, not its place in the file. The
    // ranges given to positions_but are what is lost, both ends included: {6, 12} drops 7 blocks
    // of 8 records, so 224 - 56 = 168 stay.
    std::vector<int> kept_positions;
    std::string message;
};

TEST(ExportSalvage, EachDamageAloneAndInPairs)
{
    const char* broken = "damaged block chain";
    const char* ends = "the table ends";
    // A bad link at position 9 still leaves blocks 0 to 9 readable, 10 * 8 = 80 records, while an
    // unreadable header at 12 loses that block as well and leaves 12 * 8 = 96. A link that is 0
    // too early or leaves the file counts as the table's end; one that lands on a wrong block
    // counts as a damaged chain.
    const DamageCase cases[] = {
        {"a next link past the file", [](TableSpec& t) { link_next(t, 9, 900); }, positions_but({}),
         salvaged(ends, 80, 224)},
        {"a next link of 0", [](TableSpec& t) { link_next(t, 9, 0); }, positions_but({}), salvaged(ends, 80, 224)},
        {"a next link past blocks of the chain",
         [](TableSpec& t) { link_next(t, 9, block_of(t, 15)); }, positions_but({}), salvaged(broken, 80, 224)},
        {"a loop back to an earlier block", [](TableSpec& t) { link_next(t, 20, block_of(t, 3)); },
         positions_but({}), salvaged(broken, 168, 224)},
        {"a next link into a free block",
         [](TableSpec& t) {
             // The free block has to be there before the link is set, so that the link names a
             // block inside the file that is no part of the chain.
             add_free_block(t);
             link_next(t, 9, blocks + 1);
         },
         positions_but({}), salvaged(broken, 80, 224)},
        {"a block header whose records do not fit", [](TableSpec& t) { unfit_header(t, 12); },
         positions_but({{12, 12}}), salvaged(broken, 96, 216)},
        {"a block header of zeros", [](TableSpec& t) { zero_header(t, 12); }, positions_but({{12, 12}}),
         salvaged(broken, 96, 216)},
        {"the chain's first block unreadable", [](TableSpec& t) { unfit_header(t, 0); }, positions_but({{0, 0}}),
         salvaged(broken, 0, 216)},
        {"a broken link, then an unreadable header",
         [](TableSpec& t) {
             link_next(t, 5, 900);
             unfit_header(t, 12);
         },
         positions_but({{6, 12}}), salvaged(ends, 48, 168)},
        {"two unreadable headers",
         [](TableSpec& t) {
             // Blocks 9 to 15 are intact, but neither the way from the front nor the way back from
             // the end gets past an unreadable header. Positions 8 to 16 are lost, 9 * 8 = 72
             // records.
             unfit_header(t, 8);
             unfit_header(t, 16);
         },
         positions_but({{8, 16}}), salvaged(broken, 64, 152)},
        {"a loop, then an unreadable header",
         [](TableSpec& t) {
             // The front part ends after position 20 with 21 * 8 = 168 records. The way back from
             // the end stops at 24 and adds positions 25 to 27, 24 records, for 192.
             link_next(t, 20, block_of(t, 3));
             unfit_header(t, 24);
         },
         positions_but({{21, 24}}), salvaged(broken, 168, 192)},
        {"a broken link and no last block in the header",
         [](TableSpec& t) {
             link_next(t, 9, 0);
             // With no last block named there is no place to start from at the far end, so the 18
             // blocks after position 9 are lost although they are intact.
             put16(t, 0x10, 0);
         },
         positions_but({{10, 27}}), salvaged(ends, 80, 80)},
        {"a last block in the header that is not the chain's end",
         [](TableSpec& t) {
             link_next(t, 9, 0);
             // Position 20 still has a block after it, so it is not taken as the end, and the
             // result is the same as with no last block at all.
             put16(t, 0x10, block_of(t, 20));
         },
         positions_but({{10, 27}}), salvaged(ends, 80, 80)},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh table, so that one damage does not add to the next.
        TableSpec layout = chained_table();
        c.damage(layout);
        TempDir dir;
        write_table(dir / "T.DB", layout);
        RunResult run = run_export(dir.path, {"-q", "--no-header", "--salvage", "T"});
        EXPECT_EQ(run.console, csv_of_positions(c.kept_positions));
        EXPECT_EQ(run.errors, c.message);
        // Exit status 0 means that no record was lost, even though the damage was reported.
        EXPECT_EQ(run.status, c.kept_positions.size() == blocks ? 0 : 1);
    }
}

TEST(ExportSalvage, AFileCutInsideABlockKeepsTheRecordsBeforeTheCut)
{
    TableSpec layout = chained_table(true);
    Bytes table = build_table(layout);
    // Keeps 20 whole blocks, the 6 bytes of the next block's header, 3 records and 7 bytes of a
    // fourth. That is 20 * 8 + 3 = 163 records, and the partial one must not appear.
    table.resize(data_start + 20 * block_size + 6 + 3 * record_size + 7);
    TempDir dir;
    write_file(dir / "T.DB", table);
    RunResult run = run_export(dir.path, {"-q", "--no-header", "--salvage", "T"});
    RunResult whole = run_export(dir.path, {"-q", "--no-header", "T"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, salvaged("the table ends", 163, 163));
    // The ordinary run stops at the same cut, so salvaging must neither add to nor take from what
    // it gives.
    EXPECT_EQ(run.console, whole.console);
    EXPECT_EQ(std::count(run.console.begin(), run.console.end(), '\n'), 163);
}

TEST(ExportSalvage, AProtectedTable)
{
    struct Case {
        const char* what;
        std::function<void(TableSpec&)> damage;
        std::vector<int> kept_positions;
        std::string message;
    };
    const Case cases[] = {
        {"a next link past blocks of the chain", [](TableSpec& t) { link_next(t, 9, block_of(t, 15)); },
         positions_but({}), salvaged("damaged block chain", 80, 224)},
        {"a block header whose records do not fit", [](TableSpec& t) { unfit_header(t, 12); },
         positions_but({{12, 12}}), salvaged("damaged block chain", 96, 216)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damage is done to the plain blocks, which are then enciphered.
        TableSpec layout = chained_table();
        c.damage(layout);
        Bytes table = build_table(layout);
        constexpr uint32_t key = 0x1234;
        // The key is stored lowest byte first: 0x34, 0x12, 0, 0.
        for (int i = 0; i < 4; ++i)
            table[0x25 + static_cast<size_t>(i)] = static_cast<uint8_t>(key >> (8 * i));
        // This comes after the damage and the key are in place. It starts at data_start, so the
        // file's header, with the key in it, stays plain.
        encipher_data_blocks(table, data_start, block_size, key);
        TempDir dir;
        write_file(dir / "T.DB", table);
        RunResult run = run_export(dir.path, {"-q", "--no-header", "--salvage", "T"});
        EXPECT_EQ(run.console, csv_of_positions(c.kept_positions));
        EXPECT_EQ(run.errors, c.message);
    }
}

}  // namespace
