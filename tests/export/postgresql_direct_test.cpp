// Tables written straight into a real PostgreSQL server with --postgresql:
// each committed whole or not at all, and PostgreSQL's types at their edges
// as the SQL text gives them too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "export/commands.h"
#include "support/conversion.h"

namespace {

bool skipped_without_postgresql()
{
    return running_on_windows() || running_under_node();
}

std::string count_of(const ScratchDatabase& db, const std::string& table)
{
    // The name is quoted because PostgreSQL folds unquoted names to lower case and would look for
    // t instead of T. The status is not passed on, so callers go by the text, a number and a
    // newline.
    int status = 0;
    return psql_rows(db.name, "SELECT count(*) FROM \"" + table + "\"", status);
}

std::string tables_of(const ScratchDatabase& db)
{
    // One name a line in sorted order, and an empty string when there are no tables.
    int status = 0;
    return psql_rows(db.name, "SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY tablename", status);
}

TEST(ExportPostgresql, BuildsWithoutLibpqSaySo)
{
    // The other way round from the tests below: this one runs only on the builds without libpq.
    // The connection string is not put to use, and the status is 2 rather than the 1 of a table
    // that failed.
    if (!skipped_without_postgresql())
        GTEST_SKIP() << "this build has libpq";
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(2));
    RunResult run = run_export(dir.path, {"--postgresql", "dbname=x", "T"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "dbscribe-export: --postgresql: built without PostgreSQL support\n");
}

TEST(ExportPostgresql, AnExistingTableIsRefusedUnlessReplaced)
{
    if (skipped_without_postgresql())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    ScratchDatabase db("existing");
    std::string label = "dbname=" + db.name;
    write_table(dir / "T.DB", mixed_table(3));
    ASSERT_EQ(run_export(dir.path, {"--postgresql", label, "T"}).status, 0);
    write_table(dir / "T.DB", mixed_table(5));
    RunResult again = run_export(dir.path, {"--postgresql", label, "T"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.errors, "dbscribe-export: T.DB: PostgreSQL " + label + ": table T already exists; --replace drops it first\n");
    EXPECT_EQ(count_of(db, "T"), "3\n");
    RunResult replaced = run_export(dir.path, {"--postgresql", label, "--replace", "T"});
    EXPECT_EQ(replaced.status, 0) << replaced.errors;
    EXPECT_EQ(replaced.errors, "");
    EXPECT_EQ(count_of(db, "T"), "5\n");
    RunResult schema = run_export(dir.path, {"--postgresql", label, "--replace", "--schema", "T"});
    EXPECT_EQ(schema.status, 0) << schema.errors;
    EXPECT_EQ(count_of(db, "T"), "0\n");
}

// Two-byte characters as their raw bytes would merge COPY's rows: such a
// table is refused, and the others go in.
TEST(ExportPostgresql, RawTwoByteTextsAreRefused)
{
    if (skipped_without_postgresql())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    ScratchDatabase db("raw");
    TableSpec japanese;
    japanese.later_version = 12;
    japanese.code_page = 932;
    japanese.fields = {{1, 8, "T"}};
    japanese.records = {alpha("\x83\x5C", 8), alpha("b", 8)};
    write_table(dir / "J.DB", japanese);
    write_table(dir / "T.DB", mixed_table(3));
    RunResult run = run_export(dir.path, {"-q", "--raw", "--postgresql", "dbname=" + db.name, "J", "T"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: J.DB: --raw cannot put the texts of code page 932, of two-byte "
                          "characters, into PostgreSQL's COPY; leave --raw out\n"
                          "dbscribe-export: 1 of 2 tables failed\n");
    EXPECT_EQ(count_of(db, "T"), "3\n");
}

// libpq is loaded only for --postgresql: no start of the program needs it,
// and where it cannot be loaded, --postgresql says so with status 2.
TEST(ExportPostgresql, LibpqIsLoadedOnlyWhenAskedFor)
{
    if (skipped_without_postgresql())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    int status = 0;
    std::string needed = command_output("readelf -d " + export_program() + " 2>&1", status);
    ASSERT_EQ(status, 0) << needed;
    EXPECT_EQ(needed.find("libpq"), std::string::npos) << needed;
    std::string libpq = command_output("ldconfig -p | awk '/libpq.so.5 .*x86-64/ { print $NF; exit }'", status);
    if (geteuid() != 0 || libpq.empty() || std::system("unshare --mount true 2> /dev/null") != 0)
        GTEST_SKIP() << "hiding libpq needs a mount namespace of root's";
    libpq.pop_back();
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(1));
    // libpq hidden under an empty file, in a mount namespace of the run's own.
    std::string run = command_output("cd " + dir.path + " && unshare --mount sh -c 'mount --bind /dev/null " + libpq +
                                         " && exec " + export_program() + " --postgresql dbname=x T' 2>&1; echo status $?",
                                     status);
    EXPECT_EQ(run.find("dbscribe-export: --postgresql: libpq cannot be loaded ("), 0u) << run;
    EXPECT_NE(run.find("); install libpq5\nstatus 2\n"), std::string::npos) << run;
    std::string csv = command_output("cd " + dir.path + " && unshare --mount sh -c 'mount --bind /dev/null " + libpq +
                                         " && exec " + export_program() + " -q T' 2>&1",
                                     status);
    EXPECT_EQ(csv, "Name,Count,Value\r\nR0,0,0\r\n");
}

// A damaged table among good ones is absent; the others are committed.
TEST(ExportPostgresql, ADamagedTableLeavesNothingAndTheOthersStay)
{
    if (skipped_without_postgresql())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    ScratchDatabase db("damaged");
    write_table(dir / "a.db", mixed_table(2));
    write_table(dir / "B.DB", looping_table());
    write_table(dir / "c.db", mixed_table(1));
    // The damaged table stands between the good ones, which shows both that a is not undone by the
    // failure and that c is still loaded after it.
    RunResult run = run_export(dir.path, {"--postgresql", "dbname=" + db.name, "-q", "a", "B", "c"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: B.DB: damaged block chain after 60 of 100 records\n"
                          "dbscribe-export: 1 of 3 tables failed\n");
    EXPECT_EQ(tables_of(db), "a\nc\n");
    EXPECT_EQ(count_of(db, "a"), "2\n");
}

// Waits until the server has taken rows of a COPY into db (other tests'
// COPYs run at the same time, into databases of their own).
void wait_for_copy(const ScratchDatabase& db)
{
    // The deadline ends the wait if the COPY was over before a query saw it. Nothing is reported
    // then; the callers' own checks have to notice.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline &&
           psql_rows(db.name,
                     "SELECT count(*) FROM pg_stat_progress_copy WHERE datname = '" + db.name + "' AND tuples_processed > 1000",
                     status) != "1\n")
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(ExportPostgresql, AnInterruptedTableIsRolledBack)
{
    if (skipped_without_postgresql())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    ScratchDatabase db("interrupted");
    // Committed by an earlier run of its own, so it must outlast the interruption of BIG.
    write_table(dir / "small.db", mixed_table(10));
    // Large enough for the COPY to be still going when the signal arrives. With a small table the
    // run could end first and the test would prove nothing.
    write_table(dir / "BIG.DB", mixed_table(2000000));
    ASSERT_EQ(run_export(dir.path, {"--postgresql", "dbname=" + db.name, "small"}).status, 0);
    RunSetting setting;
    setting.while_running = [&](pid_t pid) {
        // The signal waits until the server has taken rows, so that there is something to roll
        // back.
        wait_for_copy(db);
        kill(pid, SIGINT);
    };
    RunResult run = run_export(dir.path, {"--postgresql", "dbname=" + db.name, "BIG"}, setting);
    // The run has to end by the signal itself and not with an exit status of its own. The number
    // of records in the message depends on timing, so only its start is compared.
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(run.errors.find("dbscribe-export: BIG.DB: interrupted after "), 0u) << run.errors;
    EXPECT_EQ(tables_of(db), "small\n");
}

// The server ends the connection in the middle of a table: that table and
// the ones after it fail, each with its message on one line.
TEST(ExportPostgresql, ALostConnectionFailsTheTablesLeft)
{
    if (skipped_without_postgresql())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    ScratchDatabase db("lost");
    write_table(dir / "BIG.DB", mixed_table(2000000));
    write_table(dir / "small.db", mixed_table(10));
    RunSetting setting;
    setting.while_running = [&](pid_t) {
        wait_for_copy(db);
        int status = 0;
        psql_rows("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db.name + "'",
                  status);
    };
    const std::string label = "dbname=" + db.name;
    RunResult run = run_export(dir.path, {"--postgresql", label, "-q", "BIG", "small"}, setting);
    EXPECT_EQ(run.status, 1);
    // libpq's own words, which tell of the closed connection one way or another.
    // Each message names its table.
    EXPECT_EQ(run.errors.find("dbscribe-export: BIG.DB: PostgreSQL " + label + ": "), 0u) << run.errors;
    EXPECT_NE(run.errors.find("\ndbscribe-export: small.db: PostgreSQL " + label + ": the connection to the server was lost\n"
                              "dbscribe-export: 2 of 2 tables failed\n"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find('\t'), std::string::npos) << run.errors;
    EXPECT_EQ(tables_of(db), "");
}

// Texts go in as UTF-8 whatever the database's own encoding.
TEST(ExportPostgresql, TextsIntoADatabaseOfAnotherEncoding)
{
    if (skipped_without_postgresql())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    TableSpec layout;
    layout.later_version = 12;
    layout.code_page = 1252;
    layout.fields = {{1, 12, "Name"}};
    layout.records = {alpha("M\xFCller \xE9", 12)};
    write_table(dir / "T.DB", layout);
    ScratchDatabase db("latin1");
    int status = 0;
    command_output("dropdb --if-exists " + db.name + " && createdb -E LATIN1 -T template0 --locale=C " + db.name, status);
    ASSERT_EQ(status, 0);
    RunResult run = run_export(dir.path, {"--postgresql", "dbname=" + db.name, "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(psql_rows(db.name, "SELECT encode(convert_to(\"Name\", 'UTF8'), 'hex') FROM \"T\"", status),
              "4dc3bc6c6c657220c3a9\n");

    // A character LATIN1 has not fails COPY there: the server's message, and no table.
    layout.records = {alpha("a", 12), alpha("\x80 5", 12)};
    write_table(dir / "E.DB", layout);
    RunResult euro = run_export(dir.path, {"--postgresql", "dbname=" + db.name, "E"});
    EXPECT_EQ(euro.status, 1);
    EXPECT_EQ(euro.errors.find("dbscribe-export: E.DB: PostgreSQL dbname=" + db.name + ": "), 0u) << euro.errors;
    EXPECT_NE(euro.errors.find("COPY E, line 2"), std::string::npos) << euro.errors;
    EXPECT_EQ(psql_rows(db.name, "SELECT count(*) FROM pg_tables WHERE tablename = 'E'", status), "0\n");
}

// A password or another secret of libpq's in the connection string is
// never shown, in any of its forms, even where the server refuses it.
TEST(ExportPostgresql, AWrongPasswordIsToldWithoutIt)
{
    if (skipped_without_postgresql())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(1));
    const std::string secret = "s3cret-w0rd";
    int port = std::getenv("PGPORT") ? std::atoi(std::getenv("PGPORT")) : 5432;
    std::string where = "host=127.0.0.1 port=" + std::to_string(port);
    std::string uri = "postgresql://nobody_here@127.0.0.1:" + std::to_string(port) + "/postgres";
    for (const std::string& connection :
         {where + " dbname=postgres user=nobody_here password=" + secret,
          where + " dbname=postgres user=nobody_here sslpassword=" + secret,
          where + " sslpassword='" + secret + "' dbname=postgres user=nobody_here password=" + secret + "x",
          "postgresql://nobody_here:" + secret + "@127.0.0.1:" + std::to_string(port) + "/postgres",
          uri + "?password=" + secret, uri + "?sslpassword=" + secret,
          uri + "?application_name=a&sslpassword=" + secret + "&connect_timeout=5"}) {
        SCOPED_TRACE(connection);
        RunResult run = run_export(dir.path, {"--postgresql", connection, "T"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors.find(secret), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("nobody_here"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("dbscribe-export: user=nobody_here "), 0u) << run.errors;
    }
    // A string libpq cannot read, whose complaint would repeat the password.
    RunResult run = run_export(dir.path, {"--postgresql", "dbname=postgres " + secret, "T"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: PostgreSQL: not a connection string or URI that libpq reads\n");
}

// Dates before year 1 as BC dates, years past 9999, TIME's 24:00:00, and
// what PostgreSQL's types cannot hold as NULL, counted; amounts exact.
TEST(ExportPostgresql, ValuesAtTheEdgesOfItsTypes)
{
    if (skipped_without_postgresql())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{4, 4, "N"}, {2, 4, "D"}, {20, 4, "T"}, {21, 8, "S"}, {5, 8, "M"}};
    // Milliseconds in a day. Timestamps are counted in them from the same origin as dates in days:
    // day 1 is 0001-01-01 and day 0 the last day of 1 BC.
    const double day = 86400000.0;
    struct Row {
        int32_t date;
        int32_t time;
        double stamp;
        double money;
    };
    // Each limit with its neighbour: day -1721425 is 4714-11-24 BC, PostgreSQL's first date, and
    // one less has no place. Day 2145762068 is its last date, and day 107482102 the last for a
    // timestamp. A time of 86400000 is 24:00:00, while 86400001 and -1 are no times.
    const Row rows[] = {
        {1, 0, 1 * day, 0.1},
        {0, 86400000, 0 * day + 43200000, 0.2},
        {-1721425, 1, -1721425 * day, 1e21},
        {-1721426, 86400001, -1721426 * day, HUGE_VAL},
        {3652060, -1, 107482102 * day, std::nan("")},
        {2145762068, 45296789, 107482103 * day, -0.3},
        {2145762069, 3600000, -HUGE_VAL, 5e-324},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        layout.records.push_back(record({later_long(static_cast<int32_t>(i + 1)), later_long(rows[i].date),
                                         later_long(rows[i].time), number(rows[i].stamp), number(rows[i].money)}));
    TempDir dir;
    write_table(dir / "E.DB", layout);
    // The nine are all four values of row 4, the time and the amount of row 5, the timestamp of
    // row 6, and the date and timestamp of row 7.
    const std::string notice = "dbscribe-export: E.DB: 9 values that PostgreSQL's types cannot hold were written as NULL\n";
    const std::string want =
        "1|0001-01-01|00:00:00|0001-01-01 00:00:00|0.1\n"
        "2|0001-12-31 BC|24:00:00|0001-12-31 12:00:00 BC|0.2\n"
        "3|4714-11-24 BC|00:00:00.001|4714-11-24 00:00:00 BC|1000000000000000000000\n"
        "4|NULL|NULL|NULL|NULL\n"
        "5|10000-01-01|NULL|294276-12-31 00:00:00|NULL\n"
        "6|5874897-12-31|12:34:56.789|NULL|-0.3\n"
        "7|NULL|01:00:00|NULL|0." + std::string(323, '0') + "5\n";
    // coalesce spells a NULL out, as psql would otherwise print nothing for it and it would look
    // like an empty text.
    const std::string select = "SELECT \"N\", coalesce(\"D\"::text, 'NULL'), coalesce(\"T\"::text, 'NULL'), "
                               "coalesce(\"S\"::text, 'NULL'), coalesce(\"M\"::text, 'NULL') FROM \"E\" ORDER BY \"N\"";
    int status = 0;
    // Both routes are held to the same rows and the same notice, each in a database of its own, so
    // a difference between the SQL text and the direct writing shows up.
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "--postgresql" : "psql");
        ScratchDatabase db(direct ? "edges_direct" : "edges_text");
        if (direct) {
            RunResult run = run_export(dir.path, {"--postgresql", "dbname=" + db.name, "E"});
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(run.errors, notice);
        } else {
            RunResult run = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "-o", "e.sql", "E"});
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(run.errors, notice);
            std::string load =
                command_output("psql -X -q -v ON_ERROR_STOP=1 -d " + db.name + " -f " + dir / "e.sql" + " 2>&1", status);
            EXPECT_EQ(status, 0) << load;
        }
        EXPECT_EQ(psql_rows(db.name, select, status), want);
        // The amounts typed in add up exactly.
        EXPECT_EQ(psql_rows(db.name, "SELECT sum(\"M\") FROM \"E\" WHERE \"N\" IN (1, 2, 6)", status), "0.0\n");
    }
}

}  // namespace
