// libdbscribe through its C interface: every type and its blank, the
// facts, the errors as codes, and handles read in threads of their own.
#include <gtest/gtest.h>

#include <dbscribe.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>
#include <tuple>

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

// Each record's values as dbscribe_column_text gives them, a line of
// cells between commas, "NULL" for none; with each one's kind.
std::string texts_through_library(const std::string& path, std::string& kinds)
{
    dbscribe_table* t = nullptr;
    std::string lines;
    if (dbscribe_open(path.c_str(), &t) == DBSCRIBE_OK) {
        while (dbscribe_step(t) == DBSCRIBE_ROW) {
            for (int i = 0; i < dbscribe_field_count(t); ++i) {
                const char* text = dbscribe_column_text(t, i);
                lines += (i > 0 ? "," : "") + std::string(text != nullptr ? text : "NULL");
                if (text != nullptr && dbscribe_column_bytes(t, i) != std::strlen(text))
                    lines += "(wrong length)";
                kinds += std::to_string(dbscribe_column_type(t, i));
            }
            lines += "\r\n";
            kinds += "\n";
        }
    }
    dbscribe_close(t);
    return lines;
}

// Every value has the text the export's csv gives it, as
// sqlite3_column_text gives an integer's; bytes have none.
TEST(LibraryC, EveryValueHasTheTextTheExportWrites)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{6, 8, "N"}, {5, 8, "D"}, {23, 2, "B"}, {2, 4, "Day"}, {20, 4, "T"}, {21, 8, "S"},
                     {9, 1, "L"}, {4, 4, "I"}, {3, 2, "Sh"}, {24, 2, "Raw"}};
    layout.records = {
        record({number(std::nan("")), number(0.16999999999999998), bcd("1:5", 2, false), later_long(1), later_long(45296789),
                timestamp(3652059, 86399999), logical(true), later_long(-7), later_short(-32767), Bytes{1, 2}}),
        record({number(HUGE_VAL), number(2514.6499999999996), bcd("15", 2, true), later_long(-400),
                later_long(0), timestamp(730120, 1), logical(false), later_long(2147483647), later_short(1), Bytes{0, 0}}),
        record({number(-1e21), number(-HUGE_VAL), blank(17), later_long(3652060), blank(4), blank(8), blank(1),
                blank(4), blank(2), Bytes{3, 4}}),
    };
    TempDir dir;
    write_table(dir / "T.DB", layout);
    RunResult csv = run_export(dir.path, {"-q", "--no-header", "--null", "NULL", "T"});
    std::string expected;
    for (size_t at = 0, end; (end = csv.console.find("\r\n", at)) != std::string::npos; at = end + 2) {
        std::string line = csv.console.substr(at, end - at);
        expected += line.substr(0, line.rfind(',')) + ",NULL\r\n";  // bytes have no text
    }
    std::string kinds;
    EXPECT_EQ(texts_through_library(dir / "T.DB", kinds), expected);
    // A BCD with a digit above 9 is its text, as the export keeps it.
    EXPECT_EQ(kinds, "2284567119\n2234567110\n2204000009\n") << kinds;
    EXPECT_NE(expected.find(",0.17,1.A5,"), std::string::npos) << expected;

    // The double itself is as stored.
    dbscribe_table* t = nullptr;
    ASSERT_EQ(dbscribe_open((dir / "T.DB").c_str(), &t), DBSCRIBE_OK);
    ASSERT_EQ(dbscribe_step(t), DBSCRIBE_ROW);
    EXPECT_EQ(dbscribe_column_double(t, 1), 0.16999999999999998);
    dbscribe_close(t);
}

