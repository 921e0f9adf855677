// dbscribe-export into SQLite databases, read back by the sqlite3 library.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "export/every_type.h"
#include "export/sqlite_reader.h"
#include "support/conversion.h"

namespace {

// Exports tables into SQLite databases and reads them back through the library, comparing schema
// text, stored types, values and integrity, and checking that a failed or interrupted table leaves
// the earlier ones untouched. Every test calls this function before anything else. Where SQLite is
// built in, it returns false at once and the test goes on. Elsewhere it first checks that --sqlite
// is refused with status 2 and creates no file, then returns true so that the caller skips.
bool skipped_without_sqlite()
{
    if (!running_on_windows() && !running_under_node())
        return false;
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(1));
    RunResult run = run_export(dir.path, {"--sqlite", "t.db", "T"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "dbscribe-export: --sqlite: built without SQLite support\n");
    EXPECT_FALSE(file_exists(dir / "t.db"));
    return true;
}

// SQLite keeps the text of a CREATE TABLE statement in `sqlite_master`, so spacing, quoting and
// line breaks count here. One string serves the direct export, the loaded SQL text and the
// schema-only run, which holds all three to the same statement.
const char* const every_type_schema = "CREATE TABLE \"T\" (\n"
                                      "  \"Name\" TEXT,\n  \"Short\" INTEGER,\n  \"Long\" INTEGER,\n  \"Auto\" INTEGER,\n"
                                      "  \"Date\" TEXT,\n  \"Flag\" INTEGER,\n  \"Time\" TEXT,\n  \"Stamp\" TEXT,\n"
                                      "  \"Money\" TEXT,\n  \"Dollar\" REAL,\n  \"Number\" REAL,\n  \"Raw\" BLOB,\n"
                                      "  \"Notes\" TEXT,\n  \"Data\" BLOB\n)";

TEST(ExportDatabase, EveryTypeAsItsColumnTypeAndBlanksAsNull)
{
    if (skipped_without_sqlite())
        GTEST_SKIP() << "the Windows build has no SQLite";
    EveryType t = every_type();
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    // The memo file has to lie beside the table under the same base name, since the run is given
    // only "T" and finds both from it.
    write_file(dir / "T.MB", t.memo.bytes);
    RunResult run = run_export(dir.path, {"--sqlite", "out.db", "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(query(dir / "out.db", "SELECT sql FROM sqlite_master")[0][0].bytes, every_type_schema);
    // The row of the blank record: one "null NULL" here and 13 more from the loop, one for each of
    // the 14 columns.
    std::string blanks = "null NULL";
    for (int i = 1; i < 14; ++i)
        blanks += " | null NULL";
    // Each value is shown with its storage type, because SQLite lets a column hold values of other
    // types than it declares. An integer 1 stored as text '1' would therefore show up as a
    // difference.
    std::vector<std::string> expected = {
        "text 'Oak' | integer -5 | integer -2147483647 | integer 2147483647 | text '1992-03-15' | integer 1 | "
        "text '00:00:00' | text '1992-03-15 12:34:56.789' | text '123.45' | real -12.5 | real 2.5 | blob X'00ABFF' | "
        "text 'shrt' | blob X'0102'",
        blanks,
        "text 'Pine' | integer 32767 | integer -1 | integer 1 | text '2000-01-01' | integer 0 | text '23:59:59.999' | "
        "text '2000-01-01 00:00:00' | text '-0.05' | real 0.0 | real -1.0e+20 | blob X'123456' | text '" + note +
            "' | blob X'" + hex(counting_bytes(20, 1)) + "'",
    };
    EXPECT_EQ(typed_rows(dir / "out.db", "T"), expected);
    EXPECT_EQ(integrity(dir / "out.db"), "ok");

    // The SQL text loads into SQLite as the same table, value for value and type for type.
    RunResult sql = run_export(dir.path, {"-f", "sql", "-o", "t.sql", "T"});
    EXPECT_EQ(sql.status, 0) << sql.errors;
    // An empty string from `execute` means that every statement was accepted; loaded.db is built
    // from the SQL text alone.
    EXPECT_EQ(execute(dir / "loaded.db", read_file(dir / "t.sql")), "");
    EXPECT_EQ(typed_rows(dir / "loaded.db", "T"), expected);
    EXPECT_EQ(query(dir / "loaded.db", "SELECT sql FROM sqlite_master")[0][0].bytes, every_type_schema);

    // The schema alone: the same table without rows.
    run = run_export(dir.path, {"--sqlite", "empty.db", "--schema", "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(query(dir / "empty.db", "SELECT sql FROM sqlite_master")[0][0].bytes, every_type_schema);
    EXPECT_EQ(query(dir / "empty.db", "SELECT count(*) FROM T")[0][0].bytes, "0");
}

TEST(ExportDatabase, TheSampleAsTheReadmeShowsIt)
{
    if (skipped_without_sqlite())
        GTEST_SKIP() << "the Windows build has no SQLite";
    TempDir dir;
    RunResult run = run_export(dir.path, {"--sqlite", "sample.db", SAMPLE_TABLE});
    EXPECT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> rows;
    // Dates are stored as year-month-day text, so comparing and sorting them as strings gives date
    // order. Balance is a REAL, which is why joining it to text turns 15000 into "15000.0".
    for (const StoredRow& row : query(dir / "sample.db", "SELECT Name || '|' || Since || '|' || Balance FROM SAMPLE "
                                                         "WHERE Since < '2000-01-01' AND Balance > 100 ORDER BY Since"))
        rows.push_back(row[0].bytes);
    EXPECT_EQ(rows, (std::vector<std::string>{"Jones, Mary|1900-01-01|333.33", "Eriksen, Lars|1950-01-01|15000.0",
                                              "Abernathy, Ruth|1992-03-15|1250.75"}));
}

TEST(ExportDatabase, SeveralTablesADamagedOneAmongThemAndTablesThatExist)
{
    if (skipped_without_sqlite())
        GTEST_SKIP() << "the Windows build has no SQLite";
    TempDir dir;
    write_table(dir / "a.db", mixed_table(3));
    write_table(dir / "B.DB", looping_table());
    write_table(dir / "c.DB", mixed_table(2));
    // The names differ in case from the files on purpose of the lookup: "B.db" opens B.DB and "c"
    // opens c.DB, while messages repeat the name as it was given.
    RunResult run = run_export(dir.path, {"--sqlite", "all.sqlite", "a", "B.db", "c", "-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: B.db: damaged block chain after 60 of 100 records\n"
                          "dbscribe-export: 1 of 3 tables failed\n");
    // Each table has a transaction of its own: the 60 rows read from B before the damage are
    // rolled back, while a, before it, and c, after it, stay.
    EXPECT_EQ(table_names(dir / "all.sqlite"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(typed_rows(dir / "all.sqlite", "c"),
              (std::vector<std::string>{"text 'R0' | integer 0 | real 0.0", "text 'R1' | integer 1 | real 0.25"}));

    // A table that is there already is kept, unless --replace drops it in the same transaction.
    write_table(dir / "a.db", mixed_table(5));
    // SQLite compares table names without regard to case, so A collides with the stored a.
    run = run_export(dir.path, {"--sqlite", "all.sqlite", "A"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: all.sqlite: table A already exists; --replace drops it first\n");
    EXPECT_EQ(query(dir / "all.sqlite", "SELECT count(*) FROM a")[0][0].bytes, "3");
    run = run_export(dir.path, {"--sqlite", "all.sqlite", "--replace", "a"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(query(dir / "all.sqlite", "SELECT count(*) FROM a")[0][0].bytes, "5");
    // A failing --replace of B must not touch the other tables, and B itself must not appear.
    run = run_export(dir.path, {"--sqlite", "all.sqlite", "--replace", "B"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(query(dir / "all.sqlite", "SELECT count(*) FROM a")[0][0].bytes, "5");
    EXPECT_EQ(table_names(dir / "all.sqlite"), (std::vector<std::string>{"a", "c"}));

    // Two tables of one name: the second is not written over the first.
    std::filesystem::create_directory(dir / "other");
    write_table(dir / "other/A.DB", mixed_table(1));
    // two.db is new, so the clash arises within the run: a is written first and other/A would get
    // the same name. The message differs from the one for a table that was there before the run.
    run = run_export(dir.path, {"--sqlite", "two.db", "a", "other/A"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: other/A: table A is written from another table already\n"
                          "dbscribe-export: 1 of 2 tables failed\n");
    // Five rows are those of a; the table in other has one.
    EXPECT_EQ(query(dir / "two.db", "SELECT count(*) FROM a")[0][0].bytes, "5");
    EXPECT_EQ(integrity(dir / "all.sqlite"), "ok");
}

// Several tables' statements on standard output: a table that fails ends
// in ROLLBACK, after its complete rows only, so that no loader commits part
// of it and the tables after it load.
TEST(ExportDatabase, AFileThatIsNoDatabaseIsLeftAsItWas)
{
    if (skipped_without_sqlite())
        GTEST_SKIP() << "the Windows build has no SQLite";
    TempDir dir;
    EveryType t = every_type();
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    write_file(dir / "notes.txt", text_bytes("not a database, but a text of some length\n"));
    // A file that is given as the database, and the bytes it must still hold after the run has
    // refused it.
    struct RefusedCase {
        const char* file;
        std::string bytes;
    };
    Bytes table = build_table(t.layout);
    // The last two cases name the run's own input files as its output, where writing anything
    // would destroy the source table or its memo file.
    const RefusedCase cases[] = {
        {"notes.txt", read_file(dir / "notes.txt")},
        {"T.DB", std::string(table.begin(), table.end())},
        {"T.MB", std::string(t.memo.bytes.begin(), t.memo.bytes.end())},
    };
    for (const RefusedCase& c : cases) {
        RunResult run = run_export(dir.path, {"--sqlite", c.file, "T"});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.errors, std::string("dbscribe-export: ") + c.file + ": file is not a database\n");
        EXPECT_EQ(read_file(dir / c.file), c.bytes) << c.file;
    }
    // Only notes.txt, T.DB and T.MB are left, so the refused runs left no journal or other file
    // beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 3);

    // A new database that gets no table is not left behind.
    RunResult run = run_export(dir.path, {"--sqlite", "new.db", "NOPE"});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(file_exists(dir / "new.db"));
    // An empty file is an empty database.
    write_file(dir / "empty.db", {});
    run = run_export(dir.path, {"--sqlite", "empty.db", "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(table_names(dir / "empty.db"), std::vector<std::string>{"T"});
}

TEST(ExportDatabase, AFailedWriteRollsTheTableBack)
{
    if (skipped_without_sqlite())
        GTEST_SKIP() << "file-size limits are a POSIX matter";
    TempDir dir;
    write_table(dir / "small.db", mixed_table(10));
    write_table(dir / "BIG.DB", mixed_table(60000));
    // This table is committed before the limit applies, so the later checks can tell a rollback of
    // BIG from damage to what was there.
    ASSERT_EQ(run_export(dir.path, {"--sqlite", "out.db", "small"}).status, 0);
    RunSetting setting;
    // 60000 records do not fit into 200000 bytes, so the write fails partway through the table.
    setting.file_size_limit = 200000;
    RunResult run = run_export(dir.path, {"--sqlite", "out.db", "BIG"}, setting);
    EXPECT_EQ(run.status, 1);
    // Only the start is compared, as the reason after the file name is left open; `find` returning
    // 0 means that the text begins this way.
    EXPECT_EQ(run.errors.find("dbscribe-export: out.db: "), 0u) << run.errors;
    EXPECT_EQ(table_names(dir / "out.db"), std::vector<std::string>{"small"});
    EXPECT_EQ(query(dir / "out.db", "SELECT count(*) FROM small")[0][0].bytes, "10");
    EXPECT_EQ(integrity(dir / "out.db"), "ok");
    // A journal left behind would mean that the rollback was still to be done by whoever opens the
    // database next.
    EXPECT_FALSE(file_exists(dir / "out.db-journal"));
}

TEST(ExportDatabase, AnInterruptedTableIsRolledBack)
{
    if (skipped_without_sqlite())
        GTEST_SKIP() << "signals are sent the POSIX way";
    TempDir dir;
    write_table(dir / "small.db", mixed_table(10));
    write_table(dir / "BIG.DB", mixed_table(2000000));
    ASSERT_EQ(run_export(dir.path, {"--sqlite", "out.db", "small"}).status, 0);
    RunSetting setting;
    setting.while_running = [&](pid_t pid) {
        // Once the table's pages have begun to reach the file.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // SQLite writes changed pages to the file before the commit once its cache is full. A file
        // of 1,000,000 bytes, far more than ten records need, thus already holds uncommitted
        // pages, and the rollback has to restore the file and not just drop memory.
        while (std::filesystem::file_size(dir / "out.db") < 1000000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        kill(pid, SIGINT);
    };
    RunResult run = run_export(dir.path, {"--sqlite", "out.db", "BIG"}, setting);
    EXPECT_EQ(run.signal, SIGINT);
    // How many records were written depends on when the signal came, so the number is not
    // compared.
    EXPECT_EQ(run.errors.find("dbscribe-export: BIG.DB: interrupted after "), 0u) << run.errors;
    EXPECT_EQ(table_names(dir / "out.db"), std::vector<std::string>{"small"});
    EXPECT_EQ(integrity(dir / "out.db"), "ok");
    EXPECT_FALSE(file_exists(dir / "out.db-journal"));
}

}  // namespace
