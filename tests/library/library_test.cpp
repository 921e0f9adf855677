// libdbscribe through its C interface: every type and its blank, the
// facts, the errors as codes, and handles read in threads of their own.
#include <gtest/gtest.h>

#include <dbscribe.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "export/commands.h"
#include "export/every_type.h"
#include "export/salvage_tables.h"
#include "support/conversion.h"

namespace {

std::string dump(const TempDir& dir, const std::string& tables, int& status)
{
    return command_output("cd " + dir.path + " && " DUMP_TABLE " " + tables + " 2>&1", status);
}

TEST(LibraryC, EveryTypeAndItsBlank)
{
    EveryType t = every_type();
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    int status = 0;
    std::string out = dump(dir, "T.DB", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "T.DB: Paradox 7, 3 records, code page 1252, plain, 0 key fields\n"
              "Name ALPHA 8 0\nShort SHORT 2 0\nLong LONG 4 0\nAuto AUTOINC 4 0\nDate DATE 4 0\nFlag LOGICAL 1 0\n"
              "Time TIME 4 0\nStamp TIMESTAMP 8 0\nMoney BCD 17 2\nDollar DOLLAR 8 0\nNumber NUMERIC 8 0\n"
              "Raw BYTES 3 0\nNotes MEMO 14 0\nData BLOB 12 0\n"
              "Oak\t-5\t-2147483647\t2147483647\t1992-03-15\ttrue\ttime 0\t1992-03-15 45296789\tdecimal 123.45\t"
              "-12.5\t2.5\tbytes 00abff\tshrt\tbytes 0102\n"
              "null\tnull\tnull\tnull\tnull\tnull\tnull\tnull\tnull\tnull\tnull\tnull\tnull\tnull\n"
              "Pine\t32767\t-1\t1\t2000-01-01\tfalse\ttime 86399999\t2000-01-01 0\tdecimal -0.05\t0\t-1e+20\t"
              "bytes 123456\tHe said \"hi\", then\r\\nleft\\twith a \\\\ and more text\t"
              "bytes 01080f161d242b323940474e555c636a71787f86\n");
}

TEST(LibraryC, ErrorsComeBackAsCodes)
{
    EveryType t = every_type();
    TempDir dir;
    write_table(dir / "M.DB", t.layout);  // its memo file missing
    write_table(dir / "L.DB", looping_table());
    Bytes cut = build_table(mixed_table(3));
    cut.resize(40);
    write_file(dir / "H.DB", cut);
    int status = 0;
    std::string out = dump(dir, "L.DB H.DB GONE.DB M.DB", status);
    EXPECT_NE(status, 0);
    std::vector<std::string> errors;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("error", 0) == 0)
            errors.push_back(line);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "error 5 (the table is damaged): L.DB: damaged block chain after 60 of 100 records",
                          "error 2 (not a Paradox table): H.DB: invalid table header",
                          "error 1 (the table cannot be opened): GONE.DB: No such file or directory",
                          "error 6: M.MB: memo file missing or damaged at record 3 of 3",
                      }));
    // The record after a damaged memo value goes on, and the one before it came whole.
    EXPECT_NE(out.find("\nOak\t-5\t"), std::string::npos);
}

// A link into a freed block of stale records is damage, not more records.
TEST(LibraryC, ALinkIntoAFreedBlockIsDamage)
{
    using namespace salvage_tables;
    TableSpec layout = chained_table();
    add_free_block(layout);
    link_next(layout, 9, blocks + 1);
    put16(layout, data_start + blocks * block_size, block_of(layout, 10));
    TempDir dir;
    write_table(dir / "T.DB", layout);
    int status = 0;
    std::string out = dump(dir, "T.DB", status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("error 5 (the table is damaged): T.DB: damaged block chain after 80 of 224 records"),
              std::string::npos) << out;
    EXPECT_NE(out.find("\nR79\t"), std::string::npos);
    EXPECT_EQ(out.find("R900"), std::string::npos);
}

// The names of the records of a table, read through the interface.
std::string names_of(const std::string& path, int& code)
{
    dbscribe_table* t = nullptr;
    code = dbscribe_open(path.c_str(), &t);
    std::string names;
    while (code == DBSCRIBE_OK && dbscribe_step(t) == DBSCRIBE_ROW)
        names += std::string(dbscribe_column_text(t, 0) ? dbscribe_column_text(t, 0) : "null") + "\n";
    dbscribe_close(t);
    return names;
}

TEST(LibraryC, HandlesReadInThreadsOfTheirOwn)
{
    TempDir dir;
    TableSpec protected_table = mixed_table(30000);
    protected_table.encryption = 0x1234;
    write_table(dir / "A.DB", mixed_table(40000));
    write_table(dir / "B.DB", protected_table);
    int code = 0;
    std::string alone_a = names_of(dir / "A.DB", code);
    std::string alone_b = names_of(dir / "B.DB", code);
    ASSERT_EQ(std::count(alone_b.begin(), alone_b.end(), '\n'), 30000);
    std::string together_a, together_b;
    int code_a = 0, code_b = 0;
    std::thread first([&] { together_a = names_of(dir / "A.DB", code_a); });
    std::thread second([&] { together_b = names_of(dir / "B.DB", code_b); });
    first.join();
    second.join();
    EXPECT_EQ(code_a, DBSCRIBE_OK);
    EXPECT_EQ(code_b, DBSCRIBE_OK);
    EXPECT_TRUE(together_a == alone_a);
    EXPECT_TRUE(together_b == alone_b);
}

}  // namespace
