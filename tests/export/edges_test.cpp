// Behaviours at the edges of the export: counts kept per table, escapes,
// the limits of dates and memo blocks, and runs of several tables.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "support/conversion.h"

namespace {

// Exports small tables built to sit on a boundary and compares the output exactly, on the console
// or in files: notice counts, escapes, years, memo lengths, table keys and failing or interrupted
// writes. Each test builds a layout, writes it with its memo file into its own temporary directory
// and then runs the exporter. A memo value has to be added to the memo file before its record is
// built, because the record stores the position that the add returns.
TEST(ExportEdges, NoticesCountEachTableOnItsOwn)
{
    TempDir dir;
    TableSpec layout;
    layout.later_version = 12;
    layout.code_page = 1252;
    layout.fields = {{6, 8, "N"}, {1, 2, "T"}};
    // One value of each kind to be counted: a number that is NaN, and the byte 0x81, which code
    // page 1252 leaves undefined. As T and U are equal, counters carried over from T would give 2
    // for U.
    layout.records = {record({number(std::nan("")), alpha("\x81", 2)})};
    write_table(dir / "T.DB", layout);
    write_table(dir / "U.DB", layout);
    RunResult run = run_export(dir.path, {"-f", "sql", "T", "U"});
    // Replaced values are only reported; they do not make the run fail.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "dbscribe-export: T.DB: 1 bytes that the code page does not map were written as U+FFFD\n"
                          "dbscribe-export: T.DB: 1 numbers that are not a number were written as NULL\n"
                          "dbscribe-export: U.DB: 1 bytes that the code page does not map were written as U+FFFD\n"
                          "dbscribe-export: U.DB: 1 numbers that are not a number were written as NULL\n");
}

TEST(ExportEdges, TextsEscapedAndQuotedAsEachFormatNeeds)
{
    std::string controls;
    // All 31 control characters from 1 to 31, which fit into the field's 40 bytes.
    for (int c = 1; c < 0x20; ++c)
        controls += static_cast<char>(c);
    TableSpec layout;
    layout.later_version = 12;
    layout.code_page = 1252;
    layout.fields = {{1, 40, "T"}};
    layout.records = {alpha(controls, 40), alpha("a,b", 40), alpha("say \"hi\"", 40)};
    TempDir dir;
    write_table(dir / "T.DB", layout);
    RunResult jsonl = run_export(dir.path, {"-f", "jsonl", "T"});
    EXPECT_EQ(jsonl.console,
              "{\"T\":\"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f\\u0010"
              "\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e"
              "\\u001f\"}\n{\"T\":\"a,b\"}\n{\"T\":\"say \\\"hi\\\"\"}\n");
    RunResult csv = run_export(dir.path, {"--no-header", "T"});
    // CSV has no escapes: control characters go out as they are, inside quotes because line breaks
    // are among them, and a quote within a value is doubled.
    EXPECT_EQ(csv.console, "\"" + controls + "\"\r\n\"a,b\"\r\n\"say \"\"hi\"\"\"\r\n");
}

TEST(ExportEdges, YearsOutsideOneToNineThousandNineHundredNinetyNine)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{2, 4, "D"}};
    // Day 1 is 0001-01-01, so day 0 is the last day of year 0. That year is a leap year of 366
    // days, so -365 is its first day and -366 falls into year -1.
    layout.records = {later_long(0), later_long(-365), later_long(-366), later_long(1)};
    TempDir dir;
    write_table(dir / "T.DB", layout);
    RunResult run = run_export(dir.path, {"--no-header", "T"});
    // Years outside 1 to 9999 are written with a sign, which year 1 does not get.
    EXPECT_EQ(run.console, "+0000-12-31\r\n+0000-01-01\r\n-0001-12-31\r\n0001-01-01\r\n");
}