// After damage every step says so again; a failed open tells no facts of
// its header; a code page given is the one used.
TEST(LibraryC, EdgesOfOpeningAndStepping)
{
    TempDir dir;
    write_table(dir / "L.DB", looping_table());
    dbscribe_table* t = nullptr;
    ASSERT_EQ(dbscribe_open((dir / "L.DB").c_str(), &t), DBSCRIBE_OK);
    int rc;
    while ((rc = dbscribe_step(t)) == DBSCRIBE_ROW) {
    }
    EXPECT_EQ(rc, DBSCRIBE_DAMAGED);
    EXPECT_EQ(dbscribe_step(t), DBSCRIBE_DAMAGED);
    EXPECT_EQ(dbscribe_step(t), DBSCRIBE_DAMAGED);
    dbscribe_close(t);
    // With salvage it ends where its chain can be placed no further; salvage
    // is chosen before the first step, and fields are the table's own.
    ASSERT_EQ(dbscribe_open((dir / "L.DB").c_str(), &t), DBSCRIBE_OK);
    EXPECT_EQ(dbscribe_salvage(t), DBSCRIBE_OK);
    int records = 0;
    while ((rc = dbscribe_step(t)) == DBSCRIBE_ROW)
        ++records;
    EXPECT_EQ(rc, DBSCRIBE_DONE);
    EXPECT_EQ(records, 60);
    EXPECT_EQ(dbscribe_salvage(t), DBSCRIBE_MISUSE);
    const int fields[] = {0, 3};
    EXPECT_EQ(dbscribe_want_fields(t, fields, 2), DBSCRIBE_MISUSE);
    EXPECT_EQ(dbscribe_want_fields(t, nullptr, 0), DBSCRIBE_OK);
    dbscribe_close(t);

    // A memo value of a field not wanted is read when asked for: one that
    // cannot be read is blank, and the error tells why.
    write_table(dir / "E.DB", every_type().layout);
    ASSERT_EQ(dbscribe_open((dir / "E.DB").c_str(), &t), DBSCRIBE_OK);
    EXPECT_EQ(dbscribe_want_fields(t, fields, 1), DBSCRIBE_OK);
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(dbscribe_step(t), DBSCRIBE_ROW);
    EXPECT_STREQ(dbscribe_column_text(t, 0), "Pine");
    EXPECT_EQ(dbscribe_errcode(t), DBSCRIBE_OK);
    EXPECT_EQ(dbscribe_column_type(t, 12), DBSCRIBE_NULL);
    EXPECT_EQ(dbscribe_errcode(t), DBSCRIBE_MEMO);
    EXPECT_EQ(dbscribe_step(t), DBSCRIBE_DONE);
    dbscribe_close(t);

    TableSpec unknown = mixed_table(3);
    unknown.fields[1].type = 0x3F;  // no type of Paradox's
    write_table(dir / "U.DB", unknown);
    Bytes noise(2048, 0xA5);
    write_file(dir / "N.DB", noise);
    std::filesystem::create_directory(dir / "D.DB");
    const std::pair<const char*, int> failures[] = {
        {"U.DB", DBSCRIBE_FIELDTYPE}, {"N.DB", DBSCRIBE_NOTATABLE}, {"D.DB", DBSCRIBE_CANTOPEN}};
    for (auto [name, code] : failures) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dbscribe_open((dir / name).c_str(), &t), code);
        EXPECT_EQ(dbscribe_record_count(t), 0);
        EXPECT_EQ(dbscribe_field_count(t), 0);
        EXPECT_STREQ(dbscribe_version(t), "");
        EXPECT_EQ(dbscribe_code_page(t), 0u);
        EXPECT_EQ(dbscribe_field_name(t, 0), nullptr);
        EXPECT_EQ(dbscribe_step(t), DBSCRIBE_MISUSE);
        if (code == DBSCRIBE_CANTOPEN) {
            EXPECT_EQ(std::string(dbscribe_errmsg(t)), dir / "D.DB" + ": is a directory");
        }
        dbscribe_close(t);
    }

    // A 3.x table names no code page: 0x9B is "¢" in 437 and "ø" in 850.
    TableSpec old = mixed_table(1);
    old.records = {record({alpha("\x9B", 5), short_value(1), number(1)})};
    write_table(dir / "O.DB", old);
    const std::tuple<unsigned, int, unsigned, const char*> pages[] = {
        {0, 0, 437, "\xC2\xA2"}, {850, 0, 850, "\xC3\xB8"}, {850, 1, 850, "\xC3\xB8"}, {437, 1, 437, "\xC2\xA2"}};
    for (auto [given, forced, used, text] : pages) {
        SCOPED_TRACE(given);
        ASSERT_EQ(dbscribe_open_v2((dir / "O.DB").c_str(), nullptr, given, forced, &t), DBSCRIBE_OK);
        EXPECT_EQ(dbscribe_code_page(t), used);
        ASSERT_EQ(dbscribe_step(t), DBSCRIBE_ROW);
        EXPECT_STREQ(dbscribe_column_text(t, 0), text);
        dbscribe_close(t);
    }
    // A later table's own code page gives way only to a forced one.
    TableSpec later = old;
    later.later_version = 12;
    later.code_page = 1252;
    write_table(dir / "P.DB", later);
    ASSERT_EQ(dbscribe_open_v2((dir / "P.DB").c_str(), nullptr, 850, 0, &t), DBSCRIBE_OK);
    EXPECT_EQ(dbscribe_code_page(t), 1252u);
    dbscribe_close(t);
    ASSERT_EQ(dbscribe_open_v2((dir / "P.DB").c_str(), nullptr, 850, 1, &t), DBSCRIBE_OK);
    EXPECT_EQ(dbscribe_code_page(t), 850u);
    dbscribe_close(t);
}

