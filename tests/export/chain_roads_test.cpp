// Every road through a damaged chain agrees on where the damage is: the run
// without --salvage, --list and --salvage. The records before it are the
// sound table's first ones, none of a freed block or a header of noise.
#include <gtest/gtest.h>

#include <functional>

#include "export/salvage_tables.h"
#include "support/conversion.h"

namespace {

using namespace salvage_tables;

// Noise over the 6 bytes of a block header: a next link past the file, a
// link back to no block of the chain, and 3 records that fit.
void noise_header(TableSpec& t, int position)
{
    const uint8_t noise[6] = {0x3A, 0x9C, 0x51, 0x07, 0x1E, 0x00};
    for (size_t i = 0; i < 6; ++i)
        t.patches[block_at(t, position) + i] = noise[i];
}

std::vector<int> first_positions(int n)
{
    std::vector<int> kept;
    for (int p = 0; p < n; ++p)
        kept.push_back(p);
    return kept;
}

struct RoadCase {
    const char* what;
    std::function<void(TableSpec&)> damage;
    int sound_blocks;  // read before the damage
    std::vector<int> salvaged_positions;
    std::string list_damage;  // what --list says of it
};

TEST(ExportChainRoads, EveryRoadStopsAtTheSameDamage)
{
    const RoadCase cases[] = {
        {"a block header overwritten with noise", [](TableSpec& t) { noise_header(t, 14); }, 14,
         positions_but({{14, 14}}), "past block " + std::to_string(1 + (11 * 13) % blocks) + "; --salvage keeps 216, 8 lost"},
        // The freed block still links on into the chain, so that the
        // header's count of records is reached through it.
        {"a next link into a freed block of stale records",
         [](TableSpec& t) {
             add_free_block(t);
             link_next(t, 9, blocks + 1);
             put16(t, data_start + blocks * block_size, block_of(t, 10));
         },
         10, positions_but({}), "past block " + std::to_string(block_of(chained_table(), 9)) + "; --salvage keeps 224, 0 lost"},
        // The chain's last block tells that the table keeps links back.
        {"the first block's link into a freed block that links back to none",
         [](TableSpec& t) {
             add_free_block(t);
             put16(t, data_start + blocks * block_size + 2, 0);
             put16(t, data_start + blocks * block_size, block_of(t, 1));
             link_next(t, 0, blocks + 1);
         },
         1, positions_but({}), "past block 1; --salvage keeps 224, 0 lost"},
        {"the chain's second block linking back to another",
         [](TableSpec& t) { put16(t, block_at(t, 1) + 2, block_of(t, 5)); }, 1, positions_but({}),
         "past block 1; --salvage keeps 224, 0 lost"},
    };
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        TableSpec layout = chained_table();
        c.damage(layout);
        TempDir dir;
        write_table(dir / "T.DB", layout);
        std::string before = std::to_string(c.sound_blocks * records_per_block);
        std::string place = "damaged block chain after " + before + " of 224 records";

        RunResult plain = run_export(dir.path, {"-q", "--no-header", "T"});
        EXPECT_EQ(plain.status, 1);
        EXPECT_EQ(plain.console, csv_of_positions(first_positions(c.sound_blocks)));
        EXPECT_EQ(plain.errors, "dbscribe-export: T.DB: " + place + "\n");

        RunResult list = run_export(dir.path, {"--list", "T"});
        EXPECT_NE(list.console.find(place + ", " + c.list_damage), std::string::npos) << list.console;

        RunResult salvage = run_export(dir.path, {"-q", "--no-header", "--salvage", "T"});
        EXPECT_EQ(salvage.console, csv_of_positions(c.salvaged_positions));
        EXPECT_EQ(salvage.console.rfind(plain.console, 0), 0u);
        EXPECT_EQ(salvage.errors.rfind("dbscribe-export: T.DB: " + place + "; salvaged ", 0), 0u) << salvage.errors;
    }
}

// A table whose blocks keep no links back, zeros there, is whole on every road.
TEST(ExportChainRoads, ATableWithoutLinksBackIsSound)
{
    TableSpec layout = chained_table();
    for (int p = 0; p < blocks; ++p)
        put16(layout, block_at(layout, p) + 2, 0);
    TempDir dir;
    write_table(dir / "T.DB", layout);
    std::string sound = csv_of_positions(positions_but({}));
    for (auto args : {std::vector<std::string>{"-q", "--no-header", "T"},
                      std::vector<std::string>{"-q", "--no-header", "--salvage", "T"}}) {
        RunResult run = run_export(dir.path, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console, sound);
        EXPECT_EQ(run.errors, "");
    }
    RunResult list = run_export(dir.path, {"--list", "T"});
    EXPECT_EQ(list.console.find("damaged"), std::string::npos) << list.console;
}

}  // namespace

namespace {

// A file cut inside a block whose next link leads back to a block still in
// the file: every road ends at the cut, where the plain run ends.
TEST(ExportChainRoads, AFileCutInsideABlockIsWhereTheChainEnds)
{
    TableSpec layout = chained_table();  // 1, 12, then block 23, which links on to block 6
    Bytes table = build_table(layout);
    table.resize(data_start + 22 * block_size + 6 + 3 * record_size + 7);
    TempDir dir;
    write_file(dir / "T.DB", table);
    const std::string place = "the table ends after 19 of 224 records";
    RunResult plain = run_export(dir.path, {"-q", "--no-header", "T"});
    EXPECT_EQ(plain.errors, "dbscribe-export: T.DB: " + place + "\n");
    RunResult list = run_export(dir.path, {"--list", "T"});
    EXPECT_NE(list.console.find(place + ", past block 23;"), std::string::npos) << list.console;
    RunResult salvage = run_export(dir.path, {"-q", "--no-header", "--salvage", "T"});
    EXPECT_EQ(salvage.console.rfind(plain.console, 0), 0u);
    EXPECT_EQ(salvage.errors.rfind("dbscribe-export: T.DB: " + place + "; salvaged ", 0), 0u) << salvage.errors;

    // Damage at the first block is told as such.
    layout = chained_table();
    unfit_header(layout, 0);
    write_table(dir / "U.DB", layout);
    list = run_export(dir.path, {"--list", "U"});
    EXPECT_NE(list.console.find("damaged block chain after 0 of 224 records, at block 1;"), std::string::npos)
        << list.console;
}

}  // namespace
