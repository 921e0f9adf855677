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

bool is_link(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

TEST(ExportDatabaseFile, ATableAnotherRunPutIntoTheNewFileIsKept)
{
    if (running_on_windows())
        GTEST_SKIP() << "the Windows build has no SQLite";
    TempDir dir;
    // The run makes the database, then fails on each of many missing tables,
    // while another writer puts a table into the new file.
    std::vector<std::string> args = {"--sqlite", "shared.db", "-q"};
    for (int i = 0; i < 20000; ++i)
        args.push_back("missing" + std::to_string(i));
    bool written_while_running = false;
    RunSetting setting;
    setting.while_running = [&](pid_t pid) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!file_exists(dir / "shared.db") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // The run may hold the file's lock for a moment.
        std::string error = "not tried";
        while (!error.empty() && std::chrono::steady_clock::now() < deadline)
            error = execute(dir / "shared.db", "BEGIN; CREATE TABLE other (x); INSERT INTO other VALUES (42); COMMIT;");
        EXPECT_EQ(error, "");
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
    if (running_on_windows())
        GTEST_SKIP() << "the Windows build has no SQLite";
    TempDir dir;
    write_table(dir / "B.DB", looping_table());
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
    if (running_on_windows())
        GTEST_SKIP() << "the Windows build has no SQLite";
    TempDir dir;
    write_table(dir / "B.DB", looping_table());
    write_table(dir / "G.DB", mixed_table(3));
    ASSERT_EQ(symlink("target.db", (dir / "link.db").c_str()), 0);
    RunResult run = run_export(dir.path, {"--sqlite", "link.db", "B"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(is_link(dir / "link.db"));
    EXPECT_FALSE(file_exists(dir / "target.db"));

    run = run_export(dir.path, {"--sqlite", "link.db", "G"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(is_link(dir / "link.db"));
    EXPECT_EQ(query(dir / "target.db", "SELECT count(*) FROM G")[0][0].bytes, "3");
}

TEST(ExportDatabaseFile, ASignalDuringTheCommitEndsTheRunWithTheTableWhole)
{
    if (running_on_windows())
        GTEST_SKIP() << "the Windows build has no SQLite";
    TempDir dir;
    write_table(dir / "G.DB", mixed_table(3));
    write_table(dir / "H.DB", mixed_table(4));
    ASSERT_EQ(execute(dir / "t.db", "CREATE TABLE first (x)"), "");
    // A reader's lock holds the run's commit back until the signal has come.
    Database reader(dir / "t.db");
    ASSERT_EQ(sqlite3_exec(reader.handle, "BEGIN; SELECT count(*) FROM first;", nullptr, nullptr, nullptr), SQLITE_OK);
    RunSetting setting;
    setting.while_running = [&](pid_t pid) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!file_exists(dir / "t.db-journal") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3_exec(reader.handle, "COMMIT", nullptr, nullptr, nullptr);
    };
    RunResult run = run_export(dir.path, {"--sqlite", "t.db", "G", "H"}, setting);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.errors, "dbscribe-export: G.DB: interrupted after 3 of 3 records, all of them kept\n");
    EXPECT_EQ(table_names(dir / "t.db"), (std::vector<std::string>{"G", "first"}));
    EXPECT_EQ(query(dir / "t.db", "SELECT count(*) FROM G")[0][0].bytes, "3");
}

}  // namespace