// A blank SHORT before a LONG is blank, the LONG its own value.
TEST(LibraryC, ABlankBeforeAValue)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{3, 2, "Short"}, {4, 4, "Long"}};
    layout.records = {record({blank(2), later_long(7)}), record({later_short(-5), blank(4)})};
    TempDir dir;
    write_table(dir / "P.DB", layout);
    std::string kinds;
    EXPECT_EQ(texts_through_library(dir / "P.DB", kinds), "NULL,7\r\n-5,NULL\r\n");
    EXPECT_EQ(kinds, "01\n10\n");
}

// A memo text of two-byte characters comes whole, however it is read.
TEST(LibraryC, TwoByteCharactersOfALongMemoText)
{
    std::string utf8;
    EveryType t = two_byte_memo_table(utf8);
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    std::string kinds;
    EXPECT_TRUE(texts_through_library(dir / "T.DB", kinds) == utf8 + "\r\n");
}

// The values asked for as another kind, as sqlite3_column_* converts them;
// and a table of one field, each record its own.
TEST(LibraryC, ValuesAskedForAsAnotherKind)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{6, 8, "N"}, {23, 2, "B"}, {4, 4, "L"}, {9, 1, "F"}};
    layout.records = {record({number(2.75), bcd("12345", 2, false), later_long(-7), logical(true)}),
                      record({number(std::nan("")), bcd("5", 2, true), later_long(1), logical(false)}),
                      record({number(1e20), blank(17), blank(4), blank(1)}),
                      record({number(-HUGE_VAL), blank(17), blank(4), blank(1)})};
    TempDir dir;
    write_table(dir / "T.DB", layout);
    dbscribe_table* t = nullptr;
    ASSERT_EQ(dbscribe_open((dir / "T.DB").c_str(), &t), DBSCRIBE_OK);
    std::string seen;
    while (dbscribe_step(t) == DBSCRIBE_ROW)
        seen += std::to_string(dbscribe_column_int64(t, 0)) + " " + std::to_string(dbscribe_column_double(t, 1)) + " " +
                std::to_string(dbscribe_column_double(t, 2)) + " " + std::to_string(dbscribe_column_int64(t, 3)) + "\n";
    dbscribe_close(t);
    EXPECT_EQ(seen, "2 123.450000 -7.000000 1\n0 -0.050000 1.000000 0\n0 0.000000 0.000000 0\n0 0.000000 0.000000 0\n");

    TableSpec one;
    one.later_version = 12;
    one.fields = {{4, 4, "L"}};
    one.records = {record({later_long(10)}), record({later_long(20)}), record({later_long(30)})};
    write_table(dir / "O.DB", one);
    std::string kinds;
    EXPECT_EQ(texts_through_library(dir / "O.DB", kinds), "10\r\n20\r\n30\r\n");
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