TEST(ExportEdges, MemoValuesEndingInTheLastBytesOfTheirBlock)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{4, 4, "N"}, {12, 11, "M"}};
    MemoFile memo;
    std::vector<std::string> values;
    // Eleven lengths, one byte apart, so that each possible end near the limit is tried. The
    // length is also the record's N, which ties a wrong line to its case.
    for (int n = 4086; n <= 4096; ++n) {
        std::string value(static_cast<size_t>(n) - 1, 'a');
        // The last byte differs from the filling, so a value cut short or read one byte off is
        // noticed.
        value += 'z';
        values.push_back(value);
        uint32_t at = memo.add_single(text_bytes(value));
        layout.records.push_back(record({later_long(n), memo_field(11, text_bytes(value), at)}));
    }
    TempDir dir;
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    RunResult run = run_export(dir.path, {"--no-header", "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    std::string want;
    for (size_t i = 0; i < values.size(); ++i)
        want += std::to_string(4086 + i) + "," + values[i] + "\r\n";
    EXPECT_TRUE(run.console == want);

    // The same table and memo bytes also go through the conversion, handed over in memory, so both
    // programs' memo reading is held to the same values.
    Conversion c = convert_bytes(build_table(layout), {"O2"}, &memo.bytes);
    EXPECT_EQ(c.run.status, 0);
    // O2 puts a tab between the fields.
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += std::to_string(4086 + i) + "\t" + values[i] + "\r\n";
    EXPECT_TRUE(c.text == text);
}

TEST(ExportEdges, ProtectedTablesOfTwoKeysInOneRunReadTheirMemoFiles)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Id"}, {12, 11, "Notes"}};
    MemoFile memo;
    std::string note = std::string(300, 'n') + " end";
    uint32_t at = memo.add_single(text_bytes(note));
    layout.records = {record({alpha("a", 4), memo_field(11, text_bytes(note), at)})};
    TempDir dir;
    for (uint32_t key : {0x11223344u, 0xCAFEBABEu}) {
        // A copy for each key, so the shared layout stays unencrypted.
        TableSpec protected_table = layout;
        protected_table.encryption = key;
        std::string name = key == 0x11223344u ? "P" : "Q";
        write_table(dir / (name + ".DB"), protected_table);
        // The memo file is enciphered with the key of its own table, so reading Q.MB with the key
        // left from P would not give the note.
        write_file(dir / (name + ".MB"), enciphered_memo(memo.bytes, key));
    }
    RunResult run = run_export(dir.path, {"-d", "out", "P", "Q"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_file(dir / "out/P.csv"), "Id,Notes\r\na," + note + "\r\n");
    EXPECT_EQ(read_file(dir / "out/Q.csv"), "Id,Notes\r\na," + note + "\r\n");
}

TEST(ExportEdges, ABlobFileThatFailsLeavesNoTemporary)
{
    if (running_on_windows())
        GTEST_SKIP() << "file-size limits are a POSIX matter";
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Id"}, {13, 10, "Data"}};
    MemoFile memo;
    Bytes data = counting_bytes(20000, 1);
    layout.records = {record({alpha("a", 4), memo_field(10, data, memo.add_single(data))})};
    TempDir dir;
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    RunSetting limited;
    // The value has 20000 bytes and the limit is 10000, so its file fails partway through, when a
    // part is already on disk.
    limited.file_size_limit = 10000;
    RunResult run = run_export(dir.path, {"--blobs", "files", "-f", "jsonl", "T"}, limited);
    EXPECT_EQ(run.status, 1);
    // The name is made of the table, the field number and the record number: Data is field 2, and
    // the value is in record 1.
    EXPECT_EQ(run.errors, "dbscribe-export: files/T-2-1.bin: File too large\n");
    // The directory the run made stays, but neither the blob file nor a partial one is in it.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "files"));
}

TEST(ExportEdges, AnSqlRowInterruptedInsideATextIsClosedBeforeTheRollback)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "signals reach only the native POSIX build";
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{4, 4, "Id"}, {12, 11, "Notes"}};
    MemoFile memo;
    // Far more text than a pipe takes in without a reader, so the run gets stuck in the middle of
    // this value.
    std::string note(2'000'000, 'x');
    layout.records = {record({later_long(1), memo_field(11, text_bytes(note), memo.add_single(text_bytes(note)))})};
    TempDir dir;
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    RunSetting setting;
    // Standard output is a pipe that nobody reads until the signal has come.
    setting.console_held = true;
    setting.while_running = [&](pid_t pid) {
        // Sending the signal only once the run is seen waiting in the call makes sure that it
        // arrives inside the text and not before the row.
        EXPECT_TRUE(wait_for_system_call(pid, 1));
        kill(pid, SIGINT);
    };
    RunResult run = run_export(dir.path, {"-f", "sql", "T"}, setting);
    EXPECT_EQ(run.signal, SIGINT);
    // The quote and bracket end the open text and its row. Without them a loader would read
    // ROLLBACK as part of the text.
    const std::string end = "');\nROLLBACK;\n";
    // Stops the test on shorter output, where the unsigned subtraction below would wrap around.
    ASSERT_GE(run.console.size(), end.size());
    EXPECT_EQ(run.console.substr(run.console.size() - end.size()), end);
    EXPECT_EQ(run.console.find("COMMIT"), std::string::npos);
}

TEST(ExportEdges, AfterATableThatIsThereTheNextGoesIn)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no SQLite";
    TempDir dir;
    write_table(dir / "A.DB", mixed_table(2));
    write_table(dir / "C.DB", mixed_table(3));
    ASSERT_EQ(run_export(dir.path, {"--sqlite", "t.db", "A"}).status, 0);
    RunResult run = run_export(dir.path, {"--sqlite", "t.db", "A", "C"});
    EXPECT_EQ(run.status, 1);
    // The closing count appears because the run was given two tables; the failure of A alone sets
    // status 1, although C went in.
    EXPECT_EQ(run.errors, "dbscribe-export: t.db: table A already exists; --replace drops it first\n"
                          "dbscribe-export: 1 of 2 tables failed\n");
    // Reads the result with the sqlite3 command, which must be on the path. The shell's output
    // goes to a file, and its line end explains the "3\n" below.
    int status = std::system(("sqlite3 " + dir / "t.db" + " 'SELECT count(*) FROM C' > " + dir / "n").c_str());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir / "n"), "3\n");
}

}  // namespace
