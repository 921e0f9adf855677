// paradox.so, the SQLite extension: loaded by the sqlite3 command and by
// Python's sqlite3, its tables as --sqlite writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "export/commands.h"
#include "export/every_type.h"
#include "export/salvage_tables.h"
#include "support/conversion.h"
#include "support/run_program.h"

namespace {

// Under wine the extension is the Windows build's paradox.dll, loaded by a
// Windows sqlite3.exe (DBSCRIBE_EXTENSION, DBSCRIBE_SQLITE_COMMAND); under
// node there is none.
std::string environment_or(const char* name, const char* otherwise)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : otherwise;
}

#define SKIP_WITHOUT_EXTENSION()                                                                    \
    do {                                                                                            \
        if (running_under_node() || (running_on_windows() && !std::getenv("DBSCRIBE_SQLITE_COMMAND"))) \
            GTEST_SKIP() << "no extension in this build";                                         \
    } while (false)

// Tests that compare with --sqlite, or load the extension into Python.
#define SKIP_ON_WINDOWS()                                                                 \
    do {                                                                                  \
        if (running_on_windows())                                                         \
            GTEST_SKIP() << "the Windows build has neither --sqlite nor a Python to load it"; \
    } while (false)

// The sqlite3 command's output of the statements, the extension loaded first.
std::string sqlite3(const TempDir& dir, const std::string& statements, int& status)
{
    std::string load = ".load " + environment_or("DBSCRIBE_EXTENSION", PARADOX_EXTENSION) + "\n.mode quote\n";
    write_file(dir / "statements.sql", text_bytes(load + statements));
    std::string output = command_output("cd " + dir.path + " && " +
                                            environment_or("DBSCRIBE_SQLITE_COMMAND", EXTENSION_PRELOAD "sqlite3") +
                                            " :memory: < statements.sql 2>&1",
                                        status);
    // Windows' sqlite3.exe ends its lines in CR LF.
    for (size_t at = 0; running_on_windows() && (at = output.find("\r\n", at)) != std::string::npos;)
        output.erase(at, 1);
    return output;
}

TEST(SqliteExtension, ATableIsWhatSqliteExportWrites)
{
    SKIP_WITHOUT_EXTENSION();
    SKIP_ON_WINDOWS();
    EveryType t = every_type();
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    TableSpec secret = t.layout;
    secret.encryption = 0x5A17C0DE;
    write_table(dir / "S.DB", secret);
    write_file(dir / "S.MB", enciphered_memo(t.memo.bytes, 0x5A17C0DE));
    ASSERT_EQ(run_export(dir.path, {"--sqlite", "out.db", "T"}).status, 0);
    int status = 0;
    std::string stored = command_output(
        "cd " + dir.path + " && sqlite3 out.db '.mode quote' 'SELECT * FROM T' "
        "\"SELECT group_concat(typeof(Money) || typeof(Dollar) || typeof(Date)) FROM T\"",
        status);
    std::string read = sqlite3(dir,
                               "CREATE VIRTUAL TABLE t USING paradox('T.DB');\n"
                               "SELECT * FROM t;\n"
                               "SELECT group_concat(typeof(Money) || typeof(Dollar) || typeof(Date)) FROM t;\n",
                               status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, stored);
    // Names that differ only in case, or are empty, become the columns --sqlite makes of them.
    TableSpec names = mixed_table(2);
    names.fields[1].name = "NAME";
    names.fields[2].name = "";
    write_table(dir / "N.DB", names);
    ASSERT_EQ(run_export(dir.path, {"--sqlite", "names.db", "N"}).status, 0);
    std::string columns =
        command_output("cd " + dir.path + " && sqlite3 names.db \"SELECT name, type FROM pragma_table_info('N')\"", status);
    EXPECT_EQ(sqlite3(dir, ".mode list\nCREATE VIRTUAL TABLE n USING paradox('N.DB');\n"
                           "SELECT name, type FROM pragma_table_info('n');\n",
                      status),
              columns);
    EXPECT_EQ(columns, "Name|TEXT\nNAME_2|INTEGER\nfield_3|REAL\n");
    // A protected table reads as the plain one.
    std::string secret_read = sqlite3(dir, "CREATE VIRTUAL TABLE s USING paradox('S.DB');\nSELECT * FROM s;\n", status);
    EXPECT_EQ(secret_read, stored.substr(0, stored.rfind('\n', stored.size() - 2) + 1));
}

