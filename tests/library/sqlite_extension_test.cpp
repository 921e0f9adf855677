// paradox.so, the SQLite extension: loaded by the sqlite3 command and by
// Python's sqlite3, its tables as --sqlite writes them.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/commands.h"
#include "export/every_type.h"
#include "support/conversion.h"
#include "support/run_program.h"

namespace {

// The extension is the native build's: the runs under wine and node have none.
#define SKIP_WITHOUT_EXTENSION()                                             \
    do {                                                                     \
        if (running_on_windows() || running_under_node())                    \
            GTEST_SKIP() << "the extension is the native build's";           \
    } while (false)

// The sqlite3 command's output of the statements, the extension loaded first.
std::string sqlite3(const TempDir& dir, const std::string& statements, int& status)
{
    write_file(dir / "statements.sql", text_bytes(".load " PARADOX_EXTENSION "\n.mode quote\n" + statements));
    return command_output("cd " + dir.path + " && " EXTENSION_PRELOAD "sqlite3 :memory: < statements.sql 2>&1", status);
}

TEST(SqliteExtension, ATableIsWhatSqliteExportWrites)
{
    SKIP_WITHOUT_EXTENSION();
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
    std::string damaged = sqlite3(dir,
                                  "CREATE VIRTUAL TABLE b USING paradox('data/BROKEN.DB');\n"
                                  "SELECT count(*) FROM (SELECT rowid FROM b LIMIT 60);\n"
                                  "SELECT count(*) FROM b;\n",
                                  status);
    EXPECT_NE(damaged.find("60\n"), std::string::npos) << damaged;
    EXPECT_NE(damaged.find("data/BROKEN.DB: damaged block chain after 60 of 100 records"), std::string::npos) << damaged;
}

TEST(SqliteExtension, PythonLoadsIt)
{
    SKIP_WITHOUT_EXTENSION();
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

}  // namespace
