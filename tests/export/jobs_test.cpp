// -j N: tables converted at once, each into its own output, their
// messages and the run's end as with one at a time.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "export/commands.h"
#include "export/every_type.h"
#include "support/conversion.h"

namespace {

// A folder of tables of every kind: large and small, protected, with memo
// files, damaged, salvaged, one that is no table, and two that would write
// one output.
void make_folder(const TempDir& dir)
{
    // Makes 17 tables: M0 to M11 with 3000 to 14000 records, EVERY, SECRET, BROKEN, NOTES and a
    // second M0. The two M0 differ only in the case of their ending, so they are separate files
    // just where the file system minds case. The tests below count on these numbers.
    std::filesystem::create_directory(dir / "in");
    for (int i = 0; i < 12; ++i)
        write_table(dir / ("in/M" + std::to_string(i) + ".DB"), mixed_table(3000 + 1000 * i));
    EveryType t = every_type();
    write_table(dir / "in/EVERY.DB", t.layout);
    write_file(dir / "in/EVERY.MB", t.memo.bytes);
    TableSpec secret = mixed_table(5000);
    secret.encryption = 0x1234;
    write_table(dir / "in/SECRET.DB", secret);
    write_table(dir / "in/BROKEN.DB", looping_table());
    write_file(dir / "in/NOTES.DB", text_bytes("not a table"));
    write_table(dir / "in/M0.db", mixed_table(10));
}

std::set<std::string> names_in(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The run without -j is the measure: -j 8 must give the same status, messages in the same order
// and files with the same bytes, whichever table finishes first.
TEST(ExportJobs, AtOnceAsOneAtATime)
{
    TempDir dir;
    make_folder(dir);
    for (const char* format : {"csv", "jsonl", "sql"}) {
        SCOPED_TRACE(format);
        // The same folder each time, since messages name it.
        std::string one = std::string("one-") + format, eight = "out";
        RunResult alone = run_export(dir.path, {"-q", "--salvage", "-f", format, "-d", "out", "in"});
        // Moves the first result aside, so that the second run starts without an out folder too.
        std::filesystem::rename(dir / "out", dir / one);
        RunResult together = run_export(dir.path, {"-q", "--salvage", "-j", "8", "-f", format, "-d", "out", "in"});
        EXPECT_EQ(together.status, alone.status);
        EXPECT_EQ(together.errors, alone.errors);
        // Makes sure that the damaged table was really met and salvaged; two runs that both missed
        // it would also agree.
        EXPECT_NE(alone.errors.find("BROKEN.DB: damaged block chain after 60 of 100 records; salvaged"),
                  std::string::npos);
        // The names must match before contents are compared, as the loop reads each name from both
        // folders.
        ASSERT_EQ(names_in(dir / eight), names_in(dir / one));
        // Of the 17 tables NOTES is no table and one M0 is refused, which leaves 15, the salvaged
        // BROKEN among them.
        EXPECT_EQ(names_in(dir / one).size(), 15u);
        // The contents are compared inside EXPECT_TRUE, so a difference prints the file's name and
        // not two whole files.
        for (const std::string& name : names_in(dir / one))
            EXPECT_TRUE(read_file(dir / (eight + "/" + name)) == read_file(dir / (one + "/" + name))) << name;
        std::filesystem::remove_all(dir / "out");
    }
}

TEST(ExportJobs, UsageErrors)
{
    TempDir dir;
    // 0 and 1025 lie just outside the accepted range. Table T does not exist, so status 2 also
    // shows that the number is checked before tables are opened.
    for (const char* jobs : {"0", "x", "1025"}) {
        RunResult run = run_export(dir.path, {"-j", jobs, "-d", "out", "T"});
        EXPECT_EQ(run.status, 2) << jobs;
        EXPECT_EQ(run.errors.find("dbscribe-export: jobs '"), 0u) << run.errors;
    }
}

TEST(ExportJobs, AnInterruptionLeavesNoPartOfAnyTable)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "signals reach only the native POSIX build";
    TempDir dir;
    std::filesystem::create_directory(dir / "in");
    for (int i = 0; i < 4; ++i)
        write_table(dir / ("in/BIG" + std::to_string(i) + ".DB"), mixed_table(1500000));
    // Made in advance because the watcher lists this folder and would throw if the exporter had
    // not created it yet.
    std::filesystem::create_directory(dir / "out");
    RunSetting setting;
    setting.while_running = [&](pid_t pid) {
        // Once a temporary file has grown.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // One grown temporary file is enough, since the four jobs start together on tables of
        // equal size. The deadline keeps the loop from waiting forever.
        for (bool grown = false; !grown && std::chrono::steady_clock::now() < deadline;) {
            for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
                grown = grown || (entry.path().filename().string()[0] == '.' && entry.file_size() > 100000);
            std::this_thread::yield();
        }
        kill(pid, SIGINT);
    };
    RunResult run = run_export(dir.path, {"-j", "4", "-d", "out", "in"}, setting);
    EXPECT_EQ(run.signal, SIGINT);
    // None of the four tables may leave a finished or a temporary file.
    EXPECT_EQ(names_in(dir / "out"), std::set<std::string>{});
    // The first message is for BIG0, the first table by name, whichever job noticed the signal
    // first.
    EXPECT_EQ(run.errors.find("dbscribe-export: in/BIG0.DB: interrupted after "), 0u) << run.errors;
}

TEST(ExportJobs, IntoPostgresqlThroughAConnectionEach)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    ScratchDatabase scratch("jobs");
    TempDir dir;
    make_folder(dir);
    RunResult run = run_export(dir.path, {"-q", "-j", "6", "--postgresql", "dbname=" + scratch.name, "in"});
    EXPECT_EQ(run.status, 1);
    // Messages come in the order of the table names, not in that of finishing. Without --salvage
    // BROKEN fails as well, so 3 of 17 fail and 14 tables reach the database.
    EXPECT_EQ(run.errors, "dbscribe-export: in/BROKEN.DB: damaged block chain after 60 of 100 records\n"
                          "dbscribe-export: in/M0.db: table M0 is written from another table already\n"
                          "dbscribe-export: in/NOTES.DB: invalid table header\n"
                          "dbscribe-export: 3 of 17 tables failed\n");
    int status = 0;
    // -X, -A and -t leave bare numbers, one to a line, without the user's psql settings. M11 has
    // 3000 + 1000 * 11 = 14000 records. The names are quoted because PostgreSQL folds unquoted
    // ones to lower case.
    std::string counts = command_output("psql -X -A -t -d " + scratch.name +
                                            " -c 'SELECT count(*) FROM \"M11\"' -c 'SELECT count(*) FROM \"SECRET\"'"
                                            " -c \"SELECT count(*) FROM pg_tables WHERE schemaname = 'public'\"",
                                        status);
    EXPECT_EQ(counts, "14000\n5000\n14\n");
}

}  // namespace

