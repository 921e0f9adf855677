// The database file a run makes, and the one it removes: only its own,
// and only while no table is in it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "export/sqlite_reader.h"
#include "support/conversion.h"

namespace {

// Runs the exporter with --sqlite in a temporary directory and checks what becomes of the database
// file: whether it is kept, removed or reached through a link, and what SQLite then reads from it.
// Tests that need a second party act through `while_running`, which gets the run's process id
// while the run is alive. What that callback records by reference is read only after `run_export`
// has returned. Each test first skips the builds that have no SQLite.
TEST(ExportDatabaseFile, ATableAnotherRunPutIntoTheNewFileIsKept)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no SQLite";
    TempDir dir;
    // The run makes the database, then fails on each of many missing tables,
    // while another writer puts a table into the new file.
    std::vector<std::string> args = {"--sqlite", "shared.db", "-q"};
    // Failing on 20000 names keeps the run busy after the file appears, which gives the other
    // writer time to get its table in.
    for (int i = 0; i < 20000; ++i)
        args.push_back("missing" + std::to_string(i));
    bool written_while_running = false;
    RunSetting setting;
    setting.while_running = [&](pid_t pid) {
        // Both loops share this one deadline. If the file never appears, the second loop is not
        // entered and `error` stays "not tried", so the test fails instead of hanging.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!file_exists(dir / "shared.db") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // The run may hold the file's lock for a moment.
        std::string error = "not tried";
        // An empty error means success. Because the batch is one transaction, a try that meets a
        // lock leaves no half-made table for the next CREATE TABLE to stumble over.
        while (!error.empty() && std::chrono::steady_clock::now() < deadline)
            error = execute(dir / "shared.db", "BEGIN; CREATE TABLE other (x); INSERT INTO other VALUES (42); COMMIT;");
        EXPECT_EQ(error, "");
        // Signal 0 delivers nothing and only asks whether the process exists. The answer decides
        // below whether the outcome says anything about a concurrent writer.
        written_while_running = kill(pid, 0) == 0;
    };
    RunResult run = run_export(dir.path, args, setting);
    EXPECT_EQ(run.status, 1);
    if (!written_while_running)
        GTEST_SKIP() << "the run ended before the other writer was done";
    ASSERT_TRUE(file_exists(dir / "shared.db"));
    EXPECT_EQ(query(dir / "shared.db", "SELECT x FROM other")[0][0].bytes, "42");
}