TEST(SqliteExtension, OptionsFoldersJoinsAndErrors)
{
    SKIP_WITHOUT_EXTENSION();
    TempDir dir;
    std::filesystem::create_directories(dir / "data");
    TableSpec old = mixed_table(2);
    // Both records of OLD count 1: its join with MIXED doubles MIXED's R1.
    old.records[0] = record({alpha("\x9B", 5), short_value(1), number(1)});
    write_table(dir / "data/OLD.DB", old);
    write_table(dir / "data/BROKEN.DB", looping_table());
    write_table(dir / "data/MIXED.DB", mixed_table(3));
    write_file(dir / "data/NONE.DB", text_bytes("not a table"));
    int status = 0;
    std::string read = sqlite3(dir,
                               "CREATE VIRTUAL TABLE old USING paradox('data/OLD.DB', codepage=850);\n"
                               "SELECT Name FROM old LIMIT 1;\n"
                               "SELECT name, records, damage FROM paradox_tables('data');\n"
                               "CREATE VIRTUAL TABLE mixed USING paradox('data/MIXED.DB');\n"
                               "CREATE TABLE counts(name TEXT, weight INTEGER);\n"
                               "INSERT INTO counts VALUES ('R1', 10), ('R2', 20);\n"
                               "SELECT m.Name, c.weight, o.Count FROM mixed AS m JOIN counts AS c ON c.name = m.Name "
                               "LEFT JOIN old AS o ON o.Count = m.Count ORDER BY m.Name;\n",
                               status);
    EXPECT_EQ(status, 0) << read;
    EXPECT_EQ(read, "'ø'\n"
                    "'data/BROKEN.DB',100,'damaged block chain after 60 of 100 records'\n"
                    "'data/MIXED.DB',3,NULL\n"
                    "'data/NONE.DB',0,'data/NONE.DB: invalid table header'\n"
                    "'data/OLD.DB',2,NULL\n"
                    "'R1',10,1\n"
                    "'R1',10,1\n"
                    "'R2',20,NULL\n");
    // Errors reach SQLite with the library's messages; a damaged table gives its records before the damage.
    std::string missing = sqlite3(dir, "CREATE VIRTUAL TABLE m USING paradox('data/MISSING.DB');\n", status);
    EXPECT_NE(missing.find("data/MISSING.DB: No such file or directory"), std::string::npos) << missing;
    std::string called = sqlite3(dir, "SELECT * FROM paradox;\n", status);
    EXPECT_NE(called.find("paradox: the table's path is needed, as paradox('T.DB')"), std::string::npos) << called;
    std::string damaged = sqlite3(dir,
                                  "CREATE VIRTUAL TABLE b USING paradox('data/BROKEN.DB');\n"
                                  "SELECT count(*) FROM (SELECT rowid FROM b LIMIT 60);\n"
                                  "SELECT count(*) FROM b;\n",
                                  status);
    EXPECT_NE(damaged.find("60\n"), std::string::npos) << damaged;
    EXPECT_NE(damaged.find("data/BROKEN.DB: damaged block chain after 60 of 100 records"), std::string::npos) << damaged;
}

TEST(SqliteExtension, SalvageKeepsWhatTheExportKeeps)
{
    SKIP_WITHOUT_EXTENSION();
    SKIP_ON_WINDOWS();
    TempDir dir;
    TableSpec damaged = salvage_tables::chained_table();
    salvage_tables::unfit_header(damaged, 14);
    write_table(dir / "B.DB", damaged);
    // Status 1: the salvage lost records.
    ASSERT_EQ(run_export(dir.path, {"--salvage", "--sqlite", "out.db", "B"}).status, 1);
    int status = 0;
    std::string kept =
        command_output("cd " + dir.path + " && sqlite3 out.db '.mode quote' 'SELECT count(*) FROM B' 'SELECT * FROM B'", status);
    std::string read = sqlite3(dir,
                               "CREATE VIRTUAL TABLE b USING paradox('B.DB', salvage=1);\n"
                               "SELECT count(*) FROM b;\nSELECT * FROM b;\n",
                               status);
    EXPECT_EQ(status, 0) << read;
    EXPECT_EQ(read.substr(0, 4), "216\n");
    EXPECT_EQ(read, kept);
    std::string plain = sqlite3(dir, "CREATE VIRTUAL TABLE b USING paradox('B.DB', salvage=0);\nSELECT count(*) FROM b;\n", status);
    EXPECT_NE(plain.find("B.DB: damaged block chain after 112 of 224 records"), std::string::npos) << plain;
    std::string wrong = sqlite3(dir, "CREATE VIRTUAL TABLE b USING paradox('B.DB', salvage=yes);\n", status);
    EXPECT_NE(wrong.find("paradox: salvage is 0 or 1, not yes"), std::string::npos) << wrong;
    std::string page = sqlite3(dir, "CREATE VIRTUAL TABLE b USING paradox('B.DB', codepage=latin);\n", status);
    EXPECT_NE(page.find("paradox: codepage is a code page's number, such as 850, not latin"), std::string::npos) << page;
}