namespace {

// More tables at once than the server lets the role connect: each waits for
// a connection that another table ends, and none fails.
TEST(ExportJobs, TablesWaitForAFreeConnection)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    ScratchDatabase scratch("waits");
    int status = 0;
    const std::string role = "dbscribe_waits_" + std::to_string(getpid());
    psql_rows("postgres", "DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role +
                              " LOGIN PASSWORD 'w' CONNECTION LIMIT 2; ALTER DATABASE " + scratch.name + " OWNER TO " +
                              role + ";",
              status);
    ASSERT_EQ(status, 0);
    TempDir dir;
    std::filesystem::create_directory(dir / "in");
    for (int i = 0; i < 8; ++i)
        write_table(dir / ("in/T" + std::to_string(i) + ".DB"), mixed_table(20000));
    int port = std::getenv("PGPORT") ? std::atoi(std::getenv("PGPORT")) : 5432;
    std::string connection = "host=127.0.0.1 port=" + std::to_string(port) + " user=" + role + " password=w dbname=" +
                             scratch.name;
    RunResult run = run_export(dir.path, {"-q", "-j", "6", "--postgresql", connection, "in"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(psql_rows(scratch.name, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public';", status), "8\n");
    psql_rows("postgres", "DROP DATABASE " + scratch.name + "; DROP ROLE " + role + ";", status);
}

}  // namespace