TEST(ExportDatabaseFile, ARunIntoAFileThatIsThereNeverRemovesIt)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no SQLite";
    TempDir dir;
    write_table(dir / "B.DB", looping_table());
    // SQLite takes a file of no bytes as an empty database. After the failed run it has as few
    // tables as new.db below, so the only difference is who created it.
    write_file(dir / "empty.db", Bytes{});
    RunResult run = run_export(dir.path, {"--sqlite", "empty.db", "B"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(file_exists(dir / "empty.db"));

    // A file it made is removed when nothing went into it.
    run = run_export(dir.path, {"--sqlite", "new.db", "B"});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(file_exists(dir / "new.db"));
}

TEST(ExportDatabaseFile, ADanglingLinksTargetIsMadeAndTheLinkKept)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no SQLite";
    TempDir dir;
    write_table(dir / "B.DB", looping_table());
    write_table(dir / "G.DB", mixed_table(3));
    // The link's target is relative, so it resolves inside the temporary directory, where
    // target.db does not exist yet.
    ASSERT_EQ(symlink("target.db", (dir / "link.db").c_str()), 0);
    RunResult run = run_export(dir.path, {"--sqlite", "link.db", "B"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(is_link(dir / "link.db"));
    // The run made target.db through the link, and that is the file it removes. The link dangles
    // again, so the next run starts from the same state.
    EXPECT_FALSE(file_exists(dir / "target.db"));

    run = run_export(dir.path, {"--sqlite", "link.db", "G"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(is_link(dir / "link.db"));
    EXPECT_EQ(query(dir / "target.db", "SELECT count(*) FROM G")[0][0].bytes, "3");
}

TEST(ExportDatabaseFile, ASignalDuringTheCommitEndsTheRunWithTheTableWhole)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no SQLite";
    TempDir dir;
    write_table(dir / "G.DB", mixed_table(3));
    write_table(dir / "H.DB", mixed_table(4));
    ASSERT_EQ(execute(dir / "t.db", "CREATE TABLE first (x)"), "");
    // A reader's lock holds the run's commit back until the signal has come.
    Database reader(dir / "t.db");
    // BEGIN alone takes no lock; the SELECT takes the shared one, and the open transaction holds
    // it until the COMMIT in the callback.
    ASSERT_EQ(sqlite3_exec(reader.handle, "BEGIN; SELECT count(*) FROM first;", nullptr, nullptr, nullptr), SQLITE_OK);
    RunSetting setting;
    setting.while_running = [&](pid_t pid) {
        // SQLite's wait for the lock sleeps (clock_nanosleep or nanosleep), at the commit and nowhere else.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!wait_for_system_call(pid, 230, 0) && !wait_for_system_call(pid, 35, 0) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(pid, SIGTERM);
        // The order matters: the signal first, then a pause for it to arrive, and only then the
        // release of the lock. Releasing earlier could let the commit finish before the signal was
        // noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3_exec(reader.handle, "COMMIT", nullptr, nullptr, nullptr);
    };
    RunResult run = run_export(dir.path, {"--sqlite", "t.db", "G", "H"}, setting);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.errors, "dbscribe-export: G.DB: interrupted after 3 of 3 records, all of them kept\n");
    // H is absent because the signal, though it let G's commit finish, stopped the run before the
    // next table. G sorts before "first" since capitals come first in byte order.
    EXPECT_EQ(table_names(dir / "t.db"), (std::vector<std::string>{"G", "first"}));
    EXPECT_EQ(query(dir / "t.db", "SELECT count(*) FROM G")[0][0].bytes, "3");
}

}  // namespace

namespace {

TEST(ExportDatabaseFile, LargeBinaryValuesGoInPiecesInLittleMemory)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no SQLite";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory takes more address space than any limit here";
#endif
    TempDir dir;
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{4, 4, "Id"}, {13, 10, "First"}, {13, 10, "Second"}};
    MemoFile memo;
    // The two values make 120,000,000 bytes against a limit of 100,000,000 below, so a run that
    // held the whole record in memory could not succeed.
    Bytes first = counting_bytes(60'000'000, 3);
    Bytes second = counting_bytes(60'000'000, 11);
    uint32_t first_at = memo.add_single(first);
    uint32_t second_at = memo.add_single(second);
    layout.records = {record({later_long(1), memo_field(10, first, first_at), memo_field(10, second, second_at)}),
                      record({later_long(2), memo_field(10, Bytes{1, 2, 3}, memo.add_shared({Bytes{1, 2, 3}})[0]),
                              memo_field(10, Bytes{}, 0)})};
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    RunSetting limited;
    limited.memory_limit = 100'000'000;
    RunResult run = run_export(dir.path, {"--sqlite", "t.db", "T"}, limited);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<StoredRow> rows = query(dir / "t.db", "SELECT Id, First, Second FROM T ORDER BY Id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].type, SQLITE_BLOB);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 60,000,000-byte strings on a
    // mismatch.
    EXPECT_TRUE(rows[0][1].bytes == std::string(first.begin(), first.end()));
    EXPECT_TRUE(rows[0][2].bytes == std::string(second.begin(), second.end()));
    EXPECT_EQ(rows[1][1].bytes, std::string("\1\2\3"));
    // An empty memo value is stored as NULL, not as a BLOB of no bytes.
    EXPECT_EQ(rows[1][2].type, SQLITE_NULL);

    // A damaged memo file found while a large value is written: the table is rolled back.
    Bytes cut(memo.bytes.begin(), memo.bytes.begin() + 30'000'000);
    write_file(dir / "T.MB", cut);
    run = run_export(dir.path, {"--sqlite", "cut.db", "T"}, limited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: T.MB: memo file missing or damaged at record 1 of 2\n");
    EXPECT_FALSE(file_exists(dir / "cut.db"));
}

}  // namespace