// A statement's steps read the memo values of its own columns alone: the
// other columns of a table whose memo file is lost can still be asked for,
// and with salvage=1 its memo values are blank.
TEST(SqliteExtension, ColumnsNotAskedForAreNotRead)
{
    SKIP_WITHOUT_EXTENSION();
    EveryType t = every_type();
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    int status = 0;
    std::string read = sqlite3(dir,
                               "CREATE VIRTUAL TABLE t USING paradox('T.DB');\n"
                               "SELECT Name, Dollar FROM t;\n"
                               "SELECT count(*) FROM t WHERE Short > 0;\n"
                               "SELECT count(*) FROM t;\n"
                               "SELECT Name, Notes FROM t;\n"
                               "CREATE VIRTUAL TABLE s USING paradox('T.DB', salvage=1);\n"
                               "SELECT Name, Notes FROM s WHERE Name = 'Pine';\n",
                               status);
    const std::string error = "Runtime error near line 7: T.MB: memo file missing or damaged at record 3 of 3\n";
    size_t at = read.find(error);
    ASSERT_NE(at, std::string::npos) << read;
    EXPECT_EQ(read.erase(at, error.size()), "'Oak',-12.5\nNULL,NULL\n'Pine',0.0\n1\n3\n'Oak','shrt'\nNULL,NULL\n'Pine',NULL\n");
}

// SQLite tells the columns from the 64th on in one flag: a memo field
// past it is read at the step too, and its failure fails the statement.
TEST(SqliteExtension, AMemoFieldPastTheSixtyFourthColumnIsReadToo)
{
    SKIP_WITHOUT_EXTENSION();
    EveryType t = every_type();
    TableSpec wide;
    wide.later_version = 12;
    Bytes stored;
    for (int i = 0; i < 70; ++i) {
        bool memo = i == 66;
        wide.fields.push_back({memo ? 12 : 3, memo ? 14 : 2, "F" + std::to_string(i)});
        Bytes value = memo ? memo_field(14, text_bytes(std::string(40, 'x')), t.memo.add_single(text_bytes(std::string(40, 'x'))))
                           : later_short(static_cast<int16_t>(i));
        stored.insert(stored.end(), value.begin(), value.end());
    }
    wide.records = {stored};
    TempDir dir;
    write_table(dir / "W.DB", wide);
    int status = 0;
    std::string read = sqlite3(dir,
                               "CREATE VIRTUAL TABLE w USING paradox('W.DB');\n"
                               "SELECT F62 FROM w;\nSELECT F69, F66 FROM w;\n",
                               status);
    EXPECT_EQ(read, "62\nRuntime error near line 5: W.MB: memo file missing or damaged at record 1 of 1\n") << read;
}

