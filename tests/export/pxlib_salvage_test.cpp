// --salvage on tables that pxlib, an independent Paradox library, wrote
// with the links back and the last block that Paradox keeps, damaged here.
#include <gtest/gtest.h>

extern "C" {  // pxlib's header declares C functions without saying so
#include <paradox.h>
}

#include <cstring>
#include <sstream>

#include "support/conversion.h"

namespace {

constexpr int px_records = 500;
constexpr size_t px_block_size = 2048;  // pxlib's blocks for this record size
constexpr int per_block = 46;           // (2048 - 6) / 44

void write_px_table(const std::string& path)
{
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(std::malloc(2 * sizeof(pxfield_t)));  // pxlib frees it
    fields[0] = pxfield_t{strdup("Name"), pxfAlpha, 40, 0};
    fields[1] = pxfield_t{strdup("Number"), pxfLong, 4, 0};
    ASSERT_GE(PX_create_file(doc, fields, 2, path.c_str(), pxfFileTypNonIndexDB), 0);
    for (int r = 0; r < px_records; ++r) {
        std::vector<char> data(44, 0);
        std::string name = "record " + std::to_string(r);
        PX_put_data_alpha(doc, data.data(), 40, name.data());
        PX_put_data_long(doc, data.data() + 40, 4, r + 1);
        ASSERT_GE(PX_put_record(doc, data.data()), 0);
    }
    PX_close(doc);
    PX_delete(doc);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(PxlibSalvage, ABrokenLinkAndAnUnreadableBlock)
{
    TempDir dir;
    write_px_table(dir / "P.DB");
    std::string table = read_file(dir / "P.DB");
    ASSERT_EQ(table.size(), 2048 + 11 * px_block_size);
    RunResult whole = run_export(dir.path, {"-q", "--no-header", "P"});
    ASSERT_EQ(whole.status, 0) << whole.errors;
    std::vector<std::string> records = lines_of(whole.console);
    ASSERT_EQ(records.size(), size_t{px_records});

    // Block 4 links to nothing; block 8's records do not fit it.
    table[2048 + 3 * px_block_size] = 0;
    table[2048 + 3 * px_block_size + 1] = 0;
    table[2048 + 7 * px_block_size + 5] = 0x7F;
    write_file(dir / "P.DB", Bytes(table.begin(), table.end()));
    RunResult run = run_export(dir.path, {"-q", "--no-header", "--salvage", "P"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: P.DB: the table ends after 184 of 500 records; salvaged 316 records (184 "
                          "before the damage, 132 from the end of the chain), 184 lost\n");
    std::vector<std::string> expected(records.begin(), records.begin() + 4 * per_block);
    expected.insert(expected.end(), records.begin() + 8 * per_block, records.end());
    EXPECT_EQ(lines_of(run.console), expected);
}

}  // namespace
