// What --salvage keeps and --list counts where damage meets a file cut
// inside a block, a header whose last block was read already, and a
// header that counts fewer records than the chain holds.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "export/salvage_tables.h"
#include "support/conversion.h"

namespace {

using namespace salvage_tables;

// The sound table's csv lines of these records, counted from 0 in chain order.
std::string csv_of_records(int first, int end, const std::string& then = "")
{
    std::string all = csv_of_positions(positions_but({}));
    std::istringstream in(all);
    std::string text;
    int n = 0;
    for (std::string line; std::getline(in, line); ++n)
        if (n >= first && n < end)
            text += line + "\n";
    return text + then;
}

struct CountCase {
    const char* what;
    std::function<Bytes()> table;
    std::string kept;     // the csv --salvage writes
    std::string message;  // after "T.DB: "
    std::string listed;   // --list's words of the damage
};

TEST(ExportSalvage, CountsOfWhatIsKeptAndLost)
{
    const CountCase cases[] = {
        {"damage in the middle, the file cut inside the last block",
         [] {
             TableSpec t = chained_table(true);
             link_next(t, 9, 900);
             Bytes bytes = build_table(t);
             bytes.resize(data_start + 27 * block_size + 6 + 5 * record_size + 4);
             return bytes;
         },
         csv_of_records(0, 80) + csv_of_records(80, 221),
         "the table ends after 80 of 224 records; salvaged 221 records (80 before the damage, 141 from the end of the "
         "chain), 3 lost",
         "the table ends after 80 of 224 records, past block 10; --salvage keeps 221, 3 lost"},
        {"the header's last block one the chain read already",
         [] {
             TableSpec t = chained_table();
             link_next(t, 9, 0);
             put16(t, 0x10, block_of(t, 9));
             return build_table(t);
         },
         csv_of_records(0, 80),
         "the table ends after 80 of 224 records; salvaged 80 records (80 before the damage, 0 from the end of the "
         "chain), 144 lost",
         "the table ends after 80 of 224 records, past block " + std::to_string(block_of(chained_table(), 9)) +
             "; --salvage keeps 80, 144 lost"},
        {"the file cut inside block 11 after 3 complete records",
         [] {
             Bytes bytes = build_table(chained_table(true));
             bytes.resize(data_start + 10 * block_size + 6 + 3 * record_size + 7);
             return bytes;
         },
         csv_of_records(0, 83),
         "the table ends after 83 of 224 records; salvaged 83 records (83 before the damage, 0 from the end of the "
         "chain), 141 lost",
         "the table ends after 83 of 224 records, past block 11; --salvage keeps 83, 141 lost"},
        {"a header that counts 200 of the chain's 224 records",
         [] {
             TableSpec t = chained_table();
             t.record_count = 200;
             link_next(t, 9, 900);
             return build_table(t);
         },
         csv_of_records(0, 200),
         "the table ends after 80 of 200 records; salvaged all 200 records (80 before the damage, 120 from the end of "
         "the chain)",
         "the table ends after 80 of 200 records, past block " + std::to_string(block_of(chained_table(), 9)) +
             "; --salvage keeps 200, 0 lost"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "T.DB", c.table());
        RunResult run = run_export(dir.path, {"-q", "--no-header", "--salvage", "T"});
        EXPECT_EQ(run.console, c.kept);
        EXPECT_EQ(run.errors, "dbscribe-export: T.DB: " + c.message + "\n");
        RunResult list = run_export(dir.path, {"--list", "T"});
        EXPECT_NE(list.console.find(", " + c.listed + "\n"), std::string::npos) << list.console;
    }
}

}  // namespace
