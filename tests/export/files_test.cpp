// dbscribe-export's output files: one a table, none for a table that
// fails, never the table or its memo file, and binary values in files of
// their own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "export/every_type.h"
#include "support/conversion.h"

namespace {

// The names of the files in dir.
std::set<std::string> listing(const std::string& dir)
{
    // Directory entries come in no fixed order, so a set makes listings comparable. Names with a
    // leading dot are included, so a temporary file left behind would show up. A missing folder
    // throws and fails the test.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// The damaged table stands between two good ones, to show that the run goes on after a failure and
// still ends with status 1. Table names are found whatever their case, B.db opening B.DB, and
// messages repeat the name as it was given. -q does not silence errors.
TEST(ExportFiles, SeveralTablesIntoADirectoryADamagedOneAmongThem)
{
    TempDir dir;
    write_table(dir / "a.db", mixed_table(3));
    write_table(dir / "B.DB", looping_table());
    write_table(dir / "c.DB", mixed_table(2));
    RunResult run = run_export(dir.path, {"-d", "out", "a", "B.db", "c", "-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: B.db: damaged block chain after 60 of 100 records\n"
                          "dbscribe-export: 1 of 3 tables failed\n");
    EXPECT_EQ(listing(dir / "out"), (std::set<std::string>{"a.csv", "c.csv"}));
    EXPECT_EQ(read_file(dir / "out/c.csv"), "Name,Count,Value\r\nR0,0,0\r\nR1,1,0.25\r\n");
    EXPECT_EQ(read_file(dir / "out/a.csv").substr(0, 18), "Name,Count,Value\r\n");

    // The second run writes into the folder that the first one made, so -d has to accept an
    // existing one. Value is a quarter of the row number, which makes row 2 show 0.5.
    RunResult json = run_export(dir.path, {"-d", "out", "-f", "jsonl", "a"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(read_file(dir / "out/a.jsonl"), "{\"Name\":\"R0\",\"Count\":0,\"Value\":0}\n"
                                             "{\"Name\":\"R1\",\"Count\":1,\"Value\":0.25}\n"
                                             "{\"Name\":\"R2\",\"Count\":2,\"Value\":0.5}\n");
}

// Output must not reach its final name until the table has been read to its end. Here 60 records
// can be read before the damage shows, and neither a part of them nor a temporary file may remain.
// With a single table there is no line counting the failures.
TEST(ExportFiles, AFailedTableLeavesNoFileAndAnExistingOneUntouched)
{
    TempDir dir;
    write_table(dir / "T.DB", looping_table());
    write_file(dir / "old.csv", text_bytes("old"));
    RunResult run = run_export(dir.path, {"-o", "old.csv", "T"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: T.DB: damaged block chain after 60 of 100 records\n");
    EXPECT_EQ(read_file(dir / "old.csv"), "old");
    EXPECT_EQ(listing(dir.path), (std::set<std::string>{"T.DB", "old.csv"}));

    // A memo value whose memo file is missing.
    EveryType t = every_type();
    // T.MB is left out on purpose. Record 1 keeps its short values in the table and record 2 is
    // blank, so record 3 is the first to need the memo file, and the run fails there.
    write_table(dir / "M.DB", t.layout);
    run = run_export(dir.path, {"-o", "m.csv", "M"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: M.MB: memo file missing or damaged at record 3 of 3\n");
    EXPECT_FALSE(file_exists(dir / "m.csv"));

    write_table(dir / "G.DB", mixed_table(5));
    run = run_export(dir.path, {"-o", "new.csv", "G"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(read_file(dir / "new.csv"), "Name,Count,Value\r\nR0,0,0\r\nR1,1,0.25\r\nR2,2,0.5\r\nR3,3,0.75\r\nR4,4,1\r\n");
    // -o - stands for standard output, and the bytes have to be the same as in the file.
    EXPECT_EQ(run_export(dir.path, {"-o", "-", "G"}).console, read_file(dir / "new.csv"));
}

// A row takes at least 8 bytes, as in R0,0,0 with its line end, so 20000 rows need more than
// 160000 bytes and are sure to pass the limit of 50000. The error names the output, not the table,
// and the old file must survive.
TEST(ExportFiles, AFailedWriteLeavesNoFile)
{
    if (running_on_windows())
        GTEST_SKIP() << "file-size limits are a POSIX matter";
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(20000));
    write_file(dir / "out.csv", text_bytes("old"));
    RunSetting setting;
    setting.file_size_limit = 50000;
    RunResult run = run_export(dir.path, {"-o", "out.csv", "T"}, setting);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: out.csv: File too large\n");
    EXPECT_EQ(listing(dir.path), (std::set<std::string>{"T.DB", "out.csv"}));
    EXPECT_EQ(read_file(dir / "out.csv"), "old");
}

TEST(ExportFiles, TheTableAndItsMemoFileAreNeverOutputs)
{
    EveryType t = every_type();
    struct RefusedCase {
        std::vector<std::string> args;
        const char* message;
    };
    const RefusedCase cases[] = {
        {{"-o", "T.DB", "T"}, "dbscribe-export: T.DB would overwrite the table T.DB\n"},
        {{"-o", "t.mb", "T"}, "dbscribe-export: t.mb would overwrite the memo file t.mb\n"},
        {{"-o", "L.csv", "T"}, "dbscribe-export: L.csv would overwrite the memo file t.mb\n"},
        {{"-d", ".", "-f", "csv", "T.DB", "--codepage", "437"}, ""},
    };
    for (const RefusedCase& c : cases) {
        TempDir dir;
        write_table(dir / "T.DB", t.layout);
        write_file(dir / "t.mb", t.memo.bytes);
        ASSERT_EQ(symlink("t.mb", (dir / "L.csv").c_str()), 0);
        Bytes table = build_table(t.layout);
        RunResult run = run_export(dir.path, c.args);
        EXPECT_EQ(run.errors, c.message);
        EXPECT_EQ(run.status, *c.message ? 1 : 0);
        EXPECT_EQ(read_file(dir / "T.DB"), std::string(table.begin(), table.end()));
        EXPECT_EQ(read_file(dir / "t.mb"), std::string(t.memo.bytes.begin(), t.memo.bytes.end()));
    }
}

// An output that links onto any table or memo file of the run, or onto
// another table's output, is refused before anything is written.
TEST(ExportFiles, NoOutputLandsOnAnInputOrAnotherOutput)
{
    if (running_on_windows())
        GTEST_SKIP() << "symbolic links are POSIX's";
    EveryType t = every_type();
    struct ClashCase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, target
        std::vector<std::string> args;
        std::string message;
    };
    const ClashCase cases[] = {
        {"an output linked onto another table", {{"out/U.csv", "../in/T.DB"}}, {"-d", "out", "in"},
         "out/U.csv would overwrite the table in/T.DB"},
        {"the same with tables at once", {{"out/U.csv", "../in/T.DB"}}, {"-j", "2", "-d", "out", "in"},
         "out/U.csv would overwrite the table in/T.DB"},
        {"an output linked onto another table's memo file", {{"out/U.csv", "../in/t.mb"}}, {"-d", "out", "in"},
         "out/U.csv would overwrite the memo file in/t.mb"},
        {"two outputs linked into one file", {{"out/T.csv", "../x.csv"}, {"out/U.csv", "../x.csv"}},
         {"-d", "out", "in"}, "out/U.csv would overwrite out/T.csv: they are one file, and each table needs its own"},
        {"two dangling links to one new file", {{"out/T.csv", "../new.csv"}, {"out/U.csv", "../new.csv"}},
         {"-d", "out", "in"}, "out/U.csv would overwrite out/T.csv: they are one file, and each table needs its own"},
    };
    for (const ClashCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directories(dir / "in");
        std::filesystem::create_directories(dir / "out");
        write_table(dir / "in/T.DB", t.layout);
        write_file(dir / "in/t.mb", t.memo.bytes);
        write_table(dir / "in/U.DB", mixed_table(3));
        write_file(dir / "x.csv", text_bytes("old"));
        for (const auto& [name, target] : c.links)
            ASSERT_EQ(symlink(target.c_str(), (dir / name).c_str()), 0);
        std::set<std::string> before = listing(dir / "out");
        RunResult run = run_export(dir.path, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "dbscribe-export: " + c.message + "\n");
        Bytes table = build_table(t.layout);
        EXPECT_EQ(read_file(dir / "in/T.DB"), std::string(table.begin(), table.end()));
        EXPECT_EQ(read_file(dir / "in/t.mb"), std::string(t.memo.bytes.begin(), t.memo.bytes.end()));
        Bytes other = build_table(mixed_table(3));
        EXPECT_EQ(read_file(dir / "in/U.DB"), std::string(other.begin(), other.end()));
        EXPECT_EQ(read_file(dir / "x.csv"), "old");
        EXPECT_FALSE(file_exists(dir / "new.csv"));
        EXPECT_EQ(listing(dir / "out"), before);
    }
}

// Blob files are named by table, field and record, the last two counted from 1: T-2-1 is the
// picture in field 2 of record 1. Data that begins with BM gets .bmp, the raw bytes .bin. Record 2
// has an empty and an all-zero value, which give null and no file.
TEST(ExportFiles, BinaryValuesIntoFilesOfTheirOwn)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Id"}, {13, 10, "Pic"}, {24, 2, "Raw"}};
    MemoFile memo;
    Bytes bitmap = text_bytes("BM and the rest of a picture");
    uint32_t pointer = memo.add_single(bitmap);
    layout.records = {record({alpha("a", 4), memo_field(10, bitmap, pointer), Bytes{0, 7}}),
                      record({alpha("b", 4), memo_field(10, Bytes{}, 0), Bytes{0, 0}})};
    TempDir dir;
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    RunResult run = run_export(dir.path, {"--blobs", "files", "-f", "jsonl", "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.console, "{\"Id\":\"a\",\"Pic\":\"files/T-2-1.bmp\",\"Raw\":\"files/T-3-1.bin\"}\n"
                           "{\"Id\":\"b\",\"Pic\":null,\"Raw\":null}\n");
    EXPECT_EQ(listing(dir / "files"), (std::set<std::string>{"T-2-1.bmp", "T-3-1.bin"}));
    EXPECT_EQ(read_file(dir / "files/T-2-1.bmp"), std::string(bitmap.begin(), bitmap.end()));
    // The length is needed because the first byte is zero and would otherwise end the string at
    // once.
    EXPECT_EQ(read_file(dir / "files/T-3-1.bin"), std::string("\0\7", 2));

    // A blob file's name that leads to the table is replaced, the table not written.
    if (running_on_windows())
        return;  // wine refuses to rename over a link made here
    std::remove((dir / "files/T-3-1.bin").c_str());
    // The link's target is relative to files, so it leads to the table. Writing through the link
    // would destroy T.DB; the new file has to take the link's place. The old file is removed first
    // because symlink fails on a name in use.
    ASSERT_EQ(symlink("../T.DB", (dir / "files/T-3-1.bin").c_str()), 0);
    Bytes table = build_table(layout);
    run = run_export(dir.path, {"--blobs", "files", "-f", "jsonl", "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_file(dir / "T.DB"), std::string(table.begin(), table.end()));
    EXPECT_EQ(read_file(dir / "files/T-3-1.bin"), std::string("\0\7", 2));
    EXPECT_EQ(listing(dir / "files"), (std::set<std::string>{"T-2-1.bmp", "T-3-1.bin"}));
}

// Two million records keep the exporter busy long enough for the signal to arrive in the middle of
// its work.
TEST(ExportFiles, AnInterruptedTableLeavesNoFile)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "signals reach only the native POSIX build";
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(2000000));
    RunSetting setting;
    // Watches the folder for a file with a leading dot and more than 100000 bytes, the sign that
    // output is under way. After 60 seconds the signal is sent regardless, so that the test fails
    // instead of hanging.
    setting.while_running = [&](pid_t pid) {
        // Once the temporary file has grown.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (bool grown = false; !grown && std::chrono::steady_clock::now() < deadline;) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path))
                grown = grown || (entry.path().filename().string()[0] == '.' && entry.file_size() > 100000);
            std::this_thread::yield();
        }
        kill(pid, SIGINT);
    };
    RunResult run = run_export(dir.path, {"-o", "out.csv", "T"}, setting);
    // The process has to end by the signal itself, not by an exit status, so that a calling shell
    // sees the interruption, and still clean up before that.
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(listing(dir.path), (std::set<std::string>{"T.DB"}));
    // The number of records varies from run to run, so only the start of the message is checked;
    // position 0 means that nothing comes before it.
    EXPECT_EQ(run.errors.find("dbscribe-export: T.DB: interrupted after "), 0u) << run.errors;
}

}  // namespace