// Called as a table-valued function, paradox('T.DB') gives each record as
// the JSON object that -f jsonl writes, the options in one text.
TEST(SqliteExtension, ATableValuedCallGivesTheJsonlLines)
{
    SKIP_WITHOUT_EXTENSION();
    EveryType t = every_type();
    TableSpec edges;
    edges.later_version = 12;
    edges.code_page = 1252;
    edges.fields = {{6, 8, "N"}, {5, 8, "D"}, {23, 2, "B"}, {21, 8, "S"}, {1, 8, "N"}, {24, 2, "Raw"}, {24, 4, "Four"}};
    edges.records = {
        record({number(std::nan("")), number(0.16999999999999998), bcd("1:5", 2, false), timestamp(3652059, 86399999),
                alpha("\x01\"\\\x7f\xe9", 8), Bytes{1, 2}, Bytes{1, 2, 3, 4}}),
        record({number(HUGE_VAL), number(-HUGE_VAL), bcd("15", 2, true), blank(8), alpha("\b\f\x1f", 8), Bytes{0, 0}, Bytes{0, 0, 0, 0}}),
    };
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "memo, copy.MB", t.memo.bytes);
    write_file(dir / "T.MB", t.memo.bytes);
    write_table(dir / "E.DB", edges);
    std::string expected = run_export(dir.path, {"-q", "-f", "jsonl", "T"}).console +
                           run_export(dir.path, {"-q", "-f", "jsonl", "E"}).console;
    int status = 0;
    std::string read = sqlite3(dir,
                               ".mode list\n"
                               "SELECT * FROM paradox('T.DB', 'memo=''memo, copy.MB''');\n"
                               "SELECT * FROM paradox('E.DB');\n",
                               status);
    EXPECT_EQ(status, 0) << read;
    EXPECT_EQ(read, expected);
    EXPECT_NE(expected.find("{\"N\":null,\"D\":0.17,\"B\":\"1.A5\""), std::string::npos) << expected;
    EXPECT_NE(expected.find("\"N_2\":\"\\b\\f\\u001f\""), std::string::npos) << expected;

    // A folder's tables in one statement, and the arguments as columns.
    std::string each = sqlite3(dir,
                               "CREATE TABLE names(path TEXT);\nINSERT INTO names VALUES ('T.DB'), ('E.DB');\n"
                               "SELECT n.path, count(*), max(p.record->>'Name') FROM names AS n, paradox(n.path) AS p "
                               "GROUP BY n.path;\n"
                               "SELECT DISTINCT path, options FROM paradox('E.DB', 'codepage=850');\n"
                               "SELECT * FROM paradox('E.DB', 'salvage=2');\n",
                               status);
    EXPECT_EQ(each, "'E.DB',2,NULL\n'T.DB',3,'Pine'\n'E.DB','codepage=850'\n"
                    "Runtime error near line 7: paradox: salvage is 0 or 1, not 2\n");
}

TEST(SqliteExtension, PythonLoadsIt)
{
    SKIP_WITHOUT_EXTENSION();
    SKIP_ON_WINDOWS();
    TempDir dir;
    write_table(dir / "M.DB", mixed_table(4));
    int status = 0;
    std::string read = command_output(
        "cd " + dir.path + " && " EXTENSION_PRELOAD "/usr/bin/python3 -c 'import sqlite3\n"
        "db = sqlite3.connect(\":memory:\")\n"
        "db.enable_load_extension(True)\n"
        "db.load_extension(\"" PARADOX_EXTENSION "\")\n"
        "db.execute(\"CREATE VIRTUAL TABLE m USING paradox(\\x27M.DB\\x27)\")\n"
        "print(db.execute(\"SELECT count(*), sum(Value) FROM m\").fetchone())' 2>&1",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, "(4, 1.5)\n");
}

// A table written to while a statement reads it fails the statement; one
// put in its place by a rename leaves the file being read as it was.
TEST(SqliteExtension, ATableChangedWhileReadFailsTheStatement)
{
    SKIP_WITHOUT_EXTENSION();
    SKIP_ON_WINDOWS();
    TempDir dir;
    write_table(dir / "M.DB", mixed_table(3000));
    write_table(dir / "NEW.DB", mixed_table(5));
    int status = 0;
    std::string read = command_output(
        "cd " + dir.path + " && " EXTENSION_PRELOAD "/usr/bin/python3 -c 'import os, sqlite3\n"
        "db = sqlite3.connect(\":memory:\")\n"
        "db.enable_load_extension(True)\n"
        "db.load_extension(\"" PARADOX_EXTENSION "\")\n"
        "db.execute(\"CREATE VIRTUAL TABLE m USING paradox(\x27M.DB\x27)\")\n"
        "def read(change):\n"
        "    rows = db.execute(\"SELECT Name FROM m\")\n"
        "    first = rows.fetchone()\n"
        "    change()\n"
        "    try:\n"
        "        print(1 + len(rows.fetchall()))\n"
        "    except sqlite3.Error as error:\n"
        "        print(error)\n"
        "def count_up():\n"
        "    with open(\"M.DB\", \"r+b\") as table:\n"
        "        table.seek(0x2D)\n"
        "        count = table.read(1)[0]\n"
        "        table.seek(0x2D)\n"
        "        table.write(bytes([(count + 1) % 256]))\n"
        "read(lambda: None)\n"
        "read(count_up)\n"
        "read(lambda: os.replace(\"NEW.DB\", \"M.DB\"))\n"
        "print(db.execute(\"SELECT count(*) FROM m\").fetchone()[0])' 2>&1",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, "3000\nM.DB changed while it was read\n3000\n5\n");
}

}  // namespace
